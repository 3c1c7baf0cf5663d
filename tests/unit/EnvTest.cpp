// The system's Env as storage and the register read folders with it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "records/Env.h"
#include "unit/StorageTestFolder.h"

namespace kelvarin {
namespace {

using storage_test::PutFile;
using storage_test::StorageTestFolder;

const FolderEntry* Find(const std::vector<FolderEntry>& entries, const std::string& name) {
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const FolderEntry& entry) { return entry.name == name; });
    return found == entries.end() ? nullptr : &*found;
}

TEST(EnvTest, ListFolderGivesEachEntryWithItsTypeAndInode) {
    StorageTestFolder root;
    ASSERT_TRUE(PutFile(root / "Doe John.kelvarin", "old", 0600, 0));
    ASSERT_EQ(mkdir((root / "Sub folder").c_str(), 0700), 0);
    ASSERT_EQ(symlink("Sub folder", (root / "link").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (root / "dangling").c_str()), 0);
    ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);

    Env& env = Env::Default();
    std::vector<FolderEntry> entries{{"stale", FileType::kRegular, 1}};
    ASSERT_EQ(env.ListFolder(root.path(), entries), 0);
    std::vector<std::string> names;
    for (const FolderEntry& entry : entries) {
        names.push_back(entry.name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Doe John.kelvarin", "Sub folder", "dangling",
                                               "link", "pipe"}));
    const struct {
        const char* name;
        FileType type;
    } cases[] = {
        {"Doe John.kelvarin", FileType::kRegular},
        {"Sub folder", FileType::kFolder},
        {"link", FileType::kLink},
        {"dangling", FileType::kLink},
        {"pipe", FileType::kOther},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FolderEntry* entry = Find(entries, c.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->type, c.type);
        struct stat info;
        ASSERT_EQ(lstat((root / c.name).c_str(), &info), 0);
        EXPECT_EQ(entry->inode, static_cast<std::uint64_t>(info.st_ino));
    }

    // A file saved over by renaming a new copy onto its name is another file;
    // one left alone is the same.
    const std::uint64_t before = Find(entries, "Doe John.kelvarin")->inode;
    const std::uint64_t untouched = Find(entries, "pipe")->inode;
    ASSERT_TRUE(PutFile(root / ".new", "new", 0600, 0));
    ASSERT_EQ(rename((root / ".new").c_str(), (root / "Doe John.kelvarin").c_str()), 0);
    ASSERT_EQ(env.ListFolder(root.path(), entries), 0);
    EXPECT_NE(Find(entries, "Doe John.kelvarin")->inode, before);
    EXPECT_EQ(Find(entries, "pipe")->inode, untouched);
}

TEST(EnvTest, ListFolderSaysWhyAFolderCannotBeRead) {
    StorageTestFolder root;
    ASSERT_TRUE(PutFile(root / "file", "x", 0600, 0));
    const struct {
        std::string folder;
        int error;
    } cases[] = {
        {root / "missing", ENOENT},
        {root / "file", ENOTDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        std::vector<FolderEntry> entries{{"stale", FileType::kRegular, 1}};
        EXPECT_EQ(Env::Default().ListFolder(c.folder, entries), c.error);
        EXPECT_TRUE(entries.empty());
    }
}

}  // namespace
}  // namespace kelvarin
