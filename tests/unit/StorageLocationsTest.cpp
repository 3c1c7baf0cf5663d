#include "records/StorageLocations.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "records/Env.h"
#include "unit/StorageTestFolder.h"

namespace kelvarin {
namespace {

using storage_test::FolderNames;
using storage_test::ModeOf;
using storage_test::PutFile;
using storage_test::StorageTestFolder;

bool IsFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Sets the process umask for the life of the object. Tests clear it so that a
// folder made with a looser mode than 0700 shows.
class ScopedUmask {
  public:
    explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
    ~ScopedUmask() { umask(old_); }

  private:
    mode_t old_;
};

TEST(StorageLocationsTest, DataFolderIsCreatedUnderTheUserDataFolder) {
    struct Case {
        const char* name;
        const char* suffix;  // appended to the scratch folder to form the user data folder
    };
    const Case cases[] = {
        {"plain", "/share"},
        {"trailing separator", "/share/"},
        {"several trailing separators", "/share///"},
    };
    ScopedUmask mask(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StorageTestFolder root;
        const std::string base = root.path() + c.suffix;
        const std::string folder = DataFolderIn(base.c_str());
        EXPECT_EQ(folder, root / "share/Ostrowen/Kelvarin");
        // Every missing parent is made, each private to the user.
        for (const char* made : {"share", "share/Ostrowen", "share/Ostrowen/Kelvarin"}) {
            EXPECT_TRUE(IsFolder(root / made)) << made;
            EXPECT_EQ(ModeOf(root / made), 0700) << made;
        }
    }
}

TEST(StorageLocationsTest, AnExistingDataFolderIsTightenedToTheUserAlone) {
    StorageTestFolder root;
    const std::string data = root / "share/Ostrowen/Kelvarin";
    ASSERT_EQ(g_mkdir_with_parents(data.c_str(), 0755), 0);
    ASSERT_EQ(chmod(data.c_str(), 0755), 0);
    EXPECT_EQ(DataFolderIn((root / "share").c_str()), data);
    EXPECT_EQ(ModeOf(data), 0700);
}

// Makes folder the working folder for the life of the object.
class ScopedWorkingFolder {
  public:
    explicit ScopedWorkingFolder(const std::string& folder) : previous_(open(".", O_RDONLY)) {
        EXPECT_GE(previous_, 0);
        EXPECT_EQ(chdir(folder.c_str()), 0);
    }
    ~ScopedWorkingFolder() {
        EXPECT_EQ(fchdir(previous_), 0);
        close(previous_);
    }

  private:
    int previous_;
};

TEST(StorageLocationsTest, NoUserDataFolderMeansTheCurrentFolder) {
    StorageTestFolder root;
    {
        ScopedWorkingFolder inRoot(root.path());
        for (const char* base : {static_cast<const char*>(nullptr), ""}) {
            EXPECT_EQ(DataFolderIn(base), ".");
        }
    }
    EXPECT_EQ(FolderNames(root.path()), std::vector<std::string>{}) << "something was created";
}

// GLib reads the user data folder once per process and keeps it, so the
// functions that ask GLib are checked in a child started afresh (the
// "threadsafe" death-test style re-runs the test binary) with XDG_DATA_HOME
// set before anything asks. The child reports by its exit code and explains
// any failure on standard error.
TEST(StorageLocationsTest, FoldersFollowXdgDataHome) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int failures = 0;
            auto check = [&failures](bool good, const std::string& what) {
                if (!good) {
                    std::fprintf(stderr, "failed: %s\n", what.c_str());
                    ++failures;
                }
            };
            {
                // Scoped so that the folder is removed before exit().
                StorageTestFolder root;
                setenv("XDG_DATA_HOME", root.path().c_str(), 1);
                umask(0);
                const std::string data = root / "Ostrowen/Kelvarin";

                check(GetDataFolder() == data, "data folder is " + GetDataFolder());
                check(ModeOf(data) == 0700 && ModeOf(root / "Ostrowen") == 0700,
                      "data folder and its parent are 0700");
                const std::string drivers = GetDriversFolder();
                check(drivers == data + "/Drivers", "drivers folder is " + drivers);
                check(IsFolder(data + "/Drivers") && ModeOf(data + "/Drivers") == 0700,
                      "drivers folder is made 0700");
                // Nothing is cached: removed folders come back on the next call.
                rmdir((data + "/Drivers").c_str());
                rmdir(data.c_str());
                check(GetDriversFolder() == data + "/Drivers" && IsFolder(data + "/Drivers"),
                      "drivers folder is made again");
                rmdir((data + "/Drivers").c_str());
                rmdir(data.c_str());
                const std::string defaults = GetExaminerDefaultsPath();
                check(defaults == data + "/medical-examiner-defaults.json",
                      "examiner defaults path is " + defaults);
                check(IsFolder(data), "examiner defaults path makes the data folder");
                check(access(defaults.c_str(), F_OK) != 0 && errno == ENOENT,
                      "examiner defaults file is not created");
            }
            std::exit(failures == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(StorageLocationsTest, ReadLinkGivesATargetOfAnyLength) {
    StorageTestFolder root;
    // Lengths about the first buffer's size and up to the longest target the
    // system takes.
    for (const std::size_t length : {1, 255, 256, 257, 1000, 4095}) {
        SCOPED_TRACE(length);
        std::string target(length, 't');
        target[0] = '/';
        for (std::size_t at = 200; at < length; at += 200) {
            target[at] = '/';
        }
        const std::string link = root / ("link" + std::to_string(length));
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        std::string read = "stale";
        ASSERT_EQ(Env::Default().ReadLink(link, read), 0);
        EXPECT_EQ(read, target);
    }
    ASSERT_TRUE(PutFile(root / "file", "x"));
    const struct {
        const char* name;
        int error;
    } notLinks[] = {{"file", EINVAL}, {"missing", ENOENT}};
    for (const auto& c : notLinks) {
        SCOPED_TRACE(c.name);
        std::string read = "stale";
        EXPECT_EQ(Env::Default().ReadLink(root / c.name, read), c.error);
        EXPECT_EQ(read, "");
    }
}

TEST(StorageLocationsTest, ExecutableFolderHoldsThisTestProgram) {
    const std::string folder = GetExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_NE(folder.back(), '/');
    EXPECT_TRUE(IsFolder(folder));
    EXPECT_EQ(access((folder + "/" + program_invocation_short_name).c_str(), X_OK), 0)
        << folder << " / " << program_invocation_short_name;
}

TEST(StorageLocationsTest, FolderAndFileNameOfAPath) {
    struct {
        const char* path;
        const char* folder;
        const char* name;
    } const cases[] = {
        {"/home/ann/Drivers/Doe John.kelvarin", "/home/ann/Drivers", "Doe John.kelvarin"},
        {"/a.kelvarin", "/", "a.kelvarin"},
        {"a.kelvarin", ".", "a.kelvarin"},
        {"Drivers/a.kelvarin", "Drivers", "a.kelvarin"},
        {"/home/ann/", "/home/ann", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
        EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
    }
}

}  // namespace
}  // namespace kelvarin
