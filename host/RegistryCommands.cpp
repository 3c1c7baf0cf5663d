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

Task<void> CKelvarinView::ShowRegistryResults() {
    co_await m_page.Run(scripts::kShowRegistryResults);
}

Task<void> CKelvarinView::ShowReportingReminder(std::string text) {
    co_await m_page.PutAndRun(std::move(text), scripts::kShowReportingNotice);
}

Task<void> CKelvarinView::CopyRegistryValue() {
    const std::optional<std::string> text = co_await m_page.Ask(scripts::kTakeRegistryCopy);
    if (!text || text->empty()) {
        co_return;
    }
    m_shell.CopyToClipboard(*text);
    m_copiedValues = true;
    co_await m_page.Run(scripts::kRegistryCopied);
}

void CKelvarinView::ForgetCopiedValues() {
    if (std::exchange(m_copiedValues, false)) {
        m_shell.ClearClipboardCopy();
    }
}

Task<void> CKelvarinView::MarkReported() {
    const bool marked = co_await m_page.Run(scripts::kMarkReported);
    if (!marked) {
        m_shell.ShowMessage(strings::kMarkReportedRefused, MessageIcon::kWarning, kAppTitle);
        co_return;
    }
    // A reporting time that is in no file would be lost: it stays only once saved.
    const bool saved = co_await SaveRecord(false);
    if (!saved) {
        co_await m_page.Run(scripts::kUndoMarkReported);
    }
}

void CKelvarinView::OpenRecordPath(const std::string& path) {
    Later([this, path] { return Discard(OpenRecordFile(path)); });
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
            Later([this, path] { return Discard(NewExaminationFrom(path)); });
        };
        m_register = std::make_unique<reg::CRegisterController>(m_shell, std::move(hooks));
    }
    if (filter == reg::kFilterAll) {
        m_register->Show();
    } else {
        m_register->ShowFiltered(filter);
    }
}

Task<bool> CKelvarinView::NewExaminationFromThisRecord() {
    // A form without a driver would make a nameless recertification.
    const std::string driver = co_await DriverName();
    if (driver.empty()) {
        m_shell.ShowMessage(strings::kNewExaminationNeedsDriver, MessageIcon::kWarning, kAppTitle);
        co_return false;
    }
    const bool discard = co_await ConfirmDiscard();
    if (!discard) {
        co_return false;
    }
    const LargeExchange bound(m_browser);
    std::optional<std::string> text = co_await m_page.Ask(scripts::kCollectRecord);
    if (!text) {
        m_shell.ShowMessage(strings::kCollectFailed, MessageIcon::kError, kAppTitle);
        co_return false;
    }
    const bool started =
        co_await m_page.RunOnOwnText(std::move(*text), scripts::kNewExaminationFrom);
    if (!started) {
        m_shell.ShowMessage(strings::kNewExaminationFailed, MessageIcon::kError, kAppTitle);
        co_return false;
    }
    co_await BecomeNewExamination();
    co_return true;
}

Task<bool> CKelvarinView::NewExaminationFrom(std::string recordPath) {
    const bool discard = co_await ConfirmDiscard();
    if (!discard) {
        co_return false;
    }
    const LargeExchange bound(m_browser);
    const PageChannel::FileRun run =
        co_await m_page.RunOnFile(recordPath, scripts::kNewExaminationFrom);
    if (!run.ok) {
        m_shell.ShowMessage(FileFailure(strings::kNewExaminationFailed, recordPath, run.why),
                            MessageIcon::kError, kAppTitle);
        co_return false;
    }
    co_await BecomeNewExamination();
    co_return true;
}

Task<void> CKelvarinView::BecomeNewExamination() {
    // A new examination belongs in a file of its own: it is bound to none.
    ForgetCopiedValues();
    Unbind();
    co_await ApplyExaminerDefaults(false);
    // What it carries over is in no file yet: unsaved work from the start, as
    // the page has marked it too.
    SetModified(true);
    UpdateTitle();
}

}  // namespace kelvarin
