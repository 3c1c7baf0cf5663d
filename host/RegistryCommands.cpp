// The view's commands for the National Registry: the results it is told of,
// a value of them onto the clipboard, the time they were reported, and the
// start-up reminder of results that are due.
#include <utility>

#include "host/KelvarinView.h"
#include "host/Scripts.h"
#include "res/Resources.h"
#include "res/Strings.h"

namespace kelvarin {

using platform::MessageIcon;

void CKelvarinView::ShowRegistryResults() {
    RunScript(scripts::kShowRegistryResults);
}

void CKelvarinView::ShowReportingReminder(const std::string& text) {
    if (SetNativeBuffer(text)) {
        RunScript(scripts::kShowReportingNotice);
    }
}

void CKelvarinView::CopyRegistryValue() {
    std::string text;
    if (!RunScript(scripts::kTakeRegistryCopy) || !GetNativeBuffer(text) || text.empty()) {
        return;
    }
    m_shell.CopyToClipboard(text);
    m_copiedValues = true;
    RunScript(scripts::kRegistryCopied);
}

void CKelvarinView::ForgetCopiedValues() {
    if (std::exchange(m_copiedValues, false)) {
        m_shell.ClearClipboardCopy();
    }
}

void CKelvarinView::MarkReported() {
    if (!RunScript(scripts::kMarkReported)) {
        m_shell.ShowMessage(strings::kMarkReportedRefused, MessageIcon::kWarning, kAppTitle);
        return;
    }
    // A reporting time that is in no file would be lost: it stays only once saved.
    if (!SaveRecord(false)) {
        RunScript(scripts::kUndoMarkReported);
    }
}

}  // namespace kelvarin
