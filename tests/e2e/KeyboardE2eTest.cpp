// The form by keyboard alone, with real key events through the X server: a
// complete, clean examination entered and its keystrokes counted, and the
// keyboard's shortcuts (All No, All Normal, the section keys, the caret after
// New) leaving the examiner's own answers alone.
#include <glib.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/Harness.h"
#include "e2e/RealInput.h"
#include "e2e/ScratchFolderTest.h"
#include "platform/gtk/GtkBrowserControl.h"
#include "res/Resources.h"

namespace kelvarin::e2e {
namespace {

constexpr unsigned kMsPerKey = 15;

// What a run of a key script pressed.
struct KeyCount {
    int keys = 0;  // every key or chord, each character typed counting one
    int tabs = 0;
};

// Presses a key script: words separated by spaces, each one of
//   Tab, Tab*N   the Tab key, N times
//   Space, Enter, Right, Down
//   Ctrl+x, Alt+x  a chord (counted as one keystroke)
//   'text'       the characters typed ("_" types a space), one keystroke each
KeyCount Press(testing::RealInput& input, const std::string& script) {
    KeyCount count;
    std::istringstream words(script);
    std::string word;
    while (words >> word) {
        if (word.front() == '\'') {
            std::string text = word.substr(1, word.size() - 2);
            for (char& c : text) {
                c = c == '_' ? ' ' : c;
            }
            input.Type(text, kMsPerKey);
            count.keys += static_cast<int>(text.size());
            continue;
        }
        int times = 1;
        if (const auto star = word.find('*'); star != std::string::npos) {
            times = std::stoi(word.substr(star + 1));
            word.resize(star);
        }
        std::vector<std::string> chord;
        if (word.rfind("Ctrl+", 0) == 0) {
            chord = {"Control_L", word.substr(5)};
        } else if (word.rfind("Alt+", 0) == 0) {
            chord = {"Alt_L", word.substr(4)};
        } else if (word == "Space") {
            chord = {"space"};
        } else if (word == "Enter") {
            chord = {"Return"};
        } else if (word == "Shift+Tab") {
            chord = {"Shift_L", "Tab"};
        } else if (word == "Escape") {
            chord = {"Escape"};
        } else {
            chord = {word};
        }
        for (int i = 0; i < times; ++i) {
            input.Chord(chord, kMsPerKey);
            count.keys += 1;
            count.tabs += word == "Tab" ? 1 : 0;
        }
    }
    input.Flush();
    return count;
}

// Waits until the page has handled every key pressed so far: a marker
// key pressed after them (Pause, which the page otherwise ignores) arrives.
bool KeysHandled(AppRun& run, testing::RealInput& input) {
    run.Eval(
        "window.__keysDone = false; document.addEventListener('keydown', function marker(e) { if "
        "(e.key === "
        "'Pause') { window.__keysDone = true; document.removeEventListener('keydown', marker, "
        "true); } }, true); 1");
    input.Chord({"Pause"}, kMsPerKey);
    input.Flush();
    return RunUntil([&] { return run.Eval("window.__keysDone") == "true"; }, 120);
}

const char kExaminer[] =
    "{\"format\":\"kelvarin-dot-medical-record\",\"version\":1,\"fields\":{"
    "\"examiner.name\":\"Rosa Example, MD\",\"examiner.street\":\"1 Clinic "
    "Way\",\"examiner.city\":\"Troy\","
    "\"examiner.state\":\"OH\",\"examiner.zip\":\"45373\",\"examiner.phone\":\"937-555-0199\","
    "\"examiner.licenseNumber\":\"35.012345\",\"examiner.licenseState\":\"OH\",\"examiner."
    "credential\":\"md\","
    "\"examiner.registryNumber\":\"1234567890\"}}";

class KeyboardE2e : public ScratchFolderTest {
  protected:
    void SetUp() override {
        ScratchFolderTest::SetUp();
        const std::string folder = DataHome() + "/Ostrowen/Kelvarin";
        g_mkdir_with_parents(folder.c_str(), 0700);
        ASSERT_TRUE(g_file_set_contents((folder + "/medical-examiner-defaults.json").c_str(),
                                        kExaminer, -1, nullptr));
    }
};

// The field of the control that has the focus; "" when none.
std::string ActiveField(AppRun& run) {
    return run.Eval("document.activeElement?.dataset?.field || ''");
}

bool WindowVisible(AppRun& run) {
    auto& browser = dynamic_cast<platform::gtk::GtkBrowserControl&>(run.Window().Browser());
    return gtk_widget_get_visible(gtk_widget_get_toplevel(GTK_WIDGET(browser.View()))) != FALSE;
}

// Today as the examiner types it: MMDDYY.
std::string Today(AppRun& run) {
    return run.Eval(
        "(() => { const d = new Date(); return [d.getMonth() + 1, d.getDate(), d.getFullYear() % "
        "100]"
        ".map((n) => String(n).padStart(2, '0')).join(''); })()");
}

TEST_F(KeyboardE2e, ACleanExaminationByKeyboard) {
    const Installation installation = Installation::Product();
    RunApplication(installation, {}, [&](AppRun& run) {
        testing::RealInput input;
        ASSERT_TRUE(input.Ok()) << "no display with XTest";
        // The caret somewhere down the form, as after the last driver.
        ASSERT_TRUE(run.FocusField("physical.comments"));
        const std::string today = Today(run);
        // New puts the caret in the first field; the examiner waits for the new form.
        KeyCount total = Press(input, "Ctrl+n");
        ASSERT_TRUE(RunUntil([&] { return ActiveField(run) == "record.medicalRecordNumber"; }));
        const std::vector<std::string> script = {
            // Section 1; a Yes/No question is answered by its letter, which goes on.
            "Alt+1 'Doe' Tab 'Jo' Tab*2 '3/15/80' Tab '1_Elm_St' Tab 'Troy' Tab 'OH' Tab '45373' "
            "Tab 'D123' "
            "Tab 'OH' Tab '5550100' Tab*2 'y' 'CDL' Tab 'n'",
            // Health history: surgery, medications, All No, the two questions after the rows.
            "'n' 'n' Enter 'n' 'n' 'Jo_Doe' Tab '" + today + "'",
            // Testing
            "Alt+4 '72' Tab 'y' '5' Tab '10' Tab '180' Tab '120' Tab '80' Tab '1.015' Tab 'Neg' "
            "Tab 'Neg' Tab 'Neg'",
            // Vision, hearing
            "Alt+5 '20' Tab '20' Tab '20' Tab*4 '70' Tab '70' Tab 'y' 'n' 'n' 'n'",
            "Tab*2 Space Tab '5' Tab '5'",
            // Physical examination: All Normal
            "Alt+7 Enter",
            // Determination, examiner: the signature, the date signed, the expiration.
            "Alt+8 Right Alt+9 'A_Roe' Tab '" + today + "' Tab*2 Enter",
        };
        for (const std::string& part : script) {
            const KeyCount count = Press(input, part);
            total.keys += count.keys;
            total.tabs += count.tabs;
        }
        ASSERT_TRUE(KeysHandled(run, input));
        std::printf("A clean examination by keyboard: %d keystrokes, %d of them Tab\n", total.keys,
                    total.tabs);
        EXPECT_LE(total.keys, 200);
        EXPECT_LE(total.tabs, 40);
        const std::string problems = run.Eval(
            "KelvarinValidation.check(KelvarinForm.typedValues()).problems.map((p) => "
            "p.message).join('\\n')");
        EXPECT_EQ(problems, "");
        EXPECT_EQ(run.Eval("KelvarinValidation.check(KelvarinForm.typedValues()).notes.length"),
                  "0");
        EXPECT_EQ(run.FieldValue("driver.dateOfBirth"), "03/15/1980");
        EXPECT_EQ(run.Eval("KelvarinForm.get('federal.outcome')"), "meet-2yr");
        EXPECT_NE(run.FieldValue("certificate.expirationDate"), "");
    });
}

TEST_F(KeyboardE2e, AllNoAndAllNormalLeaveEarlierAnswersAloneAndUndo) {
    const Installation installation = Installation::Product();
    RunApplication(installation, {}, [&](AppRun& run) {
        testing::RealInput input;
        ASSERT_TRUE(input.Ok()) << "no display with XTest";
        // The driver's own answers, given before.
        ASSERT_TRUE(run.Click("#f-history-q03--yes"));
        ASSERT_TRUE(run.Click("#f-history-q13insulin--not-sure"));
        ASSERT_TRUE(run.Click("#f-physical-skin--abnormal"));
        ASSERT_TRUE(run.FocusField("record.medicalRecordNumber"));
        // To the health history, past surgery and medications to All No.
        Press(input, "Alt+2 Tab Tab Enter");
        ASSERT_TRUE(KeysHandled(run, input));
        const auto value = [&](const std::string& name) {
            return run.Eval("KelvarinForm.get('" + name + "')");
        };
        EXPECT_EQ(value("history.q03"), "yes");
        EXPECT_EQ(value("history.q13insulin"), "not-sure");
        EXPECT_EQ(value("history.q01"), "no");
        EXPECT_EQ(value("history.q32"), "no");
        EXPECT_EQ(ActiveField(run), "history.otherConditions");
        // The page tells the window of the change after the keys are handled.
        EXPECT_TRUE(RunUntil([&] { return run.shell.WindowTitle() == "*Kelvarin"; }))
            << run.shell.WindowTitle();
        // Back to its Undo, one key away.
        Press(input, "Shift+Tab Enter");
        ASSERT_TRUE(KeysHandled(run, input));
        EXPECT_EQ(value("history.q01"), "");
        EXPECT_EQ(value("history.q32"), "");
        EXPECT_EQ(value("history.q03"), "yes");
        EXPECT_EQ(value("history.q13insulin"), "not-sure");

        Press(input, "Alt+7 Enter");
        ASSERT_TRUE(KeysHandled(run, input));
        EXPECT_EQ(value("physical.skin"), "abnormal");
        EXPECT_EQ(value("physical.general"), "normal");
        EXPECT_EQ(value("physical.vascular"), "normal");
        EXPECT_EQ(ActiveField(run), "physical.comments");
        run.shell.questionAnswers = {1};  // Don't Save
    });
}

TEST_F(KeyboardE2e, EachSectionKeyGoesToItsSection) {
    const Installation installation = Installation::Product();
    RunApplication(installation, {}, [&](AppRun& run) {
        testing::RealInput input;
        ASSERT_TRUE(input.Ok()) << "no display with XTest";
        ASSERT_TRUE(run.FocusField("record.medicalRecordNumber"));
        const std::pair<const char*, const char*> keys[] = {
            {"Alt+1", "driver"},   {"Alt+2", "history"},  {"Alt+3", "review"},
            {"Alt+4", "testing"},  {"Alt+5", "vision"},   {"Alt+6", "hearing"},
            {"Alt+7", "physical"}, {"Alt+8", "federal"},  {"Alt+9", "examiner"},
            {"Alt+0", "state"},    {"Alt+P", "previous"}, {"Alt+Home", "exam"},
        };
        for (const auto& [key, section] : keys) {
            SCOPED_TRACE(key);
            Press(input, key);
            ASSERT_TRUE(KeysHandled(run, input));
            EXPECT_EQ(run.Eval("document.activeElement.closest('fieldset.section')?.id || ''"),
                      std::string("sec-") + section);
        }
    });
}

TEST_F(KeyboardE2e, CtrlWAndCtrlQAskAboutUnsavedWork) {
    const Installation installation = Installation::Product();
    RunApplication(installation, {}, [&](AppRun& run) {
        testing::RealInput input;
        ASSERT_TRUE(input.Ok()) << "no display with XTest";
        ASSERT_TRUE(run.FocusField("driver.lastName"));
        Press(input, "'Doe'");
        ASSERT_TRUE(RunUntil([&] { return run.shell.WindowTitle() == "*Kelvarin"; }));
        for (const char* key : {"Ctrl+w", "Ctrl+q"}) {
            SCOPED_TRACE(key);
            const std::size_t asked = run.shell.questions.size();
            Press(input, key);  // no answer queued: Cancel
            ASSERT_TRUE(RunUntil([&] { return run.shell.questions.size() == asked + 1; }));
            EXPECT_EQ(run.shell.questions.back().text,
                      "Save changes to the record for Doe before closing?");
            ASSERT_TRUE(run.WaitForIdle());
            EXPECT_EQ(run.FieldValue("driver.lastName"), "Doe");
            EXPECT_TRUE(WindowVisible(run));
        }
        // Don't Save: Ctrl+Q closes.
        run.shell.questionAnswers = {1};
        ASSERT_TRUE(run.FocusField("driver.lastName"));
        Press(input, "Ctrl+q");
        EXPECT_TRUE(RunUntil([&] { return !WindowVisible(run); }));
    });
}

// The zoom level the engine shows the form at.
double EngineZoom(AppRun& run) {
    return webkit_web_view_get_zoom_level(
        dynamic_cast<platform::gtk::GtkBrowserControl&>(run.Window().Browser()).View());
}

TEST_F(KeyboardE2e, ZoomIsKeptAcrossARestart) {
    const Installation installation = Installation::Product();
    RunApplication(installation, {}, [&](AppRun& run) {
        testing::RealInput input;
        ASSERT_TRUE(input.Ok()) << "no display with XTest";
        EXPECT_DOUBLE_EQ(EngineZoom(run), 1.0);
        ASSERT_TRUE(run.FocusField("driver.lastName"));
        Press(input, "Ctrl+equal Ctrl+equal Ctrl+minus Ctrl+plus");
        ASSERT_TRUE(RunUntil([&] { return EngineZoom(run) > 1.2; }));
        ASSERT_TRUE(run.WaitForIdle());
        EXPECT_DOUBLE_EQ(EngineZoom(run), 1.25);
    });
    RunApplication(installation, {}, [&](AppRun& run) {
        EXPECT_DOUBLE_EQ(EngineZoom(run), 1.25);
        testing::RealInput input;
        ASSERT_TRUE(input.Ok()) << "no display with XTest";
        ASSERT_TRUE(run.FocusField("driver.lastName"));
        Press(input, "Ctrl+0");
        ASSERT_TRUE(RunUntil([&] { return EngineZoom(run) == 1.0; }));
    });
    RunApplication(installation, {}, [&](AppRun& run) { EXPECT_DOUBLE_EQ(EngineZoom(run), 1.0); });
}

// The visible Drivers window; null when there is none.
GtkWindow* DriversWindow() {
    GtkWindow* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* each = windows; each != nullptr; each = each->next) {
        if (gtk_widget_get_name(GTK_WIDGET(each->data)) == std::string("register-window") &&
            gtk_widget_get_visible(GTK_WIDGET(each->data))) {
            found = GTK_WINDOW(each->data);
        }
    }
    g_list_free(windows);
    return found;
}

TEST_F(KeyboardE2e, EscapeAndCtrlWCloseTheDriversWindow) {
    const Installation installation = Installation::Product();
    RunApplication(installation, {}, [&](AppRun& run) {
        testing::RealInput input;
        ASSERT_TRUE(input.Ok()) << "no display with XTest";
        for (const char* key : {"Escape", "Ctrl+w"}) {
            SCOPED_TRACE(key);
            ASSERT_TRUE(run.FocusField("driver.lastName"));
            Press(input, "Ctrl+d");
            ASSERT_TRUE(RunUntil([&] {
                return DriversWindow() != nullptr && gtk_window_is_active(DriversWindow());
            }));
            // An ordinary window, not kept above the form.
            EXPECT_EQ(gtk_window_get_transient_for(DriversWindow()), nullptr);
            Press(input, key);
            EXPECT_TRUE(RunUntil([&] { return DriversWindow() == nullptr; }));
            // The main window stays.
            EXPECT_TRUE(WindowVisible(run));
        }
    });
}

}  // namespace
}  // namespace kelvarin::e2e
