/*
 * Builds the start-up reminder of National Registry reporting from the register index.
 * CheckReporting rescans and queries the index, FindReportingDue sorts the rows into overdue,
 * due-today and changed lists, and ReportingReminderText turns those lists into one notice, using
 * Entry, Names and Count for its pieces.
 */
#include "host/ReportingReminder.h"

#include <cstddef>

namespace kelvarin {
namespace {

// Drivers named per list; the rest are counted.
constexpr std::size_t kNamesShown = 3;

// "YYYY-MM-DD" as "MM/DD/YYYY".
std::string UsDate(const std::string& iso) {
    // Only the length is checked: a 10-character text is reordered as "YYYY-MM-DD", anything else
    // is returned unchanged.
    return iso.size() == 10 ? iso.substr(5, 2) + "/" + iso.substr(8, 2) + "/" + iso.substr(0, 4)
                            : iso;
}

std::string Entry(const reg::RecordSummary& record) {
    std::string name = reg::DriverName(record);
    if (name.empty()) {
        name = "(no name)";
    }
    return name + " (examined " + UsDate(record.examDate) + ")";
}

std::string Names(const std::vector<std::string>& entries) {
    std::string text;
    // At most kNamesShown names, joined by "; "; five entries give three names and "; and 2 more".
    for (std::size_t i = 0; i < entries.size() && i < kNamesShown; ++i) {
        text += (i == 0 ? "" : "; ") + entries[i];
    }
    if (entries.size() > kNamesShown) {
        text += "; and " + std::to_string(entries.size() - kNamesShown) + " more";
    }
    return text;
}

std::string Count(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " examination" : " examinations");
}

}  // namespace

ReportingDue FindReportingDue(const std::vector<reg::RegisterRow>& rows, const std::string& today) {
    ReportingDue due;
    for (const reg::RegisterRow& row : rows) {
        const reg::RecordSummary& record = row.record;
        // Entries that are not records, or have no exam date, never appear in any list.
        if (!record.isRecord || record.examDate.empty()) {
            continue;
        }
        // A changed report wins over a reporting time; any other reported record is skipped, so
        // each record lands in at most one list.
        if (record.reportChanged) {
            due.changed.push_back(Entry(record));
        } else if (!record.reportedAt.empty()) {
            continue;
        } else if (reg::ReportingOverdue(record, today)) {
            due.overdue.push_back(Entry(record));
        } else if (reg::AddDaysIso(record.examDate, 1) == today) {
            due.dueToday.push_back(Entry(record));
        }
    }
    return due;
}

std::string ReportingReminderText(const ReportingDue& due) {
    std::string text;
    if (!due.overdue.empty()) {
        text += "National Registry: the results of " + Count(due.overdue.size()) +
                " are overdue: " + Names(due.overdue) + ".";
    }
    if (!due.dueToday.empty()) {
        // Only the first sentence carries the "National Registry" prefix; later ones follow after
        // a space.
        text += std::string(text.empty() ? "National Registry: the results" : " The results") +
                " of " + Count(due.dueToday.size()) +
                " are due by midnight today: " + Names(due.dueToday) + ".";
    }
    if (!due.changed.empty()) {
        text += std::string(text.empty() ? "National Registry: " : " ") +
                Count(due.changed.size()) + (due.changed.size() == 1 ? " has" : " have") +
                " changed since reported and must be reported again: " + Names(due.changed) + ".";
    }
    return text;
}

std::string CheckReporting(const std::string& indexPath, const std::vector<std::string>& folders,
                           const std::string& today, const std::atomic<bool>* cancel) {
    std::string error;
    auto index = reg::CRegisterIndex::Open(indexPath, error);
    if (!index) {
        return {};
    }
    index->Scan(folders, {}, cancel);
    // A cancel during the scan gives no notice rather than one from an unfinished scan.
    if (cancel != nullptr && cancel->load()) {
        return {};
    }
    reg::RegisterFilter filter;
    filter.today = today;
    filter.reportingDue = true;
    const std::vector<reg::RegisterRow> rows = index->Query(filter);
    if (!index->TakeFailure().ok()) {
        return {};  // as when the index cannot be opened: no count rather than a wrong one
    }
    return ReportingReminderText(FindReportingDue(rows, today));
}

}  // namespace kelvarin
