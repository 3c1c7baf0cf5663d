// Recertification and the National Registry commands against the fake page
// and shell, with real files.
#include <glib.h>

#include <functional>

#include "ViewFixture.h"
#include "host/Scripts.h"
#include "records/StorageLocations.h"
#include "res/Strings.h"
#include "support/Files.h"

namespace kelvarin::testing {
namespace {

constexpr char kCollect[] = "document.getElementById('nativeBuffer').value=collectRecord();";
constexpr char kNewFrom[] = "return newExaminationFromRecordAt(url);";
constexpr char kApply[] = "return applyPartial(await offeredText(url));";
constexpr char kMark[] = "markReported();";
constexpr char kUndoMark[] = "undoMarkReported();";
constexpr char kSavedToast[] = "showToast('Driver record saved.');";
constexpr char kTakeCopy[] = "document.getElementById('nativeBuffer').value=takeRegistryCopy();";
constexpr char kCopied[] = "registryCopied();";
constexpr char kAskModified[] =
    "document.getElementById('nativeBuffer').value=formModified()?'1':'0';";
constexpr const char* kMarkSaved = scripts::kMarkSaved;
constexpr char kDates[] = "document.getElementById('nativeBuffer').value=unacceptedDates();";
constexpr char kNameParts[] = "document.getElementById('nativeBuffer').value=recordNameParts();";

class PracticeCommandsTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        StartView();
        m_bound = m_exeFolder + "/bound.kelvarin";
        m_browser.scriptEffects[kCollect] = [this](std::string& buffer) { buffer = m_form; };
        m_browser.scriptEffects[kNameParts] = [this](std::string& buffer) { buffer = m_names; };
        // Bind the form to a file, as an opened record is.
        m_shell.fileAnswers = {m_bound};
        ASSERT_TRUE(Ended(m_view->SaveRecord(false)));
        ClearEffects();
    }
    std::string m_bound;
    std::string m_form = "{\"fields\":{\"driver.lastName\":\"Earlier\"}}";
    std::string m_names = "Earlier\n\n2026-01-02";  // the form's last and first name and exam date
};

TEST_F(PracticeCommandsTest, ANewExaminationIsUnboundAndGetsTheExaminerDefaults) {
    ASSERT_TRUE(g_file_set_contents(GetExaminerDefaultsPath().c_str(), "defaults", -1, nullptr));
    const std::string earlier = m_exeFolder + "/earlier.kelvarin";
    ASSERT_TRUE(g_file_set_contents(earlier.c_str(), "\xEF\xBB\xBF{\"earlier\":1}", -1, nullptr));
    std::string given;
    m_browser.scriptEffects[kNewFrom] = [&](std::string& buffer) { given = buffer; };

    EXPECT_TRUE(Ended(m_view->NewExaminationFrom(earlier)));
    EXPECT_EQ(given, "{\"earlier\":1}");  // the file's text, without its mark
    EXPECT_EQ(m_browser.scripts, (std::vector<std::string>{kAskModified, kNewFrom, kApply}));
    EXPECT_EQ(m_view->RecordPath(), "");
    // Unsaved work from the start.
    EXPECT_EQ(m_shell.title, "*Kelvarin");
    EXPECT_TRUE(m_shell.messages.empty());

    // From the form itself, which now holds unsaved work: the question comes
    // first, and Cancel leaves the form as it is.
    m_form = "{\"the form\":1}";
    ClearEffects();
    EXPECT_FALSE(Ended(m_view->NewExaminationFromThisRecord()));
    ASSERT_EQ(m_shell.questions.size(), 1u);
    EXPECT_EQ(m_shell.questions[0].detail, strings::kSaveChangesDetail);
    EXPECT_EQ(m_browser.scripts, (std::vector<std::string>{kNameParts, kAskModified, kNameParts}));
    EXPECT_EQ(m_shell.title, "*Kelvarin");

    // Don't Save: the new examination follows the text the form collects.
    ClearEffects();
    m_shell.questionAnswers = {1};
    EXPECT_TRUE(Ended(m_view->NewExaminationFromThisRecord()));
    EXPECT_EQ(given, m_form);
    EXPECT_EQ(m_browser.scripts, (std::vector<std::string>{kNameParts, kAskModified, kNameParts,
                                                           kCollect, kNewFrom, kApply}));
    EXPECT_EQ(m_shell.title, "*Kelvarin");
}

TEST_F(PracticeCommandsTest, ANewExaminationFromAFormWithoutADriverIsRefused) {
    m_names = "\n\n2026-01-02";
    EXPECT_FALSE(Ended(m_view->NewExaminationFromThisRecord()));
    ASSERT_EQ(m_shell.messages.size(), 1u);
    EXPECT_EQ(m_shell.messages[0].text, strings::kNewExaminationNeedsDriver);
    EXPECT_TRUE(m_shell.questions.empty());
    EXPECT_EQ(m_browser.scripts, (std::vector<std::string>{kNameParts}));
    EXPECT_EQ(m_view->RecordPath(), m_bound);
}

TEST_F(PracticeCommandsTest, ARecordThatCannotBeReadLeavesTheFormAndItsFile) {
    const std::string earlier = m_exeFolder + "/earlier.kelvarin";
    ASSERT_TRUE(g_file_set_contents(earlier.c_str(), "not a record", -1, nullptr));
    struct {
        const char* what;
        std::string path;
        bool pageRefuses;
    } cases[] = {
        {"missing file", m_exeFolder + "/missing.kelvarin", false},
        {"the page refuses the text", earlier, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_browser.failingScripts =
            c.pageRefuses ? std::vector<std::string>{kNewFrom} : std::vector<std::string>{};
        EXPECT_FALSE(Ended(m_view->NewExaminationFrom(c.path)));
        ASSERT_EQ(m_shell.messages.size(), 1u);
        EXPECT_EQ(m_shell.messages[0].text.rfind(strings::kNewExaminationFailed, 0), 0u)
            << m_shell.messages[0].text;
        EXPECT_EQ(m_view->RecordPath(), m_bound);
        EXPECT_EQ(m_shell.title, "Kelvarin - bound.kelvarin");
        ClearEffects();
    }
}

TEST_F(PracticeCommandsTest, MarkReportedSavesTheRecordOrTakesTheMarkBack) {
    m_form = "{\"reported\":true}";
    m_view->MarkReported();
    EXPECT_EQ(m_browser.scripts, (std::vector<std::string>{kMark, kDates, kCollect, kMarkSaved,
                                                           kAskModified, kSavedToast}));
    EXPECT_EQ(ReadBytes(m_bound), "\xEF\xBB\xBF" + m_form);

    // An unbound form asks for a file; without one the mark is taken back.
    m_view->NewExaminationFromThisRecord();
    ClearEffects();
    m_view->MarkReported();
    EXPECT_EQ(m_browser.scripts,
              (std::vector<std::string>{kMark, kDates, kCollect, kNameParts, kUndoMark}));
    EXPECT_EQ(m_shell.fileDialogs.size(), 1u);

    // Results that cannot be reported yet are refused with a reason; nothing is saved.
    ClearEffects();
    m_browser.failingScripts = {kMark};
    m_view->MarkReported();
    EXPECT_EQ(m_browser.scripts, (std::vector<std::string>{kMark}));
    ASSERT_EQ(m_shell.messages.size(), 1u);
    EXPECT_EQ(m_shell.messages[0].text, strings::kMarkReportedRefused);
    EXPECT_EQ(m_shell.messages[0].icon, platform::MessageIcon::kWarning);
}

TEST_F(PracticeCommandsTest, ACopyLinkPutsItsValueOnTheClipboard) {
    m_browser.scriptEffects[kTakeCopy] = [](std::string& buffer) { buffer = "ZZ123456"; };
    m_view->CopyRegistryValue();
    EXPECT_EQ(m_shell.clipboard, (std::vector<std::string>{"ZZ123456"}));
    EXPECT_EQ(m_browser.scripts, (std::vector<std::string>{kTakeCopy, kCopied}));

    // Nothing asked for: the clipboard is left alone.
    m_browser.scriptEffects[kTakeCopy] = [](std::string& buffer) { buffer.clear(); };
    ClearEffects();
    m_view->CopyRegistryValue();
    EXPECT_EQ(m_shell.clipboard.size(), 1u);
    EXPECT_EQ(m_browser.scripts, (std::vector<std::string>{kTakeCopy}));
}

TEST_F(PracticeCommandsTest, CopiedValuesLeaveTheClipboardWithTheDialogTheDriverAndTheWindow) {
    m_browser.scriptEffects[kTakeCopy] = [](std::string& buffer) { buffer = "Doe, John"; };
    m_browser.scriptEffects[kAskModified] = [](std::string& buffer) { buffer = "0"; };
    const struct {
        const char* when;
        std::function<void()> event;
    } kCases[] = {
        {"the dialog closes",
         [this] { m_browser.events->OnPageMessage(FormUrl(), "registry-closed"); }},
        {"a new form", [this] { m_view->NewRecord(); }},
        {"another record opens", [this] { m_view->OpenRecordFile(m_bound); }},
        {"the next examination", [this] { m_view->NewExaminationFromThisRecord(); }},
        {"the window closes", [this] { m_view->OnCloseRequest(); }},
    };
    int clears = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.when);
        m_view->CopyRegistryValue();
        c.event();
        m_shell.RunPosted();
        EXPECT_EQ(m_shell.clipboardClears, ++clears);
        // Once taken off, nothing more is asked of the clipboard.
        m_browser.events->OnPageMessage(FormUrl(), "registry-closed");
        m_shell.RunPosted();
        EXPECT_EQ(m_shell.clipboardClears, clears);
    }
    EXPECT_EQ(m_shell.clipboard.size(), std::size(kCases));
}

}  // namespace
}  // namespace kelvarin::testing
