#include "register/ListCommand.h"

#include "register/RegisterIndex.h"
#include "register/RegisterList.h"

namespace kelvarin::reg {

int RunListCommand(const ListOptions& options, const std::vector<std::string>& folders,
                   const std::string& indexPath, std::FILE* out, std::FILE* err) {
    std::string error;
    std::unique_ptr<CRegisterIndex> index = CRegisterIndex::Open(indexPath, error);
    if (!index) {
        std::fprintf(err,
                     "kelvarin: the register's index cannot be kept (%s); reading every file\n",
                     error.c_str());
        index = CRegisterIndex::Open(":memory:", error);
        if (!index) {
            std::fprintf(err, "kelvarin: %s\n", error.c_str());
            return 1;
        }
    }
    const ScanResult scan =
        index->Scan(folders, {}, nullptr,
                    options.checkEveryFile ? ScanDepth::kEveryFile : ScanDepth::kChangedFolders);
    RegisterFilter filter;
    filter.search = options.search;
    filter.today = TodayIso();
    filter.expiringWithinDays = options.expiringWithinDays;
    filter.unreported = options.unreported;
    const std::vector<RegisterRow> rows = index->Query(filter);
    if (options.csv) {
        const std::string csv = RowsToCsv(rows, filter.today);
        std::fwrite(csv.data(), 1, csv.size(), out);
    } else {
        std::string text;
        for (const RegisterRow& row : rows) {
            text += TabLine(RowCells(row, filter.today));
            text += '\n';
        }
        std::fwrite(text.data(), 1, text.size(), out);
    }
    std::fflush(out);
    for (const std::string& folder : scan.unreadable) {
        std::fprintf(err, "kelvarin: cannot read the folder %s\n", folder.c_str());
    }
    return scan.unreadable.empty() ? 0 : 2;
}

}  // namespace kelvarin::reg
