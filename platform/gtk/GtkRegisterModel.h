// The register window's list model: the rows in sight, a stretch of a list
// that may be a hundred thousand rows long. Its columns are the cells
// (strings, one per register column), then the file path (string), the
// problem mark and the overdue mark (booleans). The view is given a stretch
// of a few dozen rows, moved as the list scrolls, so neither replacing nor
// scrolling the list costs more for a longer one. The rows come in their
// order: sorting by a column (a click on its header) only passes the request
// on, and the rows in the new order follow.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <functional>
#include <memory>

#include "platform/RegisterWindow.h"

namespace kelvarin::platform::gtk {

// Called when the view asks for another order: the cell column, descending.
using SortRequest = std::function<void(int, bool)>;

// A new empty model (one reference, the caller's) with cellColumns cell
// columns, unsorted at first.
GtkTreeModel* NewRegisterModel(int cellColumns, SortRequest onSort);

// Shows rows first to first + count - 1 of rows (null: none) in model, in
// place: the rows that stay in the model are changed, the others inserted or
// removed at its end, so a view keeps its state and redraws what changed.
void ShowRegisterRows(GtkTreeModel* model, std::shared_ptr<const IRegisterRows> rows,
                      std::size_t first, std::size_t count);

// The row shown at position of model (below its count of rows), read once.
const RegisterRowView& RegisterRowAt(GtkTreeModel* model, std::size_t position);

}  // namespace kelvarin::platform::gtk
