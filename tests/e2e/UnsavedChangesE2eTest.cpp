// Unsaved changes with the real window, page and files: the title mark, the
// question before the form goes, the recovery copy across a kill, the
// questions of Fill Test Data and Save Defaults, the proposed file name, and a
// record saved by a second process meanwhile.
#include <glib.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "e2e/Harness.h"
#include "platform/gtk/GtkBrowserControl.h"
#include "records/RecoveryStore.h"
#include "res/Resources.h"

namespace kelvarin::e2e {
namespace {

namespace fs = std::filesystem;

// Bytes written before the record text in every saved record file; the tests compare a saved file
// against kMark followed by exactly what collectRecord() returned.
constexpr char kMark[] = "\xEF\xBB\xBF";
// Indices of the buttons of the unsaved-changes question, in the order its buttons list them
// ("_Save", "_Don't Save", "_Cancel"); they are queued in questionAnswers to pick an answer.
enum { kSave = 0, kDontSave = 1, kCancel = 2 };

// Follows a command link of the page, as a click on it does.
void PageCommand(AppRun& run, const std::string& command) {
    // A temporary anchor is clicked so the command goes through the page's own navigation, as a
    // user's click would, and is removed again to leave the page as it was; the command text is
    // pasted into the script unescaped, so it must hold no single quote.
    run.Eval("(() => { const a = document.createElement('a'); a.href = 'kelvarin:" + command +
             "'; document.body.append(a); a.click(); a.remove(); })()");
}

// Has the page store collectRecord()'s result in the nativeBuffer element, then reads that element
// back through TakeBuffer; a failed step is recorded by the EXPECTs and may leave the text empty.
std::string Collect(AppRun& run) {
    std::string text;
    EXPECT_TRUE(Await(
        run.View().RunScript("document.getElementById('nativeBuffer').value=collectRecord();")));
    EXPECT_TRUE(TakeBuffer(run.View(), text));
    return text;
}

// The fields must be JSON members already quoted and separated by commas, such as
// "driver.lastName":"Old"; they go inside the fields object after the mark, format and version 1.
std::string Record(const std::string& fields) {
    return std::string(kMark) +
           R"({"format":"kelvarin-dot-medical-record","version":1,"fields":{)" + fields + "}}";
}

// SetUp and TearDown empty this folder, so each test starts with no recovery copies.
std::string RecoveryFolder() {
    return DataHome() + "/Ostrowen/Kelvarin/Recovery";
}

// The recovery copies in the folder (not the locks).
std::vector<std::string> RecoveryCopies() {
    std::vector<std::string> copies;
    std::error_code ec;
    // The error_code overload makes a missing folder yield no entries instead of throwing, so an
    // absent folder counts as no copies.
    for (const auto& entry : fs::directory_iterator(RecoveryFolder(), ec)) {
        if (entry.path().extension() == ".recovery") {
            copies.push_back(entry.path().string());
        }
    }
    return copies;
}

bool WindowVisible(AppRun& run) {
    // The main window is reached through the GTK view of the browser control: its toplevel
    // widget's visibility shows whether a close went through; the dynamic_cast throws if the
    // control is not the GTK one.
    auto& browser = dynamic_cast<platform::gtk::GtkBrowserControl&>(run.Window().Browser());
    return gtk_widget_get_visible(gtk_widget_get_toplevel(GTK_WIDGET(browser.View())));
}

// Waits without a main loop (before the application runs) until done() or the time is up.
bool PollUntil(const std::function<bool()>& done, double seconds) {
    // Deadline in microseconds on the monotonic clock: for 120 seconds it is now plus 120 000 000.
    const gint64 end = g_get_monotonic_time() + static_cast<gint64>(seconds * G_USEC_PER_SEC);
    while (!done()) {
        if (g_get_monotonic_time() > end) {
            return false;
        }
        // Sleeps 20 ms between checks and dispatches nothing meanwhile, so it suits only waits on
        // other processes, such as a file another instance writes.
        g_usleep(20000);
    }
    return true;
}

// Runs body in a child process of its own (a second instance of the
// program); returns its pid. The child's exit status is body's result.
pid_t InChild(const std::function<int()>& body) {
    // The child gets a copy of the parent's memory, so body's captured references work there; the
    // parent gets the child's pid, or -1 when fork fails, which the callers' ASSERT_GT catches.
    const pid_t pid = fork();
    if (pid == 0) {
        // _exit skips the exit handlers and stdio flushing inherited from the test process, so the
        // child never runs the test framework's shutdown; body's int becomes the status waitpid
        // reads.
        _exit(body());
    }
    return pid;
}

class UnsavedChangesE2e : public ::testing::Test {
  protected:
    // Each test gets its own temporary folder for record files, and starts with no recovery copies
    // and no saved examiner defaults, so restore offers and replace questions never depend on
    // earlier tests.
    void SetUp() override {
        gchar* dir = g_dir_make_tmp("kelvarin-unsaved-XXXXXX", nullptr);
        m_folder = dir;
        g_free(dir);
        std::error_code ec;
        fs::remove_all(RecoveryFolder(), ec);
        fs::remove(DataHome() + "/Ostrowen/Kelvarin/medical-examiner-defaults.json", ec);
    }
    // Recovery copies left behind are removed so the next test's start is not offered them.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_folder, ec);
        fs::remove_all(RecoveryFolder(), ec);
    }
    std::string Path(const std::string& name) const { return m_folder + "/" + name; }
    std::string m_folder;
};

TEST_F(UnsavedChangesE2e, TheMarkComesWithAnEditAndEveryWayOutAsksAndCancelKeepsTheForm) {
    const Installation installation = Installation::Product();
    RunApplication(installation, {}, [&](AppRun& run) {
        ASSERT_TRUE(run.WaitForPage());
        const std::string startTitle = run.shell.WindowTitle();
        // rfind('*', 0) can only match at position 0, so this checks that the title does not start
        // with the mark.
        EXPECT_EQ(startTitle.rfind('*', 0), std::string::npos);
        // Taken to report how long the mark takes to show; only the 5-second limit is asserted.
        const gint64 typed = g_get_monotonic_time();
        run.Type("driver.lastName", "Doe");
        ASSERT_TRUE(RunUntil([&] { return run.shell.WindowTitle() == "*Kelvarin"; }, 5));
        std::printf("note: the mark showed %.0f ms after the edit\n",
                    static_cast<double>(g_get_monotonic_time() - typed) / 1000.0);
        run.Type("driver.firstName", "Jane");

        // A save takes the mark away.
        run.shell.fileAnswers = {Path("a.kelvarin")};
        // The queued answer picks a.kelvarin in the save dialog of the unbound form, so the title
        // then carries that file name.
        PageCommand(run, "save");
        ASSERT_TRUE(RunUntil([&] { return run.shell.WindowTitle() == "Kelvarin - a.kelvarin"; }));
        // b.kelvarin exists only as the file for the Open way below; it is never read in, since
        // every question is cancelled.
        ASSERT_TRUE(g_file_set_contents(Path("b.kelvarin").c_str(),
                                        Record(R"("driver.lastName":"Other")").c_str(), -1,
                                        nullptr));
        // An edit after the save brings the mark back while the title keeps the file name.
        run.Type("driver.city", "Columbus");
        ASSERT_TRUE(
            RunUntil([&] { return run.shell.WindowTitle() == "*Kelvarin - a.kelvarin"; }, 5));

        struct Way {
            const char* name;
            std::function<void()> act;
        };
        // Six ways to lose the form: menu commands, page command links, the main frame's exit
        // handler and the shell's close of the main window; each must ask first.
        const Way ways[] = {
            {"New", [&] { EXPECT_TRUE(run.Command(ID_FILE_NEW)); }},
            {"the page's New", [&] { PageCommand(run, "new"); }},
            {"Open",
             [&] {
                 run.shell.fileAnswers = {Path("b.kelvarin")};
                 EXPECT_TRUE(run.Command(ID_FILE_OPEN));
             }},
            {"Exit", [&] { run.app.GetMainFrame()->OnCommand(ID_APP_EXIT); }},
            {"the window's close button", [&] { run.shell.CloseMainWindow(); }},
            {"the page's exit", [&] { PageCommand(run, "exit"); }},
        };
        for (const Way& way : ways) {
            SCOPED_TRACE(way.name);
            // The form text before the attempt, to prove Cancel changed nothing.
            const std::string before = Collect(run);
            const std::size_t asked = run.shell.questions.size();
            way.act();  // no answer queued: Cancel
            // Waiting for exactly one more recorded question proves each way asked once.
            ASSERT_TRUE(RunUntil([&] { return run.shell.questions.size() == asked + 1; }));
            const platform::Question& question = run.shell.questions.back();
            // The driver is named last name, first name from the fields typed above: "Doe" and
            // "Jane" give "Doe, Jane".
            EXPECT_EQ(question.text, "Save changes to the record for Doe, Jane before closing?");
            EXPECT_EQ(question.buttons,
                      (std::vector<std::string>{"_Save", "_Don't Save", "_Cancel"}));
            EXPECT_EQ(question.CancelIndex(), kCancel);
            // Lets any late effect of the cancelled action happen before the checks below.
            ASSERT_TRUE(run.WaitForIdle());
            EXPECT_EQ(Collect(run), before);
            EXPECT_EQ(run.shell.WindowTitle(), "*Kelvarin - a.kelvarin");
            EXPECT_EQ(run.View().RecordPath(), Path("a.kelvarin"));
            EXPECT_TRUE(WindowVisible(run));
            // While changes are unsaved the shell is asked to hold off logout, and a cancel leaves
            // that in place.
            EXPECT_TRUE(run.shell.logoutInhibited);
        }
        EXPECT_TRUE(run.shell.messages.empty());
    });
}

TEST_F(UnsavedChangesE2e, SaveAndDontSaveDoWhatTheySayAndTheRecoveryCopyFollows) {
    const Installation installation = Installation::Product();
    // The slash and apostrophe in the last name test how the proposed file name treats them
    // further down.
    ASSERT_TRUE(g_file_set_contents(
        Path("start.kelvarin").c_str(),
        Record(
            R"("driver.lastName":"O'Doe/Smith","driver.firstName":"Jane","exam.date":"2026-12-01")")
            .c_str(),
        -1, nullptr));
    RunApplication(installation, {}, [&](AppRun& run) {
        ASSERT_TRUE(run.WaitForPage());
        run.shell.fileAnswers = {Path("start.kelvarin")};
        EXPECT_TRUE(run.Command(ID_FILE_OPEN));
        ASSERT_TRUE(
            RunUntil([&] { return run.shell.WindowTitle() == "Kelvarin - start.kelvarin"; }));

        // An edit leaves a private recovery copy of the form, bound to its file.
        run.Type("driver.city", "Columbus");
        // The recovery copy is written some time after the edit, hence the 10-second wait.
        ASSERT_TRUE(RunUntil([] { return RecoveryCopies().size() == 1; }, 10));
        const std::string copy = RecoveryCopies()[0];
        std::string boundPath;
        std::string text;
        // A copy holds the path it is bound to and the form text; ParseRecoveryCopy splits the
        // two.
        ASSERT_TRUE(ParseRecoveryCopy(ReadBytes(copy), boundPath, text));
        EXPECT_EQ(boundPath, Path("start.kelvarin"));
        EXPECT_EQ(text, Collect(run));
        // Masking with perms::all drops set-id and sticky bits: the folder must be rwx for the
        // owner only, each copy read/write for the owner only.
        EXPECT_EQ(fs::status(RecoveryFolder()).permissions() & fs::perms::all,
                  fs::perms::owner_all);
        EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);

        // Save As proposes the driver's name and starts where the record came from.
        run.shell.fileAnswers = {Path("saved.kelvarin")};
        // The proposed name is last name, first name and exam date, with the slash turned into
        // '-': "O'Doe/Smith", "Jane", "2026-12-01" give "O'Doe-Smith Jane 2026-12-01.kelvarin",
        // offered in the folder of start.kelvarin.
        EXPECT_TRUE(run.Command(ID_RECORD_SAVE_AS));
        ASSERT_TRUE(
            RunUntil([&] { return run.shell.WindowTitle() == "Kelvarin - saved.kelvarin"; }));
        EXPECT_EQ(run.shell.fileDialogs.back().initialName, "O'Doe-Smith Jane 2026-12-01.kelvarin");
        EXPECT_EQ(run.shell.fileDialogs.back().initialFolder, m_folder);
        EXPECT_TRUE(RunUntil([] { return RecoveryCopies().empty(); }));

        // Save before New writes the form, then New goes on.
        run.Type("driver.city", "Dayton");
        ASSERT_TRUE(RunUntil([] { return RecoveryCopies().size() == 1; }, 10));
        const std::string edited = Collect(run);
        // The form is bound to saved.kelvarin after Save As, so Save writes there with no file
        // dialog and New then clears the form.
        run.shell.questionAnswers = {kSave};
        EXPECT_TRUE(run.Command(ID_FILE_NEW));
        ASSERT_TRUE(RunUntil([&] { return run.shell.WindowTitle() == "Kelvarin"; }));
        // The file holds exactly the mark plus the collected text.
        EXPECT_EQ(ReadBytes(Path("saved.kelvarin")), kMark + edited);
        EXPECT_EQ(run.FieldValue("driver.lastName"), "");
        EXPECT_TRUE(RunUntil([] { return RecoveryCopies().empty(); }));

        // A save cancelled in its dialog cancels New.
        run.Type("driver.lastName", "Unbound");
        ASSERT_TRUE(RunUntil([&] { return run.shell.WindowTitle() == "*Kelvarin"; }, 5));
        // The form is unbound after New, so Save opens a file dialog; with no file answer queued
        // that dialog is cancelled, and New must stop too.
        const std::size_t dialogs = run.shell.fileDialogs.size();
        run.shell.questionAnswers = {kSave};
        EXPECT_TRUE(run.Command(ID_FILE_NEW));
        ASSERT_TRUE(RunUntil([&] { return run.shell.fileDialogs.size() == dialogs + 1; }));
        ASSERT_TRUE(run.WaitForIdle());
        EXPECT_EQ(run.FieldValue("driver.lastName"), "Unbound");
        EXPECT_EQ(run.shell.WindowTitle(), "*Kelvarin");

        // Don't Save drops the changes and their recovery copy.
        ASSERT_TRUE(RunUntil([] { return RecoveryCopies().size() == 1; }, 10));
        run.shell.questionAnswers = {kDontSave};
        EXPECT_TRUE(run.Command(ID_FILE_NEW));
        ASSERT_TRUE(RunUntil([&] { return run.shell.WindowTitle() == "Kelvarin"; }));
        EXPECT_EQ(run.FieldValue("driver.lastName"), "");
        EXPECT_TRUE(RunUntil([] { return RecoveryCopies().empty(); }));
        // With no unsaved changes left, logout is no longer held off.
        EXPECT_FALSE(run.shell.logoutInhibited);

        // Exit with Don't Save closes the window and leaves nothing to recover.
        run.Type("driver.lastName", "Leaving");
        ASSERT_TRUE(RunUntil([] { return RecoveryCopies().size() == 1; }, 10));
        run.shell.questionAnswers = {kDontSave};
        // Don't Save lets the exit close the window and removes the copy.
        run.app.GetMainFrame()->OnCommand(ID_APP_EXIT);
        ASSERT_TRUE(RunUntil([&] { return !WindowVisible(run); }));
        EXPECT_TRUE(RecoveryCopies().empty());
        EXPECT_TRUE(run.shell.messages.empty());
    });
    // After the run the folder still exists but holds nothing, locks included.
    EXPECT_TRUE(fs::is_empty(RecoveryFolder()));
}

TEST_F(UnsavedChangesE2e, AKilledInstancesChangesAreOfferedAtTheNextStartAndRestoredExactly) {
    const Installation installation = Installation::Product();
    const std::string ready = Path("ready");
    // The first instance saves r.kelvarin, edits again, waits until its copy holds the unsaved
    // city, writes the ready file and then idles until the parent kills it.
    const pid_t child = InChild([&] {
        bool kept = false;
        RunApplication(installation, {}, [&](AppRun& run) {
            if (!run.WaitForPage()) {
                return;
            }
            run.Type("driver.lastName", "Crash");
            run.shell.fileAnswers = {Path("r.kelvarin")};
            PageCommand(run, "save");
            if (!RunUntil([&] { return run.shell.WindowTitle() == "Kelvarin - r.kelvarin"; })) {
                return;
            }
            run.Type("driver.city", "Unsaved City");
            // kept decides both whether the ready file is written and the child's exit status.
            kept = RunUntil(
                [] {
                    const auto copies = RecoveryCopies();
                    return copies.size() == 1 &&
                           ReadBytes(copies[0]).find("Unsaved City") != std::string::npos;
                },
                20);
            if (kept) {
                g_file_set_contents(ready.c_str(), "", 0, nullptr);
                // The condition is never true, so this keeps the main loop running for up to 120
                // seconds while the parent kills the child.
                RunUntil([] { return false; }, 120);  // until killed
            }
        });
        return kept ? 0 : 1;
    });
    ASSERT_GT(child, 0);
    // The parent has no main loop running yet, so it polls for the ready file.
    const bool childReady = PollUntil([&] { return fs::exists(ready); }, 120);
    // While that instance runs, its copy is nobody else's to offer.
    CRecoveryStore store(RecoveryFolder());
    // Checked while the child still runs: its copy must not be listed as an orphan; the result is
    // asserted only after the child is reaped.
    const bool offeredWhileRunning = !store.ListOrphans().empty();
    // SIGKILL allows no cleanup, so the copy is left behind as a crash would leave it.
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(childReady) << "the first instance never kept a recovery copy";
    // The child must have died by the signal; an exit of its own means its setup failed or timed
    // out.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_FALSE(offeredWhileRunning);

    ASSERT_EQ(RecoveryCopies().size(), 1u);
    const std::string copy = RecoveryCopies()[0];
    std::string boundPath;
    std::string kept;
    ASSERT_TRUE(ParseRecoveryCopy(ReadBytes(copy), boundPath, kept));
    EXPECT_EQ(boundPath, Path("r.kelvarin"));

    // The shell of the second start queues answer 0 for the recovery question asked as the program
    // starts.
    RunApplication(
        installation, {}, [](ScriptedShell& shell) { shell.questionAnswers = {0}; },  // Restore
        [&](AppRun& run) {
            ASSERT_TRUE(
                RunUntil([&] { return run.shell.WindowTitle() == "*Kelvarin - r.kelvarin"; }));
            // Exactly one question at start, naming the bound file in quotes.
            ASSERT_EQ(run.shell.questions.size(), 1u);
            EXPECT_NE(run.shell.questions[0].text.find("\"r.kelvarin\""), std::string::npos)
                << run.shell.questions[0].text;
            EXPECT_EQ(run.shell.questions[0].buttons,
                      (std::vector<std::string>{"_Restore", "_Discard", "_Keep for Later"}));
            // The restored form equals the copy's text byte for byte, bound to r.kelvarin and
            // still marked unsaved.
            EXPECT_EQ(Collect(run), kept);
            EXPECT_EQ(run.FieldValue("driver.city"), "Unsaved City");
            EXPECT_EQ(run.View().RecordPath(), Path("r.kelvarin"));
            // The changes now live in this instance's own copy.
            EXPECT_FALSE(fs::exists(copy));
            // The dead instance's copy is gone; the one left belongs to this instance.
            EXPECT_EQ(RecoveryCopies().size(), 1u);
            // And a save puts them where they belong.
            PageCommand(run, "save");
            // The form is bound to r.kelvarin, so the save writes there with no dialog.
            ASSERT_TRUE(
                RunUntil([&] { return run.shell.WindowTitle() == "Kelvarin - r.kelvarin"; }));
            EXPECT_EQ(ReadBytes(Path("r.kelvarin")), kMark + kept);
            EXPECT_TRUE(RunUntil([] { return RecoveryCopies().empty(); }));
        });
}

TEST_F(UnsavedChangesE2e, FillTestDataAndSaveDefaultsAskBeforeReplacing) {
    const Installation installation = Installation::Product();
    const std::string defaults = DataHome() + "/Ostrowen/Kelvarin/medical-examiner-defaults.json";
    RunApplication(installation, {}, [&](AppRun& run) {
        ASSERT_TRUE(run.WaitForPage());
        // A fresh form is filled without a question.
        PageCommand(run, "fill-test-data");
        // A fresh form is filled at once: "Testwood" is the last name the test data puts in.
        ASSERT_TRUE(RunUntil([&] { return run.FieldValue("driver.lastName") == "Testwood"; }));
        EXPECT_TRUE(run.shell.questions.empty());

        // A driver's record is not replaced unless the examiner says so.
        run.Type("driver.lastName", "Realdriver");
        // With no answer queued the question is cancelled, so the form keeps "Realdriver".
        PageCommand(run, "fill-test-data");
        ASSERT_TRUE(RunUntil([&] { return run.shell.questions.size() == 1; }));
        EXPECT_EQ(run.shell.questions[0].text,
                  "Replace everything in the form with fictional test data?");
        ASSERT_TRUE(run.WaitForIdle());
        EXPECT_EQ(run.FieldValue("driver.lastName"), "Realdriver");
        // Answer 0 confirms the replacement.
        run.shell.questionAnswers = {0};
        PageCommand(run, "fill-test-data");
        ASSERT_TRUE(RunUntil([&] { return run.FieldValue("driver.lastName") == "Testwood"; }));

        // The first defaults are saved at once; the toast says whose they are.
        PageCommand(run, "defaults-save");
        // SetUp removed the defaults file, so this first save asks nothing.
        ASSERT_TRUE(RunUntil([&] { return fs::exists(defaults); }));
        ASSERT_TRUE(run.WaitForIdle());  // the toast is the command's last step
        // The two questions are those of Fill Test Data; saving the first defaults added none.
        EXPECT_EQ(run.shell.questions.size(), 2u);
        EXPECT_NE(run.Eval("document.getElementById('toast').textContent").find("Name: "),
                  std::string::npos);
        // Kept to prove that an unconfirmed replacement leaves the file untouched.
        const std::string first = ReadBytes(defaults);

        // A colleague's details replace them only when confirmed.
        run.Type("examiner.name", "Dr. Colleague");
        PageCommand(run, "defaults-save");
        // The question's detail lists the form's examiner details, which the checks below look
        // for.
        ASSERT_TRUE(RunUntil([&] { return run.shell.questions.size() == 3; }));
        const platform::Question& question = run.shell.questions.back();
        EXPECT_EQ(question.text,
                  "Replace your saved medical examiner defaults with the examiner details in "
                  "this form?");
        EXPECT_NE(question.detail.find("Name: Dr. Colleague"), std::string::npos)
            << question.detail;
        EXPECT_NE(question.detail.find("National Registry number: "), std::string::npos);
        ASSERT_TRUE(run.WaitForIdle());
        // No answer was queued, so the replacement was cancelled.
        EXPECT_EQ(ReadBytes(defaults), first);
        run.shell.questionAnswers = {0};
        PageCommand(run, "defaults-save");
        ASSERT_TRUE(RunUntil(
            [&] { return ReadBytes(defaults).find("Dr. Colleague") != std::string::npos; }));
        EXPECT_TRUE(run.shell.messages.empty());
    });
}

TEST_F(UnsavedChangesE2e, ASaveBySecondInstanceMeanwhileIsNeverSilentlyReplaced) {
    const Installation installation = Installation::Product();
    const std::string record = Path("r.kelvarin");
    ASSERT_TRUE(g_file_set_contents(
        record.c_str(), Record(R"("driver.lastName":"Old","driver.firstName":"Jane")").c_str(), -1,
        nullptr));
    // The parent writes this file once its own instance has the record open and edited; the child
    // waits for it first.
    const std::string go = Path("go");
    // The other examiner: opens the same record, changes the last name, saves.
    const pid_t child = InChild([&] {
        if (!PollUntil([&] { return fs::exists(go); }, 120)) {
            return 2;
        }
        bool saved = false;
        RunApplication(installation, {record}, [&](AppRun& run) {
            if (!run.WaitForPage() ||
                !RunUntil([&] { return run.shell.WindowTitle() == "Kelvarin - r.kelvarin"; })) {
                return;
            }
            run.Type("driver.lastName", "Newname");
            PageCommand(run, "save");
            saved = RunUntil([&] { return run.shell.WindowTitle() == "Kelvarin - r.kelvarin"; }) &&
                    ReadBytes(record).find("Newname") != std::string::npos;
        });
        return saved ? 0 : 1;
    });
    ASSERT_GT(child, 0);
    // Both instances open the same record, given as their only argument.
    RunApplication(installation, {record}, [&](AppRun& run) {
        ASSERT_TRUE(run.WaitForPage());
        ASSERT_TRUE(RunUntil([&] { return run.shell.WindowTitle() == "Kelvarin - r.kelvarin"; }));
        run.Type("driver.firstName", "Janet");
        // The child starts only now, so its save comes after this instance opened the file.
        ASSERT_TRUE(g_file_set_contents(go.c_str(), "", 0, nullptr));
        int status = -1;
        // waitpid with WNOHANG returns 0 while the child lives; polling inside RunUntil keeps this
        // instance's main loop running, and 150 seconds covers the child's startup and save.
        ASSERT_TRUE(RunUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, 150));
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second instance failed";
        // The other instance's bytes, which must survive every step below except Save Anyway on
        // another file.
        const std::string theirs = ReadBytes(record);

        // Save says so; Cancel leaves their save alone.
        PageCommand(run, "save");
        // No answer is queued, so the conflict question is cancelled.
        ASSERT_TRUE(RunUntil([&] { return run.shell.questions.size() == 1; }));
        EXPECT_EQ(run.shell.questions[0].text,
                  "The record file \"r.kelvarin\" has been changed by someone else since you "
                  "opened or last saved it.");
        EXPECT_EQ(run.shell.questions[0].buttons,
                  (std::vector<std::string>{"Save A_nyway", "Save _As...", "_Cancel"}));
        ASSERT_TRUE(run.WaitForIdle());
        EXPECT_EQ(ReadBytes(record), theirs);
        EXPECT_EQ(run.shell.WindowTitle(), "*Kelvarin - r.kelvarin");

        // Save As keeps both.
        run.shell.questionAnswers = {1};
        // Answer 1 is Save As...; the dialog gets mine.kelvarin and the form becomes bound to it.
        run.shell.fileAnswers = {Path("mine.kelvarin")};
        PageCommand(run, "save");
        ASSERT_TRUE(
            RunUntil([&] { return run.shell.WindowTitle() == "Kelvarin - mine.kelvarin"; }));
        EXPECT_EQ(ReadBytes(record), theirs);
        EXPECT_NE(ReadBytes(Path("mine.kelvarin")).find("Janet"), std::string::npos);

        // Save anyway replaces a file changed meanwhile, as asked.
        run.Type("driver.city", "Akron");
        // Changes mine.kelvarin behind the program's back, so the next save finds a conflict
        // again.
        ASSERT_TRUE(
            g_file_set_contents(Path("mine.kelvarin").c_str(), "changed elsewhere", -1, nullptr));
        // Answer 0 is Save Anyway.
        run.shell.questionAnswers = {0};
        PageCommand(run, "save");
        ASSERT_TRUE(
            RunUntil([&] { return run.shell.WindowTitle() == "Kelvarin - mine.kelvarin"; }));
        // Three questions in all: the cancelled conflict, the Save As one and this one.
        EXPECT_EQ(run.shell.questions.size(), 3u);
        EXPECT_NE(ReadBytes(Path("mine.kelvarin")).find("Akron"), std::string::npos);
        EXPECT_TRUE(run.shell.messages.empty());
    });
}

TEST_F(UnsavedChangesE2e, ClosingWhileACommandRunsAsksAtOnceAndKeepsTheRecoveryCopy) {
    const Installation installation = Installation::Product();
    std::string form;
    RunApplication(installation, {}, [&](AppRun& run) {
        ASSERT_TRUE(run.WaitForPage());
        // Waiting for the recovery copy before the page is blocked makes sure the edit is already
        // kept.
        run.Type("driver.lastName", "Busy");
        ASSERT_TRUE(RunUntil([] { return RecoveryCopies().size() == 1; }, 10));
        form = Collect(run);
        // The page takes a minute to look the packet over.
        run.Eval(
            "window.printProblems = () => { const end = Date.now() + 60000; "
            "while (Date.now() < end) {} return ''; }");
        // The page's printProblems now blocks the page's script engine for 60 seconds; answer 0 of
        // the close question is Close Now.
        run.shell.questionAnswers = {0};  // Close Now
        gint64 pressed = 0;
        // Both steps are posted, so the close runs while the preview command is still waiting on
        // the blocked page; pressed marks when the close began.
        run.shell.EventLoop().Post([&] { run.app.GetMainFrame()->OnCommand(ID_FILE_PRINT_PREVIEW); });
        run.shell.EventLoop().Post([&] {
            pressed = g_get_monotonic_time();
            run.shell.CloseMainWindow();  // while the preview waits on the page
        });
        ASSERT_TRUE(RunUntil([&] { return !WindowVisible(run); }, 90));
        // The close did not wait for the page: it came long before the minute was up.
        EXPECT_LT(g_get_monotonic_time() - pressed, 45 * G_USEC_PER_SEC);
        ASSERT_EQ(run.shell.questions.size(), 1u);
        EXPECT_EQ(run.shell.questions[0].text,
                  "Close Kelvarin while the last command is still running?");
        EXPECT_NE(run.shell.questions[0].detail.find("kept in a recovery copy"), std::string::npos);
        EXPECT_EQ(run.shell.questions[0].buttons,
                  (std::vector<std::string>{"C_lose Now", "_Keep Working"}));
        // The stopped command unwound in silence.
        EXPECT_TRUE(run.shell.messages.empty());
        // The stopped preview never reached a print dialog.
        EXPECT_EQ(run.shell.printDialogs, 0);
    });
    // The changes wait in their recovery copy for the next start.
    const std::vector<std::string> copies = RecoveryCopies();
    ASSERT_EQ(copies.size(), 1u);
    std::string boundPath;
    std::string text;
    ASSERT_TRUE(ParseRecoveryCopy(ReadBytes(copies[0]), boundPath, text));
    // The form was never saved, so its copy is bound to no file.
    EXPECT_EQ(boundPath, "");
    EXPECT_EQ(text, form);
}

}  // namespace
}  // namespace kelvarin::e2e
