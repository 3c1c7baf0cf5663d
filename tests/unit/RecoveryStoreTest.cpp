// Recovery copies: their file format, which copies another instance may offer,
// and the view keeping one while the form holds unsaved changes.
#include "records/RecoveryStore.h"

#include <gtest/gtest.h>

#include "TestHome.h"
#include "ViewFixture.h"
#include "records/StorageLocations.h"
#include "records/TextFile.h"
#include "support/Files.h"
#include "unit/StorageTestFolder.h"

namespace kelvarin::testing {
namespace {

using storage_test::FolderNames;
using storage_test::ModeOf;
using storage_test::StorageTestFolder;

// Each case is formatted and parsed back into outputs that start as "stale", so a match proves
// parsing overwrote both, empty values included. The cases hold the bytes a line-by-line reader
// would trip on: a line break and a stray byte in the path, CR LF in the text, empty text, and
// text that repeats the copy's own header.
TEST(RecoveryStoreTest, CopiesReadBackExactly) {
    const struct {
        const char* name;
        std::string path;
        std::string text;
    } cases[] = {
        {"unbound", "", "{\"fields\":{}}"},
        {"a path with a line break and a non-UTF-8 byte", "/r/a\nb\xFF.kelvarin", "x\r\ny"},
        {"empty text", "/r/a.kelvarin", ""},
        {"text that looks like a header", "/p", "KELVARIN-RECOVERY 1\n3\nabc\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = "stale";
        std::string text = "stale";
        // The copy is laid out as a header line, a line with the path's byte length, the path and
        // a line break, then the text. This is why a path holding "\n" still reads back whole.
        ASSERT_TRUE(ParseRecoveryCopy(FormatRecoveryCopy(c.path, c.text), path, text));
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(text, c.text);
    }
    std::string path;
    std::string text;
    // Each input is refused for a different reason: it is empty; it has the header alone; it
    // declares 9 path bytes where only "short\n" (6) follows; its length is "x"; it has a
    // version-2 header with no stamp line; or its 1-byte path "a" is followed by "b" where a line
    // break must be.
    for (const char* bad : {"", "KELVARIN-RECOVERY 1\n", "KELVARIN-RECOVERY 1\n9\nshort\n",
                            "KELVARIN-RECOVERY 1\nx\n\n", "KELVARIN-RECOVERY 2\n0\n\n",
                            "KELVARIN-RECOVERY 1\n1\nab"}) {
        EXPECT_FALSE(ParseRecoveryCopy(bad, path, text)) << bad;
    }
}

// Version 2 adds a stamp line after the path. Parsing fills the optional FileStamp from it, and a
// copy without one leaves its size at -1.
TEST(RecoveryStoreTest, CopiesKeepTheBoundFilesStampAndOlderCopiesReadWithout) {
    // Any values serve here; the hash is written in lowercase hex, which the bad inputs below
    // depart from.
    const FileStamp stamp{.size = 12, .mtimeNs = 1765000000123456789LL, .contentHash = "00ff"};
    std::string path;
    std::string text;
    FileStamp read;
    ASSERT_TRUE(
        ParseRecoveryCopy(FormatRecoveryCopy("/r/a.kelvarin", "x\ny", stamp), path, text, &read));
    EXPECT_EQ(read, stamp);
    EXPECT_EQ(text, "x\ny");
    // None given, none read; a copy written before stamps were kept has none.
    for (const std::string& bytes : {FormatRecoveryCopy("/r/a.kelvarin", "t"),
                                     std::string("KELVARIN-RECOVERY 1\n13\n/r/a.kelvarin\nt")}) {
        // Reset to the full stamp before each parse, so a size of -1 shows that parsing cleared
        // the stamp rather than leaving it alone.
        read = stamp;
        ASSERT_TRUE(ParseRecoveryCopy(bytes, path, text, &read)) << bytes;
        EXPECT_EQ(read.size, -1) << bytes;
        EXPECT_EQ(path, "/r/a.kelvarin");
        EXPECT_EQ(text, "t");
    }
    // Stamp lines parsing must refuse: a middle field that is not a number, only two fields, a
    // hash of letters that are not hex digits, and no stamp line at all, where "t" would have to
    // be read as the stamp.
    for (const char* bad :
         {"KELVARIN-RECOVERY 2\n1\na\n12 x 00\nt", "KELVARIN-RECOVERY 2\n1\na\n12 3\nt",
          "KELVARIN-RECOVERY 2\n1\na\n12 3 XY\nt", "KELVARIN-RECOVERY 2\n1\na\nt"}) {
        EXPECT_FALSE(ParseRecoveryCopy(bad, path, text, &read)) << bad;
    }
}

// A copy becomes an orphan only once the store that wrote it is gone without RemoveAll. Claim
// hides it from every other store until Release either returns it or deletes it.
TEST(RecoveryStoreTest, OnlyCopiesOfInstancesThatAreGoneAreOffered) {
    StorageTestFolder root;
    const std::string folder = root / "Recovery";
    auto running = std::make_unique<CRecoveryStore>(folder);
    ASSERT_TRUE(running->Write("/records/a.kelvarin", "first"));
    ASSERT_TRUE(running->Write("/records/a.kelvarin", "second"));  // replaced, still one copy
    // The recovery folder is made for its owner alone; each file in it is checked for 0600 below.
    EXPECT_EQ(ModeOf(folder), 0700);
    CRecoveryStore starting(folder);
    EXPECT_TRUE(starting.ListOrphans().empty());  // its owner still runs

    running.reset();  // ends without a clean exit, as a crash does
    // With the writing store destroyed, the second store now sees its single copy.
    const std::vector<std::string> orphans = starting.ListOrphans();
    ASSERT_EQ(orphans.size(), 1u);
    for (const std::string& name : FolderNames(folder)) {
        EXPECT_EQ(ModeOf(folder + "/" + name), 0600) << name;
    }
    RecoveryCopy copy;
    // Claim hands back the last text written, since the second Write replaced the first.
    ASSERT_TRUE(starting.Claim(orphans[0], copy));
    EXPECT_EQ(copy.boundPath, "/records/a.kelvarin");
    EXPECT_EQ(copy.text, "second");
    CRecoveryStore third(folder);
    EXPECT_TRUE(third.ListOrphans().empty());  // claimed: being offered elsewhere
    EXPECT_FALSE(third.Claim(orphans[0], copy));
    // A name that climbs out of the recovery folder is refused rather than resolved.
    EXPECT_FALSE(third.Claim("../elsewhere", copy));

    // Releasing with false puts the copy back among the orphans, so a third store lists exactly
    // the names listed before.
    starting.Release(orphans[0], false);  // kept for later
    EXPECT_EQ(third.ListOrphans(), orphans);
    ASSERT_TRUE(third.Claim(orphans[0], copy));
    third.Release(orphans[0], true);  // discarded
    EXPECT_TRUE(third.ListOrphans().empty());
    // Once the copy is discarded the folder is empty, so a claim leaves no other file behind when
    // it is released.
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{});

    // A clean end leaves nothing behind.
    CRecoveryStore clean(folder);
    // An empty bound path is accepted. RemoveAll deletes this store's copy and leaves nothing in
    // the folder.
    ASSERT_TRUE(clean.Write("", "x"));
    clean.RemoveAll();
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{});
}

// The script the view runs to collect the form. The fake browser answers it by filling the buffer
// with a fixed JSON text, which the view then keeps as the copy.
constexpr char kCollect[] = "document.getElementById('nativeBuffer').value=collectRecord();";

class RecoveryViewTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        StartView();
        m_browser.scriptEffects[kCollect] = [](std::string& buffer) { buffer = "{\"form\":1}"; };
        ClearEffects();
    }
    // Delivers a page message as if it came from the form's own URL, then runs what the view
    // posted, since the view reacts on the shell's loop and not inside the event.
    void Report(const char* message) {
        m_browser.events->OnPageMessage(FormUrl(), message);
        m_shell.RunPosted();
    }
    // Only names ending in ".recovery" count as copies, so other files in the recovery folder do
    // not affect the counts.
    std::vector<std::string> Copies() {
        std::vector<std::string> copies;
        for (const std::string& name : FolderNames(GetRecoveryFolder())) {
            if (name.ends_with(".recovery")) {
                copies.push_back(name);
            }
        }
        return copies;
    }
};

// "modified" marks the title with "*" and holds off logout, and "settled" is when a copy is
// written. Failures to write are told once per run of failures.
TEST_F(RecoveryViewTest, ACopyIsKeptWhileTheFormHoldsChangesAndFailuresAreToldOnce) {
    Report("modified");
    EXPECT_EQ(m_shell.title, "*Kelvarin");
    EXPECT_TRUE(m_shell.logoutInhibited);
    Report("settled");
    ASSERT_EQ(Copies().size(), 1u);

    // Reports from another document are not the form's.
    m_browser.events->OnPageMessage("file:///elsewhere/kelvarin.html", "unmodified");
    m_shell.RunPosted();
    EXPECT_EQ(m_shell.title, "*Kelvarin");

    // The data folder goes: the examiner is told once and goes on working.
    RemoveTree(TestDataHome());
    Report("settled");
    Report("settled");
    // Two failing "settled" reports in a row give one message, not two.
    ASSERT_EQ(m_shell.messages.size(), 1u);
    EXPECT_NE(m_shell.messages[0].text.find("cannot keep a recovery copy"), std::string::npos);
    // With the cause.
    EXPECT_NE(m_shell.messages[0].text.find("Creating the folder \"" + GetRecoveryFolder() +
                                            "\" failed: No such file or directory"),
              std::string::npos)
        << m_shell.messages[0].text;
    EXPECT_EQ(m_shell.title, "*Kelvarin");
    // Once it works again, a later failure is told again.
    GetDataFolder();
    Report("settled");
    EXPECT_EQ(Copies().size(), 1u);
    RemoveTree(TestDataHome());
    Report("settled");
    // A success between two failures resets the once-only rule, so the second failure brings a
    // second message.
    EXPECT_EQ(m_shell.messages.size(), 2u);

    GetDataFolder();
    Report("settled");
    // Going back to "unmodified" removes the title mark, lifts the logout hold and deletes the
    // copy.
    Report("unmodified");
    EXPECT_EQ(m_shell.title, "Kelvarin");
    EXPECT_FALSE(m_shell.logoutInhibited);
    EXPECT_TRUE(Copies().empty());
}

TEST_F(RecoveryViewTest, ARestoredCopyStillSeesASaveMadeByAnotherSinceItsChanges) {
    const std::string bound = m_exeFolder + "/bound.kelvarin";
    ASSERT_TRUE(WriteUtf8TextFile(bound, "{\"opened\":1}"));
    m_shell.fileAnswers = {bound};
    m_view->OpenRecord();
    ASSERT_EQ(m_view->RecordPath(), bound);
    Report("modified");
    Report("settled");
    ASSERT_EQ(Copies().size(), 1u);
    // The instance is killed; a colleague then saves the record.
    const std::string copy = GetRecoveryFolder() + "/" + Copies()[0];
    // Renamed as a copy left by an instance that is gone, so the next start finds it as an orphan
    // and offers it.
    const std::string moved = GetRecoveryFolder() + "/gone-1.recovery";
    ASSERT_EQ(rename(copy.c_str(), moved.c_str()), 0);
    ASSERT_TRUE(WriteUtf8TextFile(bound, "{\"colleague\":1}"));

    // The next start restores the copy: saving asks before replacing the colleague's save.
    m_view.reset();
    // The first question is answered 0, which the save below treats as cancelling.
    m_shell.questionAnswers = {0};
    ClearEffects();
    StartView();
    // Restoring happens once the form's document completes and the posted work runs. The restored
    // record is bound to the same file as before.
    m_view->OnDocumentComplete(FormUrl());
    m_shell.RunPosted();
    ASSERT_EQ(m_view->RecordPath(), bound);
    m_shell.questions.clear();
    // The question comes because the stamp kept in the copy no longer matches the file the
    // colleague wrote.
    EXPECT_FALSE(Ended(m_view->SaveRecord(false)));  // cancelled
    ASSERT_EQ(m_shell.questions.size(), 1u);
    EXPECT_EQ(m_shell.questions[0].text,
              "The record file \"bound.kelvarin\" has been changed by someone else since you "
              "opened or last saved it.");
    // Cancelling left the colleague's save in place, byte for byte.
    std::string text;
    ASSERT_TRUE(ReadUtf8TextFile(bound, text));
    EXPECT_EQ(text, "{\"colleague\":1}");
}

}  // namespace
}  // namespace kelvarin::testing
