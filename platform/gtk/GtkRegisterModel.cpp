/*
 * Backs a GtkTreeView with a flat GtkTreeModel over a window of rows taken from a shared
 * IRegisterRows. ShowRegisterRows sets which rows are shown (first, count) and emits the deleted,
 * changed and inserted signals. The view's reads go through ModelData, which reads each row on
 * demand once and caches it by position. Columns are the cellColumns text cells, then the row's
 * path, then two flags, problem and overdue. Choosing a sort column only stores it and passes the
 * column and direction to the SortRequest; the model never reorders rows itself.
 */
#include "platform/gtk/GtkRegisterModel.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace kelvarin::platform::gtk {
namespace {

// State of one model, owned by its RegisterModel and freed in finalize. views has one slot per
// position of the last ShowRegisterRows; a null slot is a row not read yet.
struct ModelData {
    std::shared_ptr<const IRegisterRows> rows;
    int cellColumns = 0;
    std::size_t first = 0;                                // the row of rows at position 0
    std::size_t count = 0;                                // rows in the model
    std::vector<std::unique_ptr<RegisterRowView>> views;  // by position, once read
    // Starts unsorted and is changed only through set_sort_column_id.
    gint sortColumn = GTK_TREE_SORTABLE_UNSORTED_SORT_COLUMN_ID;
    GtkSortType sortOrder = GTK_SORT_ASCENDING;
    SortRequest onSort;
    // The stamp each valid iter carries; SetIter writes 0 into iters it rejects.
    gint stamp = 1;

    // Reads row first + position from rows on first use and keeps it. A position past the slots
    // yields an empty view, so such reads give empty text and false flags without touching rows.
    const RegisterRowView& View(std::size_t position) {
        static const RegisterRowView none;
        if (position >= views.size()) {
            return none;
        }
        if (!views[position]) {
            views[position] = std::make_unique<RegisterRowView>(rows->Row(first + position));
        }
        return *views[position];
    }
    // Gives an empty string for a column past the row's cells, e.g. column 3 of a row that has 2
    // cells.
    const std::string& Cell(std::size_t position, int column) {
        static const std::string none;
        const RegisterRowView& view = View(position);
        const auto index = static_cast<std::size_t>(column);
        return index < view.cells.size() ? view.cells[index] : none;
    }
};

struct RegisterModel {
    GObject parent;
    ModelData* data;
};

struct RegisterModelClass {
    GObjectClass parentClass;
};

void register_model_tree_model_init(GtkTreeModelIface* iface);
void register_model_sortable_init(GtkTreeSortableIface* iface);

G_DEFINE_TYPE_WITH_CODE(RegisterModel, register_model, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_MODEL, register_model_tree_model_init)
                            G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_SORTABLE,
                                                  register_model_sortable_init))

ModelData& Data(gpointer model) {
    // Assumes model is a RegisterModel, the only type whose interface callbacks call this.
    return *reinterpret_cast<RegisterModel*>(model)->data;
}

void register_model_init(RegisterModel* model) {
    // Freed by the finalize installed in register_model_class_init.
    model->data = new ModelData;
}

void register_model_class_init(RegisterModelClass* modelClass) {
    // Frees the data before chaining up to the parent finalize.
    G_OBJECT_CLASS(modelClass)->finalize = [](GObject* object) {
        delete reinterpret_cast<RegisterModel*>(object)->data;
        G_OBJECT_CLASS(register_model_parent_class)->finalize(object);
    };
}

// The iter carries the position itself in user_data, not a pointer. A position at or past count
// gives an invalid iter (stamp 0) and false, which is what ends iter_next after the last row.
bool SetIter(const ModelData& data, GtkTreeIter* iter, std::size_t position) {
    if (position >= data.count) {
        iter->stamp = 0;
        return false;
    }
    iter->stamp = data.stamp;
    iter->user_data = GSIZE_TO_POINTER(position);
    return true;
}

std::size_t PositionOf(const GtkTreeIter* iter) {
    return GPOINTER_TO_SIZE(iter->user_data);
}

void register_model_tree_model_init(GtkTreeModelIface* iface) {
    // Rows never have children, so paths are always one index deep.
    iface->get_flags = [](GtkTreeModel*) { return GTK_TREE_MODEL_LIST_ONLY; };
    // For example, 4 cell columns give 7 columns: text 0 to 3, path 4, problem 5, overdue 6.
    iface->get_n_columns = [](GtkTreeModel* model) { return Data(model).cellColumns + 3; };
    iface->get_column_type = [](GtkTreeModel* model, gint column) {
        return column <= Data(model).cellColumns ? G_TYPE_STRING : G_TYPE_BOOLEAN;
    };
    // Accepts only paths of depth one with a non-negative index, and SetIter then requires it to
    // be below count.
    iface->get_iter = [](GtkTreeModel* model, GtkTreeIter* iter, GtkTreePath* path) -> gboolean {
        const gint* indices = gtk_tree_path_get_indices(path);
        if (gtk_tree_path_get_depth(path) != 1 || indices[0] < 0) {
            iter->stamp = 0;
            return FALSE;
        }
        return SetIter(Data(model), iter, static_cast<std::size_t>(indices[0]));
    };
    iface->get_path = [](GtkTreeModel*, GtkTreeIter* iter) {
        return gtk_tree_path_new_from_indices(static_cast<gint>(PositionOf(iter)), -1);
    };
    // Reading a value is what triggers the lazy read of the row.
    iface->get_value = [](GtkTreeModel* model, GtkTreeIter* iter, gint column, GValue* value) {
        ModelData& data = Data(model);
        const std::size_t row = PositionOf(iter);
        if (column < data.cellColumns) {
            g_value_init(value, G_TYPE_STRING);
            g_value_set_string(value, data.Cell(row, column).c_str());
        } else if (column == data.cellColumns) {
            g_value_init(value, G_TYPE_STRING);
            g_value_set_string(value, data.View(row).path.c_str());
        } else {
            g_value_init(value, G_TYPE_BOOLEAN);
            const RegisterRowView& view = data.View(row);
            // Column cellColumns + 1 is problem; any later column reads overdue.
            g_value_set_boolean(value,
                                column == data.cellColumns + 1 ? view.problem : view.overdue);
        }
    };
    iface->iter_next = [](GtkTreeModel* model, GtkTreeIter* iter) -> gboolean {
        return SetIter(Data(model), iter, PositionOf(iter) + 1);
    };
    iface->iter_previous = [](GtkTreeModel* model, GtkTreeIter* iter) -> gboolean {
        const std::size_t position = PositionOf(iter);
        // Testing position first keeps position - 1 from wrapping around at 0.
        return position > 0 && SetIter(Data(model), iter, position - 1);
    };
    iface->iter_children = [](GtkTreeModel* model, GtkTreeIter* iter,
                              GtkTreeIter* parent) -> gboolean {
        // Only the root has children; on an empty model this fails because SetIter rejects
        // position 0.
        return parent == nullptr && SetIter(Data(model), iter, 0);
    };
    iface->iter_has_child = [](GtkTreeModel*, GtkTreeIter*) -> gboolean { return FALSE; };
    iface->iter_n_children = [](GtkTreeModel* model, GtkTreeIter* iter) {
        // A null iter means the root, which has count children.
        return iter == nullptr ? static_cast<gint>(Data(model).count) : 0;
    };
    iface->iter_nth_child = [](GtkTreeModel* model, GtkTreeIter* iter, GtkTreeIter* parent,
                               gint n) -> gboolean {
        return parent == nullptr && n >= 0 &&
               SetIter(Data(model), iter, static_cast<std::size_t>(n));
    };
    iface->iter_parent = [](GtkTreeModel*, GtkTreeIter* iter, GtkTreeIter*) -> gboolean {
        iter->stamp = 0;
        return FALSE;
    };
}

void register_model_sortable_init(GtkTreeSortableIface* iface) {
    iface->get_sort_column_id = [](GtkTreeSortable* sortable, gint* column,
                                   GtkSortType* order) -> gboolean {
        const ModelData& data = Data(sortable);
        if (column != nullptr) {
            *column = data.sortColumn;
        }
        if (order != nullptr) {
            *order = data.sortOrder;
        }
        // TRUE only for a real column, so the default and unsorted ids read as not sorted.
        return data.sortColumn != GTK_TREE_SORTABLE_DEFAULT_SORT_COLUMN_ID &&
               data.sortColumn != GTK_TREE_SORTABLE_UNSORTED_SORT_COLUMN_ID;
    };
    iface->set_sort_column_id = [](GtkTreeSortable* sortable, gint column, GtkSortType order) {
        ModelData& data = Data(sortable);
        // An unchanged request returns here, so neither the signal nor onSort runs.
        if (data.sortColumn == column && data.sortOrder == order) {
            return;
        }
        data.sortColumn = column;
        data.sortOrder = order;
        // The request may replace this model in the view: it is kept alive
        // until the call is over.
        g_object_ref(sortable);
        gtk_tree_sortable_sort_column_changed(sortable);
        // Only cell columns reach onSort; the path and flag columns and negative ids change just
        // the stored state.
        if (data.onSort && column >= 0 && column < data.cellColumns) {
            data.onSort(column, order == GTK_SORT_DESCENDING);
        }
        g_object_unref(sortable);
    };
    // Every column sorts by its text; other sort functions are not taken.
    iface->set_sort_func = [](GtkTreeSortable*, gint, GtkTreeIterCompareFunc, gpointer userData,
                              GDestroyNotify destroy) {
        // The function is never kept, so its data is destroyed at once.
        if (destroy != nullptr) {
            destroy(userData);
        }
    };
    iface->set_default_sort_func = [](GtkTreeSortable*, GtkTreeIterCompareFunc, gpointer userData,
                                      GDestroyNotify destroy) {
        if (destroy != nullptr) {
            destroy(userData);
        }
    };
    iface->has_default_sort_func = [](GtkTreeSortable*) -> gboolean { return FALSE; };
}

}  // namespace

GtkTreeModel* NewRegisterModel(int cellColumns, SortRequest onSort) {
    // The caller owns the single reference from g_object_new.
    auto* model = static_cast<RegisterModel*>(g_object_new(register_model_get_type(), nullptr));
    model->data->cellColumns = cellColumns;
    model->data->onSort = std::move(onSort);
    return GTK_TREE_MODEL(model);
}

// Moves from the old window to the new one with signals in an order that keeps data.count matching
// what the view was last told: deletions from the end, then changes at the kept positions, then
// insertions at the end.
void ShowRegisterRows(GtkTreeModel* model, std::shared_ptr<const IRegisterRows> rows,
                      std::size_t first, std::size_t count) {
    ModelData& data = Data(model);
    GtkTreeIter iter;
    // Rows leave from the end while the model still holds the rows before.
    for (std::size_t position = data.count; position-- > count;) {
        data.count = position;
        GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<gint>(position), -1);
        gtk_tree_model_row_deleted(model, path);
        gtk_tree_path_free(path);
    }
    // The number of positions kept, the smaller of the old and new counts.
    const std::size_t before = data.count;
    // Rows still in sight after a scroll are not read again.
    std::vector<std::unique_ptr<RegisterRowView>> views(count);
    // Of a new list: the rows in sight as they were read for drawing.
    std::vector<std::unique_ptr<RegisterRowView>> drawn;
    // With the same list, e.g. old first 10 and new first 12 with count 5, the view of row 12 at
    // old position 2 moves to position 0; views outside the new window are dropped.
    if (rows == data.rows) {
        for (std::size_t position = 0; position < before; ++position) {
            const std::size_t row = data.first + position;
            if (row >= first && row < first + count) {
                views[row - first] = std::move(data.views[position]);
            }
        }
    } else {
        drawn = std::move(data.views);
    }
    // The same list at the same first shows the same rows at every kept position, so no
    // row_changed is sent.
    const bool sameRows = rows == data.rows && first == data.first;
    data.rows = std::move(rows);
    data.first = first;
    data.views = std::move(views);
    // With the same list but a new first, every kept position is reported changed, including those
    // whose views were carried over.
    for (std::size_t position = 0; position < before && !sameRows; ++position) {
        if (position < drawn.size() && drawn[position]) {
            // A new list that shows the same as before in this place (a file
            // changed out of sight, say) does not have the row drawn again.
            data.views[position] =
                std::make_unique<RegisterRowView>(data.rows->Row(first + position));
            // Comparing the freshly read row with the one last drawn there decides whether the
            // view needs row_changed.
            if (*data.views[position] == *drawn[position]) {
                continue;
            }
        }
        GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<gint>(position), -1);
        SetIter(data, &iter, position);
        gtk_tree_model_row_changed(model, path, &iter);
        gtk_tree_path_free(path);
    }
    for (std::size_t position = before; position < count; ++position) {
        // count rises before each signal so the inserted row is valid when handlers read it.
        data.count = position + 1;
        GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<gint>(position), -1);
        SetIter(data, &iter, position);
        gtk_tree_model_row_inserted(model, path, &iter);
        gtk_tree_path_free(path);
    }
}

// Gives an empty view for a position past the window. The reference lasts as long as the cached
// view, which a later ShowRegisterRows may drop.
const RegisterRowView& RegisterRowAt(GtkTreeModel* model, std::size_t position) {
    return Data(model).View(position);
}

}  // namespace kelvarin::platform::gtk
