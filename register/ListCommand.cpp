#include "register/ListCommand.h"

#include <glib.h>

#include <cerrno>
#include <string_view>

#include "register/RegisterIndex.h"
#include "register/RegisterList.h"

namespace kelvarin::reg {
namespace {

// Writes bytes to out and flushes it. False, after a message on err with the
// system's reason, when not all of it reached its destination.
bool WriteList(std::string_view bytes, std::FILE* out, std::FILE* err) {
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fflush(out) == 0 && written && !std::ferror(out)) {
        return true;
    }
    std::fprintf(err, "kelvarin: the list cannot be written: %s\n",
                 g_strerror(errno != 0 ? errno : EIO));
    return false;
}

}  // namespace

int RunListCommand(const ListOptions& options, const std::vector<std::string>& folders,
                   const std::string& indexPath, std::FILE* out, std::FILE* err) {
    std::string error;
    std::unique_ptr<CRegisterIndex> index =
        CRegisterIndex::Open(indexPath, error, options.indexWaitMs);
    const ScanDepth depth =
        options.checkEveryFile ? ScanDepth::kEveryFile : ScanDepth::kChangedFolders;
    ScanResult scan;
    if (index) {
        scan = index->Scan(folders, {}, nullptr, depth);
        error = scan.indexError;
    }
    // The list is made from the files alone when the index cannot be used: it
    // is complete all the same, but slower, and the exit status says so.
    bool fromFilesAlone = false;
    const auto readEveryFile = [&] {
        std::fprintf(err, "kelvarin: %s; listing from the files alone\n", error.c_str());
        fromFilesAlone = true;
        index = CRegisterIndex::Open(":memory:", error);
        if (index) {
            scan = index->Scan(folders, {}, nullptr, depth);
        }
        return index && scan.indexError.empty();
    };
    if ((!index || !scan.indexError.empty()) && !readEveryFile()) {
        std::fprintf(err, "kelvarin: %s\n", (index ? scan.indexError : error).c_str());
        return 1;
    }
    RegisterFilter filter;
    filter.search = options.search;
    filter.today = TodayIso();
    filter.expiringWithinDays = options.expiringWithinDays;
    filter.unreported = options.unreported;
    filter.status = options.status;
    // The list is made whole before any of it is written: when the index
    // fails on the way, it is made again from the files.
    std::string text;
    const auto makeList = [&] {
        text = options.csv ? CsvHeader() : std::string();
        index->ForEachRow(filter, [&](const RegisterRow& row) {
            if (options.csv) {
                AppendCsvRow(text, row, filter.today);
            } else {
                AppendTabLine(text, RowCells(row, filter.today));
                text += '\n';
            }
        });
        return index->TakeFailure();
    };
    if (Status failure = makeList(); !failure.ok()) {
        error = failure.ToString();
        if (fromFilesAlone || !readEveryFile()) {
            std::fprintf(err, "kelvarin: %s\n", error.c_str());
            return 1;
        }
        if (failure = makeList(); !failure.ok()) {
            std::fprintf(err, "kelvarin: %s\n", failure.ToString().c_str());
            return 1;
        }
    }
    if (!WriteList(text, out, err)) {
        return 1;
    }
    for (const std::string& folder : scan.unreadable) {
        std::fprintf(err, "kelvarin: cannot read the folder %s\n", folder.c_str());
    }
    return !scan.unreadable.empty() ? 2 : fromFilesAlone ? 3 : 0;
}

}  // namespace kelvarin::reg
