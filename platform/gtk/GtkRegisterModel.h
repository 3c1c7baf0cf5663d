// The register window's list model. Its columns are the cells (strings, one
// per register column), then the file path (string), the problem mark and the
// overdue mark (booleans). It reads a row only when the view asks for it, so
// replacing a list of a hundred thousand rows costs next to nothing. The rows
// come in their order: sorting by a column (a click on its header) only
// passes the request on, and the rows in the new order follow in a new model.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "platform/RegisterWindow.h"

namespace kelvarin::platform::gtk {

// Called when the view asks for another order: the cell column, descending.
using SortRequest = std::function<void(int, bool)>;

// A new model (one reference, the caller's) over rows (none: empty) with
// cellColumns cell columns, listed in the order of sortColumn (a cell column,
// or GTK_TREE_SORTABLE_UNSORTED_SORT_COLUMN_ID) and sortOrder.
GtkTreeModel* NewRegisterModel(std::shared_ptr<const IRegisterRows> rows, int cellColumns,
                               gint sortColumn, GtkSortType sortOrder, SortRequest onSort);

}  // namespace kelvarin::platform::gtk
