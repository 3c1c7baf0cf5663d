// Command links and menu commands reach the view's operations through one table.
#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>

#include "ViewFixture.h"
#include "host/CommandTable.h"
#include "host/Scripts.h"
#include "res/Resources.h"
#include "res/Strings.h"

namespace kelvarin::testing {
namespace {

// What each command visibly does on an unbound form, in the table's order.
struct CommandCase {
    const char* name;
    int commandId;
    const char* effects;
};

const CommandCase kCommands[] = {
    {"new", ID_FILE_NEW, "newRecord();\n"},
    // A form without a driver has nobody to examine again: refused with a message.
    {"new-from-record", ID_FILE_NEW_FROM_RECORD, "message: Kelvarin\n"},
    {"open", ID_FILE_OPEN, "open dialog\n"},
    {"save", ID_FILE_SAVE,
     "document.getElementById('nativeBuffer').value=collectRecord();\nsave dialog\n"},
    {"save-as", ID_RECORD_SAVE_AS,
     "document.getElementById('nativeBuffer').value=collectRecord();\nsave dialog\n"},
    {"preview", ID_FILE_PRINT_PREVIEW,
     "document.getElementById('nativeBuffer').value=printProblems('packet');\n"
     "preparePrintPacket();\npreview\n"},
    {"print", ID_FILE_PRINT,
     "document.getElementById('nativeBuffer').value=printProblems('packet');\n"
     "preparePrintPacket();\nprint\n"},
    {"print-certificate", ID_FILE_PRINT_CERTIFICATE,
     "document.getElementById('nativeBuffer').value=certificateRefusal();\n"
     "document.getElementById('nativeBuffer').value=printProblems('certificate');\n"
     "prepareCertificatePacket();\nprint\n"},
    {"preview-certificate", ID_FILE_PREVIEW_CERTIFICATE,
     "document.getElementById('nativeBuffer').value=certificateRefusal();\n"
     "document.getElementById('nativeBuffer').value=printProblems('certificate');\n"
     "prepareCertificatePacket();\npreview\n"},
    {"defaults-save", ID_TOOLS_SAVE_DEFAULTS,
     "document.getElementById('nativeBuffer').value="
     "compareDefaults(document.getElementById('nativeBuffer').value);\n"
     "document.getElementById('nativeBuffer').value=collectPrefix('examiner.');\n"
     "showToast('Medical examiner defaults saved. ' + "
     "document.getElementById('nativeBuffer').value);\n"},
    // The row above has saved the defaults.
    {"defaults-apply", ID_TOOLS_APPLY_DEFAULTS,
     "return applyDefaults(await offeredText(url));\n"
     "showToast('Medical examiner defaults applied.');\n"},
    {"fill-test-data", ID_TOOLS_FILL_TEST_DATA, "fillTestData();\n"},
    {"validate", ID_TOOLS_VALIDATE, "validateForm();\n"},
    {"registry-results", ID_TOOLS_REGISTRY_RESULTS, "showRegistryResults();\n"},
    {"registry-copy", ID_TOOLS_REGISTRY_COPY,
     "document.getElementById('nativeBuffer').value=takeRegistryCopy();\n"},
    {"mark-reported", ID_TOOLS_MARK_REPORTED,
     "markReported();\ndocument.getElementById('nativeBuffer').value=collectRecord();\n"
     "undoMarkReported();\nsave dialog\n"},
    {"reference", ID_TOOLS_REFERENCE_FORMS, "folder: Reference Forms\n"},
    {"about", ID_HELP_ABOUT, "message: About Kelvarin\n"},
    {"exit", ID_APP_EXIT, "close\n"},
};

class DispatchTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        g_mkdir_with_parents((m_exeFolder + "/Reference Forms").c_str(), 0700);
        StartView();
        ClearEffects();
    }
    // Clicks url on the form page and lets the posted command run.
    bool ClickOnForm(const std::string& url) {
        const bool cancelled = m_browser.Click(url, FormUrl());
        m_shell.RunPosted();
        return cancelled;
    }
};

TEST_F(DispatchTest, EveryCommandNameAndMenuIdRunsItsOperation) {
    // Each run meets a form without changes, as after a save.
    const auto settle = [this] {
        m_view->OnPageMessage(FormUrl(), "unmodified");
        ClearEffects();
    };
    for (const CommandCase& c : kCommands) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(ClickOnForm(std::string("kelvarin:") + c.name));
        EXPECT_EQ(Effects(), c.effects);
        settle();
        if (c.commandId != ID_APP_EXIT) {  // the application answers Exit, not the view
            m_view->OnCommand(c.commandId);
            EXPECT_EQ(Effects(), c.effects) << "menu command " << c.commandId;
            settle();
        }
    }
}

TEST_F(DispatchTest, NavigationTable) {
    struct {
        const char* url;
        bool cancelled;
        const char* effects;
    } const cases[] = {
        {"kelvarin:fill-test-data", true, "fillTestData();\n"},
        {"KELVARIN:Validate", true, "validateForm();\n"},
        {"KeLvArIn:FILL-Test-Data", true, "fillTestData();\n"},
        {"kelvarin:", true, ""},
        {"kelvarin:fill-test-data/", true, ""},
        {"kelvarin:fill-test-data?x=1", true, ""},
        {"kelvarin:fill-test-data#top", true, ""},
        {"kelvarin:%20fill-test-data", true, ""},
        {"kelvarin: fill-test-data", true, ""},
        {"kelvarin://fill-test-data", true, ""},
        {"kelvarin:%66ill-test-data", true, ""},
        {"kelvarin:fill-test-datax", true, ""},
        {"kelvarin:save-", true, ""},
        {"kelvarin:ABOUT\xC3\x84", true, ""},  // a capital outside A-Z is not folded
        {"kelvarin:\xC3\x84"
         "bout",
         true, ""},
        // Other addresses are no commands, and the view does not go there either.
        {"kel", true, ""},
        {"", true, ""},
        {"file:///home/kelvarin:fill-test-data", true, ""},
        {"https://example.org/", true, ""},
        {"about:blank", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(ClickOnForm(c.url), c.cancelled);
        EXPECT_EQ(Effects(), c.effects);
        ClearEffects();
    }
}

TEST_F(DispatchTest, CommandsRunOnlyAfterTheEngineEventHasReturned) {
    EXPECT_TRUE(m_browser.Click("kelvarin:fill-test-data", FormUrl()));
    EXPECT_EQ(Effects(), "");  // cancelled, not yet run
    m_shell.RunPosted();
    EXPECT_EQ(Effects(), "fillTestData();\n");
}

TEST_F(DispatchTest, WorkPostedByAViewThatIsGoneDoesNotRun) {
    EXPECT_TRUE(m_browser.Click("kelvarin:fill-test-data", FormUrl()));
    m_view->OnDocumentComplete(FormUrl());
    m_view.reset();
    m_shell.RunPosted();
    EXPECT_EQ(Effects(), "");
}

TEST_F(DispatchTest, NoCancelFlagStillRunsTheCommand) {
    m_browser.events->OnNavigationRequested({"kelvarin:validate", FormUrl()}, nullptr);
    m_shell.RunPosted();
    EXPECT_EQ(Effects(), "validateForm();\n");
}

TEST_F(DispatchTest, CommandsFromOtherDocumentsAreCancelledAndIgnored) {
    const char* sources[] = {"", "https://example.org/", "file:///elsewhere/kelvarin.html",
                             "about:blank"};
    for (const char* source : sources) {
        SCOPED_TRACE(source);
        EXPECT_TRUE(m_browser.Click("kelvarin:fill-test-data", source));
        m_shell.RunPosted();
        EXPECT_EQ(Effects(), "");
    }
    // An in-page anchor of the form page is still the form page.
    EXPECT_TRUE(m_browser.Click("kelvarin:fill-test-data", FormUrl() + "#vision"));
    m_shell.RunPosted();
    EXPECT_EQ(Effects(), "fillTestData();\n");
}

TEST_F(DispatchTest, ACommandArrivingDuringAnotherWaitsForIt) {
    // A page timer clicks "validate" while the open dialog is up.
    m_shell.duringFileDialog = [this] {
        m_browser.Click("kelvarin:validate", FormUrl());
        m_shell.RunPosted();
        m_view->OnCommand(ID_TOOLS_FILL_TEST_DATA);
        EXPECT_EQ(Effects(), "open dialog\n");
    };
    m_view->OnCommand(ID_FILE_OPEN);
    EXPECT_EQ(Effects(), "validateForm();\nfillTestData();\nopen dialog\n");
    EXPECT_EQ(PageScripts(), (std::vector<std::string>{"validateForm();", "fillTestData();"}));
}

TEST_F(DispatchTest, ACommandStartsOnceThePageHasHandledTheInputBeforeIt) {
    // Keys typed before the command still wait for the page.
    m_browser.inputPending = true;
    m_view->OnCommand(ID_FILE_SAVE);
    EXPECT_TRUE(ClickOnForm("kelvarin:validate"));
    m_view->OnPageMessage(FormUrl(), "settled");  // the recovery copy waits its turn too
    m_shell.RunPosted();
    EXPECT_EQ(Effects(), "");
    EXPECT_FALSE(m_view->OnCloseRequest());
    m_shell.RunPosted();
    EXPECT_EQ(m_shell.closeRequests, 0);  // the close question waits behind them

    m_browser.ReleaseInput();
    m_shell.RunPosted();  // the close, looked at again once the save has begun
    // The save (its dialog cancelled), then the validation, then the close.
    EXPECT_EQ(Effects(),
              "document.getElementById('nativeBuffer').value=collectRecord();\nvalidateForm();\n"
              "save dialog\nclose\n");
    // Each queued command asked anew: input may have come in while the one before ran.
    EXPECT_EQ(m_browser.inputWaitsAsked, 4);
    EXPECT_EQ(m_shell.closeRequests, 1);

    // A command asked for when the page has nothing pending runs at once.
    ClearEffects();
    m_view->OnCommand(ID_TOOLS_VALIDATE);
    EXPECT_EQ(Effects(), "validateForm();\n");
}

TEST_F(DispatchTest, DeferredWorkWaitsForTheRunningCommand) {
    // While the open dialog is up, a link to a web page is followed and the
    // view is found showing another document: both wait for the command.
    m_shell.duringFileDialog = [this] {
        EXPECT_TRUE(ClickOnForm("https://example.org/"));
        m_browser.documentUrl = "https://example.org/";
        EXPECT_FALSE(Ended(m_view->RunScript("validateForm();")));
        m_shell.RunPosted();
        EXPECT_TRUE(m_shell.openedUris.empty());
        EXPECT_EQ(m_browser.navigations.size(), 1u);
    };
    m_view->OnCommand(ID_FILE_OPEN);
    m_shell.RunPosted();
    EXPECT_EQ(m_shell.openedUris, (std::vector<std::string>{"https://example.org/"}));
    ASSERT_EQ(m_browser.navigations.size(), 2u);
    EXPECT_EQ(m_browser.navigations[1], FormUrl());
}

TEST_F(DispatchTest, CloseDuringACommandAsksWhenTheFormHoldsChangesAndStopsTheCommand) {
    struct Case {
        const char* name;
        bool modified;
        std::deque<int> answers;
        bool asked;
        bool stopped;
    };
    const Case cases[] = {
        {"nothing unsaved: it closes at once", false, {}, false, true},
        {"changes, Close Now", true, {0}, true, true},
        {"changes, Keep Working", true, {1}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_browser.hasDocument = true;
        StartView();
        m_view->OnPageMessage(FormUrl(), c.modified ? "modified" : "unmodified");
        m_shell.questionAnswers = c.answers;
        m_shell.questions.clear();
        m_shell.closeRequests = 0;
        m_browser.log.clear();
        // The close button is pressed while the page looks the packet over.
        m_browser.scriptEffects[scripts::kPrintProblemsOfPacket] = [this](std::string&) {
            EXPECT_FALSE(m_view->OnCloseRequest());
            m_shell.RunPosted();
        };
        m_view->OnCommand(ID_FILE_PRINT_PREVIEW);
        m_browser.scriptEffects.erase(scripts::kPrintProblemsOfPacket);

        ASSERT_EQ(m_shell.questions.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(m_shell.questions[0].text, strings::kCloseWhileBusy);
        }
        const auto& log = m_browser.log;
        EXPECT_EQ(std::count(log.begin(), log.end(), "stop waiting"), c.stopped ? 1 : 0);
        // A stopped command fails in silence; then the window closes.
        EXPECT_TRUE(m_shell.messages.empty());
        EXPECT_EQ(m_shell.closeRequests, c.stopped ? 1 : 0);
        EXPECT_EQ(m_view->OnCloseRequest(), c.stopped);
    }
}

TEST(CommandTableTest, LowerCasingFoldsOnlyAToZ) {
    EXPECT_EQ(LowerAscii("SAVE-As"), "save-as");
    EXPECT_EQ(LowerAscii("\xC3\x84Z@[`{"), "\xC3\x84z@[`{");
    EXPECT_TRUE(HasCommandScheme("KELVARIN:x"));
    EXPECT_FALSE(HasCommandScheme("kelvarin"));
    EXPECT_FALSE(HasCommandScheme(" kelvarin:x"));
}

}  // namespace
}  // namespace kelvarin::testing
