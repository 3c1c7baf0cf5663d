// The script bridge: scripts and the exchange textarea, with every failure.
#include "ViewFixture.h"

namespace kelvarin::testing {
namespace {

using platform::BufferElement;

class BridgeTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        StartView();
    }
};

TEST_F(BridgeTest, FailureTable) {
    struct {
        const char* situation;
        bool hasDocument;
        BufferElement element;
        bool writeFails, readFails;
        BufferElement lookup;
        bool run, set, get;
    } const cases[] = {
        {"no document", false, BufferElement::kTextArea, false, false, BufferElement::kNoDocument,
         false, false, false},
        {"not an HTML document", true, BufferElement::kNoInterface, false, false,
         BufferElement::kNoInterface, true, false, false},
        {"no element", true, BufferElement::kNoElement, false, false, BufferElement::kNoElement,
         true, false, false},
        {"not a textarea", true, BufferElement::kNotTextArea, false, false,
         BufferElement::kNotTextArea, true, false, false},
        {"value cannot be written or read", true, BufferElement::kTextArea, true, true,
         BufferElement::kTextArea, true, false, false},
        {"textarea", true, BufferElement::kTextArea, false, false, BufferElement::kTextArea, true,
         true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        m_browser.hasDocument = c.hasDocument;
        m_browser.element = c.element;
        m_browser.writeFails = c.writeFails;
        m_browser.readFails = c.readFails;
        m_browser.buffer = "earlier";
        EXPECT_EQ(Ended(m_view->GetNativeBufferElement()), c.lookup);
        EXPECT_EQ(Ended(m_view->RunScript("validateForm();")), c.run);
        EXPECT_EQ(Ended(m_view->SetNativeBuffer("text")), c.set);
        const std::optional<std::string> out = Ended(m_view->GetNativeBuffer());
        EXPECT_EQ(out.has_value(), c.get);
        EXPECT_EQ(out.value_or(""), c.get ? "text" : "");
    }
}

TEST_F(BridgeTest, AFailingScriptIsReportedAndTheBufferKeepsItsValue) {
    m_browser.failingScripts = {"collectRecord();"};
    m_browser.buffer = "the last opened record";
    EXPECT_FALSE(Ended(m_view->RunScript("collectRecord();")));
    EXPECT_EQ(Ended(m_view->GetNativeBuffer()), "the last opened record");
}

TEST_F(BridgeTest, TextPassesUnchangedUpToItsFirstNul) {
    const std::string texts[] = {"", "line\r\nbreak\n\"quote\" 'single' \\ back",
                                 "\xC3\xA9t\xC3\xA9 \xF0\x9F\x9A\x9A </textarea>"};
    for (const std::string& text : texts) {
        ASSERT_TRUE(Ended(m_view->SetNativeBuffer(text)));
        EXPECT_EQ(Ended(m_view->GetNativeBuffer()), text);
    }
    ASSERT_TRUE(Ended(m_view->SetNativeBuffer(std::string("before\0after", 12))));
    EXPECT_EQ(m_browser.buffer, "before");
    m_browser.buffer = std::string("one\0two", 7);
    EXPECT_EQ(Ended(m_view->GetNativeBuffer()), "one");
}

TEST_F(BridgeTest, AQuestionToThePageIsOneEvaluation) {
    m_browser
        .scriptEffects["document.getElementById('nativeBuffer').value=formModified()?'1':'0';"] =
        [](std::string& buffer) { buffer = "1"; };
    const int before = m_browser.evaluations;
    EXPECT_TRUE(Ended(m_view->FormModified()));
    EXPECT_EQ(m_browser.evaluations - before, 1);

    // So is each question a command asks before it acts: the name parts for
    // the save dialog, the dates the page did not accept, the record itself.
    m_browser
        .scriptEffects["document.getElementById('nativeBuffer').value=formModified()?'1':'0';"] =
        [](std::string& buffer) { buffer = "0"; };
    const int beforeSave = m_browser.evaluations;
    EXPECT_FALSE(Ended(m_view->SaveRecord(false)));  // the save dialog is cancelled
    EXPECT_EQ(m_browser.evaluations - beforeSave, 3);
}

}  // namespace
}  // namespace kelvarin::testing
