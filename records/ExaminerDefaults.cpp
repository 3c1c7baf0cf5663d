// The view's examiner defaults: saved from the page's examiner fields, applied
// to every fresh form.
#include <glib.h>

#include <utility>

#include "host/KelvarinView.h"
#include "host/Scripts.h"
#include "records/StorageLocations.h"
#include "records/TextFile.h"
#include "res/Resources.h"
#include "res/Strings.h"

namespace kelvarin {

void CKelvarinView::SaveExaminerDefaults() {
    std::string text;
    if (!RunScript(scripts::kCollectExaminer) || !GetNativeBuffer(text) ||
        !WriteUtf8TextFile(GetExaminerDefaultsPath(), text)) {
        m_shell.ShowMessage(strings::kDefaultsSaveFailed, platform::MessageIcon::kError, kAppTitle);
        return;
    }
    RunScript(scripts::kToastDefaultsSaved);
}

void CKelvarinView::ApplyExaminerDefaults(bool announce) {
    const std::string path = GetExaminerDefaultsPath();
    if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
        return;
    }
    std::string text;
    if (!ReadUtf8TextFile(path, text) || !SetNativeBuffer(text)) {
        return;
    }
    RunScript(scripts::kApplyPartial);
    if (announce) {
        RunScript(scripts::kToastDefaultsApplied);
    }
}

void CKelvarinView::OnDocumentComplete(const std::string& /*url*/) {
    // Applying runs scripts, so it waits until the engine's signal has returned.
    Defer([this] {
        Execute([this] {
            ApplyExaminerDefaults(false);
            // A record named on the command line opens once, after the first load.
            if (!m_pendingRecord.empty()) {
                OpenRecordFile(std::exchange(m_pendingRecord, {}));
            }
        });
    });
}

}  // namespace kelvarin
