// "kelvarin --list": the driver register on standard output, for scripts and
// audits. Needs no display.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "records/Finalization.h"

#include "register/RegisterIndex.h"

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
    // How long to wait for the index while another process holds it.
    int indexWaitMs = kIndexWaitSeconds * 1000;
};

// Brings the index at indexPath up to date with folders and prints the rows
// that match: tab-separated lines in the register's column order, or CSV with
// a header. When the index at indexPath cannot be used (it cannot be read or
// written, or another process holds it longer than indexWaitMs) the list is
// made from the files alone, in memory. Returns the exit status: 0; 1 after a
// message on err when the list could not be made or written to out (a full
// disk, say); 2 after a message on err when a folder could not be read (the
// rows of the other folders are printed all the same); or 3 after a message
// on err when the list was made from the files alone (it is complete).
int RunListCommand(const ListOptions& options, const std::vector<std::string>& folders,
                   const std::string& indexPath, std::FILE* out, std::FILE* err);

}  // namespace kelvarin::reg
