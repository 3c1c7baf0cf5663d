// A command that waits on the page: the page answers later, from the main
// loop, and nothing else starts in between.
#include <algorithm>

#include "ViewFixture.h"
#include "host/Scripts.h"
#include "res/Resources.h"
#include "res/Strings.h"
#include "support/Files.h"

namespace kelvarin::testing {
namespace {

class PageWaitTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        StartView();
        m_shell.RunPosted();
        ClearEffects();
        m_browser.holdAnswers = true;
    }
    void TearDown() override {
        // Nothing may stay suspended on an answer the page never gives.
        m_browser.ReleaseAnswers();
        ViewTest::TearDown();
    }
};

TEST_F(PageWaitTest, WhileACommandWaitsNothingElseStartsThenEverythingRunsInOrder) {
    m_view->OnCommand(ID_TOOLS_VALIDATE);
    ASSERT_EQ(m_browser.HeldAnswers(), 1u);
    EXPECT_FALSE(m_view->Idle());

    // Meanwhile the examiner asks for another command, and the page follows a
    // link to a web page, which is deferred work.
    m_view->OnCommand(ID_TOOLS_FILL_TEST_DATA);
    EXPECT_TRUE(m_browser.Click("https://example.org/", FormUrl()));
    m_shell.RunPosted();
    EXPECT_EQ(PageScripts(), (std::vector<std::string>{"validateForm();"}));
    EXPECT_TRUE(m_shell.openedUris.empty());
    EXPECT_EQ(m_browser.HeldAnswers(), 1u);

    // The page answers: the next command runs, step by step as the page
    // answers it, and the deferred work after it.
    ASSERT_TRUE(m_browser.ReleaseAnswer());
    EXPECT_EQ(m_browser.HeldAnswers(), 1u);  // the next command's question
    EXPECT_TRUE(m_shell.openedUris.empty());
    m_browser.ReleaseAnswers();
    EXPECT_EQ(PageScripts(), (std::vector<std::string>{"validateForm();", "fillTestData();"}));
    EXPECT_TRUE(m_shell.openedUris.empty());
    m_shell.RunPosted();
    EXPECT_EQ(m_shell.openedUris, (std::vector<std::string>{"https://example.org/"}));
    EXPECT_TRUE(m_view->Idle());
}

TEST_F(PageWaitTest, ACloseAskedForWhileACommandWaitsIsAskedAndTheCommandGoesOnWhenKept) {
    m_view->OnPageMessage(FormUrl(), "modified");
    m_view->OnCommand(ID_TOOLS_VALIDATE);
    m_view->OnCommand(ID_TOOLS_FILL_TEST_DATA);
    m_shell.questionAnswers = {1};  // Keep Working
    EXPECT_FALSE(m_view->OnCloseRequest());
    m_shell.RunPosted();
    ASSERT_EQ(m_shell.questions.size(), 1u);
    EXPECT_EQ(m_shell.questions[0].text, strings::kCloseWhileBusy);
    EXPECT_EQ(PageScripts(), (std::vector<std::string>{"validateForm();"}));

    m_browser.ReleaseAnswers();
    m_shell.RunPosted();
    EXPECT_EQ(PageScripts(), (std::vector<std::string>{"validateForm();", "fillTestData();"}));
    EXPECT_EQ(m_shell.closeRequests, 0);
    EXPECT_TRUE(m_view->Idle());
}

TEST_F(PageWaitTest, ACloseStopsTheWaitingCommandWhichUnwindsInSilenceBeforeTheWindowCloses) {
    m_view->OnCommand(ID_FILE_PRINT_PREVIEW);
    ASSERT_EQ(m_browser.HeldAnswers(), 1u);
    EXPECT_FALSE(m_view->OnCloseRequest());
    m_shell.RunPosted();
    EXPECT_EQ(std::count(m_browser.log.begin(), m_browser.log.end(), "stop waiting"), 1);
    // The window closes once the command has unwound, not before.
    EXPECT_EQ(m_shell.closeRequests, 0);
    EXPECT_FALSE(m_view->Idle());

    m_browser.ReleaseAnswers();  // the held answer fails: waiting was stopped
    m_shell.RunPosted();
    // Every later exchange fails at once, in silence.
    EXPECT_EQ(m_browser.HeldAnswers(), 0u);
    EXPECT_TRUE(m_shell.messages.empty());
    EXPECT_EQ(m_shell.closeRequests, 1);
    EXPECT_TRUE(m_view->OnCloseRequest());
}

TEST_F(PageWaitTest, APageThatNeverAnswersEndsTheCommandWithTheReason) {
    m_shell.printAnswer = platform::PrintSetup{};
    m_view->OnCommand(ID_FILE_PRINT);
    // The questions before printing are answered; the print job never is.
    while (m_browser.HeldAnswers() > 0 && m_browser.prints == 0) {
        m_browser.ReleaseAnswer();
    }
    ASSERT_EQ(m_browser.prints, 1);
    ASSERT_EQ(m_browser.HeldAnswers(), 1u);
    EXPECT_FALSE(m_view->Idle());

    m_browser.TimeOut();
    m_browser.ReleaseAnswers();
    ASSERT_EQ(m_shell.messages.size(), 1u);
    EXPECT_NE(m_shell.messages[0].text.find(strings::kPrintFailed), std::string::npos);
    EXPECT_NE(m_shell.messages[0].text.find(platform::kPageTimeoutReason), std::string::npos);
    m_shell.RunPosted();
    EXPECT_TRUE(m_view->Idle());
}

TEST_F(PageWaitTest, AQuestionAnsweredLaterGivesItsAnswerToTheWaitingStep) {
    // Save goes on with the record the page gives when it answers.
    m_browser.scriptEffects[scripts::kCollectRecord] = [](std::string& buffer) {
        buffer = "{\"later\":1}";
    };
    const std::string path = m_exeFolder + "/later.kelvarin";
    m_shell.fileAnswers.push_back(path);
    m_view->OnCommand(ID_FILE_SAVE);
    m_browser.ReleaseAnswers();
    m_shell.RunPosted();
    EXPECT_EQ(ReadBytes(path), "\xEF\xBB\xBF{\"later\":1}");
    EXPECT_EQ(m_view->RecordPath(), path);
    EXPECT_TRUE(m_view->Idle());
}

TEST_F(PageWaitTest, AViewGoneWhileACommandWaitsFreesTheCommandWhichRunsNoFurther) {
    m_view->OnCommand(ID_FILE_SAVE);
    ASSERT_EQ(m_browser.HeldAnswers(), 1u);
    ASSERT_NE(m_browser.scriptTimeout, 0u);  // the save's longer bound, while it runs
    const std::vector<std::string> scripts = PageScripts();

    m_view.reset();
    // Freed where it waited: what it held is let go.
    EXPECT_EQ(m_browser.scriptTimeout, 0u);
    // The page answers after all: nothing resumes.
    m_browser.ReleaseAnswers();
    m_shell.RunPosted();
    EXPECT_EQ(PageScripts(), scripts);
    EXPECT_TRUE(m_shell.messages.empty());
}

}  // namespace
}  // namespace kelvarin::testing
