// "kelvarin --list": the driver register on standard output, for scripts and
// audits. Needs no display.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "records/Finalization.h"

namespace kelvarin::reg {

struct ListOptions {
    std::string search;
    std::optional<int> expiringWithinDays;
    bool unreported = false;
    std::optional<RecordState> status;  // only records of this status
    bool csv = false;
    // Looks at every file's size and time, not only in the folders whose time
    // changed, so that a file changed in place is read again too.
    bool checkEveryFile = false;
};

// Brings the index at indexPath up to date with folders and prints the rows
// that match: tab-separated lines in the register's column order, or CSV with
// a header. When the index cannot be kept at indexPath one in memory is used.
// Returns the exit status: 0; 1 after a message on err when the list could not
// be written to out (a full disk, say); or 2 after a message on err
// when a folder could not be read (the rows of the other folders are printed
// all the same).
int RunListCommand(const ListOptions& options, const std::vector<std::string>& folders,
                   const std::string& indexPath, std::FILE* out, std::FILE* err);

}  // namespace kelvarin::reg
