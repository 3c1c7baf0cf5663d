// Driver records and examiner defaults against the fake page and shell, with real files.
#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include "TestHome.h"
#include "ViewFixture.h"
#include "host/Scripts.h"
#include "records/RecoveryStore.h"
#include "records/StorageLocations.h"
#include "records/TextFile.h"
#include "res/Resources.h"
#include "res/Strings.h"
#include "support/Files.h"
#include "unit/ChildProcess.h"

namespace kelvarin::testing {
namespace {

// The fake browser keys script effects, failures and the recorded script list on the exact script
// text. These must therefore match the view's scripts character for character.
constexpr char kCollect[] = "document.getElementById('nativeBuffer').value=collectRecord();";
constexpr char kLoad[] = "return loadRecordAt(url);";
constexpr char kCollectExaminer[] =
    "document.getElementById('nativeBuffer').value=collectPrefix('examiner.');";
constexpr char kApply[] = "return applyPartial(await offeredText(url));";
constexpr char kApplyDefaults[] = "return applyDefaults(await offeredText(url));";
constexpr char kSavedToast[] = "showToast('Driver record saved.');";
constexpr char kAppliedToast[] = "showToast('Medical examiner defaults applied.');";

// An ASSERT inside a void helper only returns from the helper, so the calling test carries on
// after a failed write.
void WriteBytes(const std::string& path, const std::string& bytes) {
    ASSERT_TRUE(g_file_set_contents(path.c_str(), bytes.data(), static_cast<gssize>(bytes.size()),
                                    nullptr));
}

// Runs a started view against the fake browser and shell, with a records folder on disk and
// collect scripts that hand over m_form or m_examiner.
class RecordWorkflowTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        StartView();
        // The records folder sits under the executable's folder, and 0700 keeps it writable by the
        // test's user.
        m_records = m_exeFolder + "/records";
        g_mkdir_with_parents(m_records.c_str(), 0700);
        // The page's collect script puts the form's record text into the buffer.
        m_browser.scriptEffects[kCollect] = [this](std::string& buffer) { buffer = m_form; };
        m_browser.scriptEffects[kCollectExaminer] = [this](std::string& buffer) {
            buffer = m_examiner;
        };
        // A known title, so a test can tell whether the view changed it.
        m_shell.title = "start-up title";
        // Drops the scripts and messages from start-up, so each test sees only its own effects.
        ClearEffects();
    }

    std::string Record(const std::string& name) const { return m_records + "/" + name; }
    const std::string& ErrorText() const { return m_shell.messages.at(0).text; }

    std::string m_records;
    // An apostrophe, escaped quotes and a CRLF ending: any quoting, trimming or newline change on
    // the way to the file would show in the saved bytes.
    std::string m_form = "{\"fields\":{\"driver.lastName\":\"O'Brien \\\"Jr\\\"\"}}\r\n";
    std::string m_examiner = "{\"fields\":{\"examiner.name\":\"Dr. A\"}}";
};

TEST_F(RecordWorkflowTest, SaveWritesTheCollectedTextBehindAMarkAndBindsTheForm) {
    m_shell.fileAnswers = {Record("driver 17.kelvarin")};
    m_view->SaveRecord(false);
    // The file is the UTF-8 byte order mark EF BB BF followed by the collected text unchanged.
    EXPECT_EQ(ReadBytes(Record("driver 17.kelvarin")), "\xEF\xBB\xBF" + m_form);
    EXPECT_EQ(m_view->RecordPath(), Record("driver 17.kelvarin"));
    EXPECT_EQ(m_shell.title, "Kelvarin - driver 17.kelvarin");
    // Order matters: collect first, then mark the page saved, then announce it.
    EXPECT_EQ(PageScripts(),
              (std::vector<std::string>{kCollect, scripts::kMarkSaved, kSavedToast}));

    const auto& dialog = m_shell.fileDialogs.at(0);
    EXPECT_EQ(dialog.kind, platform::FileDialogKind::kSave);
    EXPECT_EQ(dialog.initialFolder, GetDriversFolder());
    EXPECT_EQ(dialog.initialName, "DOT-Driver.kelvarin");
    EXPECT_EQ(dialog.defaultExtension, "kelvarin");
    // Replacing a file is the view's own question (see below), not the dialog's.
    EXPECT_FALSE(dialog.overwritePrompt);
    ASSERT_EQ(dialog.filters.size(), 1u);
    EXPECT_EQ(dialog.filters[0].name, "DOT Driver Medical Record (*.kelvarin)");

    // A plain save of a bound form asks nothing and writes over the same file.
    m_form = "second";
    // The form is now bound, so this save opens no dialog and asks nothing.
    m_view->SaveRecord(false);
    EXPECT_EQ(m_shell.fileDialogs.size(), 1u);
    EXPECT_EQ(ReadBytes(Record("driver 17.kelvarin")), "\xEF\xBB\xBFsecond");
}

TEST_F(RecordWorkflowTest, SaveAsMovesTheBindingAndLeavesTheEarlierFile) {
    m_shell.fileAnswers = {Record("a.kelvarin"), Record("b.kelvarin")};
    m_view->SaveRecord(false);
    m_form = "changed";
    m_view->SaveRecord(true);
    EXPECT_EQ(m_shell.fileDialogs.size(), 2u);
    EXPECT_EQ(m_shell.fileDialogs[1].initialName, "DOT-Driver.kelvarin");
    // The second dialog starts in m_records, where the first save went, not in the drivers folder.
    EXPECT_EQ(m_shell.fileDialogs[1].initialFolder, m_records);  // where the last save went
    // a.kelvarin keeps the first save's bytes. Only the new binding receives the changed text.
    EXPECT_NE(ReadBytes(Record("a.kelvarin")),
              "\xEF\xBB\xBF"
              "changed");
    EXPECT_EQ(ReadBytes(Record("b.kelvarin")),
              "\xEF\xBB\xBF"
              "changed");
    EXPECT_EQ(m_shell.title, "Kelvarin - b.kelvarin");
}

// Each case fails at a different step of Save As. None may touch the bound file, its binding, the
// title or the toast.
TEST_F(RecordWorkflowTest, SaveFailuresKeepBindingAndTitle) {
    m_shell.fileAnswers = {Record("bound.kelvarin")};
    m_view->SaveRecord(false);
    const std::string boundBytes = ReadBytes(Record("bound.kelvarin"));
    ClearEffects();

    struct {
        const char* situation;
        std::function<void()> arrange;
        std::string message;  // "" for none
        bool dialogShown;
    } const cases[] = {
        {"collect script fails", [this] { m_browser.failingScripts = {kCollect}; },
         strings::kCollectFailed, false},
        {"buffer cannot be read", [this] { m_browser.readFails = true; }, strings::kCollectFailed,
         false},
        {"save as cancelled", [] {}, "", true},
        {"save as into a removed folder",
         [this] { m_shell.fileAnswers = {m_records + "/gone/x.kelvarin"}; },
         "Could not save the DOT driver medical record. Creating a temporary file beside \"" +
             m_records + "/gone/x.kelvarin\" failed: No such file or directory.",
         true},
    };
    // Resets the fake's failure switches and the title before each case arranges its own failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        m_browser.failingScripts.clear();
        m_browser.readFails = false;
        m_shell.title = "Kelvarin - bound.kelvarin";
        c.arrange();
        // Save As, so the dialog step is reached whenever collecting succeeds. In the cancel case
        // the file answers queued at the start are already used up.
        m_view->SaveRecord(true);
        if (c.message.empty()) {
            EXPECT_TRUE(m_shell.messages.empty());
        } else {
            ASSERT_EQ(m_shell.messages.size(), 1u);
            EXPECT_EQ(ErrorText(), c.message);
            EXPECT_EQ(m_shell.messages[0].icon, platform::MessageIcon::kError);
            EXPECT_EQ(m_shell.messages[0].caption, "Kelvarin");
        }
        EXPECT_EQ(m_shell.fileDialogs.size(), c.dialogShown ? 1u : 0u);
        EXPECT_EQ(m_view->RecordPath(), Record("bound.kelvarin"));
        EXPECT_EQ(m_shell.title, "Kelvarin - bound.kelvarin");
        EXPECT_EQ(ReadBytes(Record("bound.kelvarin")), boundBytes);
        // A failed save must never announce itself as saved.
        EXPECT_EQ(std::count(m_browser.scripts.begin(), m_browser.scripts.end(), kSavedToast), 0);
        ClearEffects();
    }
}

TEST_F(RecordWorkflowTest, SaveToAReadOnlyRecordFailsAndKeepsIt) {
    const std::string path = Record("locked.kelvarin");
    WriteBytes(path, "old");
    // 0400 makes the file read-only for its owner. A save has to replace it, not write into it.
    ASSERT_EQ(g_chmod(path.c_str(), 0400), 0);
    // Gives the folder and file to an ordinary user, so the permission check still applies when
    // the tests run as root.
    HandToOrdinaryUser(m_exeFolder, m_records, path);
    m_shell.fileAnswers = {path};
    // Answer 0 to the view's "replace it?" question, so the save really attempts the replacement.
    m_shell.questionAnswers = {0};  // Replace the existing file
    // The save runs as an ordinary user even when the tests run as root, who
    // may write anywhere. What the child saw comes back as its exit code.
    enum { kReported, kFolderUnreachable, kNoMessage, kWrongMessage, kBound };
    // The lambda's return value comes back as the child's exit code. Only plain enum values cross
    // that boundary, not gtest results.
    const int code = RunInChild(
        [&] {
            if (access(m_records.c_str(), W_OK) != 0) {
                return kFolderUnreachable;
            }
            m_view->SaveRecord(false);
            if (m_shell.messages.size() != 1) {
                return kNoMessage;
            }
            if (ErrorText() != "Could not save the DOT driver medical record. Replacing \"" + path +
                                   "\" failed: Permission denied.") {
                return kWrongMessage;
            }
            // The form was unbound before the save, and a failed replace must leave it unbound.
            return m_view->RecordPath().empty() ? kReported : kBound;
        },
        true);
    if (code == kFolderUnreachable) {
        // Some machines keep their scratch folders out of an ordinary user's
        // reach; the case cannot be shown there, and says so instead of passing.
        GTEST_SKIP() << "an ordinary user cannot reach " << m_records;
    }
    // The numbers in the message follow the enum's order, to read a failing exit code.
    EXPECT_EQ(code, kReported) << "1: an ordinary user cannot reach " << m_records
                               << "; 2: no single message; 3: another message; 4: form bound";
    // The read-only file keeps its old bytes.
    EXPECT_EQ(ReadBytes(path), "old");
}

TEST_F(RecordWorkflowTest, OpenLoadsTheTextAndBindsTheForm) {
    // No byte order mark and a UTF-8 é: a file the program did not write.
    WriteBytes(Record("old.json"), "{\"a\":\"\xC3\xA9\"}");  // another program's file: no mark
    m_shell.fileAnswers = {Record("old.json")};
    m_view->OpenRecord();
    // The buffer gets the file's text as it is, é included, with nothing added.
    EXPECT_EQ(m_browser.buffer, "{\"a\":\"\xC3\xA9\"}");
    EXPECT_EQ(PageScripts(), std::vector<std::string>{kLoad});  // no toast
    EXPECT_EQ(m_view->RecordPath(), Record("old.json"));
    EXPECT_EQ(m_shell.title, "Kelvarin - old.json");
    const auto& dialog = m_shell.fileDialogs.at(0);
    EXPECT_EQ(dialog.kind, platform::FileDialogKind::kOpen);
    EXPECT_TRUE(dialog.fileMustExist);
    EXPECT_EQ(dialog.initialFolder, GetDriversFolder());
    ASSERT_EQ(dialog.filters.size(), 3u);
    EXPECT_EQ(dialog.filters[1].name, "JSON Files (*.json)");
    EXPECT_EQ(dialog.filters[2].name, "All Files (*.*)");

    // Saved back to itself, now with a mark.
    m_view->SaveRecord(false);
    // Saving back adds the mark the opened file lacked.
    EXPECT_EQ(ReadBytes(Record("old.json")), "\xEF\xBB\xBF" + m_form);
}

TEST_F(RecordWorkflowTest, OpenFailuresSayWhyAndChangeNothing) {
    WriteBytes(Record("bound.kelvarin"), "bound");
    m_shell.fileAnswers = {Record("bound.kelvarin")};
    m_view->OpenRecord();
    ClearEffects();

    // The page refuses every text in these cases, with its own words after
    // where it threw them.
    constexpr char kRefused[] =
        "file:///k/html/js/record.js:104:19: RecordError: The record was written by a newer "
        "version of Kelvarin.";
    struct {
        const char* situation;
        // An empty bytes value means no file is written, so arrange either creates the path itself
        // or leaves it missing.
        std::string bytes;  // the file's content; "" with arrange making the file
        std::function<void(const std::string& path)> arrange;
        std::string reason;  // after the path; "" for no message
    } const cases[] = {
        {"cancelled", "", [this](const std::string&) { m_shell.fileAnswers = {std::nullopt}; }, ""},
        {"missing file", "", nullptr, "The file cannot be read: No such file or directory."},
        {"a folder", "", [](const std::string& path) { g_mkdir(path.c_str(), 0700); },
         "The file cannot be read: Is a directory."},
        {"too large", "",
         [](const std::string& path) { WriteBytes(path, std::string(kMaxTextFileBytes + 1, ' ')); },
         "The file is larger than 32 MiB, far too large for a driver record."},
        {"plain text", "\xEF\xBB\xBFnot json", nullptr,
         "The file is not a Kelvarin driver record."},
        {"a PDF", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj", nullptr,
         "The file is not text: it has invalid UTF-8 at byte 11."},
        {"damaged JSON",
         "\xEF\xBB\xBF{\n  \"format\": \"kelvarin-dot-medical-record\",\n  \"fields\": "
         "{\"\xC3\xA9\": }\n}",
         nullptr, "The record is damaged: it stops being valid JSON at line 3, column 19."},
        {"cut short", "{\"fields\": {\"a\": \"b", nullptr,
         "The record is damaged: it stops being valid JSON at line 1, column 20."},
        {"refused by the page", "{\"format\": \"kelvarin-dot-medical-record\", \"version\": 9}",
         nullptr, "The record was written by a newer version of Kelvarin."},
        {"Latin-1 letters in a record, which a save would replace",
         "\xEF\xBB\xBF{\"format\": \"kelvarin-dot-medical-record\", \"version\": 1, \"fields\": "
         "{\"driver.lastName\": \"Mu\xF1oz\"}}",
         nullptr,
         "The record is not in UTF-8, the encoding of Kelvarin records: byte 93 is not UTF-8 (the "
         "file may have been written in another encoding, such as Latin-1). It was not opened, "
         "since saving it would replace such characters."},
        {"the text does not reach the form", "{}",
         [this](const std::string&) {
             // A TypeError rather than a RecordError: the view shows its own sentence, not the
             // thrown text.
             m_browser.throwingScripts = {{kLoad, "TypeError: Load failed"}};
         },
         "The form could not take the file's text."},
    };
    // Each case opens its own file, caseN.kelvarin, so nothing written by one case carries over to
    // the next.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        const std::string path = Record("case" + std::to_string(++n) + ".kelvarin");
        if (!c.bytes.empty()) {
            WriteBytes(path, c.bytes);
        }
        m_shell.fileAnswers = {path};
        // Restored each time because the "text does not reach the form" case replaces the load
        // script's error. By default the page refuses every text with kRefused.
        m_browser.element = platform::BufferElement::kTextArea;
        m_browser.throwingScripts = {{kLoad, kRefused}};
        if (c.arrange) {
            c.arrange(path);
        }
        m_view->OpenRecord();
        if (c.reason.empty()) {
            EXPECT_TRUE(m_shell.messages.empty());
        } else {
            ASSERT_EQ(m_shell.messages.size(), 1u);
            EXPECT_EQ(ErrorText(),
                      std::string(strings::kOpenFailed) + "\n\n" + path + "\n\n" + c.reason);
            EXPECT_EQ(m_shell.messages[0].icon, platform::MessageIcon::kError);
        }
        // A failed open keeps the earlier binding and title, whichever step failed.
        EXPECT_EQ(m_view->RecordPath(), Record("bound.kelvarin"));
        EXPECT_EQ(m_shell.title, "Kelvarin - bound.kelvarin");
        ClearEffects();
    }
}

TEST_F(RecordWorkflowTest, NewUnbindsAppliesDefaultsSilentlyAndSetsTheTitle) {
    m_shell.fileAnswers = {Record("a.kelvarin")};
    m_view->SaveRecord(false);
    ASSERT_TRUE(WriteUtf8TextFile(GetExaminerDefaultsPath(), m_examiner));
    ClearEffects();
    // Even if the page's newRecord fails, the view still applies the defaults, unbinds the form
    // and resets the title.
    m_browser.failingScripts = {"newRecord();"};  // a failed newRecord changes nothing here
    m_view->NewRecord();
    // The defaults file's text reaches the buffer without its mark, and it is applied with kApply,
    // the silent form.
    EXPECT_EQ(PageScripts(), (std::vector<std::string>{"newRecord();", kApply}));
    EXPECT_EQ(m_browser.buffer, m_examiner);
    EXPECT_EQ(m_view->RecordPath(), "");
    EXPECT_EQ(m_shell.title, "Kelvarin");
    EXPECT_TRUE(m_shell.messages.empty());
    // The next save asks for a file again.
    m_view->SaveRecord(false);
    EXPECT_EQ(m_shell.fileDialogs.size(), 1u);
}

TEST_F(RecordWorkflowTest, DefaultsAreSavedWholeAndAppliedOnDemandOnLoadAndNeverWhenMissing) {
    // true asks on demand: with no defaults file it shows an information message and runs no
    // script. false stays silent.
    m_view->ApplyExaminerDefaults(true);  // nothing saved yet: says so, and nothing else
    EXPECT_EQ(m_browser.scripts, std::vector<std::string>{});
    ASSERT_EQ(m_shell.messages.size(), 1u);
    EXPECT_EQ(ErrorText(), strings::kNoDefaultsSaved);
    EXPECT_EQ(m_shell.messages[0].icon, platform::MessageIcon::kInformation);
    ClearEffects();
    m_view->ApplyExaminerDefaults(false);  // by itself: silent
    EXPECT_EQ(Effects(), "");

    m_view->SaveExaminerDefaults();
    EXPECT_EQ(ReadBytes(GetExaminerDefaultsPath()), "\xEF\xBB\xBF" + m_examiner);
    m_examiner = "";
    // An empty collection still replaces the whole file, leaving only the three-byte mark.
    m_view->SaveExaminerDefaults();  // replaces the whole file
    EXPECT_EQ(ReadBytes(GetExaminerDefaultsPath()), "\xEF\xBB\xBF");
    ClearEffects();

    // Applied on demand they count as a change of the form.
    m_browser.buffer = "stale";
    // On demand the view uses applyDefaults, the form that counts as a change, followed by the
    // toast. Here the defaults are empty, so the buffer becomes "".
    m_view->ApplyExaminerDefaults(true);
    EXPECT_EQ(m_browser.buffer, "");
    EXPECT_EQ(PageScripts(), (std::vector<std::string>{kApplyDefaults, kAppliedToast}));
    EXPECT_TRUE(m_shell.messages.empty());
    ClearEffects();

    // Each completed document applies them again, silently, after the event.
    m_view->OnDocumentComplete(FormUrl());
    EXPECT_EQ(Effects(), "");
    m_shell.RunPosted();
    EXPECT_EQ(PageScripts(), std::vector<std::string>{kApply});
}

// Each case breaks a different step of saving the defaults: collecting, reading the buffer, or
// replacing a path that is a folder.
TEST_F(RecordWorkflowTest, DefaultsFailures) {
    struct {
        const char* situation;
        std::function<void()> arrange;
        std::string message;
    } const saveFailures[] = {
        {"collect fails", [this] { m_browser.failingScripts = {kCollectExaminer}; },
         strings::kDefaultsSaveFailed},
        {"buffer unreadable", [this] { m_browser.readFails = true; }, strings::kDefaultsSaveFailed},
        {"defaults path is a folder",
         [] { g_mkdir_with_parents(GetExaminerDefaultsPath().c_str(), 0700); },
         "Could not save the medical examiner defaults. Replacing \"" + GetExaminerDefaultsPath() +
             "\" failed: it is not a regular file."},
    };
    for (const auto& c : saveFailures) {
        SCOPED_TRACE(c.situation);
        c.arrange();
        m_view->SaveExaminerDefaults();
        ASSERT_EQ(m_shell.messages.size(), 1u);
        EXPECT_EQ(ErrorText(), c.message);
        EXPECT_EQ(m_shell.messages[0].icon, platform::MessageIcon::kError);
        m_browser.failingScripts.clear();
        m_browser.readFails = false;
        ClearEffects();
    }
    // Removes the folder made by the last case.
    g_rmdir(GetExaminerDefaultsPath().c_str());
}

// On demand, a failure names the defaults file and its reason and never shows the applied toast.
// Applied silently, it shows nothing.
TEST_F(RecordWorkflowTest, DefaultsThatCannotBeAppliedAreReportedWithTheFileAndNeverAnnounced) {
    const std::string path = GetExaminerDefaultsPath();
    struct {
        const char* situation;
        std::function<void()> arrange;
        std::string reason;
    } const cases[] = {
        {"a folder", [&] { g_mkdir_with_parents(path.c_str(), 0700); },
         "The file cannot be read: Is a directory."},
        {"refused by the page",
         [&] {
             WriteBytes(path, "{\"format\": \"kelvarin-dot-medical-record\", \"version\": 0}");
             m_browser.throwingScripts = {
                 {kApply, "RecordError: The record has no valid version number."},
                 {kApplyDefaults, "RecordError: The record has no valid version number."}};
         },
         "The record has no valid version number."},
        {"damaged",
         [&] {
             // The trailing comma sits at column 33, so the '}' at column 34 is where the JSON
             // stops being valid. The view reports that position, not the page's words.
             WriteBytes(path, "{\"fields\": {\"examiner.name\": \"A\",}}");
             m_browser.throwingScripts = {{kApply, "RecordError: not valid JSON"},
                                          {kApplyDefaults, "RecordError: not valid JSON"}};
         },
         "The record is damaged: it stops being valid JSON at line 1, column 34."},
        {"the text does not reach the form",
         [&] {
             WriteBytes(path, m_examiner);
             m_browser.throwingScripts = {{kApply, "TypeError: Load failed"},
                                          {kApplyDefaults, "TypeError: Load failed"}};
         },
         "The form could not take the file's text."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        c.arrange();
        m_view->ApplyExaminerDefaults(true);
        ASSERT_EQ(m_shell.messages.size(), 1u);
        EXPECT_EQ(ErrorText(),
                  std::string(strings::kDefaultsApplyFailed) + "\n\n" + path + "\n\n" + c.reason);
        EXPECT_EQ(std::count(m_browser.scripts.begin(), m_browser.scripts.end(), kAppliedToast), 0);
        ClearEffects();
        m_view->ApplyExaminerDefaults(false);  // on a fresh form: no message
        EXPECT_TRUE(m_shell.messages.empty());
        // A case leaves either a folder or a file at the path, so both removals are tried.
        g_rmdir(path.c_str());
        g_remove(path.c_str());
        m_browser.throwingScripts.clear();
        m_browser.element = platform::BufferElement::kTextArea;
        ClearEffects();
    }
}

// The defaults are applied first and the named record is loaded over them, both only after the
// first document completes.
TEST_F(RecordWorkflowTest, ARecordNamedAtStartOpensAfterTheDefaultsOnFirstLoad) {
    ASSERT_TRUE(WriteUtf8TextFile(GetExaminerDefaultsPath(), m_examiner));
    WriteBytes(Record("start.kelvarin"), "\xEF\xBB\xBF{\"record\":1}");
    CKelvarinView view(m_browser, m_shell, [this] { return m_exeFolder; });
    view.OnInitialUpdate(Record("start.kelvarin"));
    view.OnDocumentComplete(FormUrl());
    m_shell.RunPosted();
    // kApply before kLoad, so the record's own fields win over the defaults.
    EXPECT_EQ(PageScripts(), (std::vector<std::string>{kApply, kLoad}));
    EXPECT_EQ(m_browser.buffer, "{\"record\":1}");
    EXPECT_EQ(view.RecordPath(), Record("start.kelvarin"));
    EXPECT_EQ(m_shell.title, "Kelvarin - start.kelvarin");
    ClearEffects();
    // The record named at start opens only once. A later load gives a fresh form with defaults and
    // no binding.
    view.OnDocumentComplete(FormUrl());  // a second load does not open it again
    m_shell.RunPosted();
    EXPECT_EQ(PageScripts(), std::vector<std::string>{kApply});
    // ... and its empty form is bound to no file.
    EXPECT_EQ(view.RecordPath(), "");
    EXPECT_EQ(m_shell.title, "Kelvarin");
}

TEST_F(RecordWorkflowTest, ARecordNamedAtStartThatCannotBeReadIsReported) {
    CKelvarinView view(m_browser, m_shell, [this] { return m_exeFolder; });
    view.OnInitialUpdate(Record("missing.kelvarin"));
    view.OnDocumentComplete(FormUrl());
    m_shell.RunPosted();
    ASSERT_EQ(m_shell.messages.size(), 1u);
    EXPECT_EQ(ErrorText(), std::string(strings::kOpenFailed) + "\n\n" + Record("missing.kelvarin") +
                               "\n\nThe file cannot be read: No such file or directory.");
    EXPECT_EQ(view.RecordPath(), "");
    // The title stays the start-up one rather than becoming "Kelvarin", because no document was
    // bound.
    EXPECT_EQ(m_shell.title, strings::kStartupTitle);
}

TEST_F(RecordWorkflowTest, ADateThatWasNotAcceptedIsToldAndGoneToBeforeASaveOrAPrint) {
    constexpr char kShowDate[] = "showUnacceptedDate();";
    // The page reports one date it did not accept. Both Save and Print must ask about it before
    // doing anything.
    m_unacceptedDates =
        "Date of Birth: \"13/45/1980\" is not a date on the calendar. The record "
        "keeps 03/15/1980.\n";
    // Go to the Date, the default: nothing is saved or printed, the page shows the date.
    m_view->SaveRecord(false);
    m_view->Print();
    EXPECT_TRUE(m_shell.fileDialogs.empty());
    EXPECT_EQ(m_shell.printDialogs, 0);
    EXPECT_EQ(PageScripts(), (std::vector<std::string>{kShowDate, kShowDate}));
    ASSERT_EQ(m_shell.questions.size(), 2u);
    for (const platform::Question& question : m_shell.questions) {
        EXPECT_EQ(question.text, strings::kDateNotAccepted);
        EXPECT_EQ(question.detail.find("\u2022 Date of Birth: \"13/45/1980\""), 0u)
            << question.detail;
        EXPECT_EQ(question.defaultButton, 0);
        // Button 0, go to the date, is both the default and what Cancel gives, so dismissing the
        // question never saves or prints.
        EXPECT_EQ(question.CancelIndex(), 0);
    }
    EXPECT_EQ(m_shell.questions[0].buttons[1], strings::kButtonSaveWithoutIt);
    EXPECT_EQ(m_shell.questions[1].buttons[1], strings::kButtonPrintWithoutIt);

    // Closing with unsaved changes: Save goes to the date, and the window stays.
    m_browser.scriptEffects[scripts::kAskModified] = [](std::string& buffer) { buffer = "1"; };
    m_shell.questionAnswers = {0};
    EXPECT_FALSE(Ended(m_view->ConfirmDiscard()));
    EXPECT_EQ(m_shell.questions.size(), 4u);

    // Without it: the form's text, with the dates it kept, is saved and printed.
    m_shell.questionAnswers = {1, 1};
    m_shell.fileAnswers = {Record("kept.kelvarin")};
    EXPECT_TRUE(Ended(m_view->SaveRecord(false)));
    EXPECT_EQ(ReadBytes(Record("kept.kelvarin")), "\xEF\xBB\xBF" + m_form);
    // The page still holds the text of the date, which no file holds.
    EXPECT_EQ(m_shell.title, "*Kelvarin - kept.kelvarin");
    m_view->Print();
    EXPECT_EQ(m_shell.printDialogs, 1);

    // Dates the page accepts ask nothing.
    m_unacceptedDates.clear();
    ClearEffects();
    m_shell.questions.clear();
    EXPECT_TRUE(Ended(m_view->SaveRecord(false)));
    EXPECT_TRUE(m_shell.questions.empty());
}

TEST_F(RecordWorkflowTest, TheSaveDialogNeverProposesAnExistingFileAndReplacingAnotherAsksFirst) {
    constexpr char kNameParts[] =
        "document.getElementById('nativeBuffer').value=recordNameParts();";
    m_browser.scriptEffects[kNameParts] = [](std::string& buffer) {
        // The page gives last name, first name and exam date on separate lines. The view joins
        // them with spaces into "Doe John 2026-12-17.kelvarin".
        buffer = "Doe\nJohn\n2026-12-17";
    };
    // The driver's earlier examination the same day, and a second one by that name.
    WriteBytes(GetDriversFolder() + "/Doe John 2026-12-17.kelvarin", "earlier");
    m_view->SaveRecord(false);
    ASSERT_EQ(m_shell.fileDialogs.size(), 1u);
    // That name is taken, so the dialog proposes " (2)". Once (2) also exists, it proposes (3).
    EXPECT_EQ(m_shell.fileDialogs[0].initialName, "Doe John 2026-12-17 (2).kelvarin");
    WriteBytes(GetDriversFolder() + "/Doe John 2026-12-17 (2).kelvarin", "second");
    m_view->SaveRecord(false);
    EXPECT_EQ(m_shell.fileDialogs[1].initialName, "Doe John 2026-12-17 (3).kelvarin");

    // Choosing an existing record anyway: Cancel is the default, and keeps it.
    const std::string earlier = GetDriversFolder() + "/Doe John 2026-12-17.kelvarin";
    m_shell.fileAnswers = {earlier};
    // No answer is queued, so the question takes its default, Cancel. Nothing is written and the
    // form stays unbound.
    EXPECT_FALSE(Ended(m_view->SaveRecord(false)));
    ASSERT_EQ(m_shell.questions.size(), 1u);
    const platform::Question& question = m_shell.questions[0];
    EXPECT_EQ(question.text,
              "A record named \"Doe John 2026-12-17.kelvarin\" already exists. Replace it with "
              "this form?");
    EXPECT_EQ(question.buttons[static_cast<std::size_t>(question.defaultButton)],
              strings::kButtonCancel);
    EXPECT_EQ(question.CancelIndex(), question.defaultButton);
    EXPECT_EQ(ReadBytes(earlier), "earlier");
    EXPECT_EQ(m_view->RecordPath(), "");
    // Replace, chosen on purpose, replaces it.
    m_shell.fileAnswers = {earlier};
    m_shell.questionAnswers = {0};
    EXPECT_TRUE(Ended(m_view->SaveRecord(false)));
    EXPECT_EQ(ReadBytes(earlier), "\xEF\xBB\xBF" + m_form);

    // Save As onto the bound record itself, as it was saved, is this form's own file.
    m_shell.fileAnswers = {earlier};
    // The bound file is this form's own, so Save As onto it adds no question and the count stays
    // at 2.
    EXPECT_TRUE(Ended(m_view->SaveRecord(true)));
    EXPECT_EQ(m_shell.questions.size(), 2u);
}

TEST_F(RecordWorkflowTest, UnusedFileNamesCountOnAndStayWithinAFileName) {
    WriteBytes(m_records + "/a.kelvarin", "");
    WriteBytes(m_records + "/a (2).kelvarin", "");
    WriteBytes(m_records + "/noext", "");
    // A name of the full 255 bytes (written directly: a temporary name beside it would be longer).
    const std::string longBase(251, 'x');
    // fopen rather than WriteBytes, which writes a temporary file beside the target first and
    // would need a name longer than 255 bytes.
    FILE* full = fopen((m_records + "/" + longBase + ".pdf").c_str(), "w");
    ASSERT_NE(full, nullptr);
    fclose(full);
    const struct {
        const char* name;
        std::string expected;
    } kCases[] = {
        {"free.kelvarin", "free.kelvarin"},
        {"a.kelvarin", "a (3).kelvarin"},
        {"noext", "noext (2)"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(UnusedFileName(m_records, c.name), c.expected) << c.name;
    }
    const std::string longer = UnusedFileName(m_records, longBase + ".pdf");
    EXPECT_EQ(longer, std::string(247, 'x') + " (2).pdf");
    EXPECT_EQ(longer.size(), 255u);
}

TEST_F(RecordWorkflowTest, ARestoredCopyKeepsItsTitleWhenTheRecordNamedAtStartIsNotOpened) {
    // An earlier instance left changes to a bound record.
    const std::string bound = Record("bound.kelvarin");
    WriteBytes(bound, "\xEF\xBB\xBF{\"saved\":1}");
    {
        CRecoveryStore left(GetRecoveryFolder());
        ASSERT_TRUE(left.Write(bound, "{\"changed\":1}"));
    }
    WriteBytes(Record("start.kelvarin"), "\xEF\xBB\xBF{\"record\":1}");
    bool pageModified = false;
    // A page modified flag that the view can set and then read back, so the restored copy counts
    // as unsaved.
    m_browser.scriptEffects[scripts::kMarkModified] = [&](std::string&) { pageModified = true; };
    m_browser.scriptEffects[scripts::kAskModified] = [&](std::string& buffer) {
        buffer = pageModified ? "1" : "0";
    };
    // Restore, then Cancel the question before the record named at start opens.
    m_shell.questionAnswers = {0, 2};
    CKelvarinView view(m_browser, m_shell, [this] { return m_exeFolder; });
    view.OnInitialUpdate(Record("start.kelvarin"));
    view.OnDocumentComplete(FormUrl());
    m_shell.RunPosted();
    ASSERT_EQ(m_shell.questions.size(), 2u);
    // The form stays bound to the restored record's file, and the asterisk shows its changes are
    // not saved.
    EXPECT_EQ(view.RecordPath(), bound);
    EXPECT_EQ(m_shell.title, "*Kelvarin - bound.kelvarin");
}

}  // namespace
}  // namespace kelvarin::testing
