// CKelvarinView: the view that shows the form page and the home of every
// native command. It reaches the page only through its page channel and the
// user only through the shell. Its parts, one file each:
//   KelvarinView.cpp     commands and dispatch: the queue, closing
//   PageLoading.cpp      navigation, loading the page, the engine's end
//   RecordCommands.cpp   new, open, save, the title and the recent records
//   UnsavedChanges.cpp   the question before discarding, the recovery copy
//   ExaminerDefaults.cpp the examiner's defaults
//   PrintCommands.cpp    printing, preview and the page's own tools
//   RegistryCommands.cpp the National Registry, the driver register and
//                        recertification
// They share one state (ViewState.h) and reach the page through PageChannel.h.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/PageChannel.h"
#include "host/RecordFileNames.h"
#include "host/Task.h"
#include "host/ViewState.h"
#include "platform/BrowserControl.h"
#include "platform/ForwardingShell.h"
#include "platform/Shell.h"
#include "records/Finalization.h"
#include "records/KeptText.h"
#include "records/RecoveryStore.h"
#include "register/RegisterController.h"

namespace kelvarin {

struct CommandRow;

class CKelvarinView : public platform::IBrowserEvents {
  public:
    // executableFolder gives the folder the page and the reference forms are
    // looked for in, asked anew each time ("" when it cannot be found).
    CKelvarinView(platform::IBrowserControl& browser, platform::IShell& shell,
                  std::function<std::string()> executableFolder);
    ~CKelvarinView() override;
    CKelvarinView(const CKelvarinView&) = delete;
    CKelvarinView& operator=(const CKelvarinView&) = delete;

    // Start-up: loads the form page. pendingRecord, when not empty, names a
    // record file to open into the form once the page has loaded.
    void OnInitialUpdate(const std::string& pendingRecord = {});

    // Browser events.
    void OnNavigationRequested(const platform::Navigation& navigation, bool* cancel) override;
    void OnDocumentCommitted(const std::string& url) override;
    void OnDocumentComplete(const std::string& url) override;
    void OnPageMessage(const std::string& sourceUrl, const std::string& message) override;
    void OnUrisDropped(const std::vector<std::string>& uris) override;
    void OnEngineTerminated() override;

    // A menu or accelerator command (every id of the menu except ID_APP_EXIT);
    // argument tells which entry of a submenu was chosen.
    void OnCommand(int commandId, int argument = 0);

    // Runs the operation of the command table's row named name (lower-cased
    // over A-Z only, compared whole); nothing when no row matches.
    void DispatchCommand(const std::string& name);

    // No command is queued, waits or runs, and no deferred work waits for one.
    bool Idle() const { return !m_state.Busy() && m_queue.empty() && m_afterCommands.empty(); }

    // The main window asks to close. True when it may close now; while a
    // command runs the close is held and carried out when the command ends.
    bool OnCloseRequest();

    // Script bridge (the page channel's).
    Task<bool> RunScript(std::string script) { return m_page.Run(std::move(script)); }
    Task<platform::BufferElement> GetNativeBufferElement() { return m_page.FindBuffer(); }
    Task<bool> SetNativeBuffer(std::string text) { return m_page.Put(std::move(text)); }
    Task<std::optional<std::string>> GetNativeBuffer() { return m_page.Take(); }
    PageChannel& Page() { return m_page; }

    // Page loading. Every load of the form page gives a new, empty form: the
    // record binding is reset, unless the form is being restored after its
    // engine ended.
    void LoadFormPage();

    // Records. The workflows below end when their last exchange with the
    // page has; a command's Task ends with its last step.
    Task<void> NewRecord();
    Task<void> OpenRecord();
    // Opens the record file at path into the form: every way of opening a
    // record (the dialog, a dropped file, the register, the command line)
    // comes here. Asks first when the form holds unsaved changes. False when
    // the form was left as it was.
    Task<bool> OpenRecordFile(std::string path);
    // True when the form was written to its file.
    Task<bool> SaveRecord(bool saveAs);
    void UpdateTitle();
    const std::string& RecordPath() const { return m_strRecordPath; }

    // Unsaved changes. Whether the form holds changes that are in no file,
    // asked of the page (the last report of the page when it cannot answer).
    Task<bool> FormModified();
    // Before the form is replaced or the window closes: when the form holds
    // unsaved changes, asks Save / Don't Save / Cancel. True when the action
    // may go on (saved, or the changes are to be dropped).
    Task<bool> ConfirmDiscard();
    // Offers the recovery copies left by instances that ended without saving,
    // one by one.
    Task<void> OfferRecoveryCopies();
    // This instance's recovery copies; null until first used.
    CRecoveryStore& RecoveryStore();
    // Recertification: a new, unbound form for the driver of the current form
    // or of the record file at recordPath, carrying the driver's details and
    // the earlier examination (the page decides what carries). False when the
    // record could not be read; the form is unchanged then.
    Task<bool> NewExaminationFromThisRecord();
    Task<bool> NewExaminationFrom(std::string recordPath);

    // Finalizing (host/FinalizeCommands.cpp). Finalize Examination checks the
    // determination and the problems looked at before printing, asks once,
    // and saves the record with its stamp. A finalized record, one changed
    // after finalizing and one pending past its days are locked: the form
    // takes no input, and TellIfLocked, true then, says why and offers New
    // Examination from This Record instead of Save, Fill Test Data and Apply
    // Defaults.
    Task<void> FinalizeExamination();
    Task<bool> TellIfLocked();

    // National Registry results: the dialog, a value of it onto the
    // clipboard, and Mark Reported, which keeps the reporting time in the
    // record and saves it.
    Task<void> ShowRegistryResults();
    // The start-up reminder of reporting: check runs once, off the UI thread,
    // after the page has first loaded (it should return soon once cancel is
    // set); a text it gives is shown as a quiet notice above the form.
    using ReportingCheck = std::function<std::string(const std::atomic<bool>& cancel)>;
    void SetReportingCheck(ReportingCheck check) { m_reportingCheck = std::move(check); }
    Task<void> ShowReportingReminder(std::string text);
    Task<void> CopyRegistryValue();
    Task<void> MarkReported();

    // Examiner defaults.
    Task<void> SaveExaminerDefaults();
    Task<void> ApplyExaminerDefaults(bool announce);

    // Print, preview and the page's own tools. Each print and preview first
    // asks the page for the problems of the determination and the
    // certificate; when there are any, the examiner sees them and prints
    // anyway or goes to the first (nothing is printed then). A page that
    // cannot answer prints as asked.
    enum class PrintPart {
        kPacket,       // the report, then the certificate
        kCertificate,  // the certificate alone
    };
    Task<void> PreparePrint(PrintPart part = PrintPart::kPacket);
    Task<void> Print(PrintPart part = PrintPart::kPacket);
    Task<void> PrintPreview(PrintPart part = PrintPart::kPacket);
    Task<void> FillTestData();
    Task<void> ValidateForm();
    void OpenReferenceForms();
    void ShowAboutBox();

    // The "exit" command: asks the main window to close, at once even while
    // another command runs.
    void Exit();

    // View > Zoom In (step 1), Zoom Out (-1) and Normal Size (0): the form's
    // zoom, from 50 % to 300 %, told to the settings.
    void Zoom(int step);
    // Shows the form at zoom (from the settings at start).
    void SetZoom(double zoom);
    double CurrentZoom() const { return m_zoom; }

    // Help > Contents: the help page installed beside the program, in the
    // desktop's browser.
    void ShowHelp();

    // What the view asks of the application's settings.
    struct SettingsHooks {
        // The driver register's further folders, and adding one.
        std::function<std::vector<std::string>()> registerFolders;
        std::function<void(const std::string&)> addRegisterFolder;
        // A record was opened or saved: it goes first in the recent list.
        std::function<void(const std::string&)> recordUsed;
        // The recent list, most recent first.
        std::function<std::vector<std::string>()> recentRecords;
        // The form's zoom changed.
        std::function<void(double)> zoomChanged;
    };
    void SetSettingsHooks(SettingsHooks hooks) { m_settingsHooks = std::move(hooks); }

    // The driver register window: shown, created the first time.
    // Shows the driver register; with a filter (a reg::RegisterFilterChoice) in force.
    void ShowDriverRegister(int filter = 0);
    // The register's logic; null until it has been shown.
    reg::CRegisterController* DriverRegister() { return m_register.get(); }
    // Opens path into the form, after the running command (as a register row asks).
    void OpenRecordPath(const std::string& path);

    // File > Recent Records: shows the settings' recent list in its submenu,
    // and opens its entry index.
    void UpdateRecentMenu();
    Task<void> OpenRecentRecord(int index);

  private:
    // What the form held when its engine ended, put back once the page has loaded again.
    struct FormRestore {
        std::string recordPath;
        std::string recordText;  // "" for a new form
        // Whether the restored form holds changes that are in no file: true
        // until a save while the page loads again writes recordText.
        bool modified = true;
    };

    // Whether the navigation may go ahead; queues the command, or the outside
    // handler, a refused one asks for.
    bool AllowNavigation(const platform::Navigation& navigation);
    // Hands a link the form page followed to the desktop, when it leads to a
    // web page or to the reference forms.
    void OpenOutside(const std::string& url);
    // The form page has loaded (first or again): restore, or start a new form.
    Task<void> OnFormLoaded(bool first);
    void RecoverFromEngineEnd();
    Task<void> RestoreForm(FormRestore restore);
    // Runs a command of the table: at once when the row says so, else through Execute.
    void RunCommand(const CommandRow& row, int argument);
    // The close asked for by the window, from the main loop: stops the
    // running command, waits for the one that waits for the page's input to
    // start, else asks about unsaved changes between commands.
    void OnCloseRequested();
    // The close asked for between commands: the question about unsaved
    // changes, then the window closes.
    Task<void> CloseBetweenCommands();
    // A close asked for while the next command waited goes back to the main loop.
    void TakeCloseRequest();
    // The window's close while a command still runs: asks when the form holds
    // changes, then stops the command and closes, keeping the recovery copy.
    void CloseWhileBusy();
    // Runs op once the page has handled the input given before this call,
    // and after the command that is running ends, with its last step:
    // commands never interleave, and each sees every key typed before it was
    // asked for. op may start within this call.
    using Command = std::function<Task<void>()>;
    void Execute(Command op);
    // Runs the queued operations in order; returns while one waits for the
    // page's input or on the page, and is called again when it has answered.
    void RunQueue();
    // Queues op to run once the current event has returned and no command
    // runs or waits: deferred work never runs inside a command.
    void Defer(std::function<void()> op);
    // Puts path first in the recent list and shows the list.
    void NoteRecordUsed(const std::string& path);
    // Whether printing part may go on: true when the page found no problem
    // or the examiner chose to print anyway.
    Task<bool> ConfirmPrint(PrintPart part);
    // The dates first (ConfirmDates), then ConfirmPrint.
    Task<bool> ConfirmPrintAndDates(PrintPart part);
    // Says why text's operation is refused, listing the page's problems (one
    // a line), and offers to go to the first.
    Task<void> RefuseWithProblems(const char* text, std::string problems);
    // Whether a save or print may go on while dates of the form were not
    // accepted: true when there are none or the examiner goes on without
    // them; otherwise the page shows the first one.
    enum class DateUse { kSave, kPrint };
    Task<bool> ConfirmDates(DateUse use);
    // Whether a save may replace the existing file at path: the bound record
    // as it was opened or last saved, or another file the examiner agrees to
    // replace (Cancel is the default).
    bool MayReplace(const std::string& path);
    // Values copied from the form leave the clipboard (the registry's dialog
    // closed, the form changed driver, the window closes).
    void ForgetCopiedValues();
    // The PDF name the print dialog proposes: the packet's, or the certificate's.
    Task<std::string> PrintFileName(PrintPart part);
    // Writes the recovery copy now (the page reported its changes settled).
    Task<void> KeepRecoveryCopy();
    // Records what the bound file holds now, to see later whether someone else saved it.
    void NoteDiskState(const std::string& text);
    // Whether the file at path, the bound record, differs from what it held
    // when opened or last saved.
    bool ChangedOnDisk(const std::string& path);
    // The page's name parts, one a line: last name, first name, exam date;
    // nothing when the page cannot say.
    Task<std::vector<std::string>> NameParts();
    // The proposed name of a file made from the form (ProposedRecordFileName).
    Task<std::string> ProposedFileName(const char* extension, const char* kind = "");
    // The record's name as questions show it: "Lastname, Firstname", "" when none.
    Task<std::string> DriverName();
    // The form is bound to no file, and nothing of an earlier file is kept.
    void Unbind();
    // The settings' recent records, newest first.
    std::vector<std::string> RecentRecords() const;
    // Loads a kept record text into the form and has the page mark it as
    // changes that are in no file yet. False when the page refused it.
    Task<bool> LoadAsChanges(std::string text);
    // The dialog's starting folder: the last one saved to or opened from, else Drivers/.
    std::string StartFolder();
    void SetModified(bool modified);
    // Runs the reporting check once, off the UI thread.
    void StartReportingCheck();
    // Shows why text, which is too large for a record file, was not saved.
    void ReportTooLarge(std::size_t bytes);
    // The form now holds a new examination: unbound, with the examiner defaults.
    Task<void> BecomeNewExamination();
    // Judges the status of the record text as last opened (loaded) or saved
    // (m_lastRecordText) and shows it on the page, which locks the form when it is locked.
    Task<void> ShowRecordStatus(bool loaded);
    // Before text is saved over a record that was pending when opened or
    // last saved: records an amendment of the fields it changes (amended set,
    // text collected again), or, not ok after saying why, refuses the save
    // when it has no reason or the pending days have passed.
    struct Amendment {
        bool ok = false;
        bool amended = false;
        std::string text;  // what is to be saved
    };
    Task<Amendment> PrepareAmendment(std::string text);
    // Says that an amendment of changed fields needs its reason, and offers to go to it.
    Task<void> AskForAmendmentReason(std::size_t changed);
    // Whether url is the installed form page (ignoring a fragment).
    bool IsFormPage(const std::string& url) const { return m_page.IsFormPage(url); }
    // Before the queue goes idle: the close the commands held back, and the
    // deferred work that waited for them.
    void AfterCommands();
    // Queues op to run once the current event has returned, even while a
    // command runs (Defer waits for the command).
    void Post(std::function<void()> op);
    // Once the current event has returned, queues op as a command of its own.
    void Later(Command op);
    // The save's steps: the text to save and the file it goes to (nothing:
    // there is nothing to save), the file chosen when one is to be asked for
    // (nothing: cancelled), and what the view keeps once it is written.
    struct SaveDraft {
        std::string text;
        std::string target;
    };
    Task<std::optional<SaveDraft>> CollectForSave();
    Task<std::optional<std::string>> ChooseSaveTarget(bool saveAs, std::string target);
    // The save itself, and whether it recorded an amendment.
    struct SaveOutcome {
        bool saved = false;
        bool amended = false;
    };
    Task<SaveOutcome> SaveSteps(bool saveAs);
    Task<void> NoteSaved(std::string target, std::string text);
    // The folder of the record file at path goes first in the file dialogs.
    void NoteFolder(const std::string& path);

    // The shell as the view reaches it. Once the window closes while a command
    // still runs, that command unwinds in silence: its messages are dropped and
    // its questions and dialogs are cancelled.
    class Shell final : public platform::ForwardingShell {
      public:
        using ForwardingShell::ForwardingShell;
        bool closing = false;
        void ShowMessage(const std::string& text, platform::MessageIcon icon,
                         const std::string& caption) override;
        int AskQuestion(const platform::Question& question) override;
        std::optional<std::string> RunFileDialog(
            const platform::FileDialogRequest& request) override;
        std::optional<platform::PrintSetup> RunPrintDialog(const std::string& fileName) override;
    };

    platform::IBrowserControl& m_browser;
    Shell m_shell;
    PageChannel m_page;
    std::function<std::string()> m_executableFolder;

    // The record file the form is bound to; empty when none.
    std::string m_strRecordPath;

    // The record text last exchanged with the page (opened, saved or
    // restored); "" for a new form. What the form is restored from when its
    // engine ends, and what an amendment is compared with.
    CKeptText m_lastRecordText;
    std::optional<FormRestore> m_restore;

    std::string m_pendingRecord;
    int m_formLoads = 0;
    ViewState m_state;
    struct QueuedOp {
        Command op;
        bool inputTaken = false;  // the page has handled the input given before it
    };
    std::deque<QueuedOp> m_queue;
    // The command that waits on the page, followed by the rest of the queue.
    Task<void> m_running;
    // Deferred work that came while a command ran, run once the queue is idle.
    std::vector<std::function<void()>> m_afterCommands;
    bool m_modified = false;      // the page's last report
    bool m_copiedValues = false;  // a value of the form was put on the clipboard
    std::unique_ptr<CRecoveryStore> m_recovery;
    // The text of the last recovery copy taken while the form was modified.
    std::string m_recoveryText;
    RecordStatus m_recordStatus;  // of the record as opened or last saved
    FileStamp m_diskState;        // the bound file as opened or last saved; size -1: none
    std::string m_lastFolder;
    SettingsHooks m_settingsHooks;
    double m_zoom = 1;
    std::unique_ptr<reg::CRegisterController> m_register;
    std::shared_ptr<char> m_alive;  // expires with the view, so deferred work finds it gone
    ReportingCheck m_reportingCheck;
    std::atomic<bool> m_reminderCancel{false};
    std::thread m_reminder;  // runs m_reportingCheck; joined by the destructor
};

// Opens the reference forms folder beside the executable in the file manager,
// or reports that it is missing. Nothing when executableFolder is "".
void OpenReferenceForms(platform::IShell& shell, const std::string& executableFolder);

// Shows the About box.
void ShowAboutBox(platform::IShell& shell);

// The About box's text, its lines joined by line feeds.
std::string AboutText();

}  // namespace kelvarin
