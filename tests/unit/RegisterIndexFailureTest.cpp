// The register's index when SQLite cannot do what it is asked: every failure
// is told with the operation, the index's path and SQLite's reason, and
// "kelvarin --list" says so and still lists every file.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "register/ListCommand.h"
#include "register/RegisterIndex.h"
#include "tools/RecordGenerator.h"
#include "unit/StorageTestFolder.h"

namespace kelvarin::reg {
namespace {

using storage_test::StorageTestFolder;

// What a run of the list printed and its exit status.
struct ListRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadBack(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, got);
    }
    std::fclose(file);
    return text;
}

// Another process's connection that holds the whole index to itself.
class ExclusiveHolder {
  public:
    explicit ExclusiveHolder(const std::string& path) {
        EXPECT_EQ(sqlite3_open(path.c_str(), &m_db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(m_db,
                               "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; "
                               "DELETE FROM folders;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(m_db);
    }
    ~ExclusiveHolder() {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }
    ExclusiveHolder(const ExclusiveHolder&) = delete;
    ExclusiveHolder& operator=(const ExclusiveHolder&) = delete;

  private:
    sqlite3* m_db = nullptr;
};

class RegisterIndexFailureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_mkdir_with_parents(Drivers().c_str(), 0700);
        Put("a.kelvarin", "Able");
        Put("b.kelvarin", "Baker");
    }
    std::string Drivers() const { return m_dir / "Drivers"; }
    std::string Index() const { return m_dir / "register.sqlite"; }
    void Put(const std::string& name, const std::string& last) {
        ASSERT_TRUE(tools::WriteRecord(Drivers() + "/" + name,
                                       {{"driver.lastName", last}, {"driver.firstName", "Ann"}}));
    }
    ListRun List(const std::string& index) {
        ListOptions options;
        options.indexWaitMs = 200;
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        ListRun run;
        run.status = RunListCommand(options, {Drivers()}, index, out, err);
        run.out = ReadBack(out);
        run.err = ReadBack(err);
        return run;
    }
    // Whether every driver is listed.
    static void ExpectEveryDriver(const ListRun& run, std::initializer_list<const char*> names) {
        for (const char* name : names) {
            EXPECT_NE(run.out.find(std::string(name) + ", Ann"), std::string::npos)
                << name << " missing from:\n"
                << run.out;
        }
    }

    StorageTestFolder m_dir;
};

TEST_F(RegisterIndexFailureTest, ALockedIndexIsWaitedForThenToldAndTheListIsMadeFromTheFiles) {
    ASSERT_EQ(List(Index()).status, 0);
    Put("c.kelvarin", "Charlie");  // new since the index was made
    {
        ExclusiveHolder holder(Index());
        const ListRun run = List(Index());
        EXPECT_EQ(run.status, 3) << run.err;
        EXPECT_NE(run.err.find("database is locked"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(Index()), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("listing from the files alone"), std::string::npos) << run.err;
        ExpectEveryDriver(run, {"Able", "Baker", "Charlie"});
    }
    // Free again: the index is used, and it holds the new record.
    const ListRun run = List(Index());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ExpectEveryDriver(run, {"Able", "Baker", "Charlie"});
}

TEST_F(RegisterIndexFailureTest, WritesAnotherHoldsAndQueriesThatFailSayWhy) {
    std::string error;
    auto index = CRegisterIndex::Open(Index(), error, 200);
    ASSERT_TRUE(index) << error;
    ASSERT_TRUE(index->Scan({Drivers()}).indexError.empty());
    ASSERT_EQ(index->Query({}).size(), 2u);
    ASSERT_TRUE(index->TakeFailure().ok());

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(Index().c_str(), &other), SQLITE_OK);
    {
        // Another process writes: a scan and a refresh cannot store what they read, and say so.
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        Put("c.kelvarin", "Charlie");
        EXPECT_NE(index->Scan({Drivers()}).indexError.find("database is locked"),
                  std::string::npos);
        const Status refreshed = index->Refresh(Drivers() + "/c.kelvarin");
        EXPECT_EQ(refreshed.Operation(), "Writing the register's index");
        EXPECT_EQ(refreshed.Path(), Index());
        EXPECT_EQ(refreshed.Reason(), "database is locked");
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    // A table gone from under the index: the search cannot be read, and says why
    // instead of finding nothing.
    ASSERT_EQ(sqlite3_exec(other, "DROP TABLE search", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    RegisterFilter search;
    search.search = "able";
    EXPECT_TRUE(index->Query(search).empty());
    const Status failure = index->TakeFailure();
    EXPECT_EQ(failure.Operation(), "Reading the register's index");
    EXPECT_EQ(failure.Path(), Index());
    EXPECT_NE(failure.Reason().find("no such table"), std::string::npos) << failure.ToString();
}

TEST_F(RegisterIndexFailureTest, AnUnreadableIndexIsToldWithItsReasonAndEveryFileIsListed) {
    // A folder where the index should be: no database can be opened there,
    // whoever runs the test.
    const std::string blocked = m_dir / "blocked.sqlite";
    ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
    const ListRun run = List(blocked);
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.err.find("Opening the register's index \"" + blocked + "\" failed: "),
              std::string::npos)
        << run.err;
    ExpectEveryDriver(run, {"Able", "Baker"});

    std::string error;
    EXPECT_FALSE(CRegisterIndex::Open(blocked, error, 200));
    EXPECT_NE(error.find("unable to open database file"), std::string::npos) << error;
}

}  // namespace
}  // namespace kelvarin::reg
