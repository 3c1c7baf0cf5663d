// The driver register's logic: reading records, the index with its search,
// filters and change detection, the CSV export and "kelvarin --list".
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <map>
#include <set>

#include "app/AppSettings.h"
#include "app/KelvarinApp.h"
#include "fakes/FakeShell.h"
#include "records/StorageLocations.h"
#include "register/ListCommand.h"
#include "register/RegisterController.h"
#include "register/RegisterIndex.h"
#include "register/RegisterList.h"
#include "res/Resources.h"
#include "tools/RecordGenerator.h"
#include "unit/ChildProcess.h"
#include "unit/StorageTestFolder.h"
#include "unit/ViewFixture.h"

namespace kelvarin::reg {
namespace {

using storage_test::ModeOf;
using storage_test::PutFile;
using storage_test::StorageTestFolder;
using testing::HandToOrdinaryUser;
using testing::RunInChild;
using Values = std::map<std::string, std::string>;

// The fixed day that filters, deadlines and status texts are judged against, so expected results
// do not depend on the clock.
constexpr char kToday[] = "2026-06-15";

// Builds the map tools::WriteRecord stores. Every name, licence, exam and outcome field is present
// even when empty, while the reporting time is added only when given, so a record without it
// counts as unreported.
Values Driver(const std::string& last, const std::string& first, const std::string& exam = "",
              const std::string& outcome = "", const std::string& expiry = "",
              const std::string& reportedAt = "") {
    Values values = {{"driver.lastName", last},    {"driver.firstName", first},
                     {"driver.middleInitial", ""}, {"driver.dateOfBirth", ""},
                     {"driver.licenseNumber", ""}, {"driver.licenseState", ""},
                     {"exam.date", exam},          {"federal.outcome", outcome},
                     {"state.outcome", ""},        {"certificate.expirationDate", expiry}};
    if (!reportedAt.empty()) {
        values["nationalRegistry.reportedAt"] = reportedAt;
    }
    return values;
}

// Turns rows into what the assertions compare: a record's driver name, or "!" plus the file name
// for a file that is not a record, so such files show up in the expected orders.
std::vector<std::string> Names(const std::vector<RegisterRow>& rows) {
    std::vector<std::string> names;
    for (const RegisterRow& row : rows) {
        names.push_back(row.record.isRecord ? DriverName(row.record) : "!" + FileNameOf(row.path));
    }
    return names;
}

// Moves a file's modification time, as an edit a while later would.
void Touch(const std::string& path, long secondsAgo) {
    struct utimbuf times {};
    // Both the access and the modification time are set, to now minus secondsAgo; a file's time
    // can thus move without its size changing.
    times.actime = times.modtime = time(nullptr) - secondsAgo;
    utime(path.c_str(), &times);
}

// Each test gets its own Drivers folder and an index file opened once in SetUp. Scans within a
// test build on what earlier scans stored.
class RegisterIndexTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_mkdir_with_parents(Drivers().c_str(), 0700);
        std::string error;
        m_index = CRegisterIndex::Open(m_dir / "index.sqlite", error);
        ASSERT_TRUE(m_index) << error;
    }
    std::string Drivers() const { return m_dir / "Drivers"; }
    std::string Put(const std::string& name, const Values& values) {
        const std::string path = Drivers() + "/" + name;
        EXPECT_TRUE(tools::WriteRecord(path, values));
        return path;
    }
    ScanResult Scan() { return m_index->Scan({Drivers()}); }
    // Find replaces filter.today with kToday, so callers set only the conditions. It returns
    // Query's rows as names after checking that the entry-by-entry path gives the same rows.
    std::vector<std::string> Find(RegisterFilter filter) {
        filter.today = kToday;
        const std::vector<RegisterRow> rows = m_index->Query(filter);
        // Listed first and read row by row, as the window reads them: the same
        // rows, whether the search is answered alone or picked out of the
        // list without it, which the window has just shown.
        RegisterFilter unsearched = filter;
        // On the second pass the same filter without its search is listed first, so anything that
        // listing leaves behind must not change the searched answer.
        unsearched.search.clear();
        for (const bool afterUnsearched : {false, true}) {
            if (afterUnsearched) {
                m_index->QueryEntries(unsearched);
            }
            std::vector<RegisterRow> listed;
            for (const ListedEntry& entry : m_index->QueryEntries(filter)) {
                // An entry whose row can no longer be read is skipped; a present one must agree
                // with its entry on whether it is a record.
                if (auto row = m_index->Row(entry.id)) {
                    EXPECT_EQ(entry.isRecord, row->record.isRecord);
                    listed.push_back(std::move(*row));
                }
            }
            // Compared as CSV text, which holds every shown column, so a row differing in any cell
            // is caught.
            EXPECT_EQ(RowsToCsv(listed, kToday), RowsToCsv(rows, kToday))
                << "search " << filter.search << (afterUnsearched ? " after the list" : "");
        }
        return Names(rows);
    }
    std::vector<std::string> Search(const std::string& text) {
        RegisterFilter filter;
        filter.search = text;
        return Find(filter);
    }

    StorageTestFolder m_dir;
    std::unique_ptr<CRegisterIndex> m_index;
};

TEST(RecordSummaryTest, ReadsTheRegisterFieldsAndSaysWhyOtherFilesAreNoRecords) {
    // A record with every register field set, including a leap-day expiry and a reporting time.
    Values values =
        Driver("Muñoz", "José", "2026-03-01", "meet-2yr", "2028-02-29", "2026-03-02T15:30:00Z");
    values["driver.middleInitial"] = "Q";
    values["driver.dateOfBirth"] = "1980-03-15";
    values["driver.licenseNumber"] = "D123-456";
    values["driver.licenseState"] = "TX";
    const RecordSummary record = SummarizeRecordText(tools::RecordText(values));
    ASSERT_TRUE(record.isRecord) << record.problem;
    // The name is shown as last name, comma, first name, then the middle initial followed by a
    // period.
    EXPECT_EQ(DriverName(record), "Muñoz, José Q.");
    EXPECT_EQ(record.dateOfBirth, "1980-03-15");
    EXPECT_EQ(record.licenseNumber, "D123-456");
    EXPECT_EQ(record.licenseState, "TX");
    EXPECT_EQ(record.examDate, "2026-03-01");
    // The outcome code "meet-2yr" is shown as its determination text.
    EXPECT_EQ(DeterminationText(record.outcome, record.stateOutcome), "Meets standards (2 years)");
    EXPECT_EQ(record.expiry, "2028-02-29");
    EXPECT_EQ(record.reportedAt, "2026-03-02T15:30:00Z");

    Values state = Driver("Lee", "Ann", "2026-03-01");
    state["state.outcome"] = "meet";
    const RecordSummary stateRecord = SummarizeRecordText(tools::RecordText(state));
    // With only a State outcome set, the determination text comes from the State section.
    EXPECT_EQ(DeterminationText(stateRecord.outcome, stateRecord.stateOutcome),
              "Meets standards with State variances (State)");

    const std::string full = tools::RecordText(values);
    // Each text with the start of its expected problem. Problems are compared by prefix below, so
    // a reason may carry more detail, such as the JSON reader's own wording, after it.
    const struct {
        std::string text;
        std::string problem;
    } cases[] = {
        {"", "Not a driver record: the file is empty"},
        {"Called the driver.\n", "Not a driver record: not a Kelvarin record file"},
        {R"({"format": "something-else", "fields": {}})",
         "Not a driver record: not a Kelvarin record file"},
        {full.substr(0, full.size() / 2), "Damaged: not valid JSON"},
        {R"({"format": "kelvarin-dot-medical-record", "fields": {}})",
         "Damaged: it has no valid version number"},
        {R"({"format": "kelvarin-dot-medical-record", "version": 1})",
         "Damaged: it has no \"fields\" object"},
        {R"({"format": "kelvarin-dot-medical-record", "version": 7, "fields": {}})",
         "Not a driver record: written by a newer version of Kelvarin (record version 7)"},
        {tools::RecordText({{"exam.date", "13/45/2020"}}),
         "Damaged: field \"exam.date\" holds text, which is not a date in the form "
         "YYYY-MM-DD."},
        {tools::RecordText({{"exam.date", "2026-02-30"}}), "Damaged: field \"exam.date\""},
        {tools::RecordText({{"federal.outcome", "maybe"}}),
         "Damaged: field \"federal.outcome\" holds text, which is not one of: not-meet, "
         "meet-2yr, meet-monitoring, pending, incomplete."},
        {R"({"format": "kelvarin-dot-medical-record", "version": 1, "fields": {"driver.lastName": []}})",
         "Damaged: field \"driver.lastName\" holds a list, where text is expected."},
    };
    for (const auto& c : cases) {
        const RecordSummary summary = SummarizeRecordText(c.text);
        EXPECT_FALSE(summary.isRecord) << c.text.substr(0, 80);
        // A prefix match: the summary's problem is cut to the expected length before comparing.
        EXPECT_EQ(summary.problem.substr(0, c.problem.size()), c.problem) << summary.problem;
    }

    // The reporting time may also be a member of its own.
    const RecordSummary member = SummarizeRecordText(
        R"({"format": "kelvarin-dot-medical-record", "version": 1, "fields": {"exam.date": "2026-01-02"},
            "nationalRegistry": {"reportedAt": "2026-01-03T09:00:00Z"}})");
    EXPECT_EQ(member.reportedAt, "2026-01-03T09:00:00Z");
}

// A record reported once, as Mark Reported keeps it, whose fields now hold extra.
std::string ReportedRecord(const std::string& extra, const std::string& report) {
    // extra is spliced in among the fields after exam.date, so it must be members joined by
    // commas, with no comma at either end.
    return R"({"format": "kelvarin-dot-medical-record", "version": 1, "fields": {)"
           R"("driver.lastName": "Changed", "driver.firstName": "Ana", "exam.date": "2026-06-01", )" +
           extra +
           R"(, "nationalRegistry.reportedAt": "2026-06-01T10:00:00Z", )"
           R"("nationalRegistry.reports": [)" +
           report + "]}}";
}

TEST(RecordSummaryTest, AReportWhoseValuesNoLongerHoldIsDueAgain) {
    // A report of a pending result: no expiration and no qualifiers.
    const std::string pending =
        R"({"reportedAt": "2026-06-01T10:00:00Z", "result": )"
        R"("Determination Pending", "expirationDate": "", "qualifiers": []})";
    // A report of a qualified result with an expiration and two qualifiers.
    const std::string qualified =
        R"({"reportedAt": "2026-06-01T10:00:00Z", "result": "Medically Qualified", )"
        R"("expirationDate": "2027-06-01", "qualifiers": ["rule391_64", "lenses"]})";
    // Fields that agree with the qualified report: a monitoring outcome, the same expiration and
    // both qualifiers checked.
    const std::string meets = R"("federal.outcome": "meet-monitoring", )"
                              R"("certificate.expirationDate": "2027-06-01", )"
                              R"("federal.q.lenses": true, "federal.q.rule391_64": true)";
    // Cases of reportChanged and what they show. Qualifiers are compared regardless of order. A
    // repeated key counts with its last value, so "lenses" ends up unchecked. With the State
    // section deciding, the federal hearing-aid qualifier is not compared. A pending result's
    // expiration is ignored. A report that states no result never counts as changed.
    const struct {
        const char* name;
        std::string extra;
        std::string report;
        bool changed;
    } cases[] = {
        {"as reported", R"("federal.outcome": "pending")", pending, false},
        {"pending, now qualified", meets, pending, true},
        {"qualified, qualifiers in another order", meets, qualified, false},
        {"another expiration",
         R"("federal.outcome": "meet-monitoring", )"
         R"("certificate.expirationDate": "2028-06-01", )"
         R"("federal.q.lenses": true, "federal.q.rule391_64": true)",
         qualified, true},
        {"a qualifier fewer",
         R"("federal.outcome": "meet-monitoring", )"
         R"("certificate.expirationDate": "2027-06-01", )"
         R"("federal.q.lenses": true, "federal.q.rule391_64": false)",
         qualified, true},
        {"a qualifier given twice, unchecked the last time",
         std::string(meets) + R"(, "federal.q.lenses": false)", qualified, true},
        {"qualified in the State section, whose qualifiers alone count",
         R"("state.outcome": "meet", "certificate.expirationDate": "2027-06-01", )"
         R"("state.q.lenses": true, "federal.q.hearingAid": true, "state.q.rule391_64": true)",
         R"({"reportedAt": "2026-06-01T10:00:00Z", "result": "Medically Qualified", )"
         R"("expirationDate": "2027-06-01", "qualifiers": ["lenses"]})",
         false},
        {"an expiration that a pending result does not report",
         R"("federal.outcome": "pending", "certificate.expirationDate": "2027-06-01")", pending,
         false},
        {"a report that does not say what it told", R"("federal.outcome": "not-meet")",
         R"({"reportedAt": "2026-06-01T10:00:00Z"})", false},
    };
    // Each case is checked both on the summary flag and on the text the register shows.
    for (const auto& c : cases) {
        const RecordSummary summary = SummarizeRecordText(ReportedRecord(c.extra, c.report));
        ASSERT_TRUE(summary.isRecord) << c.name << ": " << summary.problem;
        EXPECT_EQ(summary.reportChanged, c.changed) << c.name;
        // The reporting text starts with "Changed since reported" exactly when the flag is set.
        EXPECT_EQ(ReportingText(summary, kToday).rfind("Changed since reported", 0) == 0, c.changed)
            << c.name;
    }
    // Records reported before the values were kept stay reported.
    const RecordSummary old = SummarizeRecordText(tools::RecordText(
        Driver("Old", "Ann", "2026-03-01", "meet-2yr", "2028-03-01", "2026-03-02T15:30:00Z")));
    EXPECT_FALSE(old.reportChanged);
}

TEST_F(RegisterIndexTest, SearchIgnoresCaseAndAccentsAndMatchesWordBeginnings) {
    Values munoz = Driver("Muñoz", "José");
    munoz["driver.licenseNumber"] = "D123-456";
    munoz["driver.dateOfBirth"] = "1980-03-15";
    Put("munoz.kelvarin", munoz);
    Put("garcia.kelvarin", Driver("García Lefèvre", "Ana"));
    Put("smith.kelvarin", Driver("Smith", "John"));
    // The file name's words are searched too: "follow" finds this record through its name alone.
    Put("Renée Côté follow-up.kelvarin", Driver("Côté", "Renée"));
    // Cut-off JSON: listed as no record, last among the rows, and found by its file name.
    PutFile(Drivers() + "/broken.kelvarin", "{\"format\": \"kelvarin-dot-medical-record\", ");
    Scan();

    // Cases, with words matched at their beginnings: "m" finds the accented last name but not
    // "Smith". Every word must match one record, so "jose mu" finds one and "smith munoz" none.
    // The licence matches without its hyphen, and the date of birth matches as stored or typed as
    // month/day/year. Punctuation alone matches every row, as an empty search does.
    const struct {
        std::string search;
        std::vector<std::string> names;
    } cases[] = {
        {"",
         {"Côté, Renée", "García Lefèvre, Ana", "Muñoz, José", "Smith, John", "!broken.kelvarin"}},
        {"munoz", {"Muñoz, José"}},
        {"MUÑ", {"Muñoz, José"}},
        {"m", {"Muñoz, José"}},
        {"jo", {"Muñoz, José", "Smith, John"}},
        {"jose mu", {"Muñoz, José"}},
        {"lefevre", {"García Lefèvre, Ana"}},
        {"cote", {"Côté, Renée"}},
        {"follow", {"Côté, Renée"}},
        {"D123456", {"Muñoz, José"}},
        {"d123-4", {"Muñoz, José"}},
        {"1980-03-15", {"Muñoz, José"}},
        {"03/15/1980", {"Muñoz, José"}},
        {"broken", {"!broken.kelvarin"}},
        {"\"*(-)\"",
         {"Côté, Renée", "García Lefèvre, Ana", "Muñoz, José", "Smith, John", "!broken.kelvarin"}},
        {"zz", {}},
        {"smith munoz", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Search(c.search), c.names) << "search: " << c.search;
    }
}

// Worked against the fixed day. Thirty days ahead takes in expiry today and in 30 days, but not in
// 31 or already expired. Ninety days reaches In90's expiry exactly. The reporting deadline is the
// end of the day after the exam. A pending result is too long once its exam lies more than 45 days
// back (Day46 but not Day45).
TEST_F(RegisterIndexTest, FiltersJudgeExpiryReportingAndPendingOnTheGivenDay) {
    // Today is 2026-06-15.
    Put("a.kelvarin", Driver("Expired", "Yesterday", "2024-06-15", "meet-2yr", "2026-06-14",
                             "2024-06-15T12:00:00Z"));
    Put("b.kelvarin",
        Driver("Expires", "Today", "2024-06-16", "meet-2yr", "2026-06-15", "2024-06-16T12:00:00Z"));
    Put("c.kelvarin", Driver("Expires", "In30", "2025-07-16", "meet-monitoring", "2026-07-15",
                             "2025-07-17T12:00:00Z"));
    Put("d.kelvarin", Driver("Expires", "In31", "2025-07-17", "meet-monitoring", "2026-07-16",
                             "2025-07-17T12:00:00Z"));
    Put("e.kelvarin",
        Driver("Expires", "In90", "2024-09-13", "meet-2yr", "2026-09-13", "2024-09-13T12:00:00Z"));
    Put("f.kelvarin", Driver("Unreported", "Due", "2026-06-14", "meet-2yr", "2028-06-13"));
    Put("g.kelvarin", Driver("Unreported", "Overdue", "2026-06-13", "not-meet"));
    Put("h.kelvarin",
        Driver("Pending", "Day46", "2026-04-30", "pending", "", "2026-04-30T18:00:00Z"));
    Put("i.kelvarin",
        Driver("Pending", "Day45", "2026-05-01", "pending", "", "2026-05-01T18:00:00Z"));
    Put("j.kelvarin", Driver("Draft", "NoExamDate"));
    // Reported as pending but now holding a qualified outcome, so it counts as changed since
    // reported.
    PutFile(Drivers() + "/k.kelvarin",
            ReportedRecord(R"("federal.outcome": "meet-2yr", "certificate.expirationDate": )"
                           R"("2028-06-01")",
                           R"({"reportedAt": "2026-06-01T10:00:00Z", "result": )"
                           R"("Determination Pending", "expirationDate": "", "qualifiers": []})"));
    Put("l.kelvarin", Driver("Unreported", "Today", kToday, "pending"));
    // Not a record file; none of the filters below lists it.
    PutFile(Drivers() + "/notes.txt", "not a record");
    Scan();

    RegisterFilter within30;
    within30.expiringWithinDays = 30;
    EXPECT_EQ(Find(within30), (std::vector<std::string>{"Expires, In30", "Expires, Today"}));
    RegisterFilter within90;
    within90.expiringWithinDays = 90;
    EXPECT_EQ(Find(within90), (std::vector<std::string>{"Expires, In30", "Expires, In31",
                                                        "Expires, In90", "Expires, Today"}));
    RegisterFilter expired;
    expired.expired = true;
    EXPECT_EQ(Find(expired), (std::vector<std::string>{"Expired, Yesterday"}));
    RegisterFilter unreported;
    unreported.unreported = true;
    // Unreported means an exam date and no reporting time, or a report that no longer holds. The
    // draft with no exam date is left out.
    EXPECT_EQ(Find(unreported),
              (std::vector<std::string>{"Changed, Ana", "Unreported, Due", "Unreported, Overdue",
                                        "Unreported, Today"}));
    // Due now: by midnight today, overdue, or changed since reported.
    RegisterFilter due;
    due.reportingDue = true;
    // The record examined today is unreported but not due yet: its deadline is the end of
    // tomorrow.
    EXPECT_EQ(Find(due),
              (std::vector<std::string>{"Changed, Ana", "Unreported, Due", "Unreported, Overdue"}));
    RegisterFilter pending;
    pending.pendingTooLong = true;
    EXPECT_EQ(Find(pending), (std::vector<std::string>{"Pending, Day46"}));
    // Filters combine: of the two expiring within 30 days, only one has a word beginning with
    // "today".
    RegisterFilter both = within30;
    both.search = "today";
    EXPECT_EQ(Find(both), (std::vector<std::string>{"Expires, Today"}));

    // The deadline is midnight at the end of the day after the exam.
    RegisterFilter all;
    all.today = kToday;
    std::map<std::string, std::string> reporting;
    for (const RegisterRow& row : m_index->Query(all)) {
        reporting[DriverName(row.record)] = ReportingText(row.record, kToday);
    }
    EXPECT_EQ(reporting["Unreported, Due"], "Due by the end of 2026-06-15");
    EXPECT_EQ(reporting["Unreported, Overdue"], "OVERDUE: due by the end of 2026-06-14");
    // A pending record that was reported shows its reporting time and not a deadline.
    EXPECT_EQ(reporting["Pending, Day46"], "Reported 2026-04-30 18:00");
    EXPECT_EQ(reporting["Changed, Ana"], "Changed since reported 2026-06-01 10:00: report again");
    // No exam date means no deadline and an empty reporting text.
    EXPECT_EQ(reporting["Draft, NoExamDate"], "");
}

// A scan's result counts files seen, files read again and rows removed. Unchanged files are not
// read again.
TEST_F(RegisterIndexTest, LaterScansReadOnlyAddedAndChangedFilesAndDropRemovedOnes) {
    const std::string a = Put("a.kelvarin", Driver("Able", "Ann"));
    const std::string b = Put("b.kelvarin", Driver("Baker", "Bob"));
    g_mkdir_with_parents((Drivers() + "/2025/June").c_str(), 0700);
    const std::string c = Drivers() + "/2025/June/c.kelvarin";
    tools::WriteRecord(c, Driver("Cole", "Cy"));
    // A hidden file is skipped, so only three files are counted.
    PutFile(Drivers() + "/.hidden.kelvarin", "x");
    ScanResult first = Scan();
    EXPECT_EQ(first.files, 3u);
    EXPECT_EQ(first.read, 3u);
    EXPECT_EQ(Scan().read, 0u);

    // Same size, later time; and another size with the old time: both are read again.
    tools::WriteRecord(a, Driver("Abel", "Ann"));
    Touch(a, 5);
    tools::WriteRecord(b, Driver("Bakerman", "Bob"));
    Touch(b, 0);
    // Moved into another folder, and a new file.
    ASSERT_EQ(rename(c.c_str(), (Drivers() + "/c-moved.kelvarin").c_str()), 0);
    Put("d.kelvarin", Driver("Dunn", "Di"));
    const ScanResult second = Scan();
    // Four reads: a and b, each changed in size or time, c at its new path, and the new d. The one
    // removal is c's old path.
    EXPECT_EQ(second.read, 4u);
    EXPECT_EQ(second.removed, 1u);
    EXPECT_EQ(Search(""),
              (std::vector<std::string>{"Abel, Ann", "Bakerman, Bob", "Cole, Cy", "Dunn, Di"}));
    EXPECT_EQ(Search("baker"), (std::vector<std::string>{"Bakerman, Bob"}));
    RegisterFilter cole;
    cole.search = "cole";
    // The moved record is now found under its new path.
    EXPECT_EQ(m_index->Query(cole).at(0).path, Drivers() + "/c-moved.kelvarin");

    // One path at a time, as the folder monitor reports them.
    tools::WriteRecord(a, Driver("Able", "Ann"));
    Touch(a, 100);
    // Refresh reads one path again, as the folder monitor reports it.
    m_index->Refresh(a);
    RegisterFilter baker;
    baker.search = "bakerman";
    // The id is taken before the file goes, so the check below shows that refreshing a missing
    // path removes its row.
    const std::int64_t bId = m_index->Query(baker).at(0).id;
    remove(b.c_str());
    m_index->Refresh(b);
    EXPECT_FALSE(m_index->Row(bId));
    EXPECT_EQ(Search(""), (std::vector<std::string>{"Able, Ann", "Cole, Cy", "Dunn, Di"}));
    // And through another connection, as the window's scanning thread stores them.
    {
        std::string error;
        const auto other = CRegisterIndex::Open(m_dir / "index.sqlite", error);
        ASSERT_TRUE(other) << error;
        // Stored through a second connection that is closed at the end of the block, and then seen
        // through m_index.
        other->Refresh(Put("e.kelvarin", Driver("Eden", "Eli")));
    }
    EXPECT_EQ(Search(""),
              (std::vector<std::string>{"Able, Ann", "Cole, Cy", "Dunn, Di", "Eden, Eli"}));
    StorageTestFolder::RemoveTree(Drivers());
    // Refreshing a folder that is gone removes every row under it.
    m_index->Refresh(Drivers());
    EXPECT_EQ(m_index->Count(), 0u);

    // A folder no longer in the list takes its rows with it; one that cannot
    // be read keeps them and is reported.
    const std::string other = m_dir / "Other";
    g_mkdir_with_parents(other.c_str(), 0700);
    tools::WriteRecord(other + "/e.kelvarin", Driver("Eve", "Ed"));
    m_index->Scan({other});
    EXPECT_EQ(m_index->Count(), 1u);
    // Other stays in the list, so its row stays, while Gone is reported as its path followed by
    // the system's reason.
    const ScanResult missing = m_index->Scan({other, m_dir / "Gone"});
    ASSERT_EQ(missing.unreadable.size(), 1u);
    EXPECT_EQ(missing.unreadable[0], m_dir / "Gone: No such file or directory");
    // Other is no longer in the list, so its one row goes even though the only folder listed
    // cannot be read.
    m_index->Scan({m_dir / "Empty-but-listed"});
    EXPECT_EQ(m_index->Count(), 0u);
}

// Writes text over the file in place, as an editor or a copy tool may: the
// folder's time stays as it was. The file's time is set secondsAgo back.
void WriteInPlace(const std::string& path, const std::string& text, long secondsAgo) {
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    std::fseek(file, 3, SEEK_SET);  // after the byte-order mark
    // Bytes are overwritten from offset 3 and the file is not cut, so text as long as the record's
    // own leaves its size unchanged.
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    Touch(path, secondsAgo);
}

// An ordinary scan reads again only folders whose time moved. A folder's time moves when entries
// are added, removed or renamed in it, not when a file's bytes are rewritten in place. kEveryFile
// checks every file.
TEST_F(RegisterIndexTest, ALaterScanReadsOnlyChangedFoldersAndTheFullCheckAlsoSeesInPlaceEdits) {
    const std::string year = Drivers() + "/2025";
    g_mkdir_with_parents(year.c_str(), 0700);
    const std::string a = Put("a.kelvarin", Driver("Able", "Ann"));
    const std::string b = Put("2025/b.kelvarin", Driver("Baker", "Bob"));
    // Folders last changed a minute ago, as between two starts.
    const auto settle = [&] {
        Touch(year, 60);
        Touch(Drivers(), 60);
    };
    settle();
    EXPECT_EQ(Scan().read, 2u);
    EXPECT_EQ(Scan().read, 0u);

    // Same length, so only the content and the file's time differ.
    const std::string before = tools::RecordText(Driver("Baker", "Bob"));
    std::string edited = before;
    // "Baker" and "Bakar" are both 5 bytes long, so only the content and the file's time differ.
    edited.replace(edited.find("Baker"), 5, "Bakar");
    ASSERT_EQ(edited.size(), before.size());
    WriteInPlace(b, edited, 30);
    EXPECT_EQ(Scan().read, 0u);  // its folder's time did not move
    EXPECT_EQ(Search("bakar"), std::vector<std::string>{});
    // The every-file check sees the edited file's time: one read out of two files, and the new
    // name is found.
    const ScanResult full = m_index->Scan({Drivers()}, {}, nullptr, ScanDepth::kEveryFile);
    EXPECT_EQ(full.read, 1u);
    EXPECT_EQ(full.files, 2u);
    EXPECT_EQ(Search("bakar"), (std::vector<std::string>{"Bakar, Bob"}));

    // Saved as the program saves (written beside and renamed over), added,
    // removed, and a whole folder gone: seen without the full check.
    settle();
    EXPECT_EQ(Scan().read, 0u);
    // WriteRecord writes beside the file and renames it over, which moves the year folder's time,
    // so the ordinary scan reads it.
    tools::WriteRecord(b, Driver("Baxter", "Bob"));
    Touch(b, 30);
    const ScanResult saved = Scan();
    EXPECT_EQ(saved.read, 1u);
    EXPECT_EQ(saved.files, 2u);
    EXPECT_EQ(Search("bax"), (std::vector<std::string>{"Baxter, Bob"}));
    settle();
    Scan();
    Put("c.kelvarin", Driver("Cole", "Cy"));
    ASSERT_EQ(remove(a.c_str()), 0);
    // Adding c and removing a move the Drivers folder's time: c is read and a's row is dropped.
    EXPECT_EQ(Scan().read, 1u);
    EXPECT_EQ(Search(""), (std::vector<std::string>{"Baxter, Bob", "Cole, Cy"}));
    StorageTestFolder::RemoveTree(year);
    // Removing the year folder moves the Drivers folder's time; its rows go and nothing is read.
    const ScanResult gone = Scan();
    EXPECT_EQ(gone.read, 0u);
    EXPECT_EQ(Search(""), (std::vector<std::string>{"Cole, Cy"}));

    // "kelvarin --list" likewise, and with --check-every-file.
    settle();
    // The list keeps its own index, apart from the fixture's.
    const std::string listIndex = m_dir / "list.sqlite";
    // Runs the list over Drivers and returns the first cell of its output, the driver name. At
    // most 4096 bytes are read back.
    const auto list = [&](bool everyFile) {
        ListOptions options;
        options.checkEveryFile = everyFile;
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        EXPECT_EQ(RunListCommand(options, {Drivers()}, listIndex, out, err), 0);
        std::rewind(out);
        std::string text(4096, '\0');
        text.resize(std::fread(text.data(), 1, text.size(), out));
        std::fclose(out);
        std::fclose(err);
        return text.substr(0, text.find('\t'));
    };
    EXPECT_EQ(list(false), "Cole, Cy");
    const std::string c = Drivers() + "/c.kelvarin";
    std::string cole = tools::RecordText(Driver("Cole", "Cy"));
    cole.replace(cole.find("Cole"), 4, "Kole");
    // "Cole" and "Kole" have the same length, so the edit changes neither the file's size nor its
    // folder's time.
    WriteInPlace(c, cole, 20);
    // Without the every-file check, the list still answers from what its index holds.
    EXPECT_EQ(list(false), "Cole, Cy");
    EXPECT_EQ(list(true), "Kole, Cy");
}

// Each sort column, with the non-record last when ascending. Worked orders: by birth, 1975 before
// 1980 before empty. By exam date, Baker's before Cole's before Able's. By expiry, only Cole has a
// date, and the two empty ones follow in name order. By registry, Baker's deadline, after the
// earlier exam, comes before Able's, and the reported Cole is last. By file, the paths' leading
// digits decide.
TEST_F(RegisterIndexTest, EveryColumnOrdersTheListWithEmptyValuesLastAndSearchesKeepTheOrder) {
    Put("1.kelvarin",
        Driver("Cole", "Cy", "2026-01-10", "meet-2yr", "2028-01-10", "2026-01-10T09:00:00Z"));
    Values able = Driver("Able", "Ann", "2026-03-01", "pending", "");
    able["driver.dateOfBirth"] = "1980-03-15";
    able["driver.licenseNumber"] = "Z123";
    able["driver.licenseState"] = "TX";
    Put("3.kelvarin", able);
    Values baker = Driver("Baker", "Bob", "2025-12-01", "not-meet", "");
    baker["driver.dateOfBirth"] = "1975-07-01";
    baker["driver.licenseNumber"] = "A999";
    baker["driver.licenseState"] = "OH";
    Put("2.kelvarin", baker);
    PutFile(Drivers() + "/0-broken.kelvarin", "{");
    Scan();
    const struct {
        int column;
        std::vector<std::string> ascending;
    } cases[] = {
        {kColName, {"Able, Ann", "Baker, Bob", "Cole, Cy", "!0-broken.kelvarin"}},
        {kColBirth, {"Baker, Bob", "Able, Ann", "Cole, Cy", "!0-broken.kelvarin"}},
        {kColLicence, {"Baker, Bob", "Able, Ann", "Cole, Cy", "!0-broken.kelvarin"}},
        {kColLicenceState, {"Baker, Bob", "Able, Ann", "Cole, Cy", "!0-broken.kelvarin"}},
        {kColExamDate, {"Baker, Bob", "Cole, Cy", "Able, Ann", "!0-broken.kelvarin"}},
        // By the text shown: "Determination pending", "Does not meet
        // standards", "Meets ...", then why the other file is no record.
        {kColDetermination, {"Able, Ann", "Baker, Bob", "Cole, Cy", "!0-broken.kelvarin"}},
        {kColExpiry, {"Cole, Cy", "Able, Ann", "Baker, Bob", "!0-broken.kelvarin"}},
        // Unreported by their deadline, then reported.
        {kColRegistry, {"Baker, Bob", "Able, Ann", "Cole, Cy", "!0-broken.kelvarin"}},
        {kColFile, {"!0-broken.kelvarin", "Cole, Cy", "Baker, Bob", "Able, Ann"}},
    };
    for (const auto& each : cases) {
        RegisterFilter filter;
        filter.sortColumn = each.column;
        EXPECT_EQ(Find(filter), each.ascending) << each.column;
        // Descending is the exact reverse, with the empty values and the non-record then first.
        filter.descending = true;
        EXPECT_EQ(Find(filter),
                  std::vector<std::string>(each.ascending.rbegin(), each.ascending.rend()))
            << each.column;
        // A search lists the rows that match in the same order.
        filter.search = "a";
        std::vector<std::string> matching = each.ascending;
        std::erase_if(matching, [](const std::string& name) {
            return name != "Able, Ann" && name != "Baker, Bob";
        });
        filter.descending = false;
        EXPECT_EQ(Find(filter), matching) << each.column;
    }
}

// A letter with no accent to drop is spelt in ASCII for sorting and search. Here Đ sorts as D, Ħ
// as H, Ø as O and Þ as "th", so the name with Þ falls between O and Z and is found by "thors".
// The name in another script comes after every Latin one.
TEST_F(RegisterIndexTest, NamesSortAndAreFoundByTheirLettersInAsciiWithOtherScriptsLast) {
    // Letters with no accent to drop are spelt in ASCII; a name in another
    // script keeps its letters, after every Latin one.
    for (const auto& [file, last] :
         std::vector<std::pair<std::string, std::string>>{{"1", "山田"},
                                                          {"2", "Zhang"},
                                                          {"3", "Þórsdóttir"},
                                                          {"4", "Eve"},
                                                          {"5", "Đức"},
                                                          {"6", "Ana"},
                                                          {"7", "Østergaard"},
                                                          {"8", "Ħabib"}}) {
        Put(file + ".kelvarin", Driver(last, "A"));
    }
    Scan();
    EXPECT_EQ(Search(""),
              (std::vector<std::string>{"Ana, A", "Đức, A", "Eve, A", "Ħabib, A", "Østergaard, A",
                                        "Þórsdóttir, A", "Zhang, A", "山田, A"}));
    // Searched as typed with such letters, and without them.
    for (const auto& [search, name] :
         std::vector<std::pair<std::string, std::string>>{{"duc", "Đức, A"},
                                                          {"Đức", "Đức, A"},
                                                          {"đu", "Đức, A"},
                                                          {"oster", "Østergaard, A"},
                                                          {"thors", "Þórsdóttir, A"},
                                                          {"habib", "Ħabib, A"},
                                                          {"山", "山田, A"}}) {
        EXPECT_EQ(Search(search), std::vector<std::string>{name}) << "search: " << search;
    }
}

TEST_F(RegisterIndexTest, AFirstIndexingStoppedPartWayKeepsWhatItStoredAndTheNextReadsTheRest) {
    // More files than one transaction stores, in yearly folders: progress is told,
    // and the scan stopped, after the first transaction, while the reading
    // threads are batches ahead of the storing.
    const tools::GeneratedFolder made = tools::GenerateRecords(Drivers(), 4200, 3, kToday);
    const std::size_t files = made.records + made.damaged;
    std::atomic<bool> cancel = false;
    std::size_t told = 0;
    const ScanResult stopped = m_index->Scan(
        {Drivers()},
        [&](const ScanProgress& progress) {
            told = progress.done;
            cancel = true;
        },
        &cancel);
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_GT(told, 0u);
    // At least as many files were read as were reported done, yet fewer than all. Each read file
    // is kept, as the unfiltered search shows.
    EXPECT_GE(stopped.read, told);
    EXPECT_LT(stopped.read, files);
    EXPECT_EQ(Search("").size(), stopped.read);
    // The folders' times were not kept: the next scan looks again, and reads
    // only the files not stored yet.
    const ScanResult rest = Scan();
    EXPECT_FALSE(rest.cancelled);
    // The second scan reads exactly the files the stopped one did not store, then a third reads
    // none.
    EXPECT_EQ(rest.read, files - stopped.read);
    EXPECT_EQ(Search("").size(), files);
    EXPECT_EQ(Scan().read, 0u);
}

// The index file is private (0600). An index of another version, or one that is not a database at
// all, is emptied or made anew, and then filled from the files.
TEST_F(RegisterIndexTest, ADamagedOrForeignIndexIsRebuiltAndTheIndexIsPrivate) {
    Put("a.kelvarin", Driver("Able", "Ann"));
    Scan();
    m_index.reset();
    const std::string path = m_dir / "index.sqlite";
    EXPECT_EQ(ModeOf(path), 0600);

    std::string error;
    // An index of the version before this one, whose search table held other
    // words, and one of a later version: each is made anew and filled again.
    const char* const otherVersions[] = {
        "DROP TABLE search; CREATE VIRTUAL TABLE search USING fts5(name, licence, dob, file, "
        "tokenize = \"unicode61 remove_diacritics 2\", prefix = '1 2 3'); "
        "INSERT INTO search(rowid, name) SELECT id, 'Other' FROM entries; "
        "PRAGMA user_version = 6",
        "PRAGMA user_version = 99",
    };
    for (const char* sql : otherVersions) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(db);
        m_index = CRegisterIndex::Open(path, error);
        ASSERT_TRUE(m_index);
        // The reopened index is empty, so the scan reads the record again, and the old search
        // words are gone.
        EXPECT_EQ(m_index->Count(), 0u) << sql;
        EXPECT_EQ(Scan().read, 1u) << sql;
        EXPECT_EQ(Search("other"), std::vector<std::string>{}) << sql;
        EXPECT_EQ(Search("able"), (std::vector<std::string>{"Able, Ann"})) << sql;
        m_index.reset();
    }

    // Not a database at all.
    PutFile(path, std::string(8192, 'x'), 0644);
    // The earlier database's write-ahead log and shared-memory files are removed, leaving only the
    // garbage file.
    remove((path + "-wal").c_str());
    remove((path + "-shm").c_str());
    m_index = CRegisterIndex::Open(path, error);
    ASSERT_TRUE(m_index);
    EXPECT_EQ(ModeOf(path), 0600);
    EXPECT_EQ(Scan().read, 1u);
    EXPECT_EQ(Search("able"), (std::vector<std::string>{"Able, Ann"}));

    // A folder where no file can be made.
    EXPECT_FALSE(CRegisterIndex::Open(m_dir / "no/such/folder/index.sqlite", error));
    EXPECT_NE(error.find("no/such/folder"), std::string::npos);
}

// What a connection that has not written to the index finds in it: the
// result of SQLite's integrity check and the paths, each once.
std::pair<std::string, std::vector<std::string>> LookInside(const std::string& path) {
    // Opened read-only, with a ten-second busy timeout so that a writer still finishing does not
    // make the check fail. The integrity check's rows are concatenated, and a sound file gives
    // "ok".
    sqlite3* db = nullptr;
    std::pair<std::string, std::vector<std::string>> found;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a connection even when it fails, so it is closed here too.
        sqlite3_close(db);
        return {"cannot open", {}};
    }
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        found.first += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
    sqlite3_prepare_v2(db, "SELECT path FROM entries ORDER BY path", -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        found.second.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return found;
}

// Another process on the index: this test program started again, which does
// the child's part below before any test runs. role "list" runs "kelvarin
// --list" over folder (folders one a line) count times; "scan" brings the
// index up to date as a second instance starting does and checks that it
// holds count rows; "look" checks, without scanning, that count rows match
// the search folder.
// Started afresh rather than forked, since SQLite's connections are not to
// be carried across a fork. Returns the child's process id, -1 when none.
pid_t StartIndexChild(const std::string& role, const std::string& index, const std::string& folder,
                      int count) {
    // The role and its arguments travel in environment variables. kIndexChild reads them when the
    // program starts again.
    gchar** env = g_get_environ();
    env = g_environ_setenv(env, "KELVARIN_TEST_INDEX_CHILD", role.c_str(), TRUE);
    env = g_environ_setenv(env, "KELVARIN_TEST_INDEX", index.c_str(), TRUE);
    env = g_environ_setenv(env, "KELVARIN_TEST_FOLDER", folder.c_str(), TRUE);
    env = g_environ_setenv(env, "KELVARIN_TEST_COUNT", std::to_string(count).c_str(), TRUE);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    GPid pid = -1;
    // The child is not reaped, so exitStatus can collect its status with waitpid.
    if (!g_spawn_async(nullptr, argv, env, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid,
                       nullptr)) {
        pid = -1;
    }
    g_strfreev(env);
    return pid;
}

// The child's part: exits 0 when everything it did worked.
[[maybe_unused]] const bool kIndexChild = [] {
    const char* role = g_getenv("KELVARIN_TEST_INDEX_CHILD");
    if (role == nullptr) {
        return false;
    }
    const std::string index = g_getenv("KELVARIN_TEST_INDEX");
    const std::string folder = g_getenv("KELVARIN_TEST_FOLDER");
    const int count = std::atoi(g_getenv("KELVARIN_TEST_COUNT"));
    std::vector<std::string> folders;
    // The folder argument holds one folder a line; split here into the list the list command and
    // the scan take.
    gchar** split = g_strsplit(folder.c_str(), "\n", -1);
    for (gchar** one = split; *one != nullptr; ++one) {
        folders.emplace_back(*one);
    }
    g_strfreev(split);
    int status = 0;
    if (std::string(role) == "list") {
        for (int round = 0; round < count; ++round) {
            std::FILE* out = std::tmpfile();
            std::FILE* err = std::tmpfile();
            // Statuses are ORed over the rounds, so a failure in any round makes the exit
            // non-zero.
            status |= RunListCommand({}, folders, index, out, err);
            // Nothing on standard error: the index was used, not set aside.
            status |= std::ftell(err) == 0 ? 0 : 4;
            std::fclose(out);
            std::fclose(err);
        }
    } else if (std::string(role) == "look") {
        // count rows whose driver's name begins with folder, as the index holds them.
        std::string error;
        auto other = CRegisterIndex::Open(index, error);
        RegisterFilter filter;
        filter.search = folder;
        // 5 if the index cannot be opened, 7 if the search does not find exactly count rows.
        status = !other ? 5 : other->Query(filter).size() == std::size_t(count) ? 0 : 7;
    } else {
        std::string error;
        auto other = CRegisterIndex::Open(index, error);
        // 5 if the index cannot be opened, 6 if the count after scanning is not count.
        status = !other ? 5 : (other->Scan(folders), other->Count() == std::size_t(count)) ? 0 : 6;
    }
    _exit(status);
}();

// Several connections and processes use one index at once: the window's two connections, listings
// and a second instance. Afterwards the file must be sound, hold each path once, and match every
// file.
TEST_F(RegisterIndexTest, TheWindowListingsAndASecondInstanceShareTheIndex) {
    constexpr int kFiles = 60;
    constexpr int kOthers = 20;
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) {
        paths.push_back(Put("d" + std::to_string(100 + i) + ".kelvarin",
                            Driver("Driver" + std::to_string(i), "Dee")));
    }
    const std::string other = m_dir / "Other";
    g_mkdir_with_parents(other.c_str(), 0700);
    std::vector<std::string> all = paths;
    for (int i = 0; i < kOthers; ++i) {
        all.push_back(other + "/o" + std::to_string(i) + ".kelvarin");
        tools::WriteRecord(all.back(), Driver("Other" + std::to_string(i), "Oz"));
    }
    const std::string folders = Drivers() + "\n" + other;
    const std::string path = m_dir / "index.sqlite";
    // The window: the connection its list reads, and its scanning thread's.
    m_index->Scan({Drivers(), other});
    std::string error;
    auto scanner = CRegisterIndex::Open(path, error);
    ASSERT_TRUE(scanner) << error;
    // The scanning connection sees what the list connection stored, so it has nothing to read.
    EXPECT_EQ(scanner->Scan({Drivers(), other}).read, 0u);

    // Waits for the child and gives its exit code, or -1 when it did not exit normally.
    const auto exitStatus = [](pid_t child) {
        int status = -1;
        EXPECT_GT(child, 0);
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // The window stores what its folder monitor reports.
    const auto write = [&](int i) {
        tools::WriteRecord(paths[i % kFiles], Driver("Changed" + std::to_string(i), "Dee"));
        Touch(paths[i % kFiles], i % 7);
        m_index->Refresh(paths[i % kFiles]);
    };
    // What the window stored after a "kelvarin --list" and a second instance
    // have come and gone is in the index for every other process to see.
    write(0);
    EXPECT_EQ(exitStatus(StartIndexChild("list", path, folders, 1)), 0);
    write(1);
    // The child finds exactly the one "changed1" row the window stored just before it started.
    EXPECT_EQ(exitStatus(StartIndexChild("look", path, "changed1", 1)), 0);
    EXPECT_EQ(exitStatus(StartIndexChild("scan", path, folders, kFiles + kOthers)), 0);
    write(2);
    EXPECT_EQ(exitStatus(StartIndexChild("look", path, "changed2", 1)), 0);

    // All at once.
    const pid_t children[] = {StartIndexChild("list", path, folders, 6),
                              StartIndexChild("list", path, folders, 6),
                              StartIndexChild("scan", path, folders, kFiles + kOthers)};
    // i runs from 3 to 122, 120 writes over 60 files, so each file is rewritten at least once.
    // This is why 60 rows match "changed" at the end.
    for (int i = 3; i < 3 + 2 * kFiles; ++i) {
        write(i);
        if (i % 20 == 0) {
            scanner->Scan({Drivers(), other});
        }
    }
    for (const pid_t child : children) {
        EXPECT_EQ(exitStatus(child), 0);
    }
    m_index.reset();
    scanner.reset();

    // 80 paths, the 60 in Drivers and the 20 in Other, each stored once in a file SQLite finds
    // sound.
    const auto [integrity, rows] = LookInside(path);
    EXPECT_EQ(integrity.substr(0, 300), "ok");
    std::sort(all.begin(), all.end());
    EXPECT_EQ(rows, all);
    // Every row holds what its file holds now.
    m_index = CRegisterIndex::Open(path, error);
    ASSERT_TRUE(m_index) << error;
    // Reopened, the index needs no reading: every row already matches its file.
    EXPECT_EQ(m_index->Scan({Drivers(), other}).read, 0u);
    EXPECT_EQ(Search("changed").size(), static_cast<std::size_t>(kFiles));
}

// A damaged index is noticed either by a scan that reads every row or by CheckIntegrity before an
// ordinary scan. Both rebuild the index from the 200 files.
TEST_F(RegisterIndexTest, ADamagedIndexIsFoundAndRebuiltFromTheFiles) {
    // 200 records make the file larger than the 24000 bytes the damage needs.
    for (int i = 0; i < 200; ++i) {
        Put("d" + std::to_string(i) + ".kelvarin", Driver("Driver" + std::to_string(i), "Dee"));
    }
    const std::string path = m_dir / "index.sqlite";
    // Found on the way by a scan that looks at every row, or by the check the
    // window runs before it scans.
    for (const bool checked : {false, true}) {
        Scan();
        m_index.reset();
        // Pages past the first overwritten, as a failing disk or a stray write would.
        std::string bytes = storage_test::FileBytes(path).value();
        ASSERT_GT(bytes.size(), 24000u);
        // Every 4096-byte block from offset 12288 on gets 200 bytes overwritten 100 bytes into it;
        // the first three blocks stay as they were.
        for (std::size_t at = 12288; at < bytes.size(); at += 4096) {
            bytes.replace(at + 100, 200, 200, '\x5a');
        }
        PutFile(path, bytes, 0600);
        ASSERT_NE(LookInside(path).first.substr(0, 300), "ok");

        std::string error;
        m_index = CRegisterIndex::Open(path, error);
        ASSERT_TRUE(m_index) << error;
        if (checked) {
            // After CheckIntegrity, SQLite's own check reports the file sound even before any
            // scan.
            EXPECT_TRUE(m_index->CheckIntegrity());
            EXPECT_EQ(LookInside(path).first, "ok");
        }
        const ScanResult rebuilt =
            checked ? Scan() : m_index->Scan({Drivers()}, {}, nullptr, ScanDepth::kEveryFile);
        // The index was started again, so each of the 200 files is read.
        EXPECT_EQ(rebuilt.read, 200u) << checked;
        EXPECT_EQ(m_index->Count(), 200u);
        EXPECT_EQ(Search("driver199"), (std::vector<std::string>{"Driver199, Dee"}));
        EXPECT_EQ(LookInside(path).first.substr(0, 300), "ok");
        EXPECT_TRUE(m_index->CheckIntegrity());
        EXPECT_EQ(Scan().read, 0u);
    }
}

// Links to folders inside the register are not followed, and a dangling link is ignored. A link to
// a record file is listed as that record. The register's own chosen folder may itself be a link.
TEST_F(RegisterIndexTest, LinksToFoldersAreNotFollowedOutOfTheRegister) {
    // A large folder outside the register, and a link to it inside.
    const std::string outside = m_dir / "outside";
    g_mkdir_with_parents((outside + "/deeper").c_str(), 0700);
    for (int i = 0; i < 300; ++i) {
        PutFile(outside + "/deeper/f" + std::to_string(i) + ".txt", "not a record");
    }
    tools::WriteRecord(outside + "/elsewhere.kelvarin", Driver("Elsewhere", "Ed"));
    Put("inside.kelvarin", Driver("Inside", "Ida"));
    // Points at a path where no file was written, so the link leads nowhere.
    ASSERT_EQ(symlink((m_dir / "inside.kelvarin").c_str(), (Drivers() + "/dangling").c_str()), 0);
    Put("real.kelvarin", Driver("Real", "Ray"));
    // A link to a record file is listed as the record.
    ASSERT_EQ(
        symlink((Drivers() + "/real.kelvarin").c_str(), (Drivers() + "/alias.kelvarin").c_str()),
        0);
    Scan();
    const std::string link = Drivers() + "/linked";
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
    // Real is listed twice: once for the file and once for its link.
    const std::vector<std::string> listed = {"Inside, Ida", "Real, Ray", "Real, Ray"};

    // Found by a scan, and reported by the folder monitor one path at a time.
    Scan();
    EXPECT_EQ(Search(""), listed);
    // Refreshing the link's path adds nothing either.
    m_index->Refresh(link);
    EXPECT_EQ(Search(""), listed);
    // The folders to watch under Drivers leave out the linked folder.
    EXPECT_EQ(FoldersUnder(Drivers()), std::vector<std::string>{Drivers()});
    // The register's own folder may be a link: it is the examiner's choice.
    const std::string chosen = m_dir / "chosen";
    ASSERT_EQ(symlink(outside.c_str(), chosen.c_str()), 0);
    m_index->Scan({chosen});
    // 301 is the 300 text files in deeper plus elsewhere.kelvarin: through the chosen link,
    // subfolders are read as well.
    EXPECT_EQ(m_index->Count(), 301u);
}

// Cells with a comma, quote, CR or LF are quoted, with quotes doubled. A cell starting with =, +,
// - or @, with their full-width forms, or with tab, CR or a space before such a sign, gets an
// apostrophe in front. The same signs later in a cell, or a cell already starting with an
// apostrophe, are left as they are.
TEST(RegisterCsvTest, QuotesWhatNeedsQuotingAndNeutralisesFormulas) {
    const struct {
        std::string cell;
        std::string field;
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"Muñoz, José", "\"Muñoz, José\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rlf", "\"cr\rlf\""},
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "'+1"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"a=b", "a=b"},
        {"'quoted", "'quoted"},
        {"\t=1+2", "'\t=1+2"},
        {"\r=1+2", "\"'\r=1+2\""},
        {" =1+2", "' =1+2"},
        {"＝1+2", "'＝1+2"},
        {"＋1", "'＋1"},
        {"－1", "'－1"},
        {"＠SUM(A1)", "'＠SUM(A1)"},
        {"Muñoz＝", "Muñoz＝"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CsvField(c.cell), c.field) << c.cell;
    }

    RegisterRow row;
    // A file path starting with "/" needs no apostrophe, whatever it holds later.
    row.path = "/home/x/Drivers/=cmd|' /C calc'!A0.kelvarin";
    row.record = SummarizeRecordText(tools::RecordText(
        Driver("O'Brien, \"Jr\"", "=2+5", "2026-06-14", "meet-2yr", "2028-06-13")));
    RegisterRow damaged;
    damaged.path = "/home/x/Drivers/bad.kelvarin";
    damaged.record = SummarizeRecordText("{\"format\": \"kelvarin-dot-medical-record\"");
    // The header comes first, then one CRLF-terminated line per row. The record's name cell holds
    // a comma and quotes, so it is quoted with its quotes doubled. With the exam yesterday its
    // deadline is the end of today, and its status is Draft. The damaged row has empty cells
    // except the determination, which holds the problem, and the file.
    EXPECT_EQ(
        RowsToCsv({row, damaged}, kToday),
        "\xEF\xBB\xBF"
        "Driver,Date of birth,Licence,State,Exam date,Determination,Certificate expires,"
        "National Registry,Status,File\r\n"
        "\"O'Brien, \"\"Jr\"\", =2+5\",,,,2026-06-14,Meets standards (2 years),2028-06-13,"
        "Due by the end of 2026-06-15,Draft,/home/x/Drivers/=cmd|' /C calc'!A0.kelvarin\r\n"
        ",,,,,\"Damaged: not valid JSON (The JSON document has an improper structure: missing "
        "or superfluous commas, braces, missing keys, etc.)\",,,,/home/x/Drivers/bad.kelvarin\r\n");
}

// Checked against GLib on 2000 days, 37 days apart from 1899, about 74000 days or some two
// centuries. Dates out of range, impossible days, year zero and wrong layouts give an empty
// result.
TEST(RegisterDatesTest, AddingDaysAgreesWithTheCalendarAndRefusesWhatIsNoDate) {
    // Against GLib's calendar, on a day in every few weeks of three centuries.
    GDate* day = g_date_new_dmy(1, G_DATE_JANUARY, 1899);
    for (int step = 0; step < 2000; ++step, g_date_add_days(day, 37)) {
        char text[16];
        g_date_strftime(text, sizeof text, "%Y-%m-%d", day);
        for (const int days : {-800, -1, 0, 1, 59, 365, 730}) {
            GDate* other = g_date_copy(day);
            // Negative counts are subtracted, since GLib's add and subtract take unsigned counts.
            days >= 0 ? g_date_add_days(other, static_cast<guint>(days))
                      : g_date_subtract_days(other, static_cast<guint>(-days));
            char expected[16];
            g_date_strftime(expected, sizeof expected, "%Y-%m-%d", other);
            g_date_free(other);
            ASSERT_EQ(AddDaysIso(text, days), expected) << text << " + " << days;
        }
    }
    g_date_free(day);
    const struct {
        const char* date;
        int days;
        const char* sum;
    } cases[] = {
        {"2024-02-28", 1, "2024-02-29"},
        {"2023-02-28", 1, "2023-03-01"},
        {"1900-02-28", 1, "1900-03-01"},
        {"2000-02-29", 365, "2001-02-28"},
        {"2026-06-15", -700, "2024-07-15"},
        {"2026-12-31", 1, "2027-01-01"},
        {"9999-12-31", 1, ""},
        {"0001-01-01", -1, ""},
        {"2026-02-29", 0, ""},
        {"2026-13-01", 0, ""},
        {"2026-00-10", 0, ""},
        {"0000-01-01", 0, ""},
        {"2026/01/01", 0, ""},
        {"2026-1-011", 0, ""},
        {"", 0, ""},
        {"13/45/2020", 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AddDaysIso(c.date, c.days), c.sum) << c.date << " + " << c.days;
    }
}

// The direction marks and the embedding, override and isolate controls in the first three cases
// are removed. Other text in right-to-left scripts, characters next to those ranges and a cut-off
// byte sequence pass unchanged.
TEST(RegisterListTest, NoCellCarriesACharacterThatTurnsTextAround) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"\u202Esoj\u202C Muñoz", "soj Muñoz"},
        {"\u200E\u200Fa\u061Cb", "ab"},
        {"\u202A\u202B\u202Cc\u202D\u2066\u2067\u2068\u2069", "c"},
        {"חיים \u2014 ‘x’", "חיים \u2014 ‘x’"},
        {"\u2065\u206A\u2029\u202F", "\u2065\u206A\u2029\u202F"},
        {"cut\xE2\x80", "cut\xE2\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WithoutDirectionControls(c.text), c.shown) << c.text;
    }

    RegisterRow row;
    row.path = "/home/x/Drivers/\u202Egpj.kelvarin";
    row.record = SummarizeRecordText(tools::RecordText(
        Driver("\u202Ezeñu\u202CM", "\u2067José\u2069", "2026-06-14", "meet-2yr", "2028-06-13")));
    // RowCells strips them from the name and file cells, so neither the tab line nor the CSV
    // carries them.
    const std::vector<std::string> cells = RowCells(row, kToday);
    EXPECT_EQ(cells[kColName], "zeñuM, José");
    EXPECT_EQ(cells[kColFile], "/home/x/Drivers/gpj.kelvarin");
    EXPECT_EQ(TabLine(cells).find("\u202E"), std::string::npos);
    EXPECT_EQ(RowsToCsv({row}, kToday).find("\u202E"), std::string::npos);
}

// Within a cell, tabs, line breaks and every control character each become a single space, so a
// cell cannot start a new line or act on a terminal. Tabs separate only the cells.
TEST(RegisterListTest, TabLinesKeepEveryRowOnOneLineAndControlCharactersOut) {
    EXPECT_EQ(TabLine({"a\tb", "c\nd\x1b[31m",
                       "\xC2\x9B"
                       "2J",
                       "Muñoz", "end\x7f"}),
              "a b\tc d [31m\t 2J\tMuñoz\tend ");
}

// Lists with their own index file, apart from the fixture's.
class ListCommandTest : public RegisterIndexTest {
  protected:
    int List(const ListOptions& options, std::vector<std::string> folders, std::string& out,
             std::string& err) {
        std::FILE* outFile = std::tmpfile();
        std::FILE* errFile = std::tmpfile();
        const int status =
            RunListCommand(options, folders, m_dir / "list.sqlite", outFile, errFile);
        out = Read(outFile);
        err = Read(errFile);
        return status;
    }
    // Rewinds, reads everything written and closes the file.
    static std::string Read(std::FILE* file) {
        std::rewind(file);
        std::string text;
        char buffer[4096];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            text.append(buffer, got);
        }
        std::fclose(file);
        return text;
    }
};

TEST_F(ListCommandTest, AListThatCannotBeWrittenFailsWithTheReason) {
    Put("a.kelvarin", Driver("Able", "Ann", TodayIso(), "pending"));
    for (const bool csv : {false, true}) {
        SCOPED_TRACE(csv ? "csv" : "tab lines");
        ListOptions options;
        options.csv = csv;
        // Every write to /dev/full fails with "No space left on device": status 1 and a single
        // line of error.
        std::FILE* full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        std::FILE* errFile = std::tmpfile();
        EXPECT_EQ(RunListCommand(options, {Drivers()}, m_dir / "list.sqlite", full, errFile), 1);
        std::fclose(full);
        EXPECT_EQ(Read(errFile), "kelvarin: the list cannot be written: No space left on device\n");
    }
}

TEST_F(ListCommandTest, AFileThatCannotBeReadIsListedWithTheSystemsReason) {
    const std::string locked = Drivers() + "/locked.kelvarin";
    // Mode 0000: an ordinary user cannot read it, but root can, so the check runs below in a child
    // as an ordinary user.
    PutFile(locked, "{}", 0000);
    const std::string fifo = Drivers() + "/pipe.kelvarin";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A pipe is refused as not a regular file.
    EXPECT_EQ(SummarizeRecordFile(fifo).problem, "Cannot be read: it is not a regular file");
    HandToOrdinaryUser(m_dir.path(), Drivers(), locked);
    enum { kListed, kFolderUnreachable, kOtherReason };
    const int code = RunInChild(
        [&] {
            if (access(Drivers().c_str(), R_OK | X_OK) != 0) {
                return kFolderUnreachable;
            }
            return SummarizeRecordFile(locked).problem == "Cannot be read: Permission denied"
                       ? kListed
                       : kOtherReason;
        },
        true);
    // Skipped when the ordinary user cannot even reach the folder, since the file's own reason
    // cannot be checked then.
    if (code == kFolderUnreachable) {
        GTEST_SKIP() << "an ordinary user cannot reach " << Drivers();
    }
    EXPECT_EQ(code, kListed);
}

TEST_F(ListCommandTest, AFileWithBytesThatAreNotUtf8IsListedWithTheReasonOpenGives) {
    const struct {
        const char* name;
        std::string bytes;
        std::string problem;
    } cases[] = {
        {"latin1.kelvarin",
         "\xEF\xBB\xBF{\"format\": \"kelvarin-dot-medical-record\", \"version\": 1, \"fields\": "
         "{\"driver.lastName\": \"Mu\xF1oz\"}}",
         "Cannot be read: The record is not in UTF-8, the encoding of Kelvarin records: byte 93 is "
         "not UTF-8 (the file may have been written in another encoding, such as Latin-1). It was "
         "not opened, since saving it would replace such characters."},
        {"pdf.kelvarin", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj",
         "Cannot be read: The file is not text: it has invalid UTF-8 at byte 11."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Drivers() + "/" + c.name;
        PutFile(path, c.bytes);
        // The reading refuses the file rather than open it; the problem gives the byte where the
        // encoding fails.
        const RecordSummary summary = SummarizeRecordFile(path);
        EXPECT_FALSE(summary.isRecord);
        // Nothing is read from a refused file.
        EXPECT_EQ(summary.lastName, "");
        EXPECT_EQ(summary.problem, c.problem);
    }
}

TEST_F(ListCommandTest, PrintsOneLinePerFileWithItsPathAndFiltersByTodaysDate) {
    const std::string today = TodayIso();
    // Dates relative to the real day, since the list command judges against it: expiry in 10 and
    // 11 days, one expired yesterday, and an exam today.
    const std::string soon =
        Put("soon.kelvarin", Driver("Soon", "Sam", AddDaysIso(today, -700), "meet-2yr",
                                    AddDaysIso(today, 10), "2020-01-01T10:00:00Z"));
    Put("later.kelvarin", Driver("Later", "Lou", AddDaysIso(today, -300), "meet-2yr",
                                 AddDaysIso(today, 11), "2020-01-01T10:00:00Z"));
    Put("gone.kelvarin", Driver("Gone", "Gil", AddDaysIso(today, -800), "meet-2yr",
                                AddDaysIso(today, -1), "2020-01-01T10:00:00Z"));
    const std::string fresh = Put("fresh.kelvarin", Driver("Fresh", "Fay", today, "pending"));
    PutFile(Drivers() + "/broken.kelvarin", "{\"format\": \"kelvarin-dot-medical-record\"");

    std::string out;
    std::string err;
    ASSERT_EQ(List({}, {Drivers()}, out, err), 0) << err;
    EXPECT_EQ(err, "");
    // Name, three empty identity cells, exam date, determination, empty expiry, deadline at the
    // end of tomorrow, 45 days left for a pending result examined today, then the path.
    const std::string expected = "Fresh, Fay\t\t\t\t" + today +
                                 "\tDetermination pending\t\tDue by the end of " +
                                 AddDaysIso(today, 1) + "\tPending (45 days left)\t" + fresh + "\n";
    EXPECT_NE(out.find(expected), std::string::npos) << out;
    // The damaged file's problem is in the determination column, after five empty cells.
    EXPECT_NE(out.find("\t\t\t\t\tDamaged: not valid JSON"), std::string::npos);
    EXPECT_NE(out.find(Drivers() + "/broken.kelvarin\n"), std::string::npos);
    // One line for each of the five files.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 5);

    ListOptions soonOnly;
    // Only the expiry in exactly 10 days qualifies: 11 days is too late and yesterday is expired.
    soonOnly.expiringWithinDays = 10;
    ASSERT_EQ(List(soonOnly, {Drivers()}, out, err), 0);
    EXPECT_EQ(out, "Soon, Sam\t\t\t\t" + AddDaysIso(today, -700) + "\tMeets standards (2 years)\t" +
                       AddDaysIso(today, 10) + "\tReported 2020-01-01 10:00\tDraft\t" + soon +
                       "\n");
    ListOptions freshCsv;
    freshCsv.search = "FRES";
    freshCsv.unreported = true;
    freshCsv.csv = true;
    ASSERT_EQ(List(freshCsv, {Drivers()}, out, err), 0);
    EXPECT_EQ(out.substr(0, out.find("\r\n")),
              "\xEF\xBB\xBF"
              "Driver,Date of birth,Licence,State,Exam date,Determination,Certificate expires,"
              "National Registry,Status,File");
    EXPECT_NE(out.find("\r\n\"Fresh, Fay\""), std::string::npos);
    // The header and one CRLF-terminated row.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2);

    // A folder that cannot be read: the others are listed, the status is 2.
    ASSERT_EQ(List({}, {Drivers(), m_dir / "missing"}, out, err), 2);
    EXPECT_EQ(err, "kelvarin: cannot read the folder " + (m_dir / "missing") +
                       ": No such file or directory\n");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 5);
}

// A record with a final determination, stamped as Finalize Examination
// stamps it; edited afterwards when edited is set, as a text editor would.
std::string FinalizedRecord(const std::string& last, bool edited) {
    std::string text = R"({"format": "kelvarin-dot-medical-record", "version": 1, "fields": {)"
                       R"("driver.lastName": ")" +
                       last +
                       R"(", "driver.firstName": "Fin", "exam.date": "2026-06-01", )"
                       R"("federal.outcome": "meet-2yr"}})";
    std::string reason;
    const FinalizationStamp stamp{
        "2026-06-02T09:30:00-04:00", "Dr. Example", "L-1", "OH", "1234567890",
        ContentDigest(text, reason)};
    text.insert(text.size() - 1, ", \"finalized\": " + StampJson(stamp));
    if (edited) {
        text.replace(text.find("meet-2yr"), 8, "not-meet");
    }
    return text;
}

// Against the fixed day: Pat's exam, 14 days back, leaves 31 of the 45 days; Late's is 75 days
// back. A finalized record shows its stamp's time; a text that no longer matches its stamp is
// changed; a file that is no record has no status.
TEST_F(ListCommandTest, TheStatusColumnAndFilterFollowTheStampAndThePendingDays) {
    Put("draft.kelvarin", Driver("Draft", "Dee", "2026-06-10", "meet-2yr"));
    Put("pending.kelvarin", Driver("Pending", "Pat", "2026-06-01", "pending"));
    Put("late.kelvarin", Driver("Pending", "Late", "2026-04-01", "pending"));
    PutFile(Drivers() + "/final.kelvarin", FinalizedRecord("Final", false));
    PutFile(Drivers() + "/changed.kelvarin", FinalizedRecord("Changed", true));
    PutFile(Drivers() + "/broken.kelvarin", "{\"format\": \"kelvarin-dot-medical-record\"");
    Scan();

    RegisterFilter all;
    all.today = kToday;
    std::map<std::string, std::string> shown;
    for (const RegisterRow& row : m_index->Query(all)) {
        shown[row.record.isRecord ? DriverName(row.record) : "!"] =
            RowCells(row, kToday)[kColStatus];
    }
    EXPECT_EQ(shown, (std::map<std::string, std::string>{
                         {"!", ""},
                         {"Changed, Fin", "Changed after finalizing"},
                         {"Draft, Dee", "Draft"},
                         {"Final, Fin", "Finalized 06/02/2026 09:30"},
                         {"Pending, Late", "Pending, past 45 days"},
                         {"Pending, Pat", "Pending (31 days left)"},
                     }));
    const struct {
        RecordState state;
        std::vector<std::string> names;
    } cases[] = {
        {RecordState::kDraft, {"Draft, Dee"}},
        {RecordState::kPending, {"Pending, Late", "Pending, Pat"}},
        {RecordState::kFinalized, {"Final, Fin"}},
        {RecordState::kChanged, {"Changed, Fin"}},
    };
    for (const auto& c : cases) {
        RegisterFilter filter;
        filter.status = c.state;
        EXPECT_EQ(Find(filter), c.names) << static_cast<int>(c.state);
        // The window's filter ids follow RecordState's order from kFilterDraft, and give the same
        // rows as the state filter.
        EXPECT_EQ(Find(FilterFor(kFilterDraft + static_cast<int>(c.state), "", kToday)), c.names);
    }
    // Ordered by status: drafts, pending by exam date, finalized, changed.
    RegisterFilter byStatus;
    byStatus.sortColumn = kColStatus;
    // The two pending ones in exam-date order: Late's earlier exam first.
    EXPECT_EQ(Find(byStatus),
              (std::vector<std::string>{"Draft, Dee", "Pending, Late", "Pending, Pat", "Final, Fin",
                                        "Changed, Fin", "!broken.kelvarin"}));

    ListOptions changedOnly;
    changedOnly.status = RecordState::kChanged;
    std::string out;
    std::string err;
    ASSERT_EQ(List(changedOnly, {Drivers()}, out, err), 0) << err;
    // The edited outcome is shown as it now stands, "Does not meet standards".
    EXPECT_EQ(out,
              "Changed, Fin\t\t\t\t2026-06-01\tDoes not meet standards\t\t"
              "OVERDUE: due by the end of 2026-06-02\tChanged after finalizing\t" +
                  Drivers() + "/changed.kelvarin\n");
}

TEST(ListCommandLineTest, ListOptionsAreParsedAndChecked) {
    // Prepends the program's name and hands ParseCommandLine an argv of pointers into args, which
    // outlive the call.
    const auto parse = [](std::vector<std::string> args, std::string& error) {
        args.insert(args.begin(), "kelvarin");
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        return ParseCommandLine(static_cast<int>(argv.size()), argv.data(), error);
    };
    std::string error;
    const auto all = parse({"--list", "--search", "Muñoz", "--expiring-within", "30",
                            "--unreported", "--status", "changed", "--csv", "--check-every-file"},
                           error);
    ASSERT_TRUE(all && all->list) << error;
    EXPECT_EQ(all->list->search, "Muñoz");
    EXPECT_EQ(all->list->expiringWithinDays, 30);
    EXPECT_TRUE(all->list->unreported);
    EXPECT_EQ(all->list->status, RecordState::kChanged);
    EXPECT_TRUE(all->list->csv);
    EXPECT_TRUE(all->list->checkEveryFile);
    const auto plain = parse({"--list"}, error);
    ASSERT_TRUE(plain && plain->list);
    EXPECT_FALSE(plain->list->checkEveryFile);
    EXPECT_FALSE(plain->list->expiringWithinDays);
    // Without --list the result is given but holds no list options.
    EXPECT_FALSE(parse({}, error)->list);

    // Each is refused with a reason: list options without --list, a file argument with --list, a
    // negative or non-numeric day count, a status word in another case, and one that is not known.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--search", "x"},
                                                {"--csv"},
                                                {"--check-every-file"},
                                                {"--list", "a.kelvarin"},
                                                {"--list", "--expiring-within", "-1"},
                                                {"--list", "--expiring-within", "soon"},
                                                {"--status", "draft"},
                                                {"--list", "--status", "Final"},
                                                {"--list", "--status", "amended"}}) {
        error.clear();
        EXPECT_FALSE(parse(bad, error)) << bad.back();
        EXPECT_FALSE(error.empty());
    }
}

TEST(RegisterSettingsTest, FurtherFoldersAreKeptInTheSettingsFile) {
    StorageTestFolder dir;
    const std::string path = dir / "Kelvarin.conf";
    {
        CAppSettings settings(path);
        settings.Load(true, 4);
        EXPECT_TRUE(settings.RegisterFolders().empty());
        // Folders holding spaces and semicolons come back unchanged.
        settings.SetRegisterFolders({"/srv/records", "/home/x/Old drivers;2019"});
        ASSERT_TRUE(settings.Save());
    }
    CAppSettings settings(path);
    settings.Load(true, 4);
    EXPECT_EQ(settings.RegisterFolders(),
              (std::vector<std::string>{"/srv/records", "/home/x/Old drivers;2019"}));
    // The static reader gives the same folders without loading the settings, and nothing for a
    // missing file.
    EXPECT_EQ(CAppSettings::ReadRegisterFolders(path), settings.RegisterFolders());
    EXPECT_TRUE(CAppSettings::ReadRegisterFolders(dir / "missing.conf").empty());
}

TEST(RecordGeneratorTest, GeneratedFoldersHoldVariedRecordsAndAFewDamagedFiles) {
    StorageTestFolder dir;
    const tools::GeneratedFolder made = tools::GenerateRecords(dir / "Drivers", 300, 7, kToday);
    EXPECT_EQ(made.records, 298u);
    EXPECT_EQ(made.damaged, 3u);
    std::string error;
    // ":memory:" gives SQLite a database held in memory only.
    auto index = CRegisterIndex::Open(":memory:", error);
    ASSERT_TRUE(index);
    const ScanResult scan = index->Scan({dir / "Drivers"});
    // Every generated file, records and damaged alike, is counted: 298 plus 3.
    EXPECT_EQ(scan.files, 301u);
    std::size_t problems = 0;
    std::size_t accented = 0;
    std::set<std::string> outcomes;
    RegisterFilter all;
    all.today = kToday;
    for (const RegisterRow& row : index->Query(all)) {
        problems += row.record.isRecord ? 0 : 1;
        // Counts names that hold any of the lead bytes searched for.
        accented += DriverName(row.record).find_first_of("\xC3\xC4\xC5") != std::string::npos;
        outcomes.insert(row.record.outcome);
    }
    EXPECT_EQ(problems, 3u);
    EXPECT_GT(accented, 30u);
    EXPECT_EQ(outcomes.size(), 7u);  // the six determinations and none for the damaged
}

}  // namespace
}  // namespace kelvarin::reg

namespace kelvarin::reg {
namespace {

// Runs what the scanning thread posts to the shell's loop until done.
bool Iterate(testing::FakeShell& shell, const std::function<bool()>& done) {
    // Runs posted work every millisecond for up to 20 seconds. It returns done() once more at the
    // end, so a timeout gives false.
    const gint64 end = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < end) {
        shell.RunPosted();
        g_usleep(1000);
    }
    return done();
}

// The window shows what the index holds before any scan, scans on another thread, and carries out
// the window's requests through the hooks.
TEST(RegisterControllerTest, ListsAtOnceScansOffTheUiThreadAndAnswersTheWindow) {
    StorageTestFolder dir;
    const std::string drivers = dir / "Drivers";
    const std::string more = dir / "More";
    g_mkdir_with_parents(drivers.c_str(), 0700);
    g_mkdir_with_parents(more.c_str(), 0700);
    // Both examined today, with a year's certificate: nothing is due, nothing expired.
    const std::string today = TodayIso();
    // A certificate for 364 days from an exam today: not expired, and not reporting-due until the
    // end of tomorrow.
    const std::string expires = AddDaysIso(today, 364);
    tools::WriteRecord(drivers + "/a.kelvarin", {{"driver.lastName", "Muñoz"},
                                                 {"driver.firstName", "Ana"},
                                                 {"driver.middleInitial", ""},
                                                 {"exam.date", today},
                                                 {"certificate.expirationDate", expires}});
    tools::WriteRecord(more + "/b.kelvarin", {{"driver.lastName", "Baker"},
                                              {"driver.firstName", "Bo"},
                                              {"exam.date", today},
                                              {"certificate.expirationDate", expires}});
    // An index that already knows the first file: the window shows it before any scan.
    {
        std::string error;
        // Scans the first folder only, and closes at the end of the block.
        CRegisterIndex::Open(dir / "index.sqlite", error)->Scan({drivers});
    }
    testing::FakeShell shell;
    std::vector<std::string> folders{drivers};
    std::vector<std::string> opened;
    CRegisterController::Hooks hooks;
    hooks.folders = [&] { return folders; };
    hooks.addFolder = [&](const std::string& folder) { folders.push_back(folder); };
    hooks.openRecord = [&](const std::string& path) { opened.push_back(path); };
    std::vector<std::string> examined;
    hooks.newExamination = [&](const std::string& path) { examined.push_back(path); };
    hooks.indexPath = dir / "index.sqlite";
    CRegisterController controller(shell, hooks);
    controller.Show();
    auto& window = shell.registerWindow;
    ASSERT_TRUE(window.alive);
    EXPECT_EQ(window.presented, 1);
    // Shown from the index at once, before the scan has ended.
    ASSERT_EQ(window.rows.size(), 1u);
    EXPECT_EQ(window.rows[0].cells[kColName], "Muñoz, Ana");
    EXPECT_EQ(window.description.filters, FilterTitles());
    ASSERT_TRUE(Iterate(shell, [&] { return !controller.Scanning(); }));
    EXPECT_FALSE(window.progress);
    // The scan found nothing new: the rows shown stay, and a large list is not laid out again.
    EXPECT_EQ(window.listings, 1);

    // A further folder, chosen in the folder dialog, is scanned too.
    shell.fileAnswers = {more};
    // The folder dialog's answer reaches the hooks through addFolder; the controller then scans
    // the new folder.
    window.events->OnAddFolder();
    EXPECT_EQ(shell.fileDialogs.back().kind, platform::FileDialogKind::kFolder);
    ASSERT_TRUE(Iterate(shell, [&] { return !controller.Scanning() && window.rows.size() == 2; }));
    // "bak" matches only Baker's record, in the added folder.
    window.events->OnSearchChanged("bak");
    ASSERT_EQ(window.rows.size(), 1u);
    EXPECT_EQ(window.rows[0].path, more + "/b.kelvarin");
    window.events->OnRowActivated(window.rows[0].path);
    EXPECT_EQ(opened, (std::vector<std::string>{more + "/b.kelvarin"}));
    window.events->OnNewExamination(window.rows[0].path);
    EXPECT_EQ(examined, (std::vector<std::string>{more + "/b.kelvarin"}));
    window.events->OnSearchChanged("");
    window.events->OnFilterChanged(kFilterExpired);
    EXPECT_TRUE(window.rows.empty());
    window.events->OnFilterChanged(kFilterAll);
    // The start-up reminder's link opens the window with its filter in force.
    controller.ShowFiltered(kFilterReportingDue);
    EXPECT_EQ(window.filter, kFilterReportingDue);
    EXPECT_EQ(window.presented, 2);
    EXPECT_TRUE(window.rows.empty());
    window.events->OnFilterChanged(kFilterAll);

    // The export writes the rows shown; a failed write is reported.
    shell.fileAnswers = {dir / "list.csv"};
    window.events->OnExport();
    // The export holds exactly the rows shown, written as RowsToCsv writes them.
    EXPECT_EQ(storage_test::FileBytes(dir / "list.csv"), RowsToCsv(controller.Rows(), TodayIso()));
    shell.fileAnswers = {dir / "no/such/folder/list.csv"};
    window.events->OnExport();
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].icon, platform::MessageIcon::kError);
    // The file is written beside its target first, so a missing folder fails at that step and the
    // message says so.
    EXPECT_EQ(shell.messages[0].text,
              "The list could not be exported. Creating a temporary file "
              "beside \"" +
                  (dir / "no/such/folder/list.csv") + "\" failed: No such file or directory.");
}

// The bar waits for a delay timer. A scan ending sooner cancels the timer and never shows the bar.
// Each run has its own index file, so neither finds the other's rows already stored.
TEST(RegisterControllerTest, ShowsItsProgressBarOnlyForAScanThatOutlastsTheDelay) {
    StorageTestFolder dir;
    const std::string drivers = dir / "Drivers";
    g_mkdir_with_parents(drivers.c_str(), 0700);
    tools::WriteRecord(drivers + "/a.kelvarin", {{"driver.lastName", "Able"}});
    for (const bool outlasts : {false, true}) {
        SCOPED_TRACE(outlasts ? "the scan outlasts the delay" : "the scan ends sooner");
        testing::FakeShell shell;
        CRegisterController::Hooks hooks;
        hooks.folders = [&] { return std::vector<std::string>{drivers}; };
        hooks.indexPath = dir / (outlasts ? "slow.sqlite" : "quick.sqlite");
        CRegisterController controller(shell, hooks);
        controller.Show();
        auto& window = shell.registerWindow;
        ASSERT_TRUE(controller.Scanning());
        if (outlasts) {
            // The scan cannot end before the loop runs what it posts.
            EXPECT_EQ(shell.loop.FireTimers(), 1);
            EXPECT_TRUE(window.progress);
        }
        ASSERT_TRUE(Iterate(shell, [&] { return !controller.Scanning(); }));
        EXPECT_EQ(window.progressShown, outlasts ? 1 : 0);
        EXPECT_FALSE(window.progress);
        EXPECT_EQ(shell.loop.PendingTimers(), 0u);
        ASSERT_EQ(window.rows.size(), 1u);
    }
}

TEST(RegisterControllerTest, FollowsItsFoldersWhileShownAndAppliesEventsTogether) {
    StorageTestFolder dir;
    const std::string drivers = dir / "Drivers";
    g_mkdir_with_parents((drivers + "/2025").c_str(), 0700);
    const std::string a = drivers + "/a.kelvarin";
    tools::WriteRecord(
        a,
        {{"driver.lastName", "Able"}, {"driver.firstName", "Ann"}, {"driver.middleInitial", ""}});
    testing::FakeShell shell;
    CRegisterController::Hooks hooks;
    hooks.folders = [&] { return std::vector<std::string>{drivers}; };
    hooks.indexPath = dir / "index.sqlite";
    CRegisterController controller(shell, hooks);
    controller.Show();
    auto& window = shell.registerWindow;
    // Waits for both the scan and the check to end, so the watches are in place.
    ASSERT_TRUE(Iterate(shell, [&] { return !controller.Scanning() && !controller.Checking(); }));
    ASSERT_EQ(window.rows.size(), 1u);
    testing::FakeEventLoop& loop = shell.loop;
    // The register folder and its one subfolder are watched.
    EXPECT_EQ(loop.Watched(), (std::vector<std::string>{drivers, drivers + "/2025"}));

    // A save (a temporary file renamed over the record) and a new file in a
    // new folder: the events wait for one timer and are applied together.
    tools::WriteRecord(
        a,
        {{"driver.lastName", "Abel"}, {"driver.firstName", "Ann"}, {"driver.middleInitial", ""}});
    g_mkdir_with_parents((drivers + "/2026").c_str(), 0700);
    const std::string b = drivers + "/2026/b.kelvarin";
    tools::WriteRecord(b, {{"driver.lastName", "Baker"}, {"driver.firstName", "Bo"}});
    // Three events, one pending timer: they are gathered, not applied one by one.
    EXPECT_EQ(loop.FolderEvent(drivers + "/.a.kelvarin-tmp"), 1);
    EXPECT_EQ(loop.FolderEvent(a), 1);
    EXPECT_EQ(loop.FolderEvent(drivers + "/2026"), 1);
    EXPECT_EQ(loop.PendingTimers(), 1u);
    // Nothing changes before the timer fires.
    EXPECT_EQ(window.rows[0].cells[kColName], "Able, Ann");
    EXPECT_EQ(loop.FireTimers(), 1);
    ASSERT_EQ(window.rows.size(), 2u);
    EXPECT_EQ(window.rows[0].cells[kColName], "Abel, Ann");
    EXPECT_EQ(window.rows[1].path, b);
    // The new folder is watched from now on.
    EXPECT_EQ(loop.Watched().size(), 3u);
    ASSERT_EQ(remove(b.c_str()), 0);
    EXPECT_EQ(loop.FolderEvent(b), 1);
    EXPECT_EQ(loop.FireTimers(), 1);
    EXPECT_EQ(window.rows.size(), 1u);

    // Hidden: nothing is watched, and an event already gathered is dropped.
    EXPECT_EQ(loop.FolderEvent(a), 1);
    window.events->OnHidden();
    EXPECT_TRUE(loop.Watched().empty());
    EXPECT_EQ(loop.PendingTimers(), 0u);
}

}  // namespace
}  // namespace kelvarin::reg

namespace kelvarin::testing {
namespace {

class RecentRecordsTest : public ViewTest {};

TEST_F(RecentRecordsTest, TheSubmenuShowsTheRecentListAndOpensItsEntries) {
    StartView();
    std::vector<std::string> recent;
    CKelvarinView::SettingsHooks hooks;
    // Keeps the list most recent first, each path once, as the view reports use.
    hooks.recordUsed = [&](const std::string& path) {
        std::erase(recent, path);
        recent.insert(recent.begin(), path);
    };
    hooks.recentRecords = [&] { return recent; };
    m_view->SetSettingsHooks(hooks);
    m_view->UpdateRecentMenu();
    ASSERT_EQ(m_shell.submenus["recent"].size(), 1u);
    // An empty list shows one placeholder entry.
    EXPECT_EQ(m_shell.submenus["recent"][0].label, "No Recent Records");

    storage_test::StorageTestFolder dir;
    const std::string first = dir / "first_driver.kelvarin";
    const std::string second = dir / "second.kelvarin";
    ASSERT_TRUE(tools::WriteRecord(first, {}));
    ASSERT_TRUE(tools::WriteRecord(second, {}));
    for (const std::string& path : {first, second}) {
        m_view->OnCommand(ID_FILE_RECENT, -1);  // the empty list's entry does nothing
        m_shell.fileAnswers = {path};
        m_view->OnCommand(ID_FILE_OPEN);
        ASSERT_EQ(m_view->RecordPath(), path);
    }
    const auto& items = m_shell.submenus["recent"];
    ASSERT_EQ(items.size(), 2u);
    // Numbered from the most recent. The underscore in the file name is doubled so it shows as
    // written rather than marking a shortcut key.
    EXPECT_EQ(items[0].label, "_1 second.kelvarin");
    EXPECT_EQ(items[1].label, "_2 first__driver.kelvarin");
    EXPECT_EQ(items[1].commandId, ID_FILE_RECENT);
    // The argument is the entry's index in the recent list.
    EXPECT_EQ(items[1].argument, 1);
    m_view->OnCommand(items[1].commandId, items[1].argument);
    EXPECT_EQ(m_view->RecordPath(), first);
    // Opening from the menu moved first back to the front.
    EXPECT_EQ(recent, (std::vector<std::string>{first, second}));
}

}  // namespace
}  // namespace kelvarin::testing
