// What a replacement leaves behind when the disk fails it part-way, and what
// it says: every step that can fail is failed in turn through the Env.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "fakes/FaultInjectingEnv.h"
#include "records/AtomicFile.h"
#include "records/RecoveryStore.h"
#include "records/TextFile.h"
#include "unit/StorageTestFolder.h"

namespace kelvarin::testing {
namespace {

using Call = FaultInjectingEnv::Call;
using storage_test::FileBytes;
using storage_test::FolderNames;
using storage_test::StorageTestFolder;

// Written with the default Env before each fault, so every case can check that these exact bytes
// survive.
constexpr std::string_view kOld = "the record as it was";
// Long enough to be cut off part-way, in two pieces as the text writer gives them.
const std::string kNew(5000, 'n');

// Each case gets a fresh folder holding kOld and fails one step of WriteUtf8TextFile. It then
// checks the message, the path the status carries, the untouched old bytes and that the folder
// holds nothing but the target.
TEST(StorageFaultTest, AFailedStepLeavesTheOldFileWholeAndSaysWhy) {
    // In the part-way case, cutAfter 3000 stops the 5000-byte write midway and error stays 0. Its
    // no-space message therefore does not come from the error field.
    struct {
        const char* situation;
        Call failing;          // ignored when cutAfter is set
        int error;             // the injected error number
        std::size_t cutAfter;  // 0: writes are not cut off
        const char* message;   // after the path
    } const cases[] = {
        {"cannot look at the file", Call::kStatPath, EIO, 0,
         "Replacing \"{}\" failed: Input/output error"},
        {"may not write the file", Call::kCheckWritable, EACCES, 0,
         "Replacing \"{}\" failed: Permission denied"},
        {"no temporary file", Call::kCreateTemporaryFile, EMFILE, 0,
         "Creating a temporary file beside \"{}\" failed: Too many open files"},
        {"mode refused", Call::kSetMode, EPERM, 0,
         "Writing \"{}\" failed: Operation not permitted"},
        {"write refused", Call::kWrite, EIO, 0, "Writing \"{}\" failed: Input/output error"},
        {"disk full part-way", Call::kWrite, 0, 3000,
         "Writing \"{}\" failed: No space left on device"},
        {"fsync fails", Call::kSync, EIO, 0, "Flushing \"{}\" failed: Input/output error"},
        {"close fails", Call::kClose, EDQUOT, 0, "Writing \"{}\" failed: Disk quota exceeded"},
        {"rename fails", Call::kRename, EXDEV, 0,
         "Renaming the new copy over \"{}\" failed: Invalid cross-device link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        StorageTestFolder folder;
        const std::string path = folder / "Doe John.kelvarin";
        // An ASSERT here ends the whole test rather than just this case.
        ASSERT_TRUE(WriteFileAtomically(path, kOld).ok());

        // The fault Env is made after the setup write, so only the replacement under test meets
        // the fault.
        FaultInjectingEnv env;
        // A non-zero cutAfter wins; failing and error are then never handed to the Env.
        if (c.cutAfter != 0) {
            env.CutWritesAfter(c.cutAfter);
        } else {
            env.Fail(c.failing, c.error);
        }
        const Status status = WriteUtf8TextFile(path, kNew, env);

        EXPECT_FALSE(status.ok());
        std::string expected = c.message;
        // Every message in the table holds one {}, which the path replaces. For example, "Writing
        // \"{}\" failed: ..." becomes "Writing \"/tmp/.../Doe John.kelvarin\" failed: ...".
        expected.replace(expected.find("{}"), 2, path);
        EXPECT_EQ(status.ToString(), expected);
        EXPECT_EQ(status.Path(), path);
        EXPECT_EQ(FileBytes(path), std::string(kOld));
        // No temporary file is left beside it.
        EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"Doe John.kelvarin"});
    }
}

// Records the Env's calls during a successful replacement and checks their order, so the new bytes
// are flushed before they take the record's name.
TEST(StorageFaultTest, TheNewContentIsOnDiskBeforeItTakesTheName) {
    StorageTestFolder folder;
    const std::string path = folder / "Doe John.kelvarin";
    ASSERT_TRUE(WriteFileAtomically(path, kOld).ok());
    FaultInjectingEnv env;
    ASSERT_TRUE(WriteFileAtomically(path, kNew, 0600, env).ok());
    EXPECT_EQ(FileBytes(path), kNew);

    // Written, flushed and closed, then renamed, then the folder flushed.
    const std::vector<Call> calls = env.Calls();
    // Index of the first occurrence, or calls.size() when the call never happened; the size checks
    // below rely on this.
    auto first = [&](Call call) {
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    auto last = [&](Call call) {
        // Index of the last occurrence. For calls {A, B, A}, last(A) is 3 - 0 - 1 = 2. A call that
        // never happened gives -1.
        return calls.rend() - std::find(calls.rbegin(), calls.rend(), call) - 1;
    };
    // Only looking at the target comes before the temporary file is made.
    const auto made = std::find_if(calls.begin(), calls.end(), [](Call call) {
        return call != Call::kStatPath && call != Call::kCheckWritable && call != Call::kReadLink;
    });
    ASSERT_NE(made, calls.end());
    ASSERT_EQ(*made, Call::kCreateTemporaryFile);
    ASSERT_NE(first(Call::kSync), static_cast<long>(calls.size())) << "the file is never flushed";
    ASSERT_NE(first(Call::kRename), static_cast<long>(calls.size())) << "it is never renamed";
    EXPECT_LT(last(Call::kWrite), first(Call::kSync));
    EXPECT_LT(first(Call::kSync), first(Call::kClose));
    EXPECT_LT(first(Call::kClose), first(Call::kRename));
    // The folder is flushed last, after the rename, so the new name itself reaches the disk.
    EXPECT_EQ(calls.back(), Call::kSyncFolder);
}

TEST(StorageFaultTest, AFailedReadSaysWhy) {
    StorageTestFolder folder;
    const std::string path = folder / "Doe John.kelvarin";
    ASSERT_TRUE(WriteUtf8TextFile(path, kNew).ok());
    struct {
        Call failing;
        const char* reason;
    } const cases[] = {
        {Call::kOpenForReading, "Permission denied"},
        {Call::kStat, "Input/output error"},
        {Call::kRead, "Input/output error"},
    };
    for (const auto& c : cases) {
        FaultInjectingEnv env;
        // Opening fails with EACCES and the later steps with EIO, giving the two reasons in the
        // table.
        env.Fail(c.failing, c.failing == Call::kOpenForReading ? EACCES : EIO);
        // Pre-filled so the check at the end of the loop proves a failed read empties the text.
        std::string text = "left over";
        const Status status = ReadUtf8TextFile(path, text, nullptr, env);
        EXPECT_EQ(status.ToString(), "Reading \"" + path + "\" failed: " + c.reason);
        EXPECT_EQ(text, "");
    }
    std::string text;
    // These two reads use the default Env, so their reasons come from the real file system.
    EXPECT_EQ(ReadUtf8TextFile(folder / "missing", text).ToString(),
              "Reading \"" + (folder / "missing") + "\" failed: No such file or directory");
    EXPECT_EQ(ReadUtf8TextFile(folder.path(), text).ToString(),
              "Reading \"" + folder.path() + "\" failed: Is a directory");
}

TEST(StorageFaultTest, ACleanUpThatCannotReadItsFolderSaysWhyAndRemovesNothing) {
    StorageTestFolder folder;
    const std::string left = folder / ".Doe John.kelvarin.Ab3dE9";
    // The name and content make it look like an abandoned temporary file, so only the listing
    // failure keeps it in place.
    ASSERT_TRUE(storage_test::PutFile(left, "\xEF\xBB\xBF{}"));
    FaultInjectingEnv env;
    env.Fail(Call::kListFolder, EACCES);
    // Starts at -1 so the check below proves the count is set to 0 even when the listing fails.
    int removed = -1;
    const Status status = RemoveAbandonedTemporaryFiles(folder.path(), removed, env);
    EXPECT_EQ(status.ToString(), "Looking for unfinished saves in \"" + folder.path() +
                                     "\" failed: Permission denied");
    EXPECT_EQ(removed, 0);
    EXPECT_TRUE(FileBytes(left).has_value());
}

TEST(StorageFaultTest, ARecoveryCopyThatCannotBeWrittenSaysWhyAndLeavesTheOldOne) {
    struct {
        Call failing;
        int error;
        const char* operation;
        const char* reason;
    } const cases[] = {
        {Call::kCreateFolder, EROFS, "Creating the folder", "Read-only file system"},
        {Call::kOpenLockFile, EACCES, "Locking", "Permission denied"},
        {Call::kLock, ENOLCK, "Locking", "No locks available"},
        {Call::kSync, EIO, "Flushing", "Input/output error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation + std::string(": ") + c.reason);
        StorageTestFolder folder;
        const std::string copies = folder / "Recovery";
        {
            // Scoped so this store is destroyed before the faulty one is made, leaving its copy as
            // if its process had ended.
            CRecoveryStore earlier(copies);
            ASSERT_TRUE(earlier.Write("/records/a.kelvarin", "earlier").ok());
        }  // left by an instance that is gone
        FaultInjectingEnv env;
        env.Fail(c.failing, c.error);
        CRecoveryStore store(copies, env);
        const Status status = store.Write("/records/a.kelvarin", "unsaved changes");
        EXPECT_FALSE(status.ok());
        EXPECT_EQ(status.Operation(), c.operation);
        EXPECT_EQ(status.Reason(), c.reason);
        // rfind with position 0 returns 0 only when the path begins with the copies folder.
        EXPECT_EQ(status.Path().rfind(copies, 0), 0u) << status.Path();
        EXPECT_FALSE(store.HasCopy());

        // The earlier instance's copy is still offered, whole.
        CRecoveryStore later(copies);
        // A fresh store sees exactly one orphan, the earlier copy, and Claim reads its text back.
        const std::vector<std::string> orphans = later.ListOrphans();
        ASSERT_EQ(orphans.size(), 1u);
        RecoveryCopy copy;
        ASSERT_TRUE(later.Claim(orphans[0], copy));
        EXPECT_EQ(copy.text, "earlier");
    }
}

}  // namespace
}  // namespace kelvarin::testing
