// The start-up reminder of National Registry reporting, over real record files.
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>

#include "TestHome.h"
#include "host/ReportingReminder.h"

namespace kelvarin::testing {
namespace {

// Fixed date passed to every check, so the due and overdue cases below do not depend on the real
// clock.
constexpr char kToday[] = "2026-12-17";

std::string RecordText(const std::string& lastName, const std::string& examDate,
                       const std::string& reportedAt = "") {
    // Builds a minimal record file with the driver's name, exam date and a pending federal
    // outcome.
    std::string text = R"({"format": "kelvarin-dot-medical-record", "version": 1, "fields": {)"
                       R"("driver.lastName": ")" +
                       lastName + R"(", "driver.firstName": "Ana", "exam.date": ")" + examDate +
                       R"(", "federal.outcome": "pending")";
    // The reported-at field is left out entirely when none is given, which makes the record count
    // as unreported.
    if (!reportedAt.empty()) {
        text += R"(, "nationalRegistry.reportedAt": ")" + reportedAt + "\"";
    }
    return text + "}}";
}

class ReportingReminderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test gets its own fresh folder, whose name has the X characters replaced; the
        // returned string is copied, then freed.
        gchar* dir = g_dir_make_tmp("kelvarin-reminder-XXXXXX", nullptr);
        m_folder = dir;
        g_free(dir);
    }
    void TearDown() override { RemoveTree(m_folder); }
    void Write(const std::string& name, const std::string& text) {
        const std::string path = m_folder + "/" + name;
        gchar* folder = g_path_get_dirname(path.c_str());
        // Creates any intermediate folders, so nested names such as sub/older.kelvarin can be
        // written.
        g_mkdir_with_parents(folder, 0700);
        g_free(folder);
        ASSERT_TRUE(g_file_set_contents(path.c_str(), text.c_str(), -1, nullptr));
    }
    std::string m_folder;
};

TEST_F(ReportingReminderTest, NamesTheUnreportedExamsOverdueOrDueToday) {
    Write("overdue.kelvarin", RecordText("Overdue", "2026-12-15"));
    // A record in a subfolder still appears in the reminder, so folders are searched below their
    // top level.
    Write("sub/older.kelvarin", RecordText("Older", "2026-11-02"));
    // An exam on the day before today falls under due by midnight today, while the exam two days
    // back is overdue and today's exam is not yet listed.
    Write("due.kelvarin", RecordText("Duetoday", "2026-12-16"));
    Write("today.kelvarin", RecordText("Examinedtoday", "2026-12-17"));
    Write("reported.kelvarin", RecordText("Reported", "2026-12-10", "2026-12-10T16:00:00-05:00"));
    // Records with a blank exam date, and the unparseable file on the next line, are left out of
    // the reminder without an error.
    Write("nodate.kelvarin", RecordText("Nodate", ""));
    Write("damaged.kelvarin", "{");
    // Reported as pending; qualified since.
    Write("changed.kelvarin",
          R"({"format": "kelvarin-dot-medical-record", "version": 1, "fields": {)"
          R"("driver.lastName": "Changed", "driver.firstName": "Ana", "exam.date": "2026-12-01", )"
          R"("federal.outcome": "meet-2yr", "certificate.expirationDate": "2028-12-01", )"
          R"("nationalRegistry.reportedAt": "2026-12-01T10:00:00-05:00", )"
          R"("nationalRegistry.reports": [{"reportedAt": "2026-12-01T10:00:00-05:00", )"
          R"("result": "Determination Pending", "expirationDate": "", "qualifiers": []}]}})");

    EXPECT_EQ(CheckReporting(":memory:", {m_folder}, kToday),
              "National Registry: the results of 2 examinations are overdue: Older, Ana "
              "(examined 11/02/2026); Overdue, Ana (examined 12/15/2026). The results of 1 "
              "examination are due by midnight today: Duetoday, Ana (examined 12/16/2026). 1 "
              "examination has changed since reported and must be reported again: Changed, Ana "
              "(examined 12/01/2026).");
}

TEST_F(ReportingReminderTest, SaysNothingWhenAllIsReportedOrTheCheckIsCancelled) {
    Write("reported.kelvarin", RecordText("Reported", "2026-12-10", "2026-12-10T16:00:00-05:00"));
    Write("future.kelvarin", RecordText("Later", "2026-12-20"));
    EXPECT_EQ(CheckReporting(":memory:", {m_folder}, kToday), "");
    // A folder that does not exist yields an empty reminder rather than a failure.
    EXPECT_EQ(CheckReporting(":memory:", {m_folder + "/missing"}, kToday), "");

    Write("overdue.kelvarin", RecordText("Overdue", "2026-12-15"));
    // The flag is already set before the call, so even the overdue record written above produces
    // no text.
    const std::atomic<bool> cancelled{true};
    EXPECT_EQ(CheckReporting(":memory:", {m_folder}, kToday, &cancelled), "");
}

TEST(ReportingReminderText, NamesAFewAndCountsTheRest) {
    ReportingDue due;
    // Seven overdue names, enough to exceed the three that the text lists by name.
    for (int i = 1; i <= 7; ++i) {
        due.overdue.push_back("D" + std::to_string(i));
    }
    EXPECT_EQ(ReportingReminderText(due),
              "National Registry: the results of 7 examinations are overdue: D1; D2; D3; "
              "and 4 more.");
    due.changed = {"C1", "C2"};
    EXPECT_EQ(ReportingReminderText(due),
              "National Registry: the results of 7 examinations are overdue: D1; D2; D3; "
              "and 4 more. 2 examinations have changed since reported and must be reported "
              "again: C1; C2.");
    // With nothing due in any group, the reminder is the empty string.
    EXPECT_EQ(ReportingReminderText({}), "");
}

}  // namespace
}  // namespace kelvarin::testing
