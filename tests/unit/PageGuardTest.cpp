// The view keeps to the installed form page: which navigations it lets
// through, what it does with a foreign document, a second load of the form,
// an engine that ended and dropped files.
#include <glib.h>

#include "TestHome.h"
#include "ViewFixture.h"
#include "host/Scripts.h"
#include "records/KeptText.h"
#include "records/StorageLocations.h"
#include "records/TextFile.h"
#include "res/Resources.h"
#include "res/Strings.h"
#include "support/Files.h"
#include "unit/StorageTestFolder.h"

namespace kelvarin::testing {
namespace {

using platform::NavigationKind;
using storage_test::FolderNames;

constexpr char kCollect[] = "document.getElementById('nativeBuffer').value=collectRecord();";
constexpr char kLoad[] = "return loadRecordAt(url);";

class PageGuardTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        g_mkdir_with_parents((m_exeFolder + "/Reference Forms").c_str(), 0700);
        StartView();
        m_browser.scriptEffects[kCollect] = [this](std::string& buffer) { buffer = m_form; };
        m_record = m_exeFolder + "/bound.kelvarin";
        ASSERT_TRUE(WriteUtf8TextFile(m_record, "{\"saved\":1}"));
    }

    // Loads the form page as start-up does, and opens the bound record into it.
    void OpenBound() {
        m_view->OnDocumentComplete(FormUrl());
        m_shell.RunPosted();
        m_shell.fileAnswers = {m_record};
        m_view->OpenRecord();
        ASSERT_EQ(m_view->RecordPath(), m_record);
        ClearEffects();
    }

    std::string m_form = "{\"form\":1}";
    std::string m_record;
};

TEST_F(PageGuardTest, OnlyTheProgramsOwnLoadAndJumpsInsideTheFormGoAhead) {
    const std::string form = FormUrl();
    const std::string reference =
        "file://" + m_exeFolder + "/Reference%20Forms/official-forms.html";
    struct {
        std::string url;
        std::string source;
        NavigationKind kind;
        bool newWindow;
        bool allowed;
        std::string openedOutside;
    } const cases[] = {
        // Start-up asked for the form page: its load goes ahead, once.
        {form, "", NavigationKind::kOther, false, true, ""},
        {form, "", NavigationKind::kOther, false, false, ""},
        {form + "#vision", form, NavigationKind::kLinkClicked, false, true, ""},
        {form + "#vision", form + "#top", NavigationKind::kOther, false, true, ""},
        {form + "#vision", form, NavigationKind::kLinkClicked, true, false, ""},
        {form + "#vision", "https://example.org/", NavigationKind::kOther, false, false, ""},
        {form, form, NavigationKind::kReload, false, false, ""},
        {form + "#x", form, NavigationKind::kReload, false, false, ""},
        {form, form, NavigationKind::kBackForward, false, false, ""},
        {form + "#x", form, NavigationKind::kFormSubmitted, false, false, ""},
        // Drops and scripts: never shown, never opened outside.
        {"https://example.org/", form, NavigationKind::kOther, false, false, ""},
        {"file:///tmp/record.kelvarin", form, NavigationKind::kOther, false, false, ""},
        {"file:///tmp/page.html", "", NavigationKind::kOther, false, false, ""},
        {"about:blank", form, NavigationKind::kOther, true, false, ""},
        // Links the examiner follows open in the desktop's handler.
        {"https://www.fmcsa.dot.gov/", form, NavigationKind::kLinkClicked, false, false,
         "https://www.fmcsa.dot.gov/"},
        {"HTTP://example.org/a", form, NavigationKind::kLinkClicked, true, false,
         "HTTP://example.org/a"},
        {reference, form, NavigationKind::kLinkClicked, false, false, reference},
        // ... but not other files, other schemes, or links of another document.
        {"file://" + m_exeFolder + "/Reference%20Forms/../html/x.html", form,
         NavigationKind::kLinkClicked, false, false, ""},
        {"file:///etc/passwd", form, NavigationKind::kLinkClicked, false, false, ""},
        {"javascript:alert(1)", form, NavigationKind::kLinkClicked, false, false, ""},
        {"https://example.org/", "https://example.org/x", NavigationKind::kLinkClicked, false,
         false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + " from " + c.source);
        EXPECT_EQ(m_browser.Click(c.url, c.source, c.kind, c.newWindow), !c.allowed);
        m_shell.RunPosted();
        EXPECT_EQ(m_shell.openedUris, c.openedOutside.empty()
                                          ? std::vector<std::string>{}
                                          : std::vector<std::string>{c.openedOutside});
        m_shell.openedUris.clear();
    }
    EXPECT_TRUE(m_shell.messages.empty());
}

TEST_F(PageGuardTest, NothingIsExchangedWithAForeignDocument) {
    OpenBound();
    m_browser.documentUrl = "http://127.0.0.1:8080/";
    m_browser.buffer.clear();
    m_view->OnCommand(ID_FILE_SAVE);
    // Reported once, and the form page is loaded again.
    ASSERT_EQ(m_shell.messages.size(), 2u);
    EXPECT_EQ(m_shell.messages[0].text, strings::kForeignDocument);
    EXPECT_EQ(m_shell.messages[1].text, strings::kCollectFailed);
    EXPECT_TRUE(m_browser.scripts.empty());
    EXPECT_EQ(ReadBytes(m_record), "\xEF\xBB\xBF{\"saved\":1}");

    EXPECT_FALSE(Ended(m_view->SetNativeBuffer("secret")));
    EXPECT_EQ(m_browser.buffer, "");
    EXPECT_FALSE(Ended(m_view->GetNativeBuffer()).has_value());
    EXPECT_FALSE(Ended(m_view->RunScript("void 0;")));
    EXPECT_TRUE(m_browser.scripts.empty());

    m_browser.navigations.clear();
    m_shell.RunPosted();
    EXPECT_EQ(m_browser.navigations, std::vector<std::string>{FormUrl()});
}

TEST_F(PageGuardTest, ASecondLoadOfTheFormNeverLetsItsEmptyFormOverwriteTheRecord) {
    // A document the program did not load replaces the form, or the form
    // page completes a second time: either way the form is bound to nothing.
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "committed" : "completed");
        OpenBound();
        if (commit) {
            m_view->OnDocumentCommitted(FormUrl());
        } else {
            m_view->OnDocumentComplete(FormUrl());
            m_shell.RunPosted();
        }
        EXPECT_EQ(m_view->RecordPath(), "");
        EXPECT_EQ(m_shell.title, "Kelvarin");
        m_view->SaveRecord(false);  // asks for a file; cancelled
        EXPECT_EQ(m_shell.fileDialogs.size(), 1u);
        EXPECT_EQ(ReadBytes(m_record), "\xEF\xBB\xBF{\"saved\":1}");
    }
}

TEST_F(PageGuardTest, AfterTheEngineEndsTheFormIsLoadedAgainAndRestoredBound) {
    // A record large enough to be kept compressed comes back whole.
    std::string saved = "{\"saved\":\"";
    while (saved.size() < 2 * CKeptText::kCompressFrom) {
        saved += "Vision corrected, M\u00fcller-\u00d8stergaard clinic notes reviewed.\\n";
    }
    saved += "\"}";
    ASSERT_TRUE(WriteUtf8TextFile(m_record, saved));
    OpenBound();
    m_browser.navigations.clear();
    m_view->OnEngineTerminated();
    m_shell.RunPosted();
    EXPECT_EQ(m_browser.navigations, std::vector<std::string>{FormUrl()});
    ASSERT_EQ(m_shell.messages.size(), 1u);
    EXPECT_EQ(m_shell.messages[0].text, strings::kEngineEnded);
    // Until the page is back, nothing can be saved over the record.
    EXPECT_EQ(m_view->RecordPath(), "");

    m_browser.buffer.clear();
    m_browser.scripts.clear();
    m_view->OnDocumentCommitted(FormUrl());
    m_view->OnDocumentComplete(FormUrl());
    m_shell.RunPosted();
    EXPECT_EQ(m_browser.scripts, (std::vector<std::string>{kLoad, "markModified();"}));
    EXPECT_TRUE(m_browser.buffer == saved);
    EXPECT_EQ(m_view->RecordPath(), m_record);
    EXPECT_EQ(m_shell.title, "Kelvarin - bound.kelvarin");
}

TEST_F(PageGuardTest, ClosingWhileTheFormComesBackAfterTheEngineEndedAsksAndKeepsTheCopy) {
    enum { kSave = 0, kDontSave = 1, kCancel = 2 };
    // The fresh page says it holds no changes, as a page that has just loaded does.
    m_browser.scriptEffects[scripts::kAskModified] = [](std::string& buffer) { buffer = "0"; };
    const auto copies = [] {
        int count = 0;
        for (const std::string& name : FolderNames(GetRecoveryFolder())) {
            count += name.ends_with(".recovery") ? 1 : 0;
        }
        return count;
    };
    for (const int answer : {kCancel, kDontSave, kSave}) {
        SCOPED_TRACE(answer);
        // A fresh window each time, with no copies left by the one before.
        m_view.reset();
        RemoveTree(GetRecoveryFolder());
        StartView();
        OpenBound();
        m_form = "{\"edited\":1}";
        m_view->OnPageMessage(FormUrl(), "modified");
        m_view->OnPageMessage(FormUrl(), "settled");
        m_shell.RunPosted();
        ASSERT_EQ(copies(), 1);
        m_view->OnEngineTerminated();
        m_shell.RunPosted();  // the message is answered; the page loads again
        m_shell.questions.clear();
        m_shell.questionAnswers = {answer};
        const int closes = m_shell.closeRequests;
        EXPECT_FALSE(m_view->OnCloseRequest());
        m_shell.RunPosted();
        ASSERT_EQ(m_shell.questions.size(), 1u);
        EXPECT_EQ(m_shell.questions[0].buttons.size(), 3u);
        if (answer == kCancel) {
            EXPECT_EQ(m_shell.closeRequests, closes);
            EXPECT_EQ(copies(), 1);
        } else {
            EXPECT_EQ(m_shell.closeRequests, closes + 1);
            EXPECT_EQ(copies(), 0);
        }
        std::string saved;
        ASSERT_TRUE(ReadUtf8TextFile(m_record, saved));
        // Save writes the form as it comes back: the last copy of its changes.
        EXPECT_EQ(saved, answer == kSave ? "{\"edited\":1}" : "{\"saved\":1}");
        // The page completes its load: the form comes back, as saved or still changed.
        m_view->OnDocumentComplete(FormUrl());
        m_shell.RunPosted();
        EXPECT_EQ(m_view->RecordPath(), m_record);
        EXPECT_EQ(m_shell.title,
                  answer == kSave ? "Kelvarin - bound.kelvarin" : "*Kelvarin - bound.kelvarin");
        ASSERT_TRUE(WriteUtf8TextFile(m_record, "{\"saved\":1}"));
    }
}

TEST_F(PageGuardTest, ADroppedFileOpensAsARecordAndAnythingElseIsRefused) {
    OpenBound();
    const std::string other = m_exeFolder + "/other record.kelvarin";
    ASSERT_TRUE(WriteUtf8TextFile(other, "{\"other\":1}"));
    gchar* uri = g_filename_to_uri(other.c_str(), nullptr, nullptr);
    m_view->OnUrisDropped({"https://example.org/", uri});
    g_free(uri);
    EXPECT_TRUE(m_browser.scripts.empty());  // not inside the engine's event
    m_shell.RunPosted();
    EXPECT_EQ(m_browser.buffer, "{\"other\":1}");
    EXPECT_EQ(m_view->RecordPath(), other);

    m_view->OnUrisDropped({"https://example.org/page.html"});
    m_shell.RunPosted();
    ASSERT_EQ(m_shell.messages.size(), 1u);
    EXPECT_EQ(m_shell.messages[0].text, strings::kDropNotFile);
    EXPECT_EQ(m_view->RecordPath(), other);
}

TEST_F(PageGuardTest, ARecordTooLargeToOpenAgainIsNotSaved) {
    OpenBound();
    m_form.assign(kMaxTextFileBytes - 2, 'x');  // with the mark, one byte over
    m_view->SaveRecord(false);
    ASSERT_EQ(m_shell.messages.size(), 1u);
    EXPECT_NE(m_shell.messages[0].text.find("larger than the 32 MiB"), std::string::npos)
        << m_shell.messages[0].text;
    EXPECT_EQ(ReadBytes(m_record), "\xEF\xBB\xBF{\"saved\":1}");
    EXPECT_FALSE(WriteUtf8TextFile(m_record, m_form));
    EXPECT_EQ(ReadBytes(m_record), "\xEF\xBB\xBF{\"saved\":1}");

    m_form.pop_back();  // exactly at the limit
    m_view->SaveRecord(false);
    EXPECT_EQ(m_shell.messages.size(), 1u);
    EXPECT_EQ(ReadBytes(m_record).size(), kMaxTextFileBytes);
    // Record exchanges get the longer script bound, and give it back.
    EXPECT_EQ(m_browser.scriptTimeout, 0u);
}

}  // namespace
}  // namespace kelvarin::testing
