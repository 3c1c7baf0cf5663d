// Driver records and examiner defaults with the real page, real files and the real window.
#include <algorithm>

#include <glib.h>
#include <glib/gstdio.h>

#include "e2e/Harness.h"
#include "res/Resources.h"

namespace kelvarin::e2e {
namespace {

// The three bytes that saved records and defaults files begin with; the tests compare file
// prefixes against them.
constexpr char kMark[] = "\xEF\xBB\xBF";
// Quotes, a backslash, a line break, non-ASCII and an emoji.
constexpr char kAwkwardName[] = "O'Brien \\\"Jr\\\" \\\\ Zo\xC3\xAB \xF0\x9F\x9A\x9A";
// What the field holds once SetField evaluates kAwkwardName as a JavaScript string literal: each
// escaped backslash or quote in the C++ text collapses, so the source text \\\" becomes \" in the
// script and then a bare double quote in the field.
constexpr char kAwkwardValue[] = "O'Brien \"Jr\" \\ Zo\xC3\xAB \xF0\x9F\x9A\x9A";

// The name goes unescaped into a CSS attribute selector, so it must not contain a double quote;
// the result is the value's text as Eval returns it.
std::string FieldValue(AppRun& run, const std::string& name) {
    return run.Eval("document.querySelector('[name=\"" + name + "\"]').value");
}

// jsLiteral is script source, not a value, which is why callers pass quoted literals such as
// 'Driver'; the bubbling input event lets the page's listeners react as they would to typing.
void SetField(AppRun& run, const std::string& name, const std::string& jsLiteral) {
    run.Eval("(() => { const e = document.querySelector('[name=\"" + name + "\"]'); e.value = " +
             jsLiteral + "; e.dispatchEvent(new Event('input', {bubbles: true})); })()");
}

// Uses EXPECT rather than ASSERT, so a missing command is reported and the test goes on.
void Click(AppRun& run, const std::string& command) {
    EXPECT_TRUE(run.StartCommand(command)) << "neither the page nor the menu has " << command;
}

std::string DefaultsPath() {
    return DataHome() + "/Ostrowen/Kelvarin/medical-examiner-defaults.json";
}

class RecordsE2e : public ::testing::Test {
  protected:
    // A fresh temporary folder per test; deleting the defaults file makes every test start with
    // none saved, which the first Apply check relies on.
    void SetUp() override {
        gchar* dir = g_dir_make_tmp("kelvarin-records-XXXXXX", nullptr);
        m_folder = dir;
        g_free(dir);
        g_remove(DefaultsPath().c_str());
    }
    // Only these names are removed, and g_rmdir leaves the folder in place if any other file is
    // still in it.
    void TearDown() override {
        for (const char* name :
             {"a.kelvarin", "b.kelvarin", "old.json", "start.kelvarin", "broken.kelvarin"}) {
            g_remove((m_folder + "/" + name).c_str());
        }
        g_rmdir(m_folder.c_str());
    }
    std::string m_folder;
};

TEST_F(RecordsE2e, SaveNewAndOpenMoveTheRecordThroughItsFile) {
    const Installation installation = Installation::Product();
    RunApplication(installation, {}, [&](AppRun& run) {
        // Wrapped in double quotes so the awkward name reaches the page as a string literal.
        SetField(run, "driver.lastName", std::string("\"") + kAwkwardName + "\"");
        // The C++ text \\n is \n in the script, so the field receives a real line break.
        SetField(run, "history.surgeryExplain", "'Line one\\nline two'");
        const std::string path = m_folder + "/a.kelvarin";
        // The path is the answer the file dialog opened by the save will give.
        run.shell.fileAnswers = {path};
        Click(run, "save");
        // The window title turning to the file's name shows the save has bound the form to that
        // file.
        ASSERT_TRUE(RunUntil([&] { return run.shell.WindowTitle() == "Kelvarin - a.kelvarin"; }));
        ASSERT_TRUE(run.WaitForIdle());  // the save's last steps

        // The file holds the page's record text behind a mark.
        const std::string bytes = ReadBytes(path);
        ASSERT_EQ(bytes.substr(0, 3), kMark);
        // The page's collectRecord output is put in the hidden nativeBuffer element and taken
        // back, so the file must equal exactly what the page produces now.
        Await(
            run.View().RunScript("document.getElementById('nativeBuffer').value=collectRecord();"));
        std::string collected;
        ASSERT_TRUE(TakeBuffer(run.View(), collected));
        EXPECT_EQ(bytes.substr(3), collected);
        // Only the save asked for a file; its dialog starts in the Drivers folder, which must
        // exist by then.
        ASSERT_EQ(run.shell.fileDialogs.size(), 1u);
        EXPECT_EQ(run.shell.fileDialogs[0].initialFolder,
                  DataHome() + "/Ostrowen/Kelvarin/Drivers");
        EXPECT_TRUE(
            g_file_test(run.shell.fileDialogs[0].initialFolder.c_str(), G_FILE_TEST_IS_DIR));

        // New empties the form and unbinds it.
        EXPECT_TRUE(run.Command(ID_FILE_NEW));
        EXPECT_EQ(run.shell.WindowTitle(), "Kelvarin");
        EXPECT_EQ(FieldValue(run, "driver.lastName"), "");

        // Open brings it all back.
        run.shell.fileAnswers = {path};
        Click(run, "open");
        ASSERT_TRUE(RunUntil([&] { return run.shell.WindowTitle() == "Kelvarin - a.kelvarin"; }));
        EXPECT_EQ(FieldValue(run, "driver.lastName"), kAwkwardValue);
        EXPECT_EQ(FieldValue(run, "history.surgeryExplain"), "Line one\nline two");
        // An open that succeeds shows no message.
        EXPECT_TRUE(run.shell.messages.empty());

        // A file that is not a record is refused, saying why, and the form stays.
        const struct {
            std::string bytes;
            std::string reason;
        } refused[] = {
            {"not json", "The file is not a Kelvarin driver record."},
            {"%PDF-1.7\n%\xE2\xE3\xCF\xD3\n",
             "The file is not text: it has invalid UTF-8 at byte 11."},
            {"{\"format\": \"kelvarin-dot-medical-record\", \"version\": 1,\n\"fields\": "
             "{\"driver.lastName\": \"Mu\xF1oz\"}}",
             "The record is not in UTF-8, the encoding of Kelvarin records: byte 90 is not UTF-8 "
             "(the file may have been written in another encoding, such as Latin-1). It was not "
             "opened, since saving it would replace such characters."},
            {"{\"format\": \"kelvarin-dot-medical-record\",\n\"version\": 1,\n\"fields\": {,}}",
             "The record is damaged: it stops being valid JSON at line 3, column 12."},
            {"{\"format\": \"kelvarin-dot-medical-record\", \"version\": 7, \"fields\": {}}",
             "The record was written by a newer version of Kelvarin (record version 7; this "
             "version reads up to 1). Update Kelvarin to open it."},
            {"[1, 2]",
             "The text is not a Kelvarin driver record (format "
             "\"kelvarin-dot-medical-record\" expected)."},
        };
        const std::string other = m_folder + "/b.kelvarin";
        // Each case overwrites b.kelvarin and opens it; clearing the messages first makes RunUntil
        // wait for this case's own message.
        for (const auto& r : refused) {
            SCOPED_TRACE(r.reason);
            run.shell.messages.clear();
            ASSERT_TRUE(g_file_set_contents(other.c_str(), r.bytes.data(),
                                            static_cast<gssize>(r.bytes.size()), nullptr));
            run.shell.fileAnswers = {other};
            Click(run, "open");
            ASSERT_TRUE(RunUntil([&] { return !run.shell.messages.empty(); }));
            // The message is a heading, the path and the reason, separated by blank lines.
            EXPECT_EQ(run.shell.messages[0].text,
                      "Could not open the selected DOT driver medical record.\n\n" + other +
                          "\n\n" + r.reason);
            // A refused open leaves the form bound to a.kelvarin with its values untouched.
            EXPECT_EQ(run.shell.WindowTitle(), "Kelvarin - a.kelvarin");
            EXPECT_EQ(FieldValue(run, "driver.lastName"), kAwkwardValue);
        }
    });
}

TEST_F(RecordsE2e, AJsonRecordOpensAndIsSavedBackToItself) {
    const Installation installation = Installation::Product();
    RunApplication(installation, {}, [&](AppRun& run) {
        SetField(run, "driver.lastName", "'Jsonfile'");
        Await(
            run.View().RunScript("document.getElementById('nativeBuffer').value=collectRecord();"));
        std::string record;
        ASSERT_TRUE(TakeBuffer(run.View(), record));
        const std::string path = m_folder + "/old.json";
        // A length of -1 writes up to the terminating NUL; this file gets no mark, unlike the
        // program's saves.
        ASSERT_TRUE(g_file_set_contents(path.c_str(), record.c_str(), -1, nullptr));  // no mark
        run.shell.questionAnswers = {1};  // Don't Save: the edits are not for a record
        EXPECT_TRUE(run.Command(ID_FILE_NEW));

        run.shell.fileAnswers = {path};
        Click(run, "open");
        ASSERT_TRUE(RunUntil([&] { return run.shell.WindowTitle() == "Kelvarin - old.json"; }));
        EXPECT_EQ(FieldValue(run, "driver.lastName"), "Jsonfile");
        Click(run, "save");
        // The file starts without the mark, so its appearance shows the save has rewritten it in
        // place.
        ASSERT_TRUE(RunUntil([&] { return ReadBytes(path).substr(0, 3) == kMark; }));
        // Apart from the mark, the bytes are the record collected before, so the open and save
        // changed nothing.
        EXPECT_EQ(ReadBytes(path), kMark + record);
        // The one dialog is the open's; a save of a bound record writes to its file without
        // asking.
        EXPECT_EQ(run.shell.fileDialogs.size(), 1u);  // the plain save asked nothing
    });
}

TEST_F(RecordsE2e, DefaultsAreSavedAndAppliedOnLoadAndOnNew) {
    const Installation installation = Installation::Product();
    RunApplication(installation, {}, [&](AppRun& run) {
        // None saved yet: Apply says so.
        Click(run, "defaults-apply");
        ASSERT_TRUE(RunUntil([&] { return !run.shell.messages.empty(); }));
        // rfind with position 0 checks that the message starts with the text.
        EXPECT_EQ(
            run.shell.messages[0].text.rfind("No medical examiner defaults are saved yet.", 0), 0u);
        run.shell.messages.clear();

        SetField(run, "examiner.name", "'Dr. Rosa Example'");
        SetField(run, "driver.lastName", "'Driver'");
        Click(run, "defaults-save");
        // ReadBytes gives the text <missing> while the file is absent, so this waits until the
        // save has written it.
        ASSERT_TRUE(RunUntil([&] { return ReadBytes(DefaultsPath()) != "<missing>"; }));
        const std::string defaults = ReadBytes(DefaultsPath());
        EXPECT_EQ(defaults.substr(0, 3), kMark);
        // Defaults keep the examiner's fields and leave out the driver's, so the driver name must
        // be absent.
        EXPECT_NE(defaults.find("Dr. Rosa Example"), std::string::npos);
        EXPECT_EQ(defaults.find("Driver"), std::string::npos);

        run.shell.questionAnswers = {1};  // Don't Save: the edits are not for a record
        // New applies the saved defaults: the examiner field is filled and the driver field is
        // empty.
        EXPECT_TRUE(run.Command(ID_FILE_NEW));
        EXPECT_EQ(FieldValue(run, "examiner.name"), "Dr. Rosa Example");
        EXPECT_EQ(FieldValue(run, "driver.lastName"), "");

        // Damaged defaults are reported with their file, and nothing is applied.
        ASSERT_TRUE(g_file_set_contents(DefaultsPath().c_str(),
                                        "{\"fields\": {\"examiner.name\": \"Other\"", -1, nullptr));
        Click(run, "defaults-apply");
        ASSERT_TRUE(RunUntil([&] { return !run.shell.messages.empty(); }));
        // The damaged text is 36 characters, cut after the last value, so the parser stops at
        // column 37, just past its end.
        EXPECT_EQ(run.shell.messages[0].text,
                  "Could not apply the medical examiner defaults.\n\n" + DefaultsPath() +
                      "\n\nThe record is damaged: it stops being valid JSON at line 1, column 37.");
        // A failed Apply leaves the field as it was.
        EXPECT_EQ(FieldValue(run, "examiner.name"), "Dr. Rosa Example");
        // Puts the good defaults back, since the second run below must load them.
        ASSERT_TRUE(g_file_set_contents(DefaultsPath().c_str(), defaults.data(),
                                        static_cast<gssize>(defaults.size()), nullptr));
    });
    // The next start applies them as the page loads.
    RunApplication(installation, {}, [&](AppRun& run) {
        // The second run shares the defaults file, and the page applies it while loading, with no
        // message.
        EXPECT_TRUE(
            RunUntil([&] { return FieldValue(run, "examiner.name") == "Dr. Rosa Example"; }));
        EXPECT_TRUE(run.shell.messages.empty());
    });
}

TEST_F(RecordsE2e, ARecordNamedOnTheCommandLineOpensIntoTheForm) {
    const Installation installation = Installation::Product();
    const std::string path = m_folder + "/start.kelvarin";
    RunApplication(installation, {}, [&](AppRun& run) {
        SetField(run, "driver.lastName", "'From the command line'");
        run.shell.fileAnswers = {path};
        Click(run, "save");
        // The first run only writes the file that the second run receives as an argument.
        ASSERT_TRUE(RunUntil([&] { return ReadBytes(path) != "<missing>"; }));
    });
    RunApplication(installation, {path}, [&](AppRun& run) {
        EXPECT_TRUE(
            RunUntil([&] { return run.shell.WindowTitle() == "Kelvarin - start.kelvarin"; }));
        EXPECT_EQ(FieldValue(run, "driver.lastName"), "From the command line");
        // The command-line record is bound as if opened from the menu, so a save would go back to
        // it.
        EXPECT_EQ(run.View().RecordPath(), path);
    });
    // A file that cannot be read is reported; the program goes on with an empty form.
    RunApplication(installation, {m_folder + "/missing.kelvarin"}, [&](AppRun& run) {
        ASSERT_TRUE(RunUntil([&] { return !run.shell.messages.empty(); }));
        EXPECT_EQ(run.shell.messages[0].text,
                  "Could not open the selected DOT driver medical record.\n\n" + m_folder +
                      "/missing.kelvarin\n\nThe file cannot be read: No such file or directory.");
        // The failed start leaves the form unbound.
        EXPECT_EQ(run.View().RecordPath(), "");
    });
}

// The first run of its process: a run turns the desktop's list of recent files
// off for the whole process, and the recent records with it for later runs.
TEST_F(RecordsE2e, ARecordThatDoesNotOpenNeverJoinsTheRecentRecords) {
    const Installation installation = Installation::Product();
    const std::string earlier = m_folder + "/a.kelvarin";
    const std::string broken = m_folder + "/broken.kelvarin";
    // The JSON is cut after a colon, so the open reports it as damaged.
    ASSERT_TRUE(g_file_set_contents(broken.c_str(), "{\"driver.lastName\": ", -1, nullptr));
    g_mkdir_with_parents((ConfigHome() + "/Ostrowen").c_str(), 0700);
    // Seeds the settings with one recent file, the entry that must still be the only one
    // afterwards.
    const std::string settings = "[Recent File List]\nFile1=" + earlier + "\n";
    ASSERT_TRUE(g_file_set_contents((ConfigHome() + "/Ostrowen/Kelvarin.conf").c_str(),
                                    settings.c_str(), -1, nullptr));
    RunApplication(installation, {broken}, [&](AppRun& run) {
        ASSERT_TRUE(RunUntil([&] { return !run.shell.messages.empty(); }));
        EXPECT_NE(run.shell.messages[0].text.find("damaged"), std::string::npos)
            << run.shell.messages[0].text;
        ASSERT_TRUE(run.WaitForIdle());
        // The title and the recent records are as they were.
        EXPECT_EQ(run.shell.WindowTitle(), "Kelvarin - DOT Driver Medical Records");
        // The failed file did not join the list, and the earlier entry was kept.
        EXPECT_EQ(run.app.Settings().RecentFiles(), std::vector<std::string>{earlier});
    });
}

}  // namespace
}  // namespace kelvarin::e2e
