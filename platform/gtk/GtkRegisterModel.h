// The register window's list model. Its columns are the cells (strings, one
// per register column), then the file path (string), the problem mark and the
// overdue mark (booleans). It reads a row only when the view asks for it, so
// replacing a list of ten thousand rows costs next to nothing; sorting by a
// column reads that column of every row once.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "platform/RegisterWindow.h"

namespace kelvarin::platform::gtk {

// A new model (one reference, the caller's) over rows (none: empty) with
// cellColumns cell columns, sortable by any cell column.
GtkTreeModel* NewRegisterModel(std::shared_ptr<const IRegisterRows> rows, int cellColumns);

}  // namespace kelvarin::platform::gtk
