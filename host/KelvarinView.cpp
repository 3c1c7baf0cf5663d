#include "host/KelvarinView.h"

#include <glib.h>

#include <string_view>
#include <utility>

#include "host/CommandTable.h"
#include "host/Format.h"
#include "host/LargeExchange.h"
#include "host/Scripts.h"
#include "res/Resources.h"
#include "res/Strings.h"

namespace kelvarin {

using platform::BufferElement;

namespace {

// The text up to its first NUL: text crosses into and out of the page as a
// NUL-terminated string.
std::string UpToNul(std::string text) {
    const auto nul = text.find('\0');
    if (nul != std::string::npos) {
        text.resize(nul);
    }
    return text;
}

// The local path a file URL names, without its fragment; "" for other URLs.
std::string FilePathOfUrl(const std::string& url) {
    const std::string withoutFragment = url.substr(0, url.find('#'));
    gchar* path = g_filename_from_uri(withoutFragment.c_str(), nullptr, nullptr);
    if (path == nullptr) {
        return {};
    }
    std::string result(path);
    g_free(path);
    return result;
}

}  // namespace

CKelvarinView::CKelvarinView(platform::IBrowserControl& browser, platform::IShell& shell,
                             std::function<std::string()> executableFolder)
    : m_browser(browser),
      m_shell(shell),
      m_executableFolder(std::move(executableFolder)),
      m_alive(std::make_shared<char>()) {
    m_browser.SetEvents(this);
}

void CKelvarinView::Shell::ShowMessage(const std::string& text, platform::MessageIcon icon,
                                       const std::string& caption) {
    if (!closing) {
        ForwardingShell::ShowMessage(text, icon, caption);
    }
}

int CKelvarinView::Shell::AskQuestion(const platform::Question& question) {
    return closing ? question.CancelIndex() : ForwardingShell::AskQuestion(question);
}

std::optional<std::string> CKelvarinView::Shell::RunFileDialog(
    const platform::FileDialogRequest& request) {
    return closing ? std::nullopt : ForwardingShell::RunFileDialog(request);
}

std::optional<platform::PrintSetup> CKelvarinView::Shell::RunPrintDialog(
    const std::string& fileName) {
    return closing ? std::nullopt : ForwardingShell::RunPrintDialog(fileName);
}

CKelvarinView::~CKelvarinView() {
    m_reminderCancel = true;
    if (m_reminder.joinable()) {
        m_reminder.join();
    }
    m_register.reset();
    m_browser.SetEvents(nullptr);
}

// ---------------------------------------------------------------------------
// Command dispatch

void CKelvarinView::OnBeforeNavigate2(const platform::Navigation& navigation, bool* cancel) {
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
            // The command runs once the engine's signal has returned, never inside it.
            Defer([this, name = std::move(name)] { DispatchCommand(name); });
        }
        return false;
    }
    // The view shows the installed form page and nothing else: the program's
    // own load of it, and jumps to a place inside it, are the only navigations.
    if (!navigation.newWindow && IsFormPage(navigation.url)) {
        if (m_formLoadRequested && navigation.kind == NavigationKind::kOther) {
            m_formLoadRequested = false;
            m_ownLoadCommitting = true;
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
            const std::string reference = folder + "/Reference Forms/";
            outside = std::string_view(canonical).starts_with(reference);
            g_free(canonical);
        }
    }
    if (outside) {
        Defer([this, url] { m_shell.OpenUri(url); });
    }
}

void CKelvarinView::DispatchCommand(const std::string& name) {
    if (const CommandRow* row = FindCommandByName(name); row != nullptr && row->run != nullptr) {
        RunCommand(*row, 0);
    }
}

void CKelvarinView::OnCommand(int commandId, int argument) {
    if (const CommandRow* row = FindCommandById(commandId); row != nullptr) {
        RunCommand(*row, argument);
    }
}

void CKelvarinView::RunCommand(const CommandRow& row, int argument) {
    if (row.immediate) {
        row.run(*this);
        return;
    }
    Execute([this, row = &row, argument] {
        if (row->run != nullptr) {
            row->run(*this);
        } else if (row->runItem != nullptr) {
            row->runItem(*this, argument);
        }
    });
}

void CKelvarinView::Execute(std::function<void()> op) {
    m_queue.push_back({std::move(op)});
    if (!m_busy) {
        RunQueue();
    }
    // Else the command that is running, or waiting, picks it up when it ends.
}

void CKelvarinView::RunQueue() {
    m_busy = true;
    while (!m_queue.empty()) {
        if (!m_queue.front().inputTaken) {
            // The page takes keys and clicks in a queue of its own, which a
            // command's scripts would overtake: the command starts once the
            // page has handled every one given before it.
            auto answered = std::make_shared<bool>(false);
            auto waiting = std::make_shared<bool>(false);
            m_browser.AfterPendingInput(
                [this, alive = std::weak_ptr<char>(m_alive), answered, waiting] {
                    if (alive.expired() || *answered) {
                        return;
                    }
                    *answered = true;
                    m_waitingForInput = false;
                    if (*waiting && !m_queue.empty()) {
                        m_queue.front().inputTaken = true;
                        RunQueue();
                    }
                });
            if (!*answered) {
                *waiting = true;
                m_waitingForInput = true;
                return;  // still busy: the answer goes on from here
            }
            m_queue.front().inputTaken = true;
        }
        std::function<void()> next = std::move(m_queue.front().op);
        m_queue.pop_front();
        m_foreignReported = false;
        next();
    }
    m_busy = false;
    if (m_closePending) {
        m_closePending = false;
        m_shell.CloseMainWindow();
    }
}

void CKelvarinView::Defer(std::function<void()> op) {
    m_shell.Post([alive = std::weak_ptr<char>(m_alive), op = std::move(op)] {
        if (!alive.expired()) {
            op();
        }
    });
}

bool CKelvarinView::OnCloseRequest() {
    if (m_closeApproved) {
        return true;
    }
    // The question about unsaved changes runs its dialog between commands, not
    // inside the window's signal; the window closes once it has been answered.
    Defer([this] {
        // A command still waiting for the page's input has not begun: the
        // close waits its turn behind it.
        if (m_busy && !m_waitingForInput) {
            CloseWhileBusy();
            return;
        }
        Execute([this] {
            if (m_closeApproved || !ConfirmDiscard()) {
                return;
            }
            m_closeApproved = true;
            ForgetCopiedValues();
            if (m_recovery) {
                m_recovery->RemoveAll();  // a clean end leaves nothing to recover
            }
            m_shell.InhibitLogout(false, {});
            m_shell.CloseMainWindow();
        });
    });
    return false;
}

void CKelvarinView::CloseWhileBusy() {
    if (m_closeApproved || m_askingToStop) {
        return;
    }
    // The page may be busy for minutes (a huge packet): the form cannot be
    // collected now, so there is no saving it. Its unsaved changes are in the
    // recovery copy, which is kept for the next start.
    if (m_modified) {
        platform::Question question;
        question.text = strings::kCloseWhileBusy;
        question.detail = m_recoveryCurrent ? strings::kCloseWhileBusyKeptDetail
                                            : strings::kCloseWhileBusyLostDetail;
        question.buttons = {strings::kButtonCloseNow, strings::kButtonKeepWorking};
        question.defaultButton = 1;
        question.cancelButton = 1;
        m_askingToStop = true;
        const bool closeNow = m_shell.AskQuestion(question) == 0;
        m_askingToStop = false;
        if (!closeNow || m_closeApproved) {
            return;
        }
    }
    m_closeApproved = true;
    ForgetCopiedValues();
    m_shell.InhibitLogout(false, {});
    if (!m_busy) {
        m_shell.CloseMainWindow();  // the command ended while the question was up
        return;
    }
    // The command unwinds at once, in silence; the window closes when it has.
    m_shell.closing = true;
    m_closePending = true;
    m_browser.StopWaiting();
}

void CKelvarinView::Exit() {
    m_shell.CloseMainWindow();
}

bool CKelvarinView::IsFormPage(const std::string& url) const {
    if (m_formPageUrl.empty()) {
        return false;
    }
    const std::string path = FilePathOfUrl(url);
    return !path.empty() && path == FilePathOfUrl(m_formPageUrl);
}

// ---------------------------------------------------------------------------
// Script bridge

bool CKelvarinView::ShowsFormPage() {
    if (!m_browser.HasDocument()) {
        return false;
    }
    if (IsFormPage(m_browser.DocumentUrl())) {
        return true;
    }
    if (!m_foreignReported) {
        m_foreignReported = true;
        m_shell.ShowMessage(strings::kForeignDocument, platform::MessageIcon::kError, kAppTitle);
        Defer([this] { LoadFormPage(); });
    }
    return false;
}

bool CKelvarinView::RunScript(const std::string& script, std::string* error) {
    if (!ShowsFormPage()) {
        if (error != nullptr) {
            *error = m_browser.HasDocument() ? "The form page is not shown." : "No page is loaded.";
        }
        return false;
    }
    return m_browser.RunScript(script, error);
}

BufferElement CKelvarinView::GetNativeBufferElement() {
    if (!m_browser.HasDocument()) {
        return BufferElement::kNoDocument;
    }
    if (!ShowsFormPage()) {
        return BufferElement::kNoInterface;
    }
    return m_browser.FindNativeBuffer();
}

bool CKelvarinView::SetNativeBuffer(const std::string& text) {
    if (GetNativeBufferElement() != BufferElement::kTextArea) {
        return false;
    }
    return m_browser.WriteNativeBuffer(UpToNul(text));
}

bool CKelvarinView::GetNativeBuffer(std::string& text) {
    text.clear();
    if (GetNativeBufferElement() != BufferElement::kTextArea) {
        return false;
    }
    std::string value;
    if (!m_browser.ReadNativeBuffer(value)) {
        return false;
    }
    text = UpToNul(std::move(value));
    return true;
}

// ---------------------------------------------------------------------------
// Page loading

void CKelvarinView::OnInitialUpdate(const std::string& pendingRecord) {
    m_pendingRecord = pendingRecord;
    LoadFormPage();
}

void CKelvarinView::LoadFormPage() {
    const std::string folder = m_executableFolder();
    if (folder.empty()) {
        return;
    }
    const std::string pagePath = folder + "/html/kelvarin.html";
    if (!g_file_test(pagePath.c_str(), G_FILE_TEST_EXISTS)) {
        m_shell.ShowMessage(Format(strings::kPageMissingFormat, pagePath),
                            platform::MessageIcon::kError, kAppTitle);
        return;
    }
    gchar* uri = g_filename_to_uri(pagePath.c_str(), nullptr, nullptr);
    if (uri == nullptr) {
        return;
    }
    m_formPageUrl = uri;
    g_free(uri);
    m_formLoadRequested = true;
    m_browser.Navigate(m_formPageUrl);
}

void CKelvarinView::OnDocumentCommitted(const std::string& /*url*/) {
    if (std::exchange(m_ownLoadCommitting, false)) {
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
    Defer([this, first] { Execute([this, first] { OnFormLoaded(first); }); });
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
            Defer([this, text = std::move(text)] {
                Execute([this, text] { ShowReportingReminder(text); });
            });
        }
    });
}

void CKelvarinView::OnFormLoaded(bool first) {
    if (m_restore) {
        // The restored form is marked modified again; until then the recovery
        // copy on disk stays, so a second failure still finds it.
        const FormRestore restore = std::move(*m_restore);
        m_restore.reset();
        RestoreForm(restore);
        return;
    }
    // A fresh page holds no changes, whatever the last one held.
    SetModified(false);
    if (!first) {
        // The page came back empty: the form is a new one, bound to no file.
        ForgetCopiedValues();
        Unbind();
        UpdateTitle();
    }
    ApplyExaminerDefaults(false);
    if (!std::exchange(m_startupDone, true)) {
        // What an earlier run left unsaved is offered first; a record named on
        // the command line then opens once, through the usual question.
        OfferRecoveryCopies();
        if (!m_pendingRecord.empty() && !OpenRecordFile(std::exchange(m_pendingRecord, {})) &&
            !m_modified && m_strRecordPath.empty()) {
            m_shell.SetWindowTitle(strings::kStartupTitle);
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
    Defer([this, path = std::move(path)] {
        Execute([this, path] {
            if (path.empty()) {
                m_shell.ShowMessage(strings::kDropNotFile, platform::MessageIcon::kInformation,
                                    kAppTitle);
            } else {
                OpenRecordFile(path);
            }
        });
    });
}

void CKelvarinView::OnEngineTerminated() {
    Defer([this] { Execute([this] { RecoverFromEngineEnd(); }); });
}

void CKelvarinView::RecoverFromEngineEnd() {
    if (!m_restore) {
        // The newest text the host holds: the last recovery copy while the form
        // was modified, else what was last opened or saved.
        const bool recent = m_modified && !m_recoveryText.empty();
        m_restore = FormRestore{m_strRecordPath, recent ? m_recoveryText : m_lastRecordText};
    }
    // Until the form is back, nothing in the view is bound to the record: a
    // save meanwhile writes what the form is restored from (see SaveRecord).
    m_strRecordPath.clear();
    LoadFormPage();
    m_shell.ShowMessage(strings::kEngineEnded, platform::MessageIcon::kWarning, kAppTitle);
}

// ---------------------------------------------------------------------------
// Print, preview and the page's own tools

void CKelvarinView::PreparePrint(PrintPart part) {
    // Laying out the packet takes longer the longer the form's texts are.
    const LargeExchange bound(m_browser);
    RunScript(part == PrintPart::kCertificate ? scripts::kPrepareCertificatePacket
                                              : scripts::kPreparePrintPacket);
}

namespace {

// A bullet list of the page's answer, one item per non-empty line.
std::string BulletList(const std::string& lines) {
    std::string list;
    for (const std::string& line : Lines(lines)) {
        if (!line.empty()) {
            list += (list.empty() ? "\u2022 " : "\n\u2022 ") + line;
        }
    }
    return list;
}

}  // namespace

void CKelvarinView::RefuseWithProblems(const char* text, const std::string& problems) {
    platform::Question question;
    question.text = text;
    question.detail = BulletList(problems);
    question.buttons = {strings::kGoToFirstProblem, strings::kButtonClose};
    question.defaultButton = 0;
    question.cancelButton = 1;
    if (m_shell.AskQuestion(question) == 0) {
        RunScript(scripts::kShowFirstPrintProblem);
    }
}

bool CKelvarinView::ConfirmPrint(PrintPart part) {
    const bool certificate = part == PrintPart::kCertificate;
    std::string refusal;
    // A certificate that should not exist is never printed, whatever the answer.
    if (certificate && RunScript(scripts::kCertificateRefusal) && GetNativeBuffer(refusal) &&
        !refusal.empty()) {
        RefuseWithProblems(strings::kCertificateRefused, refusal);
        return false;
    }
    std::string problems;
    if (!RunScript(certificate ? scripts::kPrintProblemsOfCertificate
                               : scripts::kPrintProblemsOfPacket) ||
        !GetNativeBuffer(problems) || problems.empty()) {
        return true;
    }
    platform::Question question;
    question.text =
        certificate ? strings::kCertificateProblemsQuestion : strings::kPrintProblemsQuestion;
    question.detail = BulletList(problems);
    question.buttons = {strings::kGoToFirstProblem, strings::kPrintAnyway};
    question.defaultButton = 0;
    question.cancelButton = 0;
    if (m_shell.AskQuestion(question) == 1) {
        return true;
    }
    RunScript(scripts::kShowFirstPrintProblem);
    return false;
}

std::string CKelvarinView::PrintFileName(PrintPart part) {
    return ProposedFileName(strings::kPdfExtension,
                            part == PrintPart::kCertificate ? strings::kCertificateFileKind : "");
}

void CKelvarinView::Print(PrintPart part) {
    if (!ConfirmDates(DateUse::kPrint) || !ConfirmPrint(part)) {
        return;
    }
    PreparePrint(part);
    if (const auto setup = m_shell.RunPrintDialog(PrintFileName(part))) {
        std::string error;
        if (!m_browser.Print(*setup, &error)) {
            m_shell.ShowMessage(std::string(strings::kPrintFailed) + "\n\n" + error,
                                platform::MessageIcon::kError, kAppTitle);
        }
    }
}

void CKelvarinView::PrintPreview(PrintPart part) {
    if (!ConfirmDates(DateUse::kPrint) || !ConfirmPrint(part)) {
        return;
    }
    PreparePrint(part);
    std::string error;
    if (!m_browser.PrintPreview(m_shell, PrintFileName(part), &error)) {
        m_shell.ShowMessage(std::string(strings::kPreviewFailed) + "\n\n" + error,
                            platform::MessageIcon::kError, kAppTitle);
    }
}

void CKelvarinView::FillTestData() {
    if (AskPage(scripts::kAskHoldsEntries, false)) {
        platform::Question question;
        question.text = strings::kReplaceWithTestData;
        question.detail = strings::kReplaceWithTestDataDetail;
        question.buttons = {strings::kButtonReplace, strings::kButtonCancel};
        question.defaultButton = 1;
        if (m_shell.AskQuestion(question) != 0) {
            return;
        }
    }
    RunScript(scripts::kFillTestData);
}

void CKelvarinView::ValidateForm() {
    RunScript(scripts::kValidateForm);
}

void CKelvarinView::OpenReferenceForms() {
    kelvarin::OpenReferenceForms(m_shell, m_executableFolder());
}

void CKelvarinView::ShowAboutBox() {
    kelvarin::ShowAboutBox(m_shell);
}

void OpenReferenceForms(platform::IShell& shell, const std::string& executableFolder) {
    if (executableFolder.empty()) {
        return;
    }
    const std::string path = executableFolder + "/Reference Forms";
    if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
        shell.ShowMessage(strings::kReferenceFormsMissing, platform::MessageIcon::kError,
                          kAppTitle);
        return;
    }
    if (!shell.OpenFolder(path)) {
        shell.ShowMessage(Format(strings::kReferenceFormsNotOpenedFormat, path),
                          platform::MessageIcon::kError, kAppTitle);
    }
}

std::string AboutText() {
    const std::string lines[] = {
        kAppTitle,
        std::string("Software Version ") + kVersionText,
        "",
        kCompanyName,
        strings::kMakerWebAddress,
        strings::kMakerTelephone,
        "",
        strings::kAboutTechnology,
        strings::kAboutWorkflow,
        strings::kAboutPrivacy,
    };
    std::string text = lines[0];
    for (std::size_t i = 1; i < std::size(lines); ++i) {
        text += '\n';
        text += lines[i];
    }
    return text;
}

void ShowAboutBox(platform::IShell& shell) {
    shell.ShowMessage(AboutText(), platform::MessageIcon::kInformation, strings::kAboutCaption);
}

}  // namespace kelvarin
