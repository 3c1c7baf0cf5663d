// The driver register window: a list of drivers with a search field, a filter,
// a progress bar and a status line. It shows what the program's logic gives
// it and reports what the user does; it decides nothing itself.
//
// Every call runs on the UI thread.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvarin::platform {

struct RegisterWindowDescription {
    std::string title;
    std::vector<std::string> columns;  // titles, in cell order
    std::vector<int> columnChars;      // each column's first width, in average characters
    std::vector<std::string> filters;  // the filter choices; the first is in force at first
    std::string searchHint;            // shown in the empty search field
    int overdueColumn = -1;            // the cell that stands out on an overdue row
    int problemColumn = -1;            // the cell that holds a problem row's reason
};

struct RegisterRowView {
    std::vector<std::string> cells;  // one per column
    std::string path;                // the file the row stands for
    bool problem = false;            // not a readable record: shown as a warning
    bool overdue = false;            // reporting deadline passed: the registry cell stands out

    bool operator==(const RegisterRowView&) const = default;
};

// The rows to list, in the order to show them. The window asks only for the
// rows it shows, so a long list costs little to replace.
class IRegisterRows {
  public:
    virtual ~IRegisterRows() = default;
    virtual std::size_t Count() const = 0;
    // The row at index, below Count(). The window asks for a row once and keeps it.
    virtual RegisterRowView Row(std::size_t index) const = 0;
    // The index of the row of the file at path; nothing when it is not listed.
    // Quick, without reading the rows: the window looks for the selected row
    // in each new list.
    virtual std::optional<std::size_t> Find(const std::string& path) const = 0;
};

class IRegisterEvents {
  public:
    virtual ~IRegisterEvents() = default;
    // The search field's text changed (each keystroke).
    virtual void OnSearchChanged(const std::string& text) = 0;
    // Another filter was chosen: its index in the description's filters.
    virtual void OnFilterChanged(int index) = 0;
    // The list is to be ordered by another column (a cell index), or the other
    // way round. The window shows the order asked for; the rows given next
    // are to come in it.
    virtual void OnSortChanged(int column, bool descending) = 0;
    // A row was double-clicked or Enter was pressed on it.
    virtual void OnRowActivated(const std::string& path) = 0;
    // New Examination was asked for the record of the selected row.
    virtual void OnNewExamination(const std::string& path) = 0;
    virtual void OnExport() = 0;
    virtual void OnAddFolder() = 0;
    // The user closed the window; it is hidden and can be shown again.
    virtual void OnHidden() = 0;
};

class IRegisterWindow {
  public:
    virtual ~IRegisterWindow() = default;
    // Replaces every row; the window keeps rows while it lists them.
    virtual void SetRows(std::shared_ptr<const IRegisterRows> rows) = 0;
    // Shows the progress bar at fraction (0 to 1) with text; nothing hides it.
    virtual void SetProgress(std::optional<double> fraction, const std::string& text) = 0;
    virtual void SetStatus(const std::string& text) = 0;
    // Puts the filter at index (of the description's filters) in force, as
    // if the user had chosen it: OnFilterChanged follows.
    virtual void SetFilter(int index) = 0;
    // Shows the window and brings it to the front.
    virtual void Present() = 0;
};

}  // namespace kelvarin::platform
