// The view's desktop habits: the form's zoom and the help page.
#include <glib.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "base/GLibPtr.h"
#include "host/Format.h"
#include "host/KelvarinView.h"
#include "res/Resources.h"
#include "res/Strings.h"

namespace kelvarin {
namespace {

// The zoom steps of Zoom In and Zoom Out.
constexpr std::array kZoomSteps{0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};

}  // namespace

void CKelvarinView::SetZoom(double zoom) {
    if (!std::isfinite(zoom)) {
        zoom = 1;
    }
    m_zoom = std::clamp(zoom, kZoomSteps.front(), kZoomSteps.back());
    m_browser.SetZoom(m_zoom);
}

void CKelvarinView::Zoom(int step) {
    double zoom = 1;
    if (step > 0) {
        const auto next = std::upper_bound(kZoomSteps.begin(), kZoomSteps.end(), m_zoom + 0.001);
        zoom = next != kZoomSteps.end() ? *next : kZoomSteps.back();
    } else if (step < 0) {
        const auto next = std::lower_bound(kZoomSteps.begin(), kZoomSteps.end(), m_zoom - 0.001);
        zoom = next != kZoomSteps.begin() ? *(next - 1) : kZoomSteps.front();
    }
    SetZoom(zoom);
    if (m_settingsHooks.zoomChanged) {
        m_settingsHooks.zoomChanged(m_zoom);
    }
}

void CKelvarinView::ShowHelp() {
    const std::string folder = m_executableFolder();
    const std::string path = folder + "/html/help.html";
    if (folder.empty() || !g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) {
        m_shell.ShowMessage(Format(strings::kHelpMissingFormat, path),
                            platform::MessageIcon::kError, kAppTitle);
        return;
    }
    const GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    if (!uri || !m_shell.OpenUri(uri.get())) {
        m_shell.ShowMessage(Format(strings::kHelpNotOpenedFormat, path),
                            platform::MessageIcon::kError, kAppTitle);
    }
}

}  // namespace kelvarin
