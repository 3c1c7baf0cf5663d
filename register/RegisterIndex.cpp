#include "register/RegisterIndex.h"

#include <fcntl.h>
#include <glib.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "records/Env.h"
#include "records/StorageLocations.h"
#include "rules/RecordRules.h"

namespace kelvarin::reg {

using rules::Rules;

struct FileStat {
    std::string path;
    std::int64_t size;   // kUnknown when the folder's files were not looked at
    std::int64_t mtime;  // the same
};

// A file as the index stores it: what was read of it, and what the index
// derives from that, made on the thread that read it.
struct IndexRow {
    std::int64_t size = 0;
    std::int64_t mtime = 0;
    RecordSummary record;
    std::string sortKey;
    std::string determination;
    // The search index's columns.
    std::string name;
    std::string licence;
    std::string dob;
    std::string file;
};

namespace {

// Bumped whenever the tables or what is read from a record change: an index
// of another version is rebuilt.
constexpr int kSchemaVersion = 8;

// Files read and stored at a time.
constexpr std::size_t kBatch = 256;
// The size and time of a file not looked at before it is read.
constexpr std::int64_t kUnknown = -1;
// A transaction stores batches until it holds this many files or has taken
// this long; progress is reported after each.
constexpr std::size_t kCommitFiles = 4096;
constexpr gint64 kCommitUs = 300000;

// A search that matches at most this many rows, with no listing kept to
// pick them from, sorts them rather than list every row.
constexpr std::size_t kFewMatches = 2000;

constexpr char kSchema[] = R"sql(
CREATE TABLE entries(
  id INTEGER PRIMARY KEY,
  path TEXT NOT NULL UNIQUE,
  size INTEGER NOT NULL,
  mtime INTEGER NOT NULL,
  is_record INTEGER NOT NULL,
  problem TEXT NOT NULL,
  last TEXT NOT NULL, first TEXT NOT NULL, middle TEXT NOT NULL,
  dob TEXT NOT NULL, lic_no TEXT NOT NULL, lic_state TEXT NOT NULL,
  exam_date TEXT NOT NULL, outcome TEXT NOT NULL, state_outcome INTEGER NOT NULL,
  expiry TEXT NOT NULL, reported_at TEXT NOT NULL, report_changed INTEGER NOT NULL,
  sort_key TEXT NOT NULL, determination TEXT NOT NULL,
  state INTEGER NOT NULL, finalized_at TEXT NOT NULL);
CREATE INDEX entries_sort ON entries(sort_key = '', sort_key, path, is_record);
CREATE TABLE folders(path TEXT PRIMARY KEY, mtime INTEGER NOT NULL) WITHOUT ROWID;
CREATE VIRTUAL TABLE search USING fts5(name, licence, dob, file,
  tokenize = "unicode61 remove_diacritics 2", prefix = '1 2');
)sql";

// A folder's modification time is kept only when it is older than this at
// the scan: the clock the file system stamps folders with moves in steps, so
// a file added just after the folder was read could leave its time as it was.
constexpr std::int64_t kSettledNs = 2000000000;
// Kept instead of a time that has not settled: the folder is read next time.
constexpr std::int64_t kUnsettled = -1;

// What the list is ordered by for each column other than the driver's name
// and the file; "" where the column is empty.
const char* OrderValue(int column) {
    switch (column) {
        case kColBirth:
            return "dob";
        case kColLicence:
            return "lic_no";
        case kColLicenceState:
            return "lic_state";
        case kColExamDate:
            return "exam_date";
        case kColDetermination:
            return "determination";
        case kColExpiry:
            return "expiry";
        case kColRegistry:
            // Unreported exams by their deadline, then reported ones by when.
            return "(CASE WHEN reported_at <> '' THEN 'R' || reported_at WHEN exam_date <> '' "
                   "THEN 'D' || exam_date ELSE '' END)";
        case kColStatus:
            // By status, pending ones by their exam date and finalized ones by when.
            return "(CASE WHEN NOT is_record THEN '' ELSE state || (CASE state WHEN 1 THEN "
                   "exam_date WHEN 2 THEN finalized_at ELSE '' END) END)";
        default:
            return nullptr;
    }
}

// The terms of the list's order by column, ascending. By the driver's name
// (rows without one last) the index above holds the order and whether each
// row is a record, so listing every row reads the index alone and sorts
// nothing; the other columns get such an index when first sorted by.
std::vector<std::string> OrderTerms(int column) {
    if (column == kColFile) {
        return {"path"};
    }
    if (const char* value = OrderValue(column)) {
        return {
            std::string(value) + " = ''", value, "sort_key = ''", "sort_key", "is_record", "id"};
    }
    return {"sort_key = ''", "sort_key", "path"};
}

std::string OrderIndexSql(int column) {
    const char* value = OrderValue(column);
    const std::string columns =
        value == nullptr ? std::string("path")
                         : std::string(value) + " = '', " + value + ", sort_key = '', sort_key";
    return "CREATE INDEX IF NOT EXISTS entries_order_" + std::to_string(column) + " ON entries(" +
           columns + ", is_record)";
}

// " ORDER BY ..." for filter. Search results are few against the register
// and are sorted as they are; the indexes serve only a listing of the whole
// register (unary + keeps SQLite from walking an index for a search).
std::string OrderClause(const RegisterFilter& filter, bool searching) {
    std::string clause = " ORDER BY ";
    const std::vector<std::string> terms = OrderTerms(filter.sortColumn);
    for (std::size_t i = 0; i < terms.size(); ++i) {
        clause += i == 0 ? "" : ", ";
        clause += searching ? "+(" + terms[i] + ")" : terms[i];
        clause += filter.descending ? " DESC" : "";
    }
    return clause;
}

constexpr char kColumns[] =
    "id, path, is_record, problem, last, first, middle, dob, lic_no, lic_state, exam_date, "
    "outcome, state_outcome, expiry, reported_at, report_changed, state, finalized_at";

std::int64_t MtimeNs(const struct stat& info) {
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

bool Hidden(const char* name) {
    return name[0] == '.';
}

std::int64_t NowNs() {
    return g_get_real_time() * 1000;
}

// Collects the regular files and the subfolders of folder, and the folder's
// modification time as it was before it was read. Folders reached through
// symbolic links are not entered, so a link cannot lead in a circle. Without
// statFiles, the size and time of a regular file are left unknown, for
// whoever reads it to find out: a first indexing reads every file anyway.
// False (with the reason in unreadable) when the folder cannot be read.
bool ReadFolder(const std::string& folder, std::vector<FileStat>& files,
                std::vector<std::string>& subfolders, std::int64_t& mtime,
                std::vector<std::string>& unreadable, bool statFiles = true) {
    // Held open for the time and for looking at each file by its name alone.
    const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<FolderEntry> entries;
    const int error = dirFd < 0 ? errno : Env::Default().ListFolder(folder, entries);
    struct stat folderInfo {};
    mtime = dirFd >= 0 && fstat(dirFd, &folderInfo) == 0 ? MtimeNs(folderInfo) : kUnsettled;
    if (error != 0) {
        if (dirFd >= 0) {
            close(dirFd);
        }
        unreadable.push_back(folder + ": " + std::strerror(error));
        return false;
    }
    for (const FolderEntry& entry : entries) {
        if (Hidden(entry.name.c_str())) {
            continue;
        }
        std::string path = folder + "/" + entry.name;
        if (entry.type == FileType::kFolder) {
            subfolders.push_back(std::move(path));
            continue;
        }
        if (entry.type == FileType::kRegular && !statFiles) {
            files.push_back({std::move(path), kUnknown, kUnknown});
            continue;
        }
        struct stat info {};
        // A link is listed as the file it leads to; a dangling link, a link
        // to a folder and a file removed meanwhile are left out.
        if ((entry.type == FileType::kRegular || entry.type == FileType::kLink) &&
            fstatat(dirFd, entry.name.c_str(), &info, 0) == 0 && S_ISREG(info.st_mode)) {
            files.push_back(
                {std::move(path), static_cast<std::int64_t>(info.st_size), MtimeNs(info)});
        }
    }
    close(dirFd);
    return true;
}

// Collects the regular files under folder, recursively, and the modification
// time of every folder read. Stops early when cancel is set.
void Walk(const std::string& folder, std::vector<FileStat>& files,
          std::vector<std::pair<std::string, std::int64_t>>& folderTimes,
          std::vector<std::string>& unreadable, const std::atomic<bool>* cancel = nullptr,
          bool statFiles = true) {
    if (cancel != nullptr && cancel->load()) {
        return;
    }
    std::vector<std::string> subfolders;
    std::int64_t mtime = 0;
    if (!ReadFolder(folder, files, subfolders, mtime, unreadable, statFiles)) {
        return;
    }
    folderTimes.emplace_back(folder, mtime);
    for (const std::string& subfolder : subfolders) {
        Walk(subfolder, files, folderTimes, unreadable, cancel, statFiles);
    }
}

// Whether path lies under folder (folder itself excluded).
bool Under(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string AlnumOnly(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (g_ascii_isalnum(c)) {
            out += c;
        }
    }
    return out;
}

// The words of the search text as an FTS5 query: every word must start a word
// of some column. Words are cut at ASCII characters other than letters and
// digits; non-ASCII letters stay in the word and the tokenizer folds them.
std::string MatchExpression(const std::string& search) {
    std::string expression;
    std::string word;
    const auto flush = [&] {
        if (!word.empty()) {
            expression += expression.empty() ? "\"" : " \"";
            expression += word;
            expression += "\"*";
            word.clear();
        }
    };
    for (char c : search) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || g_ascii_isalnum(c)) {
            word += c;
        } else {
            flush();
        }
    }
    flush();
    return expression;
}

// Letters the C locale's transliteration has no ASCII for, spelt as they are
// in ASCII: with no accent to drop, they would fold to "?" and sort first.
std::string_view SpeltInAscii(gunichar c) {
    switch (c) {
        case 0x00D0:  // Ð
        case 0x0110:  // Đ
            return "D";
        case 0x00F0:  // ð
        case 0x0111:  // đ
            return "d";
        case 0x00DE:  // Þ
            return "Th";
        case 0x00FE:  // þ
            return "th";
        case 0x0126:  // Ħ
            return "H";
        case 0x0127:  // ħ
            return "h";
        case 0x0131:  // ı
            return "i";
        case 0x00D8:  // Ø
            return "O";
        case 0x00F8:  // ø
            return "o";
        case 0x014A:  // Ŋ
            return "N";
        case 0x014B:  // ŋ
            return "n";
        case 0x0166:  // Ŧ
            return "T";
        case 0x0167:  // ŧ
            return "t";
        default:
            return {};
    }
}

// text folded to lower-case ASCII, letter by letter; a letter with no ASCII
// spelling (of another script) is kept, and sorts after them all.
std::string FoldedToAscii(const std::string& text) {
    std::string folded;
    folded.reserve(text.size());
    for (const char* at = text.c_str(); *at != '\0'; at = g_utf8_next_char(at)) {
        const gunichar c = g_utf8_get_char(at);
        if (c < 0x80) {
            folded += g_ascii_tolower(static_cast<char>(c));
            continue;
        }
        std::string ascii(SpeltInAscii(c));
        if (ascii.empty()) {
            const std::string letter(at, static_cast<const char*>(g_utf8_next_char(at)));
            gchar* spelt = g_str_to_ascii(letter.c_str(), "C");
            ascii = std::strcmp(spelt, "?") == 0 ? letter : spelt;
            g_free(spelt);
        }
        for (char each : ascii) {
            folded += g_ascii_tolower(each);
        }
    }
    return folded;
}

IndexRow MakeRow(const std::string& path, std::int64_t size, std::int64_t mtime,
                 RecordSummary record) {
    IndexRow row;
    row.size = size;
    row.mtime = mtime;
    row.sortKey = FoldedToAscii(DriverName(record));
    row.determination =
        record.isRecord ? DeterminationText(record.outcome, record.stateOutcome) : record.problem;
    // The words as written, and the digits run together, as the examiner may
    // type them: a date of birth also in US order (MM/DD/YYYY has the same
    // words as the date itself), a licence number without its dashes.
    row.name = record.lastName + " " + record.firstName + " " + record.middleInitial;
    // And as typed on a keyboard with no such letters: the search's own
    // folding drops accents, but keeps a letter such as "Đ" or "Ø" as it is.
    if (std::any_of(row.name.begin(), row.name.end(),
                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        row.name += " " + FoldedToAscii(row.name);
    }
    const std::string& dob = record.dateOfBirth;
    row.dob = dob;
    if (dob.size() == 10 && dob[4] == '-' && dob[7] == '-') {
        row.dob +=
            " " + AlnumOnly(dob) + " " + dob.substr(5, 2) + dob.substr(8, 2) + dob.substr(0, 4);
    }
    row.licence = record.licenseNumber;
    if (const std::string joined = AlnumOnly(record.licenseNumber); joined != row.licence) {
        row.licence += " " + joined;
    }
    row.licence += " " + record.licenseState;
    row.file = FileNameOf(path);
    row.record = std::move(record);
    return row;
}

}  // namespace

// The SQLite calls of one connection that failed: the first one since it was
// last taken, as a Status naming the operation, the index's path and SQLite's
// reason, and how many failed in all.
struct FailureLog {
    sqlite3* db = nullptr;
    std::string path;
    Status first;
    int count = 0;

    // Notes the failure of a call on the connection that returned code.
    void Note(std::string_view operation, int code) {
        ++count;
        if (first.ok()) {
            const char* reason =
                sqlite3_errcode(db) == code ? sqlite3_errmsg(db) : sqlite3_errstr(code);
            first = Status::Refused(operation, path, reason);
        }
    }
    // Notes code unless it is success; whether it is.
    bool Check(std::string_view operation, int code) {
        if (code != SQLITE_OK) {
            Note(operation, code);
        }
        return code == SQLITE_OK;
    }
};

namespace {

constexpr std::string_view kReading = "Reading the register's index";
constexpr std::string_view kWriting = "Writing the register's index";

// One statement whose every call is checked: a failure is noted in the
// connection's log, and the calls after it do nothing.
class Stmt {
  public:
    Stmt(FailureLog& log, const char* sql) : m_log(log) {
        const int code =
            sqlite3_prepare_v3(log.db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr);
        if (code != SQLITE_OK) {
            m_code = code;
            log.Note(kReading, code);
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
        }
    }
    ~Stmt() { sqlite3_finalize(m_stmt); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    bool Ok() const { return m_stmt != nullptr; }
    // The number of the last parameter the statement has.
    int Parameters() const { return m_stmt == nullptr ? 0 : sqlite3_bind_parameter_count(m_stmt); }
    Stmt& Text(int index, const std::string& value) {
        if (m_stmt != nullptr) {
            Bound(sqlite3_bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()),
                                    SQLITE_TRANSIENT));
        }
        return *this;
    }
    // The same without a copy: value must stay as it is until the statement
    // is reset.
    Stmt& Kept(int index, std::string_view value) {
        if (m_stmt != nullptr) {
            Bound(sqlite3_bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()),
                                    SQLITE_STATIC));
        }
        return *this;
    }
    Stmt& Int(int index, std::int64_t value) {
        if (m_stmt != nullptr) {
            Bound(sqlite3_bind_int64(m_stmt, index, value));
        }
        return *this;
    }
    // True on a row; false at the end, and on a failure (noted).
    bool Step() {
        if (m_stmt == nullptr || m_bindFailed) {
            return false;
        }
        m_code = sqlite3_step(m_stmt);
        if (m_code != SQLITE_ROW && m_code != SQLITE_DONE) {
            m_log.Note(sqlite3_stmt_readonly(m_stmt) ? kReading : kWriting, m_code);
        }
        return m_code == SQLITE_ROW;
    }
    // Steps once and resets; false on a failure (noted).
    bool Run() {
        Step();
        const bool done =
            m_stmt != nullptr && !m_bindFailed && (m_code == SQLITE_DONE || m_code == SQLITE_ROW);
        Reset();
        return done;
    }
    // Whether the last step found the database damaged.
    bool Damaged() const {
        const int primary = m_code & 0xFF;
        return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
    }
    // Ready to run again, without its bindings. A failure of the last step
    // was noted when it happened; reset only repeats it.
    void Reset() {
        if (m_stmt != nullptr) {
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
        }
        m_bindFailed = false;
    }
    std::int64_t ColInt(int column) const { return sqlite3_column_int64(m_stmt, column); }
    std::string_view ColView(int column) const {
        const auto* text = sqlite3_column_text(m_stmt, column);
        return text == nullptr
                   ? std::string_view()
                   : std::string_view(
                         reinterpret_cast<const char*>(text),
                         static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)));
    }
    std::string ColText(int column) const {
        const auto* text = sqlite3_column_text(m_stmt, column);
        return text == nullptr
                   ? std::string()
                   : std::string(reinterpret_cast<const char*>(text),
                                 static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)));
    }

  private:
    void Bound(int code) {
        if (code != SQLITE_OK) {
            m_bindFailed = true;
            m_log.Note(kWriting, code);
        }
    }

    FailureLog& m_log;
    sqlite3_stmt* m_stmt = nullptr;
    int m_code = SQLITE_OK;
    bool m_bindFailed = false;
};

int ExecOn(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Whether a result code says the file is damaged or no database at all.
bool Damaged(int code) {
    const int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// What the index of an open connection needs before it can be used.
enum class Readiness { kReady, kRebuild, kFailed };

// Makes sure the open database holds an index of this version, creating the
// tables in a new one. Nothing is removed here: kRebuild when the database is
// damaged or another version's, kFailed (code set) when it cannot be told,
// e.g. because another process holds it longer than the wait allows.
Readiness MakeReady(sqlite3* db, int& code) {
    // Write-ahead logging, so the window reads while a scan or another process writes.
    code = ExecOn(db, "PRAGMA journal_mode=WAL");
    if (code == SQLITE_OK) {
        // Looked at and made while holding the write lock, so two processes
        // that start together do not both make the tables.
        code = ExecOn(db, "BEGIN IMMEDIATE");
    }
    if (code != SQLITE_OK) {
        return Damaged(code) ? Readiness::kRebuild : Readiness::kFailed;
    }
    int version = -1;
    int tables = -1;
    // Failures here are told by their codes, read from the connection.
    FailureLog log{db, "", {}, 0};
    {
        Stmt stmt(log,
                  "SELECT (SELECT user_version FROM pragma_user_version), "
                  "(SELECT count(*) FROM sqlite_schema)");
        if (stmt.Ok() && stmt.Step()) {
            version = static_cast<int>(stmt.ColInt(0));
            tables = static_cast<int>(stmt.ColInt(1));
        }
        code = sqlite3_errcode(db);
    }
    Readiness readiness = Readiness::kRebuild;
    if (version == 0 && tables == 0) {
        // New: made in this transaction.
        code = ExecOn(db, kSchema);
        if (code == SQLITE_OK) {
            code = ExecOn(db, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
        }
        readiness = code == SQLITE_OK ? Readiness::kReady : Readiness::kFailed;
    } else if (version == kSchemaVersion) {
        Stmt probe(log, "SELECT count(*) FROM entries");
        Stmt probeSearch(log, "SELECT rowid FROM search WHERE search MATCH 'a*' LIMIT 1");
        readiness = probe.Ok() && probe.Step() && probeSearch.Ok() ? Readiness::kReady
                                                                   : Readiness::kRebuild;
        code = sqlite3_errcode(db);
    } else if (version < 0 && !Damaged(code)) {
        readiness = Readiness::kFailed;
    }
    if (readiness == Readiness::kReady) {
        code = ExecOn(db, "COMMIT");
        if (code != SQLITE_OK) {
            readiness = Damaged(code) ? Readiness::kRebuild : Readiness::kFailed;
        }
    }
    if (readiness != Readiness::kReady) {
        ExecOn(db, "ROLLBACK");
    }
    return readiness;
}

// Empties the database in place, however damaged. The files are never
// removed and made anew: another process may have them open this moment,
// and would go on writing to a log nobody else reads.
int EmptyDatabase(sqlite3* db) {
    sqlite3_db_config(db, SQLITE_DBCONFIG_RESET_DATABASE, 1, nullptr);
    const int code = ExecOn(db, "VACUUM");
    sqlite3_db_config(db, SQLITE_DBCONFIG_RESET_DATABASE, 0, nullptr);
    return code;
}

// Opens path as an index of this version, emptying it first when it is
// damaged or another version's. Null, with error set, when it cannot be used.
sqlite3* OpenIndex(const std::string& path, std::string& error, int waitMs) {
    sqlite3* db = nullptr;
    // A connection is used by one thread at a time (see the header): SQLite
    // need not lock each call against others.
    int code =
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code == SQLITE_OK) {
        // Generous: another process may be storing a batch of a large scan.
        sqlite3_busy_timeout(db, waitMs);
        Readiness readiness = MakeReady(db, code);
        if (readiness == Readiness::kRebuild) {
            code = EmptyDatabase(db);
            readiness = code == SQLITE_OK ? MakeReady(db, code) : Readiness::kFailed;
        }
        if (readiness == Readiness::kReady) {
            ExecOn(db, "PRAGMA synchronous=NORMAL");
            // A log grown long by a large scan is cut back once copied.
            ExecOn(db, "PRAGMA journal_size_limit = 4194304");
            return db;
        }
    }
    const char* reason = code == SQLITE_OK ? "it is not an index Kelvarin can use"
                         : db != nullptr && sqlite3_errcode(db) == code ? sqlite3_errmsg(db)
                                                                        : sqlite3_errstr(code);
    error = Status::Refused("Opening the register's index", path, reason).ToString();
    sqlite3_close(db);
    return nullptr;
}

// Makes the index file private before SQLite opens it; its logs take the
// same mode. Only by name: closing a descriptor of our own would drop the
// locks that SQLite's connections in this process hold on the file. A new
// file is made here (no connection can hold a file that did not exist).
bool MakePrivate(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    struct stat info {};
    if (errno != EEXIST || stat(path.c_str(), &info) != 0) {
        return false;
    }
    if ((info.st_mode & 07777) != 0600 && info.st_uid == geteuid()) {
        chmod(path.c_str(), 0600);
    }
    return true;
}

std::string FormatLocalUncached(const std::string& isoDateTime) {
    // Asking for the local zone looks at the system's zone files each time.
    static GTimeZone* const local = g_time_zone_new_local();
    GDateTime* time = g_date_time_new_from_iso8601(isoDateTime.c_str(), local);
    if (time == nullptr) {
        return isoDateTime;
    }
    GDateTime* localTime = g_date_time_to_timezone(time, local);
    int year = 0;
    int month = 0;
    int day = 0;
    g_date_time_get_ymd(localTime, &year, &month, &day);
    char text[32];
    g_snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", year, month, day,
               g_date_time_get_hour(localTime), g_date_time_get_minute(localTime));
    std::string result(text);
    g_date_time_unref(localTime);
    g_date_time_unref(time);
    return result;
}

// The same, remembered: a listing shows the same few times on many rows.
const std::string& FormatLocal(const std::string& isoDateTime) {
    thread_local std::unordered_map<std::string, std::string> formatted;
    if (formatted.size() > 4096) {
        formatted.clear();
    }
    auto found = formatted.find(isoDateTime);
    if (found == formatted.end()) {
        found = formatted.emplace(isoDateTime, FormatLocalUncached(isoDateTime)).first;
    }
    return found->second;
}

}  // namespace

struct CRegisterIndex::Statements {
    explicit Statements(FailureLog& db)
        : findId(db, "SELECT id FROM entries WHERE path = ?1"),
          deleteEntry(db, "DELETE FROM entries WHERE id = ?1"),
          deleteSearch(db, "DELETE FROM search WHERE rowid = ?1"),
          rowById(db, (std::string("SELECT ") + kColumns + " FROM entries WHERE id = ?1").c_str()),
          insertEntry(
              db,
              "INSERT INTO entries(path, size, mtime, is_record, problem, last, first, "
              "middle, dob, lic_no, lic_state, exam_date, outcome, state_outcome, expiry, "
              "reported_at, report_changed, sort_key, determination, state, finalized_at) "
              "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, "
              "?17, ?18, ?19, ?20, ?21) ON CONFLICT(path) DO NOTHING"),
          insertSearch(
              db,
              "INSERT INTO search(rowid, name, licence, dob, file) VALUES(?1, ?2, ?3, ?4, ?5)") {}
    Stmt findId;
    Stmt deleteEntry;
    Stmt deleteSearch;
    Stmt rowById;
    Stmt insertEntry;
    Stmt insertSearch;
};

struct CRegisterIndex::Listing {
    RegisterFilter filter;  // without a search, and with today's date
    std::pair<std::int64_t, std::int64_t> version;
    std::vector<ListedEntry> entries;
};

CRegisterIndex::CRegisterIndex(sqlite3* db, const std::string& path)
    : m_db(db),
      m_log(std::make_unique<FailureLog>(FailureLog{db, path, {}, 0})),
      m_st(std::make_unique<Statements>(*m_log)) {}

CRegisterIndex::~CRegisterIndex() {
    m_st.reset();
    sqlite3_close(m_db);
}

std::string CRegisterIndex::FailureText() {
    const Status failure = TakeFailure();
    return failure.ok() ? std::string(sqlite3_errmsg(m_db)) : failure.ToString();
}

Status CRegisterIndex::TakeFailure() {
    Status failure = std::move(m_log->first);
    m_log->first = Status::Ok();
    return failure;
}

std::unique_ptr<CRegisterIndex> CRegisterIndex::Open(const std::string& path, std::string& error,
                                                     int waitMs) {
    if (path != ":memory:" && !MakePrivate(path)) {
        error = Status::FromError("Opening the register's index", path, errno).ToString();
        return nullptr;
    }
    sqlite3* db = OpenIndex(path, error, waitMs);
    if (db == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<CRegisterIndex>(new CRegisterIndex(db, path));
}

bool CRegisterIndex::CheckIntegrity() {
    std::string result;
    int code = SQLITE_OK;
    {
        // Stops at the first problem: a sound index is read once.
        Stmt check(*m_log, "PRAGMA quick_check(1)");
        if (check.Ok() && check.Step()) {
            result = check.ColText(0);
        }
        code = sqlite3_errcode(m_db);
    }
    if (result == "ok" || (result.empty() && !Damaged(code))) {
        return true;  // sound, or busy: not known to be damaged
    }
    return Rebuild();
}

bool CRegisterIndex::Rebuild() {
    ++m_writes;
    m_st.reset();
    m_orderIndexes = 0;
    int code = EmptyDatabase(m_db);
    const bool ready = code == SQLITE_OK && MakeReady(m_db, code) == Readiness::kReady;
    m_st = std::make_unique<Statements>(*m_log);
    if (ready) {
        m_log->first = Status::Ok();  // the damage that led here is mended
    } else {
        m_log->Note(kWriting, code);
    }
    return ready;
}

bool CRegisterIndex::Exec(const char* sql) {
    return m_log->Check(kWriting, ExecOn(m_db, sql));
}

bool CRegisterIndex::Write(const std::function<void()>& changes) {
    ++m_writes;
    if (!Exec("BEGIN IMMEDIATE")) {
        return false;
    }
    const int failuresBefore = m_log->count;
    changes();
    // A change that failed takes the others with it: nothing is stored half.
    if (m_log->count != failuresBefore || !Exec("COMMIT")) {
        ExecOn(m_db, "ROLLBACK");
        return false;
    }
    return true;
}

std::optional<std::int64_t> CRegisterIndex::IdOf(const std::string& path) {
    m_st->findId.Text(1, path);
    const bool found = m_st->findId.Step();
    const std::int64_t id = found ? m_st->findId.ColInt(0) : 0;
    m_st->findId.Reset();
    return found ? std::optional<std::int64_t>(id) : std::nullopt;
}

void CRegisterIndex::Remove(const std::string& path) {
    if (const std::optional<std::int64_t> id = IdOf(path)) {
        m_st->deleteSearch.Int(1, *id).Run();
        m_st->deleteEntry.Int(1, *id).Run();
    }
}

void CRegisterIndex::Store(const std::string& path, const IndexRow& row) {
    const RecordSummary& r = row.record;
    Stmt& insert = m_st->insertEntry;
    const auto bind = [&] {
        insert.Kept(1, path).Int(2, row.size).Int(3, row.mtime).Int(4, r.isRecord ? 1 : 0);
        insert.Kept(5, r.problem).Kept(6, r.lastName).Kept(7, r.firstName);
        insert.Kept(8, r.middleInitial).Kept(9, r.dateOfBirth).Kept(10, r.licenseNumber);
        insert.Kept(11, r.licenseState).Kept(12, r.examDate).Kept(13, r.outcome);
        insert.Int(14, r.stateOutcome ? 1 : 0).Kept(15, r.expiry).Kept(16, r.reportedAt);
        insert.Int(17, r.reportChanged ? 1 : 0).Kept(18, row.sortKey).Kept(19, row.determination);
        insert.Int(20, static_cast<int>(r.state)).Kept(21, r.finalizedAt);
    };
    // Most files stored are new to the index: the old row, if any, is
    // removed only when the insert finds it there.
    bind();
    if (insert.Run() && sqlite3_changes(m_db) == 0) {
        Remove(path);
        bind();
        insert.Run();
    }
    const std::int64_t id = sqlite3_last_insert_rowid(m_db);
    Stmt& search = m_st->insertSearch;
    search.Int(1, id).Kept(2, row.name).Kept(3, row.licence).Kept(4, row.dob).Kept(5, row.file);
    search.Run();
}

namespace {

// Kept times of folders that have settled; the others are read next time.
std::vector<std::pair<std::string, std::int64_t>> Settled(
    std::vector<std::pair<std::string, std::int64_t>> folderTimes, std::int64_t scanStart) {
    for (auto& [folder, mtime] : folderTimes) {
        if (mtime > scanStart - kSettledNs) {
            mtime = kUnsettled;
        }
    }
    return folderTimes;
}

// Whether path is folder or lies under it.
bool AtOrUnder(const std::string& path, const std::string& folder) {
    return path == folder || Under(path, folder);
}

// Whether path lies at or under one of the unreadable folders ("folder: reason").
bool UnderUnreadable(const std::string& path, const std::vector<std::string>& unreadable) {
    return std::any_of(unreadable.begin(), unreadable.end(), [&](const std::string& entry) {
        return AtOrUnder(path, entry.substr(0, entry.rfind(": ")));
    });
}

}  // namespace

ScanResult CRegisterIndex::Scan(const std::vector<std::string>& folders,
                                const std::function<void(const ScanProgress&)>& progress,
                                const std::atomic<bool>* cancel, ScanDepth depth) {
    std::vector<std::string> roots;
    for (const std::string& folder : folders) {
        roots.push_back(WithoutTrailingSlashes(folder));
    }
    std::sort(roots.begin(), roots.end());
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    // A folder inside another one of the list is walked with it.
    std::erase_if(roots, [&](const std::string& root) {
        return std::any_of(roots.begin(), roots.end(),
                           [&](const std::string& other) { return Under(root, other); });
    });
    (void)TakeFailure();  // an earlier call's, told to its caller when asked
    ScanResult result = depth == ScanDepth::kEveryFile
                            ? ScanEveryFile(roots, progress, cancel)
                            : ScanChangedFolders(roots, progress, cancel);
    // Whatever failed on the way, the scan says so: the index may lack rows.
    if (Status failure = TakeFailure(); !failure.ok() && result.indexError.empty()) {
        result.indexError = failure.ToString();
    }
    return result;
}

ScanResult CRegisterIndex::ScanEveryFile(const std::vector<std::string>& roots,
                                         const std::function<void(const ScanProgress&)>& progress,
                                         const std::atomic<bool>* cancel) {
    ScanResult result;
    const std::int64_t scanStart = NowNs();
    std::unordered_map<std::string, std::pair<std::int64_t, std::int64_t>> known;
    bool damaged = false;
    {
        Stmt all(*m_log, "SELECT path, size, mtime FROM entries");
        while (all.Step()) {
            known.emplace(all.ColText(0), std::make_pair(all.ColInt(1), all.ColInt(2)));
        }
        damaged = all.Damaged();
    }
    if (damaged) {
        // Made again from the files, every one of which is read.
        known.clear();
        if (!Rebuild()) {
            result.indexError = FailureText();
            return result;
        }
    }
    std::vector<FileStat> files;
    std::vector<std::pair<std::string, std::int64_t>> folderTimes;
    for (const std::string& root : roots) {
        // Into an empty index every file is read: no need to look at them first.
        Walk(root, files, folderTimes, result.unreadable, cancel, !known.empty());
    }
    if (cancel != nullptr && cancel->load()) {
        // Part of the files were seen: nothing may be taken as gone.
        result.cancelled = true;
        return result;
    }
    result.files = files.size();

    std::vector<const FileStat*> toRead;
    std::unordered_set<std::string_view> seen;
    seen.reserve(files.size());
    for (const FileStat& file : files) {
        seen.insert(file.path);
        const auto it = known.find(file.path);
        if (it == known.end() || it->second != std::make_pair(file.size, file.mtime)) {
            toRead.push_back(&file);
        }
    }
    // Rows of files that are gone, unless their folder could not be read this time.
    std::vector<std::string> gone;
    for (const auto& [path, stamp] : known) {
        if (!seen.contains(path) && !UnderUnreadable(path, result.unreadable)) {
            gone.push_back(path);
        }
    }
    if (!gone.empty()) {
        if (!Write([&] {
                for (const std::string& path : gone) {
                    Remove(path);
                }
            })) {
            result.indexError = FailureText();
            return result;
        }
    }
    result.removed = gone.size();

    if (ReadFiles(std::move(toRead), progress, cancel, result)) {
        // Every folder as it was read; the rest are no longer listed. Left
        // as they are when they are the same: a write would make every
        // connection's kept listing be made again.
        auto settled = Settled(std::move(folderTimes), scanStart);
        std::sort(settled.begin(), settled.end());
        std::vector<std::pair<std::string, std::int64_t>> kept;
        {
            Stmt all(*m_log, "SELECT path, mtime FROM folders ORDER BY path");
            while (all.Step()) {
                kept.emplace_back(all.ColText(0), all.ColInt(1));
            }
        }
        if (kept != settled && !Write([&] {
                Stmt clear(*m_log, "DELETE FROM folders");
                clear.Run();
                Stmt keep(*m_log, "INSERT OR REPLACE INTO folders(path, mtime) VALUES(?1, ?2)");
                for (const auto& [folder, mtime] : settled) {
                    keep.Text(1, folder).Int(2, mtime).Run();
                }
            })) {
            result.indexError = FailureText();
        }
    }
    return result;
}

ScanResult CRegisterIndex::ScanChangedFolders(
    const std::vector<std::string>& roots, const std::function<void(const ScanProgress&)>& progress,
    const std::atomic<bool>* cancel) {
    ScanResult result;
    const std::int64_t scanStart = NowNs();
    std::map<std::string, std::int64_t> known;  // folder to its time at the last scan
    bool damaged = false;
    {
        Stmt all(*m_log, "SELECT path, mtime FROM folders");
        while (all.Step()) {
            known.emplace(all.ColText(0), all.ColInt(1));
        }
        damaged = all.Damaged();
    }
    // A damaged index is made again from the files, every one of which is read.
    const auto rebuild = [&] {
        if (!Rebuild()) {
            ScanResult failed;
            failed.indexError = FailureText();
            return failed;
        }
        return ScanEveryFile(roots, progress, cancel);
    };
    // Into an index without rows (a first indexing) every file is read: they
    // need not be looked at first. Taken to hold rows when it cannot be told.
    bool holdsRows = true;
    if (!damaged) {
        Stmt any(*m_log, "SELECT EXISTS(SELECT 1 FROM entries)");
        holdsRows = !any.Step() || any.ColInt(0) != 0;
        damaged = any.Damaged();
    }
    if (damaged) {
        return rebuild();
    }
    // The folders known under folder, just one level down.
    const auto knownSubfolders = [&](const std::string& folder) {
        std::vector<std::string> subfolders;
        const std::string prefix = folder + "/";
        for (auto it = known.upper_bound(prefix);
             it != known.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
            if (it->first.find('/', prefix.size()) == std::string::npos) {
                subfolders.push_back(it->first);
            }
        }
        return subfolders;
    };
    // The rows of the files right in folder, and the subfolders that hold
    // rows: the rows are in path order, and each subfolder's are skipped over.
    Stmt range(*m_log,
               "SELECT path, size, mtime FROM entries WHERE path >= ?1 AND path < ?2 "
               "ORDER BY path");
    const auto storedFiles = [&](const std::string& folder, std::vector<std::string>& subfolders) {
        std::unordered_map<std::string, std::pair<std::int64_t, std::int64_t>> stored;
        std::string from = folder + "/";
        const std::string to = folder + "0";  // '0' follows '/'
        for (bool more = true; more;) {
            more = false;
            range.Text(1, from).Text(2, to);
            while (range.Step()) {
                std::string path = range.ColText(0);
                const std::size_t slash = path.find('/', folder.size() + 1);
                if (slash == std::string::npos) {
                    stored.emplace(std::move(path),
                                   std::make_pair(range.ColInt(1), range.ColInt(2)));
                    continue;
                }
                subfolders.push_back(path.substr(0, slash));
                from = subfolders.back() + "0";
                more = true;
                break;
            }
            damaged = damaged || range.Damaged();
            range.Reset();
        }
        return stored;
    };

    std::vector<FileStat> files;    // new and changed, to read
    std::vector<std::string> gone;  // files no longer there
    std::vector<std::string> goneFolders;
    std::vector<std::pair<std::string, std::int64_t>> folderTimes;  // of the folders read
    std::unordered_set<std::string> visited;
    const std::function<void(const std::string&)> visit = [&](const std::string& folder) {
        visited.insert(folder);
        struct stat info {};
        const auto it = known.find(folder);
        if (it != known.end() && it->second != kUnsettled && stat(folder.c_str(), &info) == 0 &&
            S_ISDIR(info.st_mode) && MtimeNs(info) == it->second) {
            // Nothing was added, removed or renamed here since the last scan.
            for (const std::string& subfolder : knownSubfolders(folder)) {
                visit(subfolder);
            }
            return;
        }
        std::vector<FileStat> present;
        std::vector<std::string> subfolders;
        std::int64_t mtime = 0;
        if (!ReadFolder(folder, present, subfolders, mtime, result.unreadable, holdsRows)) {
            return;
        }
        std::vector<std::string> storedSubfolders = knownSubfolders(folder);
        auto stored = storedFiles(folder, storedSubfolders);
        for (FileStat& file : present) {
            const auto was = stored.find(file.path);
            const bool same =
                was != stored.end() && was->second == std::make_pair(file.size, file.mtime);
            if (was != stored.end()) {
                stored.erase(was);
            }
            if (!same) {
                files.push_back(std::move(file));
            }
        }
        for (auto& [path, stamp] : stored) {
            gone.push_back(path);
        }
        for (const std::string& subfolder : storedSubfolders) {
            if (std::find(subfolders.begin(), subfolders.end(), subfolder) == subfolders.end()) {
                goneFolders.push_back(subfolder);
            }
        }
        folderTimes.emplace_back(folder, mtime);
        for (const std::string& subfolder : subfolders) {
            visit(subfolder);
        }
    };
    for (const std::string& root : roots) {
        visit(root);
    }
    // Folders no longer under the ones listed take their rows with them.
    for (const auto& [folder, mtime] : known) {
        const bool listed = std::any_of(roots.begin(), roots.end(), [&](const std::string& root) {
            return AtOrUnder(folder, root);
        });
        if (!listed && !visited.contains(folder)) {
            goneFolders.push_back(folder);
        }
    }
    std::erase_if(goneFolders, [&](const std::string& folder) {
        return UnderUnreadable(folder, result.unreadable);
    });
    if (!damaged) {
        // Every row is looked at once: damage where this scan did not go shows too.
        Stmt count(*m_log, "SELECT count(*) FROM entries");
        damaged = !count.Step() && count.Damaged();
    }
    if (damaged) {
        return rebuild();
    }
    if (!gone.empty() || !goneFolders.empty()) {
        if (!Write([&] {
                for (const std::string& path : gone) {
                    Remove(path);
                }
                for (const std::string& folder : goneFolders) {
                    RemoveUnder(folder);
                }
            })) {
            result.indexError = FailureText();
            return result;
        }
    }
    result.removed = gone.size();

    std::vector<const FileStat*> toRead;
    for (const FileStat& file : files) {
        toRead.push_back(&file);
    }
    if (ReadFiles(std::move(toRead), progress, cancel, result) && !folderTimes.empty()) {
        // The folders read are up to date now, their files stored.
        const auto settled = Settled(std::move(folderTimes), scanStart);
        if (!Write([&] {
                Stmt keep(*m_log, "INSERT OR REPLACE INTO folders(path, mtime) VALUES(?1, ?2)");
                for (const auto& [folder, mtime] : settled) {
                    keep.Text(1, folder).Int(2, mtime).Run();
                }
            })) {
            result.indexError = FailureText();
        }
    }
    result.files = Count();
    return result;
}

bool CRegisterIndex::ReadFiles(std::vector<const FileStat*> toRead,
                               const std::function<void(const ScanProgress&)>& progress,
                               const std::atomic<bool>* cancel, ScanResult& result) {
    // In the order of their paths, each transaction adds to the end of the
    // paths' index rather than all over it, and so has far fewer of its
    // pages to write (at 100,000 files, a third of the pages written).
    std::sort(toRead.begin(), toRead.end(),
              [](const FileStat* a, const FileStat* b) { return a->path < b->path; });
    // Reading and checking the files is shared among worker threads, which
    // keep ahead of the storing done here, so that storing overlaps reading;
    // they also make each row ready to store. A transaction stores several
    // batches: each commit costs the search index a merge. The workers keep
    // up to half a transaction's files ahead, so that they go on reading
    // while it commits (with four batches ahead, a first indexing of 100,000
    // files took a sixth longer; sixteen were no quicker than eight).
    const std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
    constexpr std::size_t kAhead = 8;  // batches read ahead of the one being stored
    std::vector<IndexRow> ring(std::min(kAhead * kBatch, toRead.size()));
    std::array<std::size_t, kAhead> readInBatch{};  // files read of each batch in the ring
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;    // the next file a worker takes
    std::size_t stored = 0;  // files stored: their places in the ring are free
    bool stop = false;
    const auto stopped = [&] { return stop || (cancel != nullptr && cancel->load()); };
    const auto work = [&] {
        std::string text;  // of each file in turn
        std::unique_lock lock(mutex);
        while (!stopped() && next < toRead.size()) {
            const std::size_t i = next++;
            changed.wait(lock, [&] { return stopped() || i < stored + ring.size(); });
            if (stopped()) {
                break;
            }
            lock.unlock();
            const FileStat& file = *toRead[i];
            struct stat info {};
            RecordSummary summary = SummarizeRecordFile(file.path, text, &info);
            // As the file was just before it was read: a change while it was
            // read shows at the next scan.
            const bool looked = info.st_mode != 0;
            IndexRow row = MakeRow(file.path, looked ? info.st_size : file.size,
                                   looked ? MtimeNs(info) : file.mtime, std::move(summary));
            lock.lock();
            ring[i % ring.size()] = std::move(row);
            const std::size_t batch = i / kBatch;
            if (++readInBatch[batch % kAhead] == std::min(kBatch, toRead.size() - batch * kBatch)) {
                changed.notify_all();  // ready to store
            }
        }
        changed.notify_all();  // a storing that waits on this worker sees it gone
    };
    std::vector<std::thread> threads;
    for (std::size_t w = 0; w < std::min(workers, (toRead.size() + 15) / 16); ++w) {
        threads.emplace_back(work);
    }
    const auto finish = [&] {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
        for (std::thread& thread : threads) {
            thread.join();
        }
    };
    // Storing many files inserts all over the index's b-trees: with SQLite's
    // usual 2 MiB of cache the same pages are read from the file again and
    // again (a third of a first indexing's system time at 100,000 files).
    // And the log is copied into the index every 32 MiB instead of 4 MiB:
    // fewer copies of the pages that every transaction changes, and a
    // quarter of the waits for the disk (as safe as before: each copy still
    // waits for the log to be on the disk first).
    struct BulkSettings {
        CRegisterIndex& index;
        bool on;
        ~BulkSettings() {
            if (on) {
                ExecOn(index.m_db, "PRAGMA cache_size = -2000");
                ExecOn(index.m_db, "PRAGMA wal_autocheckpoint = 1000");
                // What the longer log still holds goes into the index now, so
                // that a later reader does not look up every page in the log.
                ExecOn(index.m_db, "PRAGMA wal_checkpoint(TRUNCATE)");
            }
        }
    } bulk{*this, toRead.size() > kCommitFiles &&
                      ExecOn(m_db, "PRAGMA cache_size = -16384") == SQLITE_OK &&
                      ExecOn(m_db, "PRAGMA wal_autocheckpoint = 8192") == SQLITE_OK};
    ScanProgress state{0, toRead.size()};
    bool cancelled = false;
    while (stored < toRead.size() && !cancelled) {
        const gint64 began = g_get_monotonic_time();
        const std::size_t from = stored;
        const bool written = Write([&] {
            do {
                const std::size_t end = std::min(toRead.size(), stored + kBatch);
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] {
                    return stopped() || readInBatch[(stored / kBatch) % kAhead] == end - stored;
                });
                if (stopped()) {
                    cancelled = true;
                    return;
                }
                lock.unlock();
                for (std::size_t i = stored; i < end; ++i) {
                    Store(toRead[i]->path, ring[i % ring.size()]);
                }
                lock.lock();
                readInBatch[(stored / kBatch) % kAhead] = 0;
                stored = end;
                changed.notify_all();
            } while (stored < toRead.size() && stored - from < kCommitFiles &&
                     g_get_monotonic_time() - began < kCommitUs);
        });
        if (cancelled) {
            // What was stored of the last batches is kept: it is up to date.
            result.read = written ? stored : from;
            break;
        }
        if (!written) {
            finish();
            result.indexError = FailureText();
            return false;
        }
        result.read = stored;
        state.done = stored;
        if (progress) {
            progress(state);
        }
    }
    finish();
    if (cancelled) {
        result.cancelled = true;
        return false;
    }
    return true;
}

void CRegisterIndex::RemoveUnder(const std::string& folder) {
    Stmt under(*m_log, "SELECT path FROM entries WHERE path > ?1 AND path < ?2");
    under.Text(1, folder + "/").Text(2, folder + "0");
    std::vector<std::string> paths;
    while (under.Step()) {
        paths.push_back(under.ColText(0));
    }
    for (const std::string& each : paths) {
        Remove(each);
    }
    Stmt folders(*m_log, "DELETE FROM folders WHERE path = ?1 OR (path > ?2 AND path < ?3)");
    folders.Text(1, folder).Text(2, folder + "/").Text(3, folder + "0").Run();
}

Status CRegisterIndex::Refresh(const std::string& path) {
    (void)TakeFailure();
    RefreshPath(path);
    return TakeFailure();
}

void CRegisterIndex::RefreshPath(const std::string& rawPath) {
    const std::string path = WithoutTrailingSlashes(rawPath);
    if (Hidden(FileNameOf(path).c_str())) {
        return;
    }
    struct stat info {};
    struct stat linkInfo {};
    const bool exists = stat(path.c_str(), &info) == 0;
    // A link to a folder may lead anywhere, a large folder or the register's
    // own parent among them: the register stays inside its folders.
    const bool linkToFolder = exists && S_ISDIR(info.st_mode) &&
                              lstat(path.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode);
    if (!exists || linkToFolder || (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))) {
        // Gone (or never a file): the path and everything under it.
        Write([&] {
            Remove(path);
            RemoveUnder(path);
        });
        return;
    }
    if (S_ISDIR(info.st_mode)) {
        std::vector<FileStat> files;
        std::vector<std::pair<std::string, std::int64_t>> folderTimes;
        std::vector<std::string> unreadable;
        Walk(path, files, folderTimes, unreadable);
        for (const FileStat& file : files) {
            RefreshPath(file.path);
        }
        return;
    }
    m_st->findId.Text(1, path);
    const bool found = m_st->findId.Step();
    m_st->findId.Reset();
    if (found) {
        Stmt stamp(*m_log, "SELECT size, mtime FROM entries WHERE path = ?1");
        stamp.Text(1, path);
        if (stamp.Step() && stamp.ColInt(0) == info.st_size && stamp.ColInt(1) == MtimeNs(info)) {
            return;
        }
    }
    const IndexRow row = MakeRow(path, info.st_size, MtimeNs(info), SummarizeRecordFile(path));
    Write([&] { Store(path, row); });
}

namespace {

// Runs "SELECT columns" over the rows that pass filter, in the list's order,
// calling each for every row.
void SelectFiltered(FailureLog& db, const RegisterFilter& filter, const char* columns,
                    const std::function<void(const Stmt&)>& each) {
    std::string sql = std::string("SELECT ") + columns + " FROM entries WHERE 1";
    const std::string match = MatchExpression(filter.search);
    if (!match.empty()) {
        sql += " AND id IN (SELECT rowid FROM search WHERE search MATCH ?1)";
    }
    const std::string today = filter.today.empty() ? TodayIso() : filter.today;
    if (filter.expiringWithinDays) {
        sql += " AND is_record AND expiry >= ?2 AND expiry <= ?3";
    }
    if (filter.expired) {
        sql += " AND is_record AND expiry <> '' AND expiry < ?2";
    }
    if (filter.examinedToday) {
        sql += " AND is_record AND exam_date = ?2";
    }
    if (filter.unreported) {
        // Never reported, or changed since: a new report is due.
        sql += " AND is_record AND exam_date <> '' AND (reported_at = '' OR report_changed)";
    }
    if (filter.reportingDue) {
        // Due by midnight today (the last day to report is today) or overdue, or changed since
        // reported.
        sql +=
            " AND is_record AND exam_date <> '' AND ((reported_at = '' AND exam_date <= ?5) OR "
            "report_changed)";
    }
    if (filter.pendingTooLong) {
        sql += " AND is_record AND outcome = 'pending' AND exam_date <> '' AND exam_date < ?4";
    }
    if (filter.status) {
        sql += " AND is_record AND state = ?6";
    }
    sql += OrderClause(filter, !match.empty());
    Stmt stmt(db, sql.c_str());
    if (!stmt.Ok()) {
        return;
    }
    if (!match.empty()) {
        stmt.Text(1, match);
    }
    // Only the parameters up to the last one the conditions use are there.
    const int used = stmt.Parameters();
    const std::string values[] = {today, AddDaysIso(today, filter.expiringWithinDays.value_or(0)),
                                  AddDaysIso(today, -Rules().pendingMaxDays),
                                  AddDaysIso(today, -Rules().reportDaysAfterExam)};
    for (int index = 2; index <= std::min(used, 5); ++index) {
        stmt.Text(index, values[index - 2]);
    }
    if (used >= 6) {
        stmt.Int(6, static_cast<int>(filter.status.value_or(RecordState::kDraft)));
    }
    while (stmt.Step()) {
        each(stmt);
    }
}

// Reads the row a statement selecting kColumns stands on into row, whose
// strings keep their storage from the row before.
void ReadRow(const Stmt& stmt, RegisterRow& row) {
    row.id = stmt.ColInt(0);
    row.path.assign(stmt.ColView(1));
    RecordSummary& r = row.record;
    r.isRecord = stmt.ColInt(2) != 0;
    r.problem.assign(stmt.ColView(3));
    r.lastName.assign(stmt.ColView(4));
    r.firstName.assign(stmt.ColView(5));
    r.middleInitial.assign(stmt.ColView(6));
    r.dateOfBirth.assign(stmt.ColView(7));
    r.licenseNumber.assign(stmt.ColView(8));
    r.licenseState.assign(stmt.ColView(9));
    r.examDate.assign(stmt.ColView(10));
    r.outcome.assign(stmt.ColView(11));
    r.stateOutcome = stmt.ColInt(12) != 0;
    r.expiry.assign(stmt.ColView(13));
    r.reportedAt.assign(stmt.ColView(14));
    r.reportChanged = stmt.ColInt(15) != 0;
    r.state = static_cast<RecordState>(stmt.ColInt(16));
    r.finalizedAt.assign(stmt.ColView(17));
}

}  // namespace

void CRegisterIndex::EnsureOrderIndex(int column) {
    if (OrderValue(column) == nullptr && column != kColFile) {
        return;
    }
    const unsigned bit = 1u << static_cast<unsigned>(column);
    if ((m_orderIndexes & bit) == 0 && Exec(OrderIndexSql(column).c_str())) {
        m_orderIndexes |= bit;
    }
}

std::vector<RegisterRow> CRegisterIndex::Query(const RegisterFilter& filter) {
    std::vector<RegisterRow> rows;
    ForEachRow(filter, [&](const RegisterRow& row) { rows.push_back(row); });
    return rows;
}

void CRegisterIndex::ForEachRow(const RegisterFilter& filter,
                                const std::function<void(const RegisterRow&)>& each) {
    EnsureOrderIndex(filter.sortColumn);
    RegisterRow row;
    SelectFiltered(*m_log, filter, kColumns, [&](const Stmt& stmt) {
        ReadRow(stmt, row);
        each(row);
    });
}

std::pair<std::int64_t, std::int64_t> CRegisterIndex::Version() {
    // data_version changes when another connection commits a change.
    Stmt stmt(*m_log, "PRAGMA data_version");
    return {stmt.Step() ? stmt.ColInt(0) : -1, m_writes};
}

std::vector<ListedEntry> CRegisterIndex::QueryEntries(const RegisterFilter& filter) {
    EnsureOrderIndex(filter.sortColumn);
    RegisterFilter unsearched = filter;
    unsearched.search.clear();
    if (unsearched.today.empty()) {
        unsearched.today = TodayIso();
    }
    const auto version = Version();
    const bool kept = m_listing && m_listing->filter == unsearched && m_listing->version == version;
    const auto listed = [&](const RegisterFilter& which) {
        std::vector<ListedEntry> entries;
        SelectFiltered(*m_log, which, "id, is_record", [&](const Stmt& row) {
            entries.push_back({row.ColInt(0), row.ColInt(1) != 0});
        });
        return entries;
    };
    const std::string match = MatchExpression(filter.search);
    std::vector<std::int64_t> matching;
    if (!match.empty()) {
        Stmt stmt(*m_log, "SELECT rowid FROM search WHERE search MATCH ?1");
        stmt.Text(1, match);
        while (stmt.Step()) {
            matching.push_back(stmt.ColInt(0));
        }
        if (!kept && matching.size() <= kFewMatches) {
            // Sorting a few rows is quicker than listing all of them first.
            return listed(filter);
        }
    }
    if (!kept) {
        const int failuresBefore = m_log->count;
        auto listing = std::make_unique<Listing>(Listing{unsearched, version, listed(unsearched)});
        if (m_log->count != failuresBefore) {
            // Perhaps not whole: given as it is, and not kept.
            m_listing.reset();
            return match.empty() ? std::move(listing->entries) : std::vector<ListedEntry>{};
        }
        m_listing = std::move(listing);
    }
    if (match.empty()) {
        return m_listing->entries;
    }
    // The listing's rows whose ids the search found, in the listing's order.
    const std::int64_t largest =
        matching.empty() ? 0 : *std::max_element(matching.begin(), matching.end());
    std::vector<bool> found(static_cast<std::size_t>(std::max<std::int64_t>(largest, 0)) + 1);
    for (const std::int64_t id : matching) {
        if (id >= 0) {
            found[static_cast<std::size_t>(id)] = true;
        }
    }
    std::vector<ListedEntry> entries;
    entries.reserve(matching.size());
    for (const ListedEntry& entry : m_listing->entries) {
        if (entry.id >= 0 && entry.id <= largest && found[static_cast<std::size_t>(entry.id)]) {
            entries.push_back(entry);
        }
    }
    return entries;
}

std::optional<RegisterRow> CRegisterIndex::Row(std::int64_t id) {
    Stmt& stmt = m_st->rowById;
    stmt.Int(1, id);
    std::optional<RegisterRow> row;
    if (stmt.Step()) {
        ReadRow(stmt, row.emplace());
    }
    stmt.Reset();
    return row;
}

std::size_t CRegisterIndex::Count() {
    Stmt stmt(*m_log, "SELECT count(*) FROM entries");
    return stmt.Step() ? static_cast<std::size_t>(stmt.ColInt(0)) : 0;
}

std::string DefaultIndexPath() {
    return GetDataFolder() + "/register.sqlite";
}

std::vector<std::string> FoldersUnder(const std::string& folder) {
    std::vector<std::string> folders{WithoutTrailingSlashes(folder)};
    std::vector<FolderEntry> entries;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        Env::Default().ListFolder(folders[i], entries);
        for (const FolderEntry& entry : entries) {
            if (entry.type == FileType::kFolder && !Hidden(entry.name.c_str())) {
                folders.push_back(folders[i] + "/" + entry.name);
            }
        }
    }
    return folders;
}

std::vector<std::string> RegisterFolders(const std::vector<std::string>& further) {
    std::vector<std::string> folders{GetDriversFolder()};
    folders.insert(folders.end(), further.begin(), further.end());
    return folders;
}

std::string TodayIso() {
    GDateTime* now = g_date_time_new_now_local();
    gchar* text = g_date_time_format(now, "%Y-%m-%d");
    std::string today(text);
    g_free(text);
    g_date_time_unref(now);
    return today;
}

std::string AddDaysIso(const std::string& date, int days) {
    // Counted in days since 1970-01-01 on the proleptic Gregorian calendar;
    // a listing works out a date or two for each of its rows.
    rules::CalendarDay from;
    if (!rules::ParseIsoDay(date, from)) {
        return "";
    }
    int year = from.year;
    const int month = from.month;
    const int day = from.day;
    // Howard Hinnant's days_from_civil and civil_from_days, for years from 1 on.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = year / 400;
    const int yearOfEra = year - static_cast<int>(era * 400);
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const std::int64_t shifted = era * 146097 + dayOfEra + days;  // days since 0000-03-01
    const std::int64_t newEra = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const auto doe = static_cast<int>(shifted - newEra * 146097);
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    const int newDay = doy - (153 * mp + 2) / 5 + 1;
    const int newMonth = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t newYear = yoe + newEra * 400 + (newMonth <= 2 ? 1 : 0);
    if (newYear < 1 || newYear > 9999) {
        return "";
    }
    std::string text = "0000-00-00";
    const auto put = [&](std::size_t at, std::size_t count, std::int64_t value) {
        for (std::size_t i = at + count; i > at; --i, value /= 10) {
            text[i - 1] = static_cast<char>('0' + value % 10);
        }
    };
    put(0, 4, newYear);
    put(5, 2, newMonth);
    put(8, 2, newDay);
    return text;
}

bool ReportingOverdue(const RecordSummary& record, const std::string& today) {
    if (!record.isRecord || !record.reportedAt.empty() || record.examDate.empty()) {
        return false;
    }
    const std::string lastDay = AddDaysIso(record.examDate, Rules().reportDaysAfterExam);
    return !lastDay.empty() && today > lastDay;
}

std::string ReportingText(const RecordSummary& record, const std::string& today) {
    if (!record.isRecord) {
        return "";
    }
    if (record.reportChanged) {
        return "Changed since reported " + FormatLocal(record.reportedAt) + ": report again";
    }
    if (!record.reportedAt.empty()) {
        return "Reported " + FormatLocal(record.reportedAt);
    }
    const std::string lastDay = AddDaysIso(record.examDate, Rules().reportDaysAfterExam);
    if (lastDay.empty()) {
        return "";
    }
    if (today > lastDay) {  // overdue
        return "OVERDUE: due by the end of " + lastDay;
    }
    return "Due by the end of " + lastDay;
}

}  // namespace kelvarin::reg
