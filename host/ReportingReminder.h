// The start-up reminder of National Registry reporting: the examinations in
// the register's folders whose results are overdue or due by midnight today.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "register/RegisterIndex.h"

namespace kelvarin {

struct ReportingDue {
    std::vector<std::string> overdue;   // "Last, First M. (examined MM/DD/YYYY)"
    std::vector<std::string> dueToday;  // the same, for results due by midnight today
};

// The unreported examinations among rows whose results are overdue or due
// today ("YYYY-MM-DD", local), each list in the rows' order.
ReportingDue FindReportingDue(const std::vector<reg::RegisterRow>& rows, const std::string& today);

// The notice for due, naming a few drivers of each list; "" when nothing is due.
std::string ReportingReminderText(const ReportingDue& due);

// Brings the register's index at indexPath up to date with folders and gives
// the notice for today; "" when nothing is due, when the index cannot be
// opened, or when cancel was set meanwhile.
std::string CheckReporting(const std::string& indexPath, const std::vector<std::string>& folders,
                           const std::string& today, const std::atomic<bool>* cancel = nullptr);

}  // namespace kelvarin
