// The driver register's index: one row per file found in the register's
// folders, kept in an SQLite database in the data folder.
//
// The record files are the truth; the index only remembers what they held,
// with each file's size and modification time so that a later scan reads only
// what changed. It can always be thrown away: an index that is damaged or was
// made by another version of the program is rebuilt from the files.
//
// One CRegisterIndex is one connection and is used by one thread at a time;
// several connections (e.g. a scanning thread and the window) may share a file.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "records/Status.h"
#include "register/RecordSummary.h"

struct sqlite3;

namespace kelvarin::reg {

// The register's columns, as listed and printed, in order.
enum Column : int {
    kColName,
    kColBirth,
    kColLicence,
    kColLicenceState,
    kColExamDate,
    kColDetermination,
    kColExpiry,
    kColRegistry,
    kColStatus,
    kColFile,
    kColumnCount,
};

struct RegisterRow {
    std::int64_t id = 0;
    std::string path;
    RecordSummary record;  // record.isRecord false: record.problem says why
};

// Which rows a query returns. Every condition given must hold.
struct RegisterFilter {
    std::string search;                     // words matched as prefixes, any case and accents
    std::string today;                      // "YYYY-MM-DD", the local date the dates are judged on
    std::optional<int> expiringWithinDays;  // expiry from today through today + days
    bool expired = false;                   // expiry before today
    bool unreported = false;                // an exam date, and no reporting time or changed since
    bool reportingDue = false;          // unreported and due by today, or changed since reported
    bool pendingTooLong = false;        // pending, exam longer ago than a determination may pend
    std::optional<RecordState> status;  // records of this status only
    bool examinedToday = false;         // the exam date is today
    // The order: by the column's value, rows where it is empty last, then by
    // driver name; descending is the same order backwards. By driver name
    // (rows without one last) and then path when the column is out of range.
    int sortColumn = kColName;
    bool descending = false;
    bool operator==(const RegisterFilter&) const = default;
    bool HasConditions() const {
        return expiringWithinDays || expired || unreported || reportingDue || pendingTooLong ||
               status.has_value() || examinedToday;
    }
};

// A row of a listing, before its contents are read.
struct ListedEntry {
    std::int64_t id = 0;
    bool isRecord = false;
};

struct FileStat;
struct IndexRow;
struct FailureLog;

// How long a connection waits for the index while another holds it (a scan
// storing a batch, say) before the call fails.
inline constexpr int kIndexWaitSeconds = 10;

struct ScanProgress {
    std::size_t done = 0;   // files read so far
    std::size_t total = 0;  // files that need reading
};

// How closely a scan looks for changes.
enum class ScanDepth {
    // Reads a folder again only when its modification time changed since the
    // last scan, as it does whenever a file in it is added, removed or
    // renamed (and every save renames a file over the record). A folder whose
    // time is unchanged is not read, nor are its files looked at. In a folder
    // that is read, each file's size and modification time are looked at:
    // its inode number alone cannot tell, since the file system hands freed
    // numbers out again, and two saves in a row often give a record back the
    // number it had before them.
    kChangedFolders,
    // Looks at the size and modification time of every file, so it also
    // finds files changed in place (written over without a rename).
    kEveryFile,
};

struct ScanResult {
    std::size_t files = 0;  // files found in the folders (rows the index holds, after a
                            // kChangedFolders scan)
    std::size_t read = 0;   // of which were new or changed and read
    std::size_t removed = 0;
    std::vector<std::string> unreadable;  // "folder: reason" of folders that could not be read
    bool cancelled = false;
    // Why the index could not be brought up to date (it may be partly so);
    // "" when it was.
    std::string indexError;
};

class CRegisterIndex {
  public:
    ~CRegisterIndex();
    CRegisterIndex(const CRegisterIndex&) = delete;
    CRegisterIndex& operator=(const CRegisterIndex&) = delete;

    // Opens (creating it, mode 0600) the index at path; ":memory:" for one in
    // memory. Several connections, of this process and of others, may have
    // the same file open at once; the file and its logs are only ever opened
    // through SQLite and never removed. An index that is no database or of
    // another version is emptied in place and made anew. Null, with error set
    // (the operation, the path and the reason), when no index can be used at
    // path, e.g. because another process holds it longer than waitMs.
    static std::unique_ptr<CRegisterIndex> Open(const std::string& path, std::string& error,
                                                int waitMs = kIndexWaitSeconds * 1000);

    // Every SQLite call is checked. The first that failed since the last
    // TakeFailure (or Scan, which tells its own in its result): which
    // operation, the index's path and SQLite's reason; Ok when none did.
    // A query whose call failed returns what it read until then.
    Status TakeFailure();

    // Brings the index up to date with the files under folders (recursively;
    // hidden files and folders are left out, and so are links to folders: a
    // link to a file is listed as the file), looking as closely as depth
    // says. An index found damaged on the way is emptied and filled from the
    // files. Files whose size and modification time are unchanged are not read
    // again; rows of files that are gone are removed, except under a folder
    // that could not be read. progress is called after each batch of files
    // is stored. cancel, when set, stops the scan between files.
    ScanResult Scan(const std::vector<std::string>& folders,
                    const std::function<void(const ScanProgress&)>& progress = {},
                    const std::atomic<bool>* cancel = nullptr,
                    ScanDepth depth = ScanDepth::kChangedFolders);

    // Has SQLite look at every page of the index; one found damaged is
    // emptied and made anew, for the next Scan to fill. False when it cannot
    // be used. Takes a while on a large index: for a background thread.
    bool CheckIntegrity();

    // Brings one path up to date: a file is read when it changed, a folder is
    // scanned, a path that is gone, or a link to a folder, is removed along
    // with everything under it. Says why when the index could not be changed.
    Status Refresh(const std::string& path);

    // The rows that match, in the filter's order. A search reads only the
    // rows that match.
    std::vector<RegisterRow> Query(const RegisterFilter& filter);
    // The same rows, one at a time: each call gets the next row in the same
    // object, so a long listing keeps no more than one row.
    void ForEachRow(const RegisterFilter& filter,
                    const std::function<void(const RegisterRow&)>& each);
    // The same rows without their contents, which Row reads: much quicker for
    // a long list of which only a few rows are shown. The list without the
    // search is kept until the index changes, and a search picks the rows
    // that match out of it, so a search costs the same in any order however
    // many rows match.
    std::vector<ListedEntry> QueryEntries(const RegisterFilter& filter);
    // The row with id; nothing once it has been removed.
    std::optional<RegisterRow> Row(std::int64_t id);
    // The id of the row of the file at path; nothing when there is none.
    std::optional<std::int64_t> IdOf(const std::string& path);

    // How many rows the index holds.
    std::size_t Count();

  private:
    CRegisterIndex(sqlite3* db, const std::string& path);
    struct Statements;
    // The failure taken, in words; SQLite's last message when none was noted.
    std::string FailureText();
    void RefreshPath(const std::string& path);
    // Runs changes in one write transaction; false when it could not be
    // begun or committed, or a change failed (then nothing of it was stored).
    bool Write(const std::function<void()>& changes);
    bool Exec(const char* sql);
    // Empties the index and makes it anew. False when it cannot be used.
    bool Rebuild();
    // Stores the row of path, in place of the one it has.
    void Store(const std::string& path, const IndexRow& row);
    void Remove(const std::string& path);
    void RemoveUnder(const std::string& folder);
    ScanResult ScanChangedFolders(const std::vector<std::string>& roots,
                                  const std::function<void(const ScanProgress&)>& progress,
                                  const std::atomic<bool>* cancel);
    ScanResult ScanEveryFile(const std::vector<std::string>& roots,
                             const std::function<void(const ScanProgress&)>& progress,
                             const std::atomic<bool>* cancel);
    // Reads and stores the files of toRead, a batch per transaction; false
    // when cancelled.
    bool ReadFiles(std::vector<const FileStat*> toRead,
                   const std::function<void(const ScanProgress&)>& progress,
                   const std::atomic<bool>* cancel, ScanResult& result);
    // Makes the index that orders rows by column, unless it is there.
    void EnsureOrderIndex(int column);
    // Changes whenever the index does, by this connection or another.
    std::pair<std::int64_t, std::int64_t> Version();
    struct Listing;

    sqlite3* m_db = nullptr;
    std::unique_ptr<FailureLog> m_log;
    std::unique_ptr<Statements> m_st;
    unsigned m_orderIndexes = 0;         // bit per column: its index is known to be there
    std::int64_t m_writes = 0;           // write transactions of this connection
    std::unique_ptr<Listing> m_listing;  // the last listing without a search
};

// The default index file: register.sqlite in the data folder.
std::string DefaultIndexPath();

// folder and every folder under it, as a scan walks them (hidden ones and
// links to folders left out).
std::vector<std::string> FoldersUnder(const std::string& folder);

// The folders the register lists: the drivers folder, then the further ones.
std::vector<std::string> RegisterFolders(const std::vector<std::string>& further);

// Today's local date, "YYYY-MM-DD".
std::string TodayIso();
// date plus days, "YYYY-MM-DD"; "" when date is not a date.
std::string AddDaysIso(const std::string& date, int days);

// What the register shows about reporting a record's results to the National
// Registry: "Reported <local date and time>", "Changed since reported <local
// date and time>: report again" when the reported values no longer hold, or
// the deadline (midnight at the end of the day the record rules give after
// the exam), "Due by ..." or "OVERDUE since ...". "" when the record has no
// exam date.
std::string ReportingText(const RecordSummary& record, const std::string& today);
// Whether the deadline has passed without a reporting time.
bool ReportingOverdue(const RecordSummary& record, const std::string& today);

}  // namespace kelvarin::reg
