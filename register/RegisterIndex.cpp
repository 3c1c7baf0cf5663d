#include "register/RegisterIndex.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "records/StorageLocations.h"

namespace kelvarin::reg {
namespace {

// Bumped whenever the tables or what is read from a record change: an index
// of another version is rebuilt.
constexpr int kSchemaVersion = 3;

// Files stored per transaction; progress is reported after each.
constexpr std::size_t kBatch = 256;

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
  expiry TEXT NOT NULL, reported_at TEXT NOT NULL,
  sort_key TEXT NOT NULL);
CREATE INDEX entries_sort ON entries(sort_key = '', sort_key, path, is_record);
CREATE VIRTUAL TABLE search USING fts5(name, licence, dob, file,
  tokenize = "unicode61 remove_diacritics 2", prefix = '1 2 3');
)sql";

// The list's order, rows without a driver's name last. The index above holds
// it (and whether each row is a record), so listing every row reads the index
// alone and sorts nothing.
constexpr char kOrder[] = " ORDER BY sort_key = '', sort_key, path";

constexpr char kColumns[] =
    "id, path, is_record, problem, last, first, middle, dob, lic_no, lic_state, exam_date, "
    "outcome, state_outcome, expiry, reported_at";

struct FileStat {
    std::string path;
    std::int64_t size;
    std::int64_t mtime;
};

std::int64_t MtimeNs(const struct stat& info) {
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

bool Hidden(const char* name) {
    return name[0] == '.';
}

// Collects the regular files under folder, recursively. Folders reached
// through symbolic links are not entered, so a link cannot lead in a circle.
void Walk(const std::string& folder, std::vector<FileStat>& files,
          std::vector<std::string>& unreadable) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        unreadable.push_back(folder + ": " + std::strerror(errno));
        return;
    }
    const int dirFd = dirfd(dir);
    std::vector<std::string> subfolders;
    while (const dirent* entry = readdir(dir)) {
        if (Hidden(entry->d_name)) {
            continue;
        }
        std::string path = folder + "/" + entry->d_name;
        if (entry->d_type == DT_DIR) {
            subfolders.push_back(std::move(path));
            continue;
        }
        struct stat info {};
        if (fstatat(dirFd, entry->d_name, &info, 0) != 0) {
            continue;  // a dangling link or a file removed meanwhile
        }
        if (S_ISDIR(info.st_mode)) {
            struct stat linkInfo {};
            if (fstatat(dirFd, entry->d_name, &linkInfo, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISDIR(linkInfo.st_mode)) {
                subfolders.push_back(std::move(path));
            }
        } else if (S_ISREG(info.st_mode)) {
            files.push_back(
                {std::move(path), static_cast<std::int64_t>(info.st_size), MtimeNs(info)});
        }
    }
    closedir(dir);
    for (const std::string& subfolder : subfolders) {
        Walk(subfolder, files, unreadable);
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

std::string SortKey(const RecordSummary& record) {
    gchar* ascii = g_str_to_ascii(DriverName(record).c_str(), "C");
    gchar* lower = g_ascii_strdown(ascii, -1);
    std::string key(lower);
    g_free(lower);
    g_free(ascii);
    return key;
}

class Stmt {
  public:
    Stmt(sqlite3* db, const char* sql) {
        sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr);
    }
    ~Stmt() { sqlite3_finalize(m_stmt); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    bool Ok() const { return m_stmt != nullptr; }
    Stmt& Text(int index, const std::string& value) {
        sqlite3_bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& Int(int index, std::int64_t value) {
        sqlite3_bind_int64(m_stmt, index, value);
        return *this;
    }
    bool Step() { return sqlite3_step(m_stmt) == SQLITE_ROW; }
    void Run() {
        sqlite3_step(m_stmt);
        Reset();
    }
    void Reset() {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    std::int64_t ColInt(int column) const { return sqlite3_column_int64(m_stmt, column); }
    std::string ColText(int column) const {
        const auto* text = sqlite3_column_text(m_stmt, column);
        return text == nullptr
                   ? std::string()
                   : std::string(reinterpret_cast<const char*>(text),
                                 static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)));
    }

  private:
    sqlite3_stmt* m_stmt = nullptr;
};

bool ExecOn(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Opens path and makes sure it holds a usable index of this version. Null when not.
sqlite3* OpenChecked(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 5000);
    int version = -1;
    {
        Stmt stmt(db, "PRAGMA user_version");
        if (stmt.Ok() && stmt.Step()) {
            version = static_cast<int>(stmt.ColInt(0));
        }
    }
    bool usable = false;
    if (version == 0) {
        // New (or never finished): made afresh, in one transaction.
        usable = ExecOn(db, "PRAGMA journal_mode=WAL") && ExecOn(db, "BEGIN IMMEDIATE") &&
                 ExecOn(db, "DROP TABLE IF EXISTS search; DROP TABLE IF EXISTS entries") &&
                 ExecOn(db, kSchema) &&
                 ExecOn(db, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str()) &&
                 ExecOn(db, "COMMIT");
    } else if (version == kSchemaVersion) {
        Stmt probe(db, "SELECT count(*) FROM entries");
        Stmt probeSearch(db, "SELECT rowid FROM search WHERE search MATCH 'a*' LIMIT 1");
        usable =
            probe.Ok() && probe.Step() && probeSearch.Ok() && ExecOn(db, "PRAGMA journal_mode=WAL");
    }
    if (!usable) {
        sqlite3_close(db);
        return nullptr;
    }
    ExecOn(db, "PRAGMA synchronous=NORMAL");
    return db;
}

void RemoveIndexFiles(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        unlink((path + suffix).c_str());
    }
}

bool PrepareFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    fchmod(fd, 0600);
    close(fd);
    return true;
}

std::string FormatLocal(const std::string& isoDateTime) {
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

}  // namespace

struct CRegisterIndex::Statements {
    explicit Statements(sqlite3* db)
        : findId(db, "SELECT id FROM entries WHERE path = ?1"),
          deleteEntry(db, "DELETE FROM entries WHERE id = ?1"),
          deleteSearch(db, "DELETE FROM search WHERE rowid = ?1"),
          rowById(db, (std::string("SELECT ") + kColumns + " FROM entries WHERE id = ?1").c_str()),
          insertEntry(db,
                      "INSERT INTO entries(path, size, mtime, is_record, problem, last, first, "
                      "middle, dob, lic_no, lic_state, exam_date, outcome, state_outcome, expiry, "
                      "reported_at, sort_key) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
                      "?12, ?13, ?14, ?15, ?16, ?17)"),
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

CRegisterIndex::CRegisterIndex(sqlite3* db) : m_db(db), m_st(std::make_unique<Statements>(db)) {}

CRegisterIndex::~CRegisterIndex() {
    m_st.reset();
    sqlite3_close(m_db);
}

std::unique_ptr<CRegisterIndex> CRegisterIndex::Open(const std::string& path, std::string& error) {
    const bool inMemory = path == ":memory:";
    if (!inMemory && !PrepareFile(path)) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    sqlite3* db = OpenChecked(path);
    if (db == nullptr && !inMemory) {
        // Damaged, or made by another version: the files are the truth, start again.
        RemoveIndexFiles(path);
        if (PrepareFile(path)) {
            db = OpenChecked(path);
        }
    }
    if (db == nullptr) {
        error = path + ": the index cannot be created";
        return nullptr;
    }
    return std::unique_ptr<CRegisterIndex>(new CRegisterIndex(db));
}

bool CRegisterIndex::Exec(const char* sql) {
    return ExecOn(m_db, sql);
}

void CRegisterIndex::Remove(const std::string& path) {
    m_st->findId.Text(1, path);
    const bool found = m_st->findId.Step();
    const std::int64_t id = found ? m_st->findId.ColInt(0) : 0;
    m_st->findId.Reset();
    if (found) {
        m_st->deleteSearch.Int(1, id).Run();
        m_st->deleteEntry.Int(1, id).Run();
    }
}

void CRegisterIndex::Store(const std::string& path, std::int64_t size, std::int64_t mtime,
                           const RecordSummary& r) {
    Remove(path);
    Stmt& insert = m_st->insertEntry;
    insert.Text(1, path).Int(2, size).Int(3, mtime).Int(4, r.isRecord ? 1 : 0).Text(5, r.problem);
    insert.Text(6, r.lastName).Text(7, r.firstName).Text(8, r.middleInitial).Text(9, r.dateOfBirth);
    insert.Text(10, r.licenseNumber).Text(11, r.licenseState).Text(12, r.examDate);
    insert.Text(13, r.outcome).Int(14, r.stateOutcome ? 1 : 0).Text(15, r.expiry);
    insert.Text(16, r.reportedAt).Text(17, SortKey(r));
    insert.Run();
    const std::int64_t id = sqlite3_last_insert_rowid(m_db);

    std::string dob = r.dateOfBirth;
    if (dob.size() == 10) {
        // Also as the examiner may type it: MM/DD/YYYY and the digits run together.
        const std::string us = dob.substr(5, 2) + "/" + dob.substr(8, 2) + "/" + dob.substr(0, 4);
        dob += " " + us + " " + AlnumOnly(r.dateOfBirth) + " " + AlnumOnly(us);
    }
    Stmt& search = m_st->insertSearch;
    search.Int(1, id)
        .Text(2, r.lastName + " " + r.firstName + " " + r.middleInitial)
        .Text(3, r.licenseNumber + " " + AlnumOnly(r.licenseNumber) + " " + r.licenseState)
        .Text(4, dob)
        .Text(5, FileNameOf(path));
    search.Run();
}

ScanResult CRegisterIndex::Scan(const std::vector<std::string>& folders,
                                const std::function<void(const ScanProgress&)>& progress,
                                const std::atomic<bool>* cancel) {
    ScanResult result;
    std::vector<std::string> roots;
    for (const std::string& folder : folders) {
        roots.push_back(WithoutTrailingSlashes(folder));
    }
    std::sort(roots.begin(), roots.end());
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());

    std::vector<FileStat> files;
    for (const std::string& root : roots) {
        // A folder inside another one of the list is walked with it.
        const bool nested = std::any_of(roots.begin(), roots.end(), [&](const std::string& other) {
            return Under(root, other);
        });
        if (!nested) {
            Walk(root, files, result.unreadable);
        }
    }
    result.files = files.size();

    std::unordered_map<std::string, std::pair<std::int64_t, std::int64_t>> known;
    {
        Stmt all(m_db, "SELECT path, size, mtime FROM entries");
        while (all.Step()) {
            known.emplace(all.ColText(0), std::make_pair(all.ColInt(1), all.ColInt(2)));
        }
    }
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
        if (seen.contains(path)) {
            continue;
        }
        const bool kept = std::any_of(
            result.unreadable.begin(), result.unreadable.end(), [&](const std::string& entry) {
                const std::string folder = entry.substr(0, entry.rfind(": "));
                return Under(path, folder);
            });
        if (!kept) {
            gone.push_back(path);
        }
    }
    if (!gone.empty()) {
        Exec("BEGIN IMMEDIATE");
        for (const std::string& path : gone) {
            Remove(path);
        }
        Exec("COMMIT");
    }
    result.removed = gone.size();

    // Reading and checking the files is shared among the processors; storing
    // is done here, a batch per transaction.
    const std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
    ScanProgress state{0, toRead.size()};
    std::vector<RecordSummary> summaries;
    for (std::size_t start = 0; start < toRead.size(); start += kBatch) {
        if (cancel != nullptr && cancel->load()) {
            result.cancelled = true;
            break;
        }
        const std::size_t end = std::min(toRead.size(), start + kBatch);
        summaries.assign(end - start, {});
        std::atomic<std::size_t> next{start};
        const auto work = [&] {
            for (std::size_t i = next++; i < end; i = next++) {
                summaries[i - start] = SummarizeRecordFile(toRead[i]->path);
            }
        };
        std::vector<std::thread> threads;
        for (std::size_t w = 1; w < workers && end - start > 16; ++w) {
            threads.emplace_back(work);
        }
        work();
        for (std::thread& thread : threads) {
            thread.join();
        }
        Exec("BEGIN IMMEDIATE");
        for (std::size_t i = start; i < end; ++i) {
            Store(toRead[i]->path, toRead[i]->size, toRead[i]->mtime, summaries[i - start]);
        }
        Exec("COMMIT");
        result.read += end - start;
        state.done = end;
        if (progress) {
            progress(state);
        }
    }
    return result;
}

void CRegisterIndex::Refresh(const std::string& rawPath) {
    const std::string path = WithoutTrailingSlashes(rawPath);
    if (Hidden(FileNameOf(path).c_str())) {
        return;
    }
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))) {
        // Gone (or never a file): the path and everything under it.
        Exec("BEGIN IMMEDIATE");
        Remove(path);
        Stmt under(m_db, "SELECT path FROM entries WHERE path > ?1 AND path < ?2");
        under.Text(1, path + "/").Text(2, path + "0");
        std::vector<std::string> paths;
        while (under.Step()) {
            paths.push_back(under.ColText(0));
        }
        for (const std::string& each : paths) {
            Remove(each);
        }
        Exec("COMMIT");
        return;
    }
    if (S_ISDIR(info.st_mode)) {
        std::vector<FileStat> files;
        std::vector<std::string> unreadable;
        Walk(path, files, unreadable);
        for (const FileStat& file : files) {
            Refresh(file.path);
        }
        return;
    }
    m_st->findId.Text(1, path);
    const bool found = m_st->findId.Step();
    m_st->findId.Reset();
    if (found) {
        Stmt stamp(m_db, "SELECT size, mtime FROM entries WHERE path = ?1");
        stamp.Text(1, path);
        if (stamp.Step() && stamp.ColInt(0) == info.st_size && stamp.ColInt(1) == MtimeNs(info)) {
            return;
        }
    }
    const RecordSummary summary = SummarizeRecordFile(path);
    Exec("BEGIN IMMEDIATE");
    Store(path, info.st_size, MtimeNs(info), summary);
    Exec("COMMIT");
}

namespace {

// Runs "SELECT columns" over the rows that pass filter, in the list's order,
// calling each for every row.
void SelectFiltered(sqlite3* db, const RegisterFilter& filter, const char* columns,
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
    if (filter.unreported) {
        sql += " AND is_record AND exam_date <> '' AND reported_at = ''";
    }
    if (filter.pendingPast45Days) {
        sql += " AND is_record AND outcome = 'pending' AND exam_date <> '' AND exam_date < ?4";
    }
    sql += kOrder;
    Stmt stmt(db, sql.c_str());
    if (!stmt.Ok()) {
        return;
    }
    if (!match.empty()) {
        stmt.Text(1, match);
    }
    stmt.Text(2, today);
    stmt.Text(3, AddDaysIso(today, filter.expiringWithinDays.value_or(0)));
    stmt.Text(4, AddDaysIso(today, -45));
    while (stmt.Step()) {
        each(stmt);
    }
}

// The row a statement selecting kColumns stands on.
RegisterRow ReadRow(const Stmt& stmt) {
    RegisterRow row;
    row.id = stmt.ColInt(0);
    row.path = stmt.ColText(1);
    RecordSummary& r = row.record;
    r.isRecord = stmt.ColInt(2) != 0;
    r.problem = stmt.ColText(3);
    r.lastName = stmt.ColText(4);
    r.firstName = stmt.ColText(5);
    r.middleInitial = stmt.ColText(6);
    r.dateOfBirth = stmt.ColText(7);
    r.licenseNumber = stmt.ColText(8);
    r.licenseState = stmt.ColText(9);
    r.examDate = stmt.ColText(10);
    r.outcome = stmt.ColText(11);
    r.stateOutcome = stmt.ColInt(12) != 0;
    r.expiry = stmt.ColText(13);
    r.reportedAt = stmt.ColText(14);
    return row;
}

}  // namespace

std::vector<RegisterRow> CRegisterIndex::Query(const RegisterFilter& filter) {
    std::vector<RegisterRow> rows;
    SelectFiltered(m_db, filter, kColumns,
                   [&](const Stmt& stmt) { rows.push_back(ReadRow(stmt)); });
    return rows;
}

std::vector<ListedEntry> CRegisterIndex::QueryEntries(const RegisterFilter& filter) {
    std::vector<ListedEntry> entries;
    SelectFiltered(m_db, filter, "id, is_record", [&](const Stmt& stmt) {
        entries.push_back({stmt.ColInt(0), stmt.ColInt(1) != 0});
    });
    return entries;
}

std::optional<RegisterRow> CRegisterIndex::Row(std::int64_t id) {
    Stmt& stmt = m_st->rowById;
    stmt.Int(1, id);
    std::optional<RegisterRow> row;
    if (stmt.Step()) {
        row = ReadRow(stmt);
    }
    stmt.Reset();
    return row;
}

std::size_t CRegisterIndex::Count() {
    Stmt stmt(m_db, "SELECT count(*) FROM entries");
    return stmt.Step() ? static_cast<std::size_t>(stmt.ColInt(0)) : 0;
}

std::string DefaultIndexPath() {
    return GetDataFolder() + "/register.sqlite";
}

std::vector<std::string> FoldersUnder(const std::string& folder) {
    std::vector<std::string> folders{WithoutTrailingSlashes(folder)};
    for (std::size_t i = 0; i < folders.size(); ++i) {
        DIR* dir = opendir(folders[i].c_str());
        if (dir == nullptr) {
            continue;
        }
        while (const dirent* entry = readdir(dir)) {
            struct stat info {};
            if (!Hidden(entry->d_name) &&
                (entry->d_type == DT_DIR ||
                 (entry->d_type == DT_UNKNOWN &&
                  fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                  S_ISDIR(info.st_mode)))) {
                folders.push_back(folders[i] + "/" + entry->d_name);
            }
        }
        closedir(dir);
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
    int year = 0;
    int month = 0;
    int day = 0;
    if (date.size() != 10 || std::sscanf(date.c_str(), "%4d-%2d-%2d", &year, &month, &day) != 3 ||
        !g_date_valid_dmy(static_cast<GDateDay>(day), static_cast<GDateMonth>(month),
                          static_cast<GDateYear>(year))) {
        return "";
    }
    GDate* value = g_date_new_dmy(static_cast<GDateDay>(day), static_cast<GDateMonth>(month),
                                  static_cast<GDateYear>(year));
    if (days >= 0) {
        g_date_add_days(value, static_cast<guint>(days));
    } else {
        g_date_subtract_days(value, static_cast<guint>(-days));
    }
    char text[16];
    g_snprintf(text, sizeof text, "%04u-%02u-%02u", g_date_get_year(value),
               static_cast<unsigned>(g_date_get_month(value)), g_date_get_day(value));
    g_date_free(value);
    return text;
}

bool ReportingOverdue(const RecordSummary& record, const std::string& today) {
    if (!record.isRecord || !record.reportedAt.empty() || record.examDate.empty()) {
        return false;
    }
    const std::string lastDay = AddDaysIso(record.examDate, 1);
    return !lastDay.empty() && today > lastDay;
}

std::string ReportingText(const RecordSummary& record, const std::string& today) {
    if (!record.isRecord) {
        return "";
    }
    if (!record.reportedAt.empty()) {
        return "Reported " + FormatLocal(record.reportedAt);
    }
    const std::string lastDay = AddDaysIso(record.examDate, 1);
    if (lastDay.empty()) {
        return "";
    }
    if (ReportingOverdue(record, today)) {
        return "OVERDUE: due by the end of " + lastDay;
    }
    return "Due by the end of " + lastDay;
}

}  // namespace kelvarin::reg
