// The view's commands for the National Registry (the results it is told of,
// a value of them onto the clipboard, the time they were reported, the
// start-up reminder of results that are due), the driver register window, and
// recertification: a new examination from a driver's record.
#include <string>
#include <utility>

#include "host/Format.h"
#include "host/KelvarinView.h"
#include "host/LargeExchange.h"
#include "host/Scripts.h"
#include "register/RegisterController.h"
#include "res/Resources.h"
#include "res/Strings.h"

namespace kelvarin {

using platform::MessageIcon;

void CKelvarinView::ShowRegistryResults() {
    m_page.Run(scripts::kShowRegistryResults);
}

void CKelvarinView::ShowReportingReminder(const std::string& text) {
    if (m_page.Put(text)) {
        m_page.Run(scripts::kShowReportingNotice);
    }
}

void CKelvarinView::CopyRegistryValue() {
    std::string text;
    if (!m_page.Ask(scripts::kTakeRegistryCopy, text) || text.empty()) {
        return;
    }
    m_shell.CopyToClipboard(text);
    m_copiedValues = true;
    m_page.Run(scripts::kRegistryCopied);
}

void CKelvarinView::ForgetCopiedValues() {
    if (std::exchange(m_copiedValues, false)) {
        m_shell.ClearClipboardCopy();
    }
}

void CKelvarinView::MarkReported() {
    if (!m_page.Run(scripts::kMarkReported)) {
        m_shell.ShowMessage(strings::kMarkReportedRefused, MessageIcon::kWarning, kAppTitle);
        return;
    }
    // A reporting time that is in no file would be lost: it stays only once saved.
    if (!SaveRecord(false)) {
        m_page.Run(scripts::kUndoMarkReported);
    }
}

void CKelvarinView::OpenRecordPath(const std::string& path) {
    Later([this, path] { OpenRecordFile(path); });
}

void CKelvarinView::ShowDriverRegister(int filter) {
    if (!m_register) {
        reg::CRegisterController::Hooks hooks;
        hooks.folders = [this] {
            return reg::RegisterFolders(m_settingsHooks.registerFolders
                                            ? m_settingsHooks.registerFolders()
                                            : std::vector<std::string>{});
        };
        hooks.addFolder = [this](const std::string& folder) {
            if (m_settingsHooks.addRegisterFolder) {
                m_settingsHooks.addRegisterFolder(folder);
            }
        };
        hooks.openRecord = [this](const std::string& path) { OpenRecordPath(path); };
        hooks.newExamination = [this](const std::string& path) {
            Later([this, path] { NewExaminationFrom(path); });
        };
        m_register = std::make_unique<reg::CRegisterController>(m_shell, std::move(hooks));
    }
    if (filter == reg::kFilterAll) {
        m_register->Show();
    } else {
        m_register->ShowFiltered(filter);
    }
}

bool CKelvarinView::NewExaminationFromThisRecord() {
    // A form without a driver would make a nameless recertification.
    if (DriverName().empty()) {
        m_shell.ShowMessage(strings::kNewExaminationNeedsDriver, MessageIcon::kWarning, kAppTitle);
        return false;
    }
    if (!ConfirmDiscard()) {
        return false;
    }
    std::string text;
    const LargeExchange bound(m_browser);
    if (!m_page.Ask(scripts::kCollectRecord, text)) {
        m_shell.ShowMessage(strings::kCollectFailed, MessageIcon::kError, kAppTitle);
        return false;
    }
    if (!m_page.Put(text) || !m_page.Run(scripts::kNewExaminationFrom)) {
        m_shell.ShowMessage(strings::kNewExaminationFailed, MessageIcon::kError, kAppTitle);
        return false;
    }
    BecomeNewExamination();
    return true;
}

bool CKelvarinView::NewExaminationFrom(const std::string& recordPath) {
    if (!ConfirmDiscard()) {
        return false;
    }
    std::string why;
    const LargeExchange bound(m_browser);
    if (!m_page.RunOnFile(recordPath, scripts::kNewExaminationFrom, why)) {
        m_shell.ShowMessage(FileFailure(strings::kNewExaminationFailed, recordPath, why),
                            MessageIcon::kError, kAppTitle);
        return false;
    }
    BecomeNewExamination();
    return true;
}

void CKelvarinView::BecomeNewExamination() {
    // A new examination belongs in a file of its own: it is bound to none.
    ForgetCopiedValues();
    Unbind();
    ApplyExaminerDefaults(false);
    // What it carries over is in no file yet: unsaved work from the start, as
    // the page has marked it too.
    SetModified(true);
    UpdateTitle();
}

}  // namespace kelvarin
