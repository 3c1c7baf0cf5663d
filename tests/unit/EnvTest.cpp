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

// Searches linearly by exact name and returns a pointer into the vector itself, or nullptr when no
// entry matches. The pointer is only valid while the vector is left unchanged.
const FolderEntry* Find(const std::vector<FolderEntry>& entries, const std::string& name) {
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const FolderEntry& entry) { return entry.name == name; });
    return found == entries.end() ? nullptr : &*found;
}

// One entry of each kind is made: a regular file, a folder, a link to that folder, a link to a
// missing target and a named pipe. Both links must come back as kLink, so ListFolder reports each
// entry's own type and does not follow links.
TEST(EnvTest, ListFolderGivesEachEntryWithItsType) {
    StorageTestFolder root;
    ASSERT_TRUE(PutFile(root / "Doe John.kelvarin", "old", 0600, 0));
    ASSERT_EQ(mkdir((root / "Sub folder").c_str(), 0700), 0);
    ASSERT_EQ(symlink("Sub folder", (root / "link").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (root / "dangling").c_str()), 0);
    ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);

    Env& env = Env::Default();
    // The vector starts with a made-up "stale" entry. The expected names leave it out, so
    // ListFolder must replace the vector's contents rather than append to them.
    std::vector<FolderEntry> entries{{"stale", FileType::kRegular}};
    ASSERT_EQ(env.ListFolder(root.path(), entries), 0);
    std::vector<std::string> names;
    for (const FolderEntry& entry : entries) {
        names.push_back(entry.name);
    }
    // The names are sorted before comparing because the test does not rely on the order the folder
    // is read in.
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
    // SCOPED_TRACE labels any failure with the entry's name. ASSERT_NE stops that case before a
    // null pointer could be dereferenced.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FolderEntry* entry = Find(entries, c.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->type, c.type);
    }
}

// A folder that cannot be listed makes ListFolder return the errno value: ENOENT for a missing
// path and ENOTDIR for a path that is a regular file.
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
        // The stale entry is put in again for each case, so the emptiness check proves the vector
        // is cleared even when listing fails.
        std::vector<FolderEntry> entries{{"stale", FileType::kRegular}};
        EXPECT_EQ(Env::Default().ListFolder(c.folder, entries), c.error);
        EXPECT_TRUE(entries.empty());
    }
}

}  // namespace
}  // namespace kelvarin
