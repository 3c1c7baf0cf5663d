// CRegisterController: the driver register window's logic. It shows what the
// index already holds at once, brings the index up to date on a thread of its
// own while the window stays usable (reading the folders whose time changed,
// then checking every file for changes made in place), follows the folders
// through the event loop's folder watches while the window is shown, and answers the window's
// search, filter, order, export, folder and open requests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/RegisterWindow.h"
#include "platform/Shell.h"
#include "register/RegisterIndex.h"

namespace kelvarin::reg {

// The filter choices of the window, in order.
enum RegisterFilterChoice : int {
    kFilterAll,
    kFilterExpiring30,
    kFilterExpiring60,
    kFilterExpiring90,
    kFilterExpired,
    kFilterUnreported,
    kFilterPendingTooLong,
    kFilterReportingDue,
    kFilterDraft,
    kFilterPending,
    kFilterFinalized,
    kFilterChanged,
    kFilterExaminedToday,
    kFilterCount,
};

// The window's filter titles, in RegisterFilterChoice order.
const std::vector<std::string>& FilterTitles();

// The filter of a choice, judged on today.
RegisterFilter FilterFor(int choice, const std::string& search, const std::string& today);

class CRegisterController : public platform::IRegisterEvents {
  public:
    struct Hooks {
        // The folders to list, asked anew each time the window is shown.
        std::function<std::vector<std::string>()> folders;
        // Adds a further folder to the settings.
        std::function<void(const std::string&)> addFolder;
        // Opens a record into the main window.
        std::function<void(const std::string&)> openRecord;
        // Starts the driver's next examination in the main window from a record.
        std::function<void(const std::string&)> newExamination;
        // The index file; DefaultIndexPath() when empty.
        std::string indexPath;
    };

    CRegisterController(platform::IShell& shell, Hooks hooks);
    ~CRegisterController() override;
    CRegisterController(const CRegisterController&) = delete;
    CRegisterController& operator=(const CRegisterController&) = delete;

    // Shows the window (creating it the first time), lists what the index
    // holds and starts bringing it up to date.
    void Show();
    // Shows the window with the filter choice (a RegisterFilterChoice) in force.
    void ShowFiltered(int choice);

    // Window events.
    void OnSearchChanged(const std::string& text) override;
    void OnFilterChanged(int index) override;
    void OnSortChanged(int column, bool descending) override;
    void OnRowActivated(const std::string& path) override;
    void OnNewExamination(const std::string& path) override;
    void OnExport() override;
    void OnAddFolder() override;
    void OnHidden() override;

    // What is listed now, read from the index.
    std::vector<RegisterRow> Rows() const;
    // Whether the index is being brought up to date with the folders that changed.
    bool Scanning() const { return m_scanning; }
    // Whether every file is being checked for changes made in place, after that.
    bool Checking() const { return m_checking; }

  private:
    struct Shared;
    struct Monitors;
    class ListedRows;

    void StartScan();
    void StopScan();
    void OnScanProgress(const ScanProgress& progress);
    void OnScanDone(const ScanResult& result);
    void OnCheckDone(const ScanResult& result);
    // The scan's progress: shown once the scan has lasted kProgressDelayMs.
    void SetScanProgress(double fraction, std::string text);
    void EndScanProgress();
    void Requery();
    void ShowRows();
    void ShowStatus();
    void Watch(const std::string& folder);
    void StopWatching();
    void OnFileEvent(const std::string& path);
    void ApplyFileEvents();

    platform::IShell& m_shell;
    Hooks m_hooks;
    std::unique_ptr<platform::IRegisterWindow> m_window;
    std::shared_ptr<CRegisterIndex> m_index;  // also held by the rows listed
    std::string m_indexError;
    std::vector<std::string> m_folders;

    std::string m_search;
    int m_filter = kFilterAll;
    int m_sortColumn = kColName;
    bool m_descending = false;
    std::string m_today;
    std::shared_ptr<const ListedRows> m_rows;
    std::string m_scanStatus;

    std::shared_ptr<Shared> m_shared;
    std::thread m_scan;
    bool m_scanning = false;
    bool m_checking = false;
    std::int64_t m_lastRequery = 0;
    // The progress bar: what it shows, whether it is shown, and the wait
    // before it is.
    double m_progressFraction = 0;
    std::string m_progressText;
    bool m_progressShown = false;
    std::unique_ptr<platform::IEventSource> m_progressDelay;

    std::unique_ptr<Monitors> m_monitors;
    std::set<std::string> m_pendingPaths;
    std::unique_ptr<platform::IEventSource> m_pendingTimer;
};

}  // namespace kelvarin::reg
