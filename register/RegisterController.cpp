#include "register/RegisterController.h"

#include <glib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <utility>

#include "records/AtomicFile.h"
#include "register/RegisterList.h"
#include "res/Resources.h"
#include "rules/RecordRules.h"

namespace kelvarin::reg {

using platform::FileDialogKind;
using platform::FileDialogRequest;
using platform::MessageIcon;

// What the scanning thread shares with the window's side. owner is read and
// cleared on the UI thread only; the thread merely posts to it.
struct CRegisterController::Shared {
    std::atomic<bool> cancel{false};
    CRegisterController* owner = nullptr;
};

// The folders being watched while the window is shown.
struct CRegisterController::Monitors {
    std::map<std::string, std::unique_ptr<platform::IEventSource>> watches;
};

// The rows listed, as the window reads them: each row is read from the index
// and its cells are made only when the window shows the row.
class CRegisterController::ListedRows final : public platform::IRegisterRows {
  public:
    ListedRows(std::shared_ptr<CRegisterIndex> index, std::vector<ListedEntry> entries,
               std::string today)
        : m_index(std::move(index)), m_entries(std::move(entries)), m_today(std::move(today)) {}
    std::size_t Count() const override { return m_entries.size(); }
    platform::RegisterRowView Row(std::size_t index) const override {
        platform::RegisterRowView view;
        const std::optional<RegisterRow> row = m_index->Row(m_entries.at(index).id);
        if (!row) {
            // Removed since it was listed; the list is made again right after.
            view.cells.resize(kColumnCount);
            view.cells[kColDetermination] = "Removed from the register";
            view.problem = true;
            return view;
        }
        view.cells = WindowCells(*row, m_today);
        view.path = row->path;
        view.problem = !row->record.isRecord;
        view.overdue = ReportingOverdue(row->record, m_today);
        return view;
    }
    std::optional<std::size_t> Find(const std::string& path) const override {
        const std::optional<std::int64_t> id = m_index->IdOf(path);
        if (!id) {
            return std::nullopt;
        }
        const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                        [&](const ListedEntry& entry) { return entry.id == *id; });
        if (found == m_entries.end()) {
            return std::nullopt;
        }
        return static_cast<std::size_t>(found - m_entries.begin());
    }
    std::vector<RegisterRow> Rows() const {
        std::vector<RegisterRow> rows;
        rows.reserve(m_entries.size());
        for (const ListedEntry& entry : m_entries) {
            if (auto row = m_index->Row(entry.id)) {
                rows.push_back(std::move(*row));
            }
        }
        return rows;
    }
    // Whether it lists the same rows as entries, on today: every change to a
    // row gives it a new id.
    bool Lists(const std::vector<ListedEntry>& entries, const std::string& today) const {
        return today == m_today && entries.size() == m_entries.size() &&
               std::equal(entries.begin(), entries.end(), m_entries.begin(),
                          [](const ListedEntry& a, const ListedEntry& b) {
                              return a.id == b.id && a.isRecord == b.isRecord;
                          });
    }
    std::size_t Problems() const {
        return static_cast<std::size_t>(
            std::count_if(m_entries.begin(), m_entries.end(),
                          [](const ListedEntry& entry) { return !entry.isRecord; }));
    }

  private:
    const std::shared_ptr<CRegisterIndex> m_index;
    const std::vector<ListedEntry> m_entries;
    const std::string m_today;
};

namespace {

// File events are gathered for this long and then applied together: a save
// is a new temporary file renamed over the record.
constexpr unsigned kEventDelayMs = 150;
// While scanning, the list is refreshed at most this often.
constexpr std::int64_t kRequeryEveryUs = 400000;
// A scan shows its progress bar once it has lasted this long.
constexpr unsigned kProgressDelayMs = 500;

std::int64_t MonotonicUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string Plural(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

const std::vector<std::string>& FilterTitles() {
    static const std::vector<std::string> titles = {
        "All records",
        "Certificates expiring within 30 days",
        "Certificates expiring within 60 days",
        "Certificates expiring within 90 days",
        "Certificates expired",
        "Not yet reported to the National Registry",
        "Determinations pending for more than " + std::to_string(rules::Rules().pendingMaxDays) +
            " days",
        "National Registry results overdue, due today or changed since reported",
        "Drafts",
        "Determinations pending",
        "Finalized examinations",
        "Examinations changed after finalizing",
        "Examined today",
    };
    return titles;
}

RegisterFilter FilterFor(int choice, const std::string& search, const std::string& today) {
    RegisterFilter filter;
    filter.search = search;
    filter.today = today;
    switch (choice) {
        case kFilterExpiring30:
            filter.expiringWithinDays = 30;
            break;
        case kFilterExpiring60:
            filter.expiringWithinDays = 60;
            break;
        case kFilterExpiring90:
            filter.expiringWithinDays = 90;
            break;
        case kFilterExpired:
            filter.expired = true;
            break;
        case kFilterUnreported:
            filter.unreported = true;
            break;
        case kFilterPendingTooLong:
            filter.pendingTooLong = true;
            break;
        case kFilterReportingDue:
            filter.reportingDue = true;
            break;
        case kFilterDraft:
            filter.status = RecordState::kDraft;
            break;
        case kFilterPending:
            filter.status = RecordState::kPending;
            break;
        case kFilterFinalized:
            filter.status = RecordState::kFinalized;
            break;
        case kFilterChanged:
            filter.status = RecordState::kChanged;
            break;
        case kFilterExaminedToday:
            filter.examinedToday = true;
            break;
        default:
            break;
    }
    return filter;
}

CRegisterController::CRegisterController(platform::IShell& shell, Hooks hooks)
    : m_shell(shell), m_hooks(std::move(hooks)) {
    if (m_hooks.indexPath.empty()) {
        m_hooks.indexPath = DefaultIndexPath();
    }
}

CRegisterController::~CRegisterController() {
    StopScan();
    StopWatching();
}

void CRegisterController::Show() {
    m_folders = m_hooks.folders ? m_hooks.folders() : RegisterFolders({});
    if (!m_window) {
        platform::RegisterWindowDescription description;
        description.title = std::string("Drivers - ") + kAppTitle;
        description.columns = ColumnTitles();
        description.columnChars = ColumnChars();
        description.filters = FilterTitles();
        description.searchHint = "Search name, licence, date of birth or file";
        description.overdueColumn = kColRegistry;
        description.problemColumn = kColDetermination;
        m_window = m_shell.CreateRegisterWindow(description, *this);
        if (!m_window) {
            return;
        }
    }
    if (!m_index) {
        m_index = CRegisterIndex::Open(m_hooks.indexPath, m_indexError);
        if (!m_index) {
            // Nowhere to keep it: the register still works, from memory.
            std::string error;
            m_index = CRegisterIndex::Open(":memory:", error);
        }
    }
    Requery();
    m_window->Present();
    if (!Scanning() && !Checking()) {
        StartScan();
    }
}

void CRegisterController::StartScan() {
    if (!m_index) {
        return;
    }
    StopWatching();
    m_shared = std::make_shared<Shared>();
    m_shared->owner = this;
    m_scanStatus.clear();
    m_scanning = true;
    SetScanProgress(0.0, "Looking for records…");
    if (!m_indexError.empty()) {
        // The index is in memory and cannot be shared with a thread: read here.
        // Everything was read, so there is nothing to check afterwards.
        OnScanDone(m_index->Scan(m_folders));
        return;
    }
    m_checking = true;
    // Work for the window is posted to the loop, and dropped there once the
    // controller has stopped the scan.
    const auto post = [&loop = m_shell.EventLoop(), shared = m_shared](auto task) {
        loop.Post([shared, task = std::move(task)] {
            if (shared->owner != nullptr) {
                task(*shared->owner);
            }
        });
    };
    m_scan = std::thread([post, shared = m_shared, folders = m_folders, path = m_hooks.indexPath] {
        std::string error;
        ScanResult result;
        auto index = CRegisterIndex::Open(path, error);
        if (index) {
            result = index->Scan(
                folders,
                [&](const ScanProgress& progress) {
                    post([progress](CRegisterController& self) { self.OnScanProgress(progress); });
                },
                &shared->cancel);
        } else {
            result.unreadable.push_back(error);
        }
        post([result](CRegisterController& self) { self.OnScanDone(result); });
        // Then, quietly, damage to the index that a scan does not come across
        // (one found damaged is made anew, and filled here), and every file,
        // for files written over in place, which leave their folder's time as
        // it was. This thread gives way to the window meanwhile.
        ScanResult check;
        if (index && !result.cancelled) {
            setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
            index->CheckIntegrity();
            check = index->Scan(folders, {}, &shared->cancel, ScanDepth::kEveryFile);
        }
        post([check](CRegisterController& self) { self.OnCheckDone(check); });
    });
}

void CRegisterController::StopScan() {
    if (m_shared) {
        m_shared->cancel = true;
        m_shared->owner = nullptr;
    }
    if (m_scan.joinable()) {
        m_scan.join();
    }
    m_scanning = false;
    m_checking = false;
}

void CRegisterController::OnScanProgress(const ScanProgress& progress) {
    if (progress.total > 0) {
        SetScanProgress(static_cast<double>(progress.done) / static_cast<double>(progress.total),
                        "Reading records: " + std::to_string(progress.done) + " of " +
                            std::to_string(progress.total));
    }
    if (MonotonicUs() - m_lastRequery >= kRequeryEveryUs) {
        Requery();
    }
}

// A scan that ends sooner shows no bar: it would only flash, and take a
// row's room from the list and give it back.
void CRegisterController::SetScanProgress(double fraction, std::string text) {
    m_progressFraction = fraction;
    m_progressText = std::move(text);
    if (m_progressShown) {
        m_window->SetProgress(m_progressFraction, m_progressText);
    } else if (!m_progressDelay) {
        m_progressDelay = m_shell.EventLoop().After(kProgressDelayMs, [this] {
            m_progressShown = true;
            m_window->SetProgress(m_progressFraction, m_progressText);
        });
    }
}

void CRegisterController::EndScanProgress() {
    m_progressDelay.reset();
    if (m_progressShown) {
        m_progressShown = false;
        m_window->SetProgress(std::nullopt, "");
    }
}

void CRegisterController::OnScanDone(const ScanResult& result) {
    m_scanning = false;
    EndScanProgress();
    for (const std::string& folder : result.unreadable) {
        m_scanStatus += (m_scanStatus.empty() ? "Cannot read " : "; ") + folder;
    }
    if (!result.indexError.empty()) {
        m_scanStatus += (m_scanStatus.empty() ? "" : ". ") +
                        std::string("The index could not be brought up to date: ") +
                        result.indexError;
    }
    Requery();
    if (!result.cancelled) {
        for (const std::string& folder : m_folders) {
            Watch(folder);
        }
    }
}

void CRegisterController::OnCheckDone(const ScanResult& result) {
    if (m_scan.joinable()) {
        m_scan.join();
    }
    m_checking = false;
    if (result.read > 0 || result.removed > 0) {
        Requery();
    }
}

void CRegisterController::Requery() {
    if (!m_index || !m_window) {
        return;
    }
    m_today = TodayIso();
    RegisterFilter filter = FilterFor(m_filter, m_search, m_today);
    filter.sortColumn = m_sortColumn;
    filter.descending = m_descending;
    std::vector<ListedEntry> entries = m_index->QueryEntries(filter);
    if (const Status failure = m_index->TakeFailure(); !failure.ok()) {
        // The list may lack rows: the status line says why.
        m_scanStatus = failure.ToString();
    }
    m_lastRequery = MonotonicUs();
    if (m_rows && m_rows->Lists(entries, m_today)) {
        // The rows shown are the rows: a large list is not laid out again.
        ShowStatus();
        return;
    }
    m_rows = std::make_shared<const ListedRows>(m_index, std::move(entries), m_today);
    ShowRows();
}

std::vector<RegisterRow> CRegisterController::Rows() const {
    return m_rows ? m_rows->Rows() : std::vector<RegisterRow>{};
}

void CRegisterController::ShowRows() {
    m_window->SetRows(m_rows);
    ShowStatus();
}

void CRegisterController::ShowStatus() {
    const std::size_t problems = m_rows->Problems();
    std::string status = Plural(m_rows->Count(), "file listed", "files listed");
    if (problems > 0) {
        status += ", " + Plural(problems, "is not a readable record", "are not readable records");
    }
    if (!m_scanStatus.empty()) {
        status += ". " + m_scanStatus;
    }
    m_window->SetStatus(status);
}

void CRegisterController::OnSearchChanged(const std::string& text) {
    m_search = text;
    Requery();
}

void CRegisterController::ShowFiltered(int choice) {
    Show();
    if (m_window) {
        m_window->SetFilter(choice);
    }
}

void CRegisterController::OnFilterChanged(int index) {
    m_filter = index >= 0 && index < kFilterCount ? index : kFilterAll;
    Requery();
}

void CRegisterController::OnSortChanged(int column, bool descending) {
    m_sortColumn = column >= 0 && column < kColumnCount ? column : kColName;
    m_descending = descending;
    Requery();
}

void CRegisterController::OnRowActivated(const std::string& path) {
    if (m_hooks.openRecord) {
        m_hooks.openRecord(path);
    }
}

void CRegisterController::OnNewExamination(const std::string& path) {
    if (m_hooks.newExamination) {
        m_hooks.newExamination(path);
    }
}

void CRegisterController::OnExport() {
    FileDialogRequest request;
    request.kind = FileDialogKind::kSave;
    request.title = "Export List";
    request.defaultExtension = "csv";
    request.initialName = "drivers.csv";
    request.initialFolder = g_get_home_dir();
    request.filters = {{"CSV Files (*.csv)", "*.csv"}};
    request.overwritePrompt = true;
    const auto path = m_shell.RunFileDialog(request);
    if (!path) {
        return;
    }
    const std::vector<RegisterRow> rows = Rows();
    if (const Status written = WriteFileAtomically(*path, RowsToCsv(rows, m_today));
        !written.ok()) {
        m_shell.ShowMessage("The list could not be exported. " + written.ToString() + ".",
                            MessageIcon::kError, kAppTitle);
        return;
    }
    m_window->SetStatus("Exported " + Plural(rows.size(), "row", "rows") + " to " + *path);
}

void CRegisterController::OnAddFolder() {
    FileDialogRequest request;
    request.kind = FileDialogKind::kFolder;
    request.title = "Add a Folder to the Register";
    request.initialFolder = g_get_home_dir();
    const auto folder = m_shell.RunFileDialog(request);
    if (!folder || !m_hooks.addFolder) {
        return;
    }
    m_hooks.addFolder(*folder);
    m_folders = m_hooks.folders ? m_hooks.folders() : RegisterFolders({*folder});
    StopScan();
    StartScan();
}

void CRegisterController::OnHidden() {
    StopScan();
    StopWatching();
    EndScanProgress();
}

void CRegisterController::Watch(const std::string& folder) {
    if (!m_monitors) {
        m_monitors = std::make_unique<Monitors>();
    }
    for (const std::string& each : FoldersUnder(folder)) {
        auto& watch = m_monitors->watches[each];
        if (!watch) {
            watch = m_shell.EventLoop().WatchFolder(
                each, [this](const std::string& path) { OnFileEvent(path); });
        }
    }
}

void CRegisterController::StopWatching() {
    m_monitors.reset();
    m_pendingPaths.clear();
    m_pendingTimer.reset();
}

void CRegisterController::OnFileEvent(const std::string& path) {
    m_pendingPaths.insert(path);
    if (!m_pendingTimer) {
        m_pendingTimer = m_shell.EventLoop().After(kEventDelayMs, [this] {
            m_pendingTimer.reset();  // fired
            ApplyFileEvents();
        });
    }
}

void CRegisterController::ApplyFileEvents() {
    const std::set<std::string> paths = std::exchange(m_pendingPaths, {});
    for (const std::string& path : paths) {
        // A file moved out of the folders goes with the event for its old path.
        const bool inFolders =
            std::any_of(m_folders.begin(), m_folders.end(), [&](const std::string& folder) {
                return path == folder || path.starts_with(folder + "/");
            });
        if (!inFolders) {
            continue;
        }
        // One of the register's own folders, which may be a link the examiner
        // chose: its files' events say what changed, unless it is gone.
        if (std::find(m_folders.begin(), m_folders.end(), path) != m_folders.end() &&
            g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
            continue;
        }
        if (const Status refreshed = m_index->Refresh(path); !refreshed.ok()) {
            m_scanStatus = refreshed.ToString();
        }
        if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) &&
            !g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK)) {
            Watch(path);
        }
    }
    Requery();
}

}  // namespace kelvarin::reg
