// The view's care for unsaved changes: the title mark, the question before
// the form is replaced or the window closes, and the recovery copy kept while
// the form holds changes that are in no file.
#include <glib.h>

#include <ctime>
#include <string>
#include <utility>

#include "host/Format.h"
#include "host/KelvarinView.h"
#include "host/Scripts.h"
#include "records/StorageLocations.h"
#include "res/Resources.h"
#include "res/Strings.h"

namespace kelvarin {

using platform::MessageIcon;

namespace {

enum SaveChangesAnswer { kSave = 0, kDontSave = 1, kCancel = 2 };
enum RecoveryAnswer { kRestore = 0, kDiscard = 1, kKeep = 2 };

std::string LocalTime(std::time_t when) {
    char text[64] = "";
    std::tm local{};
    if (localtime_r(&when, &local) != nullptr) {
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    }
    return text;
}

}  // namespace

void CKelvarinView::OnPageMessage(const std::string& sourceUrl, const std::string& message) {
    if (!IsFormPage(sourceUrl)) {
        return;  // only the form page reports on the form
    }
    if (message == "modified" || message == "unmodified") {
        SetModified(message == "modified");
        m_state.FormChanged();
    } else if (message == "registry-closed") {
        Defer([this] { ForgetCopiedValues(); });
    } else if (message == "settled") {
        m_state.FormChanged();
        // Keeping the copy runs scripts: after the engine's signal, between commands.
        Later([this] { return KeepRecoveryCopy(); });
    }
}

void CKelvarinView::SetModified(bool modified) {
    const bool changed = modified != m_modified;
    m_modified = modified;
    if (!modified) {
        m_recoveryText.clear();
        if (m_recovery) {
            m_recovery->Remove();  // the form is what a file holds, or nothing
        }
    }
    m_shell.InhibitLogout(modified, strings::kLogoutReason);
    if (changed) {
        UpdateTitle();
    }
}

CRecoveryStore& CKelvarinView::RecoveryStore() {
    if (!m_recovery) {
        m_recovery = std::make_unique<CRecoveryStore>(GetRecoveryFolder());
    }
    return *m_recovery;
}

Task<bool> CKelvarinView::FormModified() {
    const bool modified = co_await m_page.AskYesNo(scripts::kAskModified, m_modified);
    if (modified != m_modified) {
        SetModified(modified);  // the page's report may still be on its way
    }
    co_return modified;
}

Task<void> CKelvarinView::KeepRecoveryCopy() {
    if (!m_modified) {
        co_return;
    }
    std::optional<std::string> collected = co_await m_page.Ask(scripts::kCollectRecord);
    if (!collected) {
        co_return;
    }
    std::string text = std::move(*collected);
    // With the bound file's stamp as it was opened or last saved, so a
    // restored copy still sees a later save by someone else.
    const Status written = RecoveryStore().Write(m_strRecordPath, text, m_diskState);
    // Kept in memory too: if the engine ends, the form comes back from it.
    m_recoveryText = std::move(text);
    if (written.ok()) {
        m_state.RecoveryWritten();
        co_return;
    }
    // Told once while it keeps failing; the examiner goes on working.
    if (m_state.RecoveryFailed()) {
        m_shell.ShowMessage(Format(strings::kRecoveryWriteFailedFormat, written.ToString()),
                            MessageIcon::kWarning, kAppTitle);
    }
}

Task<bool> CKelvarinView::ConfirmDiscard() {
    // While the page loads again after its engine ended, or holds no
    // document, what the host last knew of the form stands for it: a fresh
    // page holds no changes, but the form it will show does.
    bool modified = m_restore ? m_restore->modified : m_modified;
    if (!m_restore && m_browser.HasDocument()) {
        modified = co_await FormModified();
    }
    if (!modified) {
        co_return true;
    }
    const std::string name = co_await DriverName();
    platform::Question question;
    question.text =
        name.empty() ? strings::kSaveChangesUnnamed : Format(strings::kSaveChangesForFormat, name);
    question.detail = strings::kSaveChangesDetail;
    question.buttons = {strings::kButtonSave, strings::kButtonDontSave, strings::kButtonCancel};
    question.defaultButton = kSave;
    question.cancelButton = kCancel;
    switch (m_shell.AskQuestion(question)) {
        case kSave:
            // A cancelled or failed save cancels the action.
            co_return co_await SaveRecord(false);
        case kDontSave:
            co_return true;
        default:
            co_return false;
    }
}

Task<void> CKelvarinView::OfferRecoveryCopies() {
    CRecoveryStore& store = RecoveryStore();
    for (const std::string& id : store.ListOrphans()) {
        RecoveryCopy copy;
        if (!store.Claim(id, copy)) {
            continue;  // another instance is offering it, or it cannot be read
        }
        platform::Question question;
        const std::string record = copy.boundPath.empty()
                                       ? std::string(strings::kRecoveryUnsaved)
                                       : Format("\"{}\"", FileNameOf(copy.boundPath));
        question.text = Format(strings::kRecoveryFoundFormat, record, LocalTime(copy.savedAt));
        question.detail = strings::kRecoveryDetail;
        question.buttons = {strings::kButtonRestore, strings::kButtonDiscard,
                            strings::kButtonKeepForLater};
        question.defaultButton = kRestore;
        question.cancelButton = kKeep;
        question.icon = MessageIcon::kInformation;
        const int answer = m_shell.AskQuestion(question);
        if (answer == kDiscard) {
            store.Release(id, true);
            continue;
        }
        if (answer != kRestore) {
            store.Release(id, false);
            continue;
        }
        const bool discard = co_await ConfirmDiscard();
        if (!discard) {
            store.Release(id, false);
            continue;
        }
        const bool loaded = co_await LoadAsChanges(copy.text);
        if (!loaded) {
            m_shell.ShowMessage(strings::kRecoveryRestoreFailed, MessageIcon::kError, kAppTitle);
            store.Release(id, false);
            continue;
        }
        ForgetCopiedValues();
        m_strRecordPath = copy.boundPath;
        m_lastRecordText.Keep(copy.text);
        if (copy.stamp.size >= 0) {
            // The file as it was when the changes were made: a save by someone
            // else since then is asked about, as it would have been.
            m_diskState = copy.stamp;
        } else {
            // A copy without a stamp: what the file holds now is what a save replaces.
            FileStamp stamp;
            m_diskState = CurrentStamp(m_strRecordPath, stamp) ? stamp : FileStamp{};
        }
        SetModified(true);
        UpdateTitle();
        // The changes are this instance's own copy before the old one goes.
        if (store.Write(m_strRecordPath, copy.text, m_diskState)) {
            store.Release(id, true);
        } else {
            store.Release(id, false);
        }
    }
}

}  // namespace kelvarin
