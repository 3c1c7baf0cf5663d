// Recertification and the National Registry results through the real window,
// page and files.
#include <glib.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include "e2e/Harness.h"
#include "res/Resources.h"

namespace kelvarin::e2e {
namespace {

// Button positions the shell's scripted answers stand for in the save-changes question: 0 saves, 1
// does not save, 2 cancels.
enum { kSave = 0, kDontSave = 1, kCancel = 2 };

// The failure names the missing selector but is non-fatal, so the test goes on to its later
// checks.
void Click(AppRun& run, const std::string& selector) {
    EXPECT_TRUE(run.Click(selector)) << "the page has no " << selector;
}

// Puts the record file's text into the exchange buffer, for the page's checks.
void GiveToPage(AppRun& run, const std::string& path) {
    // ReadBytes returns the file's raw bytes, so the check below sees the UTF-8 byte order mark a
    // saved record begins with.
    const std::string bytes = ReadBytes(path);
    ASSERT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    // Only the text after the three-byte mark goes to the page, so JSON.parse in kMismatches gets
    // plain JSON; a missing mark or a refused buffer ends the test here.
    ASSERT_TRUE(Await(run.View().SetNativeBuffer(bytes.substr(3))));
}

// Every field of the schema whose value in the form is not what a new
// examination from the earlier record in the buffer should hold, as
// "name: value, expected"; "" when all are.
constexpr char kMismatches[] = R"((() => {
    const earlier = JSON.parse(document.getElementById('nativeBuffer').value).fields;
    const previous = {
        'previous.examDate': earlier['exam.date'],
        'previous.determination': earlier['federal.outcome'],
        'previous.expirationDate': earlier['certificate.expirationDate'],
        'previous.bpStage': 'stage-1',
        'previous.originalExamDate': '',
    };
    const today = KelvarinStandards.formatIso(KelvarinStandards.today());
    const v = KelvarinForm.values();
    const wrong = [];
    let carried = 0;
    for (const field of KelvarinSchema.fields) {
        const expected = field.carry ? earlier[field.name] :
            field.name in previous ? previous[field.name] :
            field.name === 'exam.date' ? today : (field.kind === 'check' ? false : '');
        carried += field.carry ? 1 : 0;
        if (v[field.name] !== expected) {
            wrong.push(`${field.name}: ${JSON.stringify(v[field.name])}, ${JSON.stringify(expected)}`);
        }
    }
    return carried === 14 ? wrong.join('\n') : `carried ${carried} fields`;
})())";

// Each test gets its own temporary folder for the record files it saves through the file dialog.
class PracticeE2e : public ::testing::Test {
  protected:
    void SetUp() override {
        // g_dir_make_tmp replaces the XXXXXX with unique characters and returns a newly allocated
        // path, copied into m_folder before it is freed.
        gchar* dir = g_dir_make_tmp("kelvarin-practice-XXXXXX", nullptr);
        m_folder = dir;
        g_free(dir);
    }
    void TearDown() override {
        // Only the two record names these tests write are removed; g_rmdir removes the folder only
        // if it is then empty, and any other file keeps it in place.
        for (const char* name : {"earlier.kelvarin", "reported.kelvarin"}) {
            g_remove((m_folder + "/" + name).c_str());
        }
        g_rmdir(m_folder.c_str());
    }
    // Path("earlier.kelvarin") gives m_folder followed by "/earlier.kelvarin".
    std::string Path(const char* name) const { return m_folder + "/" + name; }
    std::string m_folder;
};

TEST_F(PracticeE2e, ANewExaminationCarriesTheDriverAndThePreviousExamAndClearsTheRest) {
    const Installation installation = Installation::Product();
    RunApplication(installation, {}, [&](AppRun& run) {
        ASSERT_TRUE(run.WaitForPage());
        const std::string earlier = Path("earlier.kelvarin");
        // The fill is awaited, yet the field below is still polled until the page shows the filled
        // last name.
        Await(run.View().FillTestData());
        ASSERT_TRUE(RunUntil([&] { return run.FieldValue("driver.lastName") == "Testwood"; }));
        // The first save has no bound file, so it asks for one and this scripted answer names it.
        run.shell.fileAnswers = {earlier};
        Click(run, "a[href=\"kelvarin:save\"]");
        // A title with the file name and no '*' means the form is saved and bound to
        // earlier.kelvarin.
        ASSERT_TRUE(
            RunUntil([&] { return run.shell.WindowTitle() == "Kelvarin - earlier.kelvarin"; }));

        // From a form with unsaved changes the question comes first: Cancel
        // keeps the form, bound to its file, with its changes.
        run.Type("driver.city", "Dayton");
        // Typing a change adds the '*' to the title; the check waits at most 5 units of RunUntil's
        // timeout.
        ASSERT_TRUE(
            RunUntil([&] { return run.shell.WindowTitle() == "*Kelvarin - earlier.kelvarin"; }, 5));
        run.shell.questionAnswers = {kCancel};
        // Command goes through the menu id; the test then waits for the question to be recorded.
        EXPECT_TRUE(run.Command(ID_FILE_NEW_FROM_RECORD));
        ASSERT_TRUE(RunUntil([&] { return run.shell.questions.size() == 1; }));
        // Waiting for idle lets anything the Cancel answer sets off finish before the checks below
        // look for an unchanged form.
        ASSERT_TRUE(run.WaitForIdle());
        // The question names the driver from the form, last name before first.
        EXPECT_EQ(run.shell.questions[0].text,
                  "Save changes to the record for Testwood, Marcus before closing?");
        EXPECT_EQ(run.shell.WindowTitle(), "*Kelvarin - earlier.kelvarin");
        EXPECT_EQ(run.View().RecordPath(), earlier);
        // The recertification banner stays hidden because no new examination was begun.
        EXPECT_EQ(run.Eval("document.getElementById('recertBanner').hidden"), "true");
        EXPECT_EQ(run.FieldValue("driver.city"), "Dayton");

        // Save writes the earlier record first; the new examination follows it.
        run.shell.questionAnswers = {kSave};
        // This time the command is reached by its name instead of its menu id.
        EXPECT_TRUE(run.StartCommand("new-from-record"));
        // Unbound, and unsaved work from the start.
        ASSERT_TRUE(RunUntil([&] { return run.shell.WindowTitle() == "*Kelvarin"; }));
        // The same save question is asked again, this time answered with Save.
        EXPECT_EQ(run.shell.questions.size(), 2u);
        const std::string saved = ReadBytes(earlier);
        // The written record puts a space after each key's colon, so the typed city is found in
        // that exact form.
        EXPECT_NE(saved.find("\"driver.city\": \"Dayton\""), std::string::npos);
        // The new examination is bound to no file until it is saved.
        EXPECT_EQ(run.View().RecordPath(), "");
        EXPECT_TRUE(run.shell.messages.empty());
        EXPECT_EQ(run.Eval("document.getElementById('recertBanner').hidden"), "false");
        // Each digit becomes '#', so the check holds whatever dates the test data gives: a date
        // such as 04/17/2023 reads ##/##/####.
        EXPECT_EQ(
            run.Eval("document.getElementById('recertBanner').textContent.replace(/\\d/g, '#')"),
            "Recertification of Marcus L. Testwood. Previous examination ##/##/####: Meets "
            "standards, periodic monitoring; certificate expires ##/##/####.");

        // The earlier record goes into the exchange buffer that kMismatches reads back with
        // JSON.parse.
        GiveToPage(run, earlier);
        // An empty result means every schema field holds its expected value and exactly 14 fields
        // were carried. Carried fields copy the earlier value, previous.examDate takes the earlier
        // exam.date, exam.date is today, and any other check field is false and any other field
        // "".
        EXPECT_EQ(run.Eval(kMismatches), "");

        // The earlier record is untouched, and the new examination goes to a file of its own.
        EXPECT_EQ(ReadBytes(earlier), saved);
        // An unbound form's save asks for a file. The second file dialog shows that earlier is not
        // the target, and its bytes are compared again afterwards.
        Click(run, "a[href=\"kelvarin:save\"]");
        ASSERT_TRUE(RunUntil([&] { return run.shell.fileDialogs.size() == 2; }));
        EXPECT_EQ(ReadBytes(earlier), saved);
    });
}

TEST_F(PracticeE2e, RegistryValuesAreCopiedAndMarkReportedSurvivesAReopen) {
    const Installation installation = Installation::Product();
    const std::string path = Path("reported.kelvarin");
    std::string reportedAt;
    RunApplication(installation, {}, [&](AppRun& run) {
        ASSERT_TRUE(run.WaitForPage());
        // Same preparation as the test above: fill, wait for the last name, then save through the
        // page link to a chosen file.
        Await(run.View().FillTestData());
        ASSERT_TRUE(RunUntil([&] { return run.FieldValue("driver.lastName") == "Testwood"; }));
        run.shell.fileAnswers = {path};
        Click(run, "a[href=\"kelvarin:save\"]");
        ASSERT_TRUE(
            RunUntil([&] { return run.shell.WindowTitle() == "Kelvarin - reported.kelvarin"; }));

        // The dialog's open property is "true" once the HTML dialog is showing.
        EXPECT_TRUE(run.Command(ID_TOOLS_REGISTRY_RESULTS));
        ASSERT_TRUE(RunUntil(
            [&] { return run.Eval("document.getElementById('registryDialog').open") == "true"; }));

        // A copy link puts its value on the desktop's clipboard.
        run.Eval(
            "[...document.querySelectorAll('#registryBody tr')].find((tr) => "
            "tr.querySelector('th').textContent === \"Driver's License Number\")"
            ".querySelector('a[data-copy]').click()");
        // shell.copied records each value the program handed to the desktop clipboard.
        ASSERT_TRUE(RunUntil([&] { return !run.shell.copied.empty(); }));
        EXPECT_EQ(run.shell.copied, (std::vector<std::string>{"ZZ123456"}));
        // gtk_clipboard_wait_for_text reads the real clipboard back, running the main loop until
        // text arrives. It returns a newly allocated string, or null if there is none.
        gchar* clipboard = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
        ASSERT_NE(clipboard, nullptr);
        EXPECT_STREQ(clipboard, "ZZ123456");
        g_free(clipboard);

        // Marking as reported saves the record itself, so the file is polled until the new key
        // appears.
        Click(run, "#registryMarkReported");
        ASSERT_TRUE(RunUntil([&] {
            return ReadBytes(path).find("nationalRegistry.reportedAt") != std::string::npos;
        }));
        reportedAt = run.Eval("KelvarinRecord.reportedAt()");
        // The time must be a full local timestamp with a numeric offset; a 'Z' suffix or missing
        // seconds fail the match.
        EXPECT_TRUE(g_regex_match_simple(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$)",
                                         reportedAt.c_str(), static_cast<GRegexCompileFlags>(0),
                                         static_cast<GRegexMatchFlags>(0)))
            << reportedAt;
        // The file holds the same timestamp the page reports, written with the record's ": "
        // spacing.
        EXPECT_NE(ReadBytes(path).find("\"nationalRegistry.reportedAt\": \"" + reportedAt + "\""),
                  std::string::npos);
        EXPECT_TRUE(run.shell.messages.empty());
    });
    // The next run opens the record with its reporting time.
    RunApplication(installation, {path}, [&](AppRun& run) {
        // The path on the command line opens at start, shown by the bound title.
        ASSERT_TRUE(run.WaitForPage());
        ASSERT_TRUE(
            RunUntil([&] { return run.shell.WindowTitle() == "Kelvarin - reported.kelvarin"; }));
        // The reporting time survives the save and reopen unchanged.
        EXPECT_EQ(run.Eval("KelvarinRecord.reportedAt()"), reportedAt);
        // With a reporting time present, the page shows its reported status without opening the
        // dialog.
        EXPECT_EQ(run.Eval("document.getElementById('registryStatus').hidden"), "false");
        EXPECT_TRUE(run.Command(ID_TOOLS_REGISTRY_RESULTS));
        ASSERT_TRUE(RunUntil(
            [&] { return run.Eval("document.getElementById('registryDialog').open") == "true"; }));
        EXPECT_EQ(run.Eval("document.getElementById('registryReportStatus').textContent"
                           ".startsWith('Reported to the National Registry on ')"),
                  "true");
    });
}

// The records are written into the program's shared Drivers folder under the test's data home, not
// m_folder, so the test removes them itself at the end.
TEST_F(PracticeE2e, AtStartAQuietNoticeNamesTheExamsOverdueForReporting) {
    const Installation installation = Installation::Product();
    const std::string drivers = DataHome() + "/Ostrowen/Kelvarin/Drivers";
    g_mkdir_with_parents(drivers.c_str(), 0700);
    // The lambda writes a minimal record whose exam date is daysAgo days before the current local
    // date, as YYYY-MM-DD; reported "" means never reported.
    const auto record = [&](const char* name, const char* lastName, int daysAgo,
                            const char* reported) {
        GDateTime* now = g_date_time_new_now_local();
        GDateTime* exam = g_date_time_add_days(now, -daysAgo);
        gchar* date = g_date_time_format(exam, "%Y-%m-%d");
        const std::string text =
            std::string(R"({"format": "kelvarin-dot-medical-record", "version": 1, "fields": {)") +
            R"("driver.lastName": ")" + lastName + R"(", "exam.date": ")" + date +
            R"(", "federal.outcome": "meet-2yr", "nationalRegistry.reportedAt": ")" + reported +
            "\"}}";
        g_free(date);
        g_date_time_unref(exam);
        g_date_time_unref(now);
        // g_file_set_contents writes the text with no byte order mark, unlike the program's own
        // saves checked in GiveToPage.
        ASSERT_TRUE(g_file_set_contents((drivers + "/" + name).c_str(), text.c_str(), -1, nullptr));
    };
    // The test expects the exam from three days back, unreported, to be named as overdue and the
    // one from one day back as due by midnight today. The reported one is named in neither.
    record("a.kelvarin", "Overdue", 3, "");
    record("b.kelvarin", "Duetoday", 1, "");
    record("c.kelvarin", "Reported", 3, "2026-01-01T10:00:00+00:00");
    RunApplication(installation, {}, [&](AppRun& run) {
        ASSERT_TRUE(run.WaitForPage());
        ASSERT_TRUE(RunUntil([&] {
            return run.Eval("document.getElementById('reportingNotice').hidden") == "false";
        }));
        const std::string text =
            run.Eval("document.getElementById('reportingNoticeText').textContent");
        // The notice gives a count before the names; one overdue record gives "1 examination are
        // overdue: " followed by its last name.
        EXPECT_NE(text.find("1 examination are overdue: Overdue"), std::string::npos) << text;
        EXPECT_NE(text.find("due by midnight today: Duetoday"), std::string::npos) << text;
        // The reported record's name is absent from the list.
        EXPECT_EQ(text.find("Reported,"), std::string::npos) << text;
        // Quiet: no message box, and it goes when dismissed.
        EXPECT_TRUE(run.shell.messages.empty());
        // The close click hides the notice at once: the check below does not wait.
        run.Eval("document.getElementById('reportingNoticeClose').click()");
        EXPECT_EQ(run.Eval("document.getElementById('reportingNotice').hidden"), "true");
    });
    for (const char* name : {"a.kelvarin", "b.kelvarin", "c.kelvarin"}) {
        // The records sit outside m_folder, so nothing else removes them.
        g_remove((drivers + "/" + name).c_str());
    }
}

}  // namespace
}  // namespace kelvarin::e2e
