// The view and the engine: which navigations it lets through, loading the
// form page, what happens once it has loaded, dropped files, and bringing the
// form back after the engine's process ended.
#include <glib.h>

#include <string_view>
#include <utility>

#include "host/CommandTable.h"
#include "host/Format.h"
#include "host/KelvarinView.h"
#include "host/LargeExchange.h"
#include "host/Scripts.h"
#include "records/StorageLocations.h"
#include "res/Resources.h"
#include "res/Strings.h"

namespace kelvarin {

using platform::MessageIcon;

void CKelvarinView::OnNavigationRequested(const platform::Navigation& navigation, bool* cancel) {
    const bool allow = AllowNavigation(navigation);
    if (cancel != nullptr) {
        *cancel = !allow;
    }
}

bool CKelvarinView::AllowNavigation(const platform::Navigation& navigation) {
    using platform::NavigationKind;
    if (HasCommandScheme(navigation.url)) {
        // Only the installed form page may ask for commands; a document it led to may not.
        if (IsFormPage(navigation.sourceUrl)) {
            std::string name = navigation.url.substr(kCommandScheme.size());
            // The command runs once the engine's signal has returned, never
            // inside it; it waits its turn in the queue.
            Post([this, name = std::move(name)] { DispatchCommand(name); });
        }
        return false;
    }
    // The view shows the installed form page and nothing else: the program's
    // own load of it, and jumps to a place inside it, are the only navigations.
    if (!navigation.newWindow && IsFormPage(navigation.url)) {
        if (navigation.kind == NavigationKind::kOther && m_state.LetOwnLoadThrough()) {
            return true;
        }
        const bool jump = navigation.url.find('#') != std::string::npos &&
                          IsFormPage(navigation.sourceUrl) &&
                          (navigation.kind == NavigationKind::kLinkClicked ||
                           navigation.kind == NavigationKind::kOther);
        if (jump) {
            return true;
        }
    }
    if (navigation.kind == NavigationKind::kLinkClicked && IsFormPage(navigation.sourceUrl)) {
        OpenOutside(navigation.url);
    }
    return false;
}

void CKelvarinView::OpenOutside(const std::string& url) {
    const std::string scheme = LowerAscii(url.substr(0, url.find(':') + 1));
    bool outside = scheme == "http:" || scheme == "https:";
    if (!outside && scheme == "file:") {
        const std::string folder = m_executableFolder();
        const std::string path = FilePathOfUrl(url);
        if (!folder.empty() && !path.empty()) {
            gchar* canonical = g_canonicalize_filename(path.c_str(), nullptr);
            const std::string reference = PathIn(folder, kReferenceFormsFolder) + "/";
            outside = std::string_view(canonical).starts_with(reference);
            g_free(canonical);
        }
    }
    if (outside) {
        Defer([this, url] { m_shell.OpenUri(url); });
    }
}

void CKelvarinView::OnInitialUpdate(const std::string& pendingRecord) {
    m_pendingRecord = pendingRecord;
    LoadFormPage();
}

void CKelvarinView::LoadFormPage() {
    const std::string folder = m_executableFolder();
    if (folder.empty()) {
        return;
    }
    const std::string pagePath = PathIn(PathIn(folder, "html"), "kelvarin.html");
    if (!g_file_test(pagePath.c_str(), G_FILE_TEST_EXISTS)) {
        m_shell.ShowMessage(Format(strings::kPageMissingFormat, pagePath), MessageIcon::kError,
                            kAppTitle);
        return;
    }
    gchar* uri = g_filename_to_uri(pagePath.c_str(), nullptr, nullptr);
    if (uri == nullptr) {
        return;
    }
    m_page.SetFormPageUrl(uri);
    g_free(uri);
    m_state.RequestFormLoad();
    m_browser.Navigate(m_page.FormPageUrl());
}

void CKelvarinView::OnDocumentCommitted(const std::string& /*url*/) {
    if (m_state.TakeOwnCommit()) {
        return;
    }
    // A document the program did not ask for replaced the form, and what the
    // form held went with it: nothing shown is bound to the record any more.
    if (!m_strRecordPath.empty()) {
        m_strRecordPath.clear();
        UpdateTitle();
    }
}

void CKelvarinView::OnDocumentComplete(const std::string& url) {
    if (!IsFormPage(url)) {
        return;
    }
    const bool first = m_formLoads++ == 0;
    // Loading runs scripts, so it waits until the engine's signal has returned.
    Later([this, first] { return OnFormLoaded(first); });
    if (first) {
        StartReportingCheck();
    }
}

void CKelvarinView::StartReportingCheck() {
    // Reading the register's folders can take a while: it runs beside the UI.
    if (!m_reportingCheck || m_reminder.joinable()) {
        return;
    }
    m_reminder = std::thread([this] {
        std::string text = m_reportingCheck(m_reminderCancel);
        if (!text.empty() && !m_reminderCancel) {
            Later([this, text = std::move(text)] { return ShowReportingReminder(text); });
        }
    });
}

Task<void> CKelvarinView::OnFormLoaded(bool first) {
    if (m_restore) {
        // The restored form is marked modified again; until then the recovery
        // copy on disk stays, so a second failure still finds it.
        FormRestore restore = std::move(*m_restore);
        m_restore.reset();
        co_await RestoreForm(std::move(restore));
        co_return;
    }
    // A fresh page holds no changes, whatever the last one held.
    SetModified(false);
    if (!first) {
        // The page came back empty: the form is a new one, bound to no file.
        ForgetCopiedValues();
        Unbind();
        UpdateTitle();
    }
    co_await ApplyExaminerDefaults(false);
    if (m_state.FinishStartup()) {
        // What an earlier run left unsaved is offered first; a record named on
        // the command line then opens once, through the usual question.
        co_await OfferRecoveryCopies();
        if (!m_pendingRecord.empty()) {
            const bool opened = co_await OpenRecordFile(std::exchange(m_pendingRecord, {}));
            if (!opened && !m_modified && m_strRecordPath.empty()) {
                m_shell.SetWindowTitle(strings::kStartupTitle);
            }
        }
    }
}

void CKelvarinView::OnUrisDropped(const std::vector<std::string>& uris) {
    // A dropped file opens as a record, as the open command would open it;
    // nothing dropped is ever shown in the view.
    std::string path;
    for (const std::string& uri : uris) {
        path = FilePathOfUrl(uri);
        if (!path.empty()) {
            break;
        }
    }
    if (path.empty()) {
        Later([this] {
            m_shell.ShowMessage(strings::kDropNotFile, MessageIcon::kInformation, kAppTitle);
            return Ready();
        });
        return;
    }
    OpenRecordPath(path);
}

void CKelvarinView::OnEngineTerminated() {
    Later([this] {
        RecoverFromEngineEnd();
        return Ready();
    });
}

void CKelvarinView::RecoverFromEngineEnd() {
    if (!m_restore) {
        // The newest text the host holds: the last recovery copy while the form
        // was modified, else what was last opened or saved.
        const bool recent = m_modified && !m_recoveryText.empty();
        m_restore = FormRestore{m_strRecordPath, recent ? m_recoveryText : m_lastRecordText.Text()};
    }
    // Until the form is back, nothing in the view is bound to the record: a
    // save meanwhile writes what the form is restored from (see SaveRecord).
    m_strRecordPath.clear();
    LoadFormPage();
    m_shell.ShowMessage(strings::kEngineEnded, MessageIcon::kWarning, kAppTitle);
}

Task<bool> CKelvarinView::LoadAsChanges(std::string text) {
    const LargeExchange bound(m_browser);
    const bool loaded = co_await m_page.RunOnOwnText(std::move(text), scripts::kLoadRecord);
    if (!loaded) {
        co_return false;
    }
    // What the form shows now is in no file as it is: it has to be saved again.
    co_await m_page.Run(scripts::kMarkModified);
    co_return true;
}

Task<void> CKelvarinView::RestoreForm(FormRestore restore) {
    if (restore.recordText.empty()) {
        co_await ApplyExaminerDefaults(false);
        co_await m_page.Run(scripts::kMarkModified);
    } else if (!restore.modified) {
        // Saved while the page was loading: the form is what its file holds.
        const LargeExchange bound(m_browser);
        const bool loaded = co_await m_page.RunOnOwnText(restore.recordText, scripts::kLoadRecord);
        if (!loaded) {
            m_shell.ShowMessage(strings::kEngineRestoreFailed, MessageIcon::kError, kAppTitle);
            Unbind();
            UpdateTitle();
            co_return;
        }
    } else {
        const bool loaded = co_await LoadAsChanges(restore.recordText);
        if (!loaded) {
            m_shell.ShowMessage(strings::kEngineRestoreFailed, MessageIcon::kError, kAppTitle);
            m_strRecordPath.clear();
            UpdateTitle();
            co_return;
        }
    }
    m_strRecordPath = restore.recordPath;
    m_lastRecordText.Keep(std::move(restore.recordText));
    co_await ShowRecordStatus(true);
    UpdateTitle();
}

}  // namespace kelvarin
