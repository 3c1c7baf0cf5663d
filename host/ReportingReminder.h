// The start-up reminder of National Registry reporting: the examinations in
// the register's folders whose results are overdue or due by midnight today,
// and those changed since they were reported, which are due again. The page
// shows it with a link to the register filtered to them.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "register/RegisterIndex.h"

namespace kelvarin {

struct ReportingDue {
    std::vector<std::string> overdue;   // "Last, First M. (examined MM/DD/YYYY)"
    std::vector<std::string> dueToday;  // the same, for results due by midnight today
    std::vector<std::string> changed;   // the same, for results changed since reported
};

// The unreported examinations among rows whose results are overdue or due
// today ("YYYY-MM-DD", local), and the reported ones changed since, each list
// in the rows' order.
ReportingDue FindReportingDue(const std::vector<reg::RegisterRow>& rows, const std::string& today);

// The notice for due: how many of each list, naming a few drivers of each; ""
// when nothing is due.
std::string ReportingReminderText(const ReportingDue& due);

// Brings the register's index at indexPath up to date with folders and gives
// the notice for today; "" when nothing is due, when the index cannot be
// opened, or when cancel was set meanwhile.
std::string CheckReporting(const std::string& indexPath, const std::vector<std::string>& folders,
                           const std::string& today, const std::atomic<bool>* cancel = nullptr);

}  // namespace kelvarin
