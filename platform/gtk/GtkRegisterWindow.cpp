#include "platform/gtk/GtkRegisterWindow.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/GtkRegisterModel.h"

namespace kelvarin::platform::gtk {
namespace {

// The average width of a character in widget's font, in pixels.
int AverageCharWidth(GtkWidget* widget) {
    PangoContext* context = gtk_widget_get_pango_context(widget);
    PangoFontMetrics* metrics = pango_context_get_metrics(
        context, pango_context_get_font_description(context), pango_context_get_language(context));
    const int width = PANGO_PIXELS(pango_font_metrics_get_approximate_char_width(metrics));
    pango_font_metrics_unref(metrics);
    return width > 0 ? width : 8;
}

class GtkRegisterWindow final : public IRegisterWindow {
  public:
    GtkRegisterWindow(GtkWindow* parent, const RegisterWindowDescription& description,
                      IRegisterEvents& events)
        : m_events(events),
          m_description(description),
          m_columns(static_cast<int>(description.columns.size())) {
        m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        g_object_ref(m_window);
        gtk_widget_set_name(GTK_WIDGET(m_window), "register-window");
        gtk_window_set_title(m_window, description.title.c_str());
        gtk_window_set_default_size(m_window, 1400, 640);
        // An ordinary window beside the main one, not kept above it: the form
        // comes to the front when a record opens from the list.
        if (parent != nullptr) {
            GList* icons = gtk_window_get_icon_list(parent);
            gtk_window_set_icon_list(m_window, icons);
            g_list_free(icons);
        }
        g_signal_connect(m_window, "delete-event",
                         G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer self) {
                             static_cast<GtkRegisterWindow*>(self)->Close(widget);
                             return TRUE;
                         }),
                         this);
        // Escape and Ctrl+W close it, as they close a desktop's other windows.
        g_signal_connect(
            m_window, "key-press-event",
            G_CALLBACK(+[](GtkWidget* widget, GdkEventKey* event, gpointer self) -> gboolean {
                const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
                const bool escape = event->keyval == GDK_KEY_Escape && modifiers == 0;
                const bool ctrlW = (event->keyval == GDK_KEY_w || event->keyval == GDK_KEY_W) &&
                                   modifiers == GDK_CONTROL_MASK;
                if (!escape && !ctrlW) {
                    return FALSE;
                }
                static_cast<GtkRegisterWindow*>(self)->Close(widget);
                return TRUE;
            }),
            this);

        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
        gtk_container_set_border_width(GTK_CONTAINER(box), 8);
        gtk_container_add(GTK_CONTAINER(m_window), box);

        GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
        m_search = gtk_search_entry_new();
        gtk_widget_set_name(m_search, "register-search");
        gtk_entry_set_placeholder_text(GTK_ENTRY(m_search), description.searchHint.c_str());
        gtk_entry_set_width_chars(GTK_ENTRY(m_search), 40);
        // Every keystroke, not after the search entry's pause.
        g_signal_connect(
            m_search, "changed", G_CALLBACK(+[](GtkEditable* entry, gpointer self) {
                auto* window = static_cast<GtkRegisterWindow*>(self);
                window->AskForRows([&] {
                    window->m_events.OnSearchChanged(gtk_entry_get_text(GTK_ENTRY(entry)));
                });
            }),
            this);
        gtk_box_pack_start(GTK_BOX(bar), m_search, TRUE, TRUE, 0);

        m_filter = gtk_combo_box_text_new();
        gtk_widget_set_name(m_filter, "register-filter");
        for (const std::string& filter : description.filters) {
            gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(m_filter), filter.c_str());
        }
        gtk_combo_box_set_active(GTK_COMBO_BOX(m_filter), 0);
        g_signal_connect(m_filter, "changed", G_CALLBACK(+[](GtkComboBox* combo, gpointer self) {
                             auto* window = static_cast<GtkRegisterWindow*>(self);
                             window->AskForRows([&] {
                                 window->m_events.OnFilterChanged(gtk_combo_box_get_active(combo));
                             });
                         }),
                         this);
        gtk_box_pack_start(GTK_BOX(bar), m_filter, FALSE, FALSE, 0);

        m_addFolder =
            AddButton(bar, "_Add Folder…", "register-add-folder", &IRegisterEvents::OnAddFolder);
        m_export = AddButton(bar, "_Export List…", "register-export", &IRegisterEvents::OnExport);
        // The driver's next examination, from the selected row's record.
        m_newExamination = gtk_button_new_with_mnemonic("_New Examination");
        gtk_widget_set_name(m_newExamination, "register-new-examination");
        gtk_widget_set_tooltip_text(m_newExamination,
                                    "Start the driver's next examination from the selected record");
        gtk_widget_set_sensitive(m_newExamination, FALSE);
        g_signal_connect(m_newExamination, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                             auto* window = static_cast<GtkRegisterWindow*>(self);
                             const std::string path = window->SelectedPath();
                             if (!path.empty()) {
                                 window->m_events.OnNewExamination(path);
                             }
                         }),
                         this);
        gtk_box_pack_start(GTK_BOX(bar), m_newExamination, FALSE, FALSE, 0);

        m_progress = gtk_progress_bar_new();
        gtk_widget_set_name(m_progress, "register-progress");
        gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(m_progress), TRUE);
        gtk_widget_set_no_show_all(m_progress, TRUE);
        gtk_box_pack_start(GTK_BOX(box), m_progress, FALSE, FALSE, 0);

        // The view holds only the rows in sight, every row as high as the
        // others and every column of a width of its own; the scroll bar
        // beside it moves them through the whole list. A list of a hundred
        // thousand rows is replaced at each keystroke.
        m_store = NewRegisterModel(m_columns, [this](int column, bool descending) {
            AskForRows([&] { m_events.OnSortChanged(column, descending); });
        });
        m_list = gtk_tree_view_new_with_model(m_store);
        gtk_widget_set_name(m_list, "register-list");
        // Typing on the list goes to the search field, which looks through
        // every row, not only those in sight.
        gtk_tree_view_set_enable_search(GTK_TREE_VIEW(m_list), FALSE);
        const int charWidth = AverageCharWidth(m_list);
        for (int i = 0; i < m_columns; ++i) {
            const auto index = static_cast<std::size_t>(i);
            GtkCellRenderer* renderer = gtk_cell_renderer_text_new();
            // The file column shows the end of the path, the file's own name.
            g_object_set(renderer, "ellipsize",
                         i + 1 == m_columns ? PANGO_ELLIPSIZE_START : PANGO_ELLIPSIZE_END, nullptr);
            GtkTreeViewColumn* column = gtk_tree_view_column_new_with_attributes(
                description.columns[index].c_str(), renderer, "text", i, nullptr);
            gtk_tree_view_column_set_resizable(column, TRUE);
            gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
            const int chars =
                index < description.columnChars.size() ? description.columnChars[index] : 16;
            gtk_tree_view_column_set_fixed_width(column, chars * charWidth + 12);
            gtk_tree_view_column_set_sort_column_id(column, i);
            if (i == description.overdueColumn) {
                gtk_tree_view_column_add_attribute(column, renderer, "foreground-set",
                                                   m_columns + 2);
                gtk_tree_view_column_add_attribute(column, renderer, "weight-set", m_columns + 2);
                g_object_set(renderer, "weight", PANGO_WEIGHT_BOLD, nullptr);
                m_overdueText = renderer;
            } else if (i == description.problemColumn) {
                gtk_tree_view_column_add_attribute(column, renderer, "foreground-set",
                                                   m_columns + 1);
                gtk_tree_view_column_add_attribute(column, renderer, "style-set", m_columns + 1);
                g_object_set(renderer, "style", PANGO_STYLE_ITALIC, nullptr);
                m_problemText = renderer;
            }
            gtk_tree_view_append_column(GTK_TREE_VIEW(m_list), column);
        }
        gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(m_list), TRUE);
        SetWarningColours();
        g_signal_connect(m_list, "style-updated", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                             static_cast<GtkRegisterWindow*>(self)->SetWarningColours();
                         }),
                         this);
        g_signal_connect(m_list, "row-activated",
                         G_CALLBACK(+[](GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn*,
                                        gpointer self) {
                             auto* window = static_cast<GtkRegisterWindow*>(self);
                             GtkTreeModel* model = gtk_tree_view_get_model(view);
                             GtkTreeIter iter;
                             if (model == nullptr || !gtk_tree_model_get_iter(model, &iter, path)) {
                                 return;
                             }
                             window->m_events.OnRowActivated(window->PathAt(model, &iter));
                         }),
                         this);
        m_selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(m_list));
        g_signal_connect(m_selection, "changed", G_CALLBACK(+[](GtkTreeSelection*, gpointer self) {
                             static_cast<GtkRegisterWindow*>(self)->OnSelectionChanged();
                         }),
                         this);
        g_signal_connect(m_list, "key-press-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer self) -> gboolean {
                             return static_cast<GtkRegisterWindow*>(self)->OnListKey(event);
                         }),
                         this);
        g_signal_connect_after(m_list, "size-allocate",
                               G_CALLBACK(+[](GtkWidget*, GdkRectangle*, gpointer self) {
                                   static_cast<GtkRegisterWindow*>(self)->CountRowsLater();
                               }),
                               this);
        // Columns wider than the window scroll sideways as usual; rows scroll
        // with the bar beside the list, in rows.
        GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC,
                                       GTK_POLICY_EXTERNAL);
        gtk_container_add(GTK_CONTAINER(scroll), m_list);
        // Over the rows and the headers; the scrolled window itself would
        // only scroll sideways.
        g_signal_connect(
            scroll, "scroll-event",
            G_CALLBACK(+[](GtkWidget*, GdkEventScroll* event, gpointer self) -> gboolean {
                return static_cast<GtkRegisterWindow*>(self)->OnListScroll(event);
            }),
            this);
        m_rowsShown = gtk_adjustment_new(0, 0, 0, 1, 1, 0);
        g_object_ref_sink(m_rowsShown);
        g_signal_connect(m_rowsShown, "value-changed",
                         G_CALLBACK(+[](GtkAdjustment* adjustment, gpointer self) {
                             auto* window = static_cast<GtkRegisterWindow*>(self);
                             if (!window->m_showing) {
                                 window->ShowFrom(static_cast<std::size_t>(
                                     std::lround(gtk_adjustment_get_value(adjustment))));
                             }
                         }),
                         this);
        m_scrollbar = gtk_scrollbar_new(GTK_ORIENTATION_VERTICAL, m_rowsShown);
        gtk_widget_set_name(m_scrollbar, "register-scrollbar");
        atk_object_set_name(gtk_widget_get_accessible(m_scrollbar), "Rows listed");
        GtkWidget* listBox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_box_pack_start(GTK_BOX(listBox), scroll, TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(listBox), m_scrollbar, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), listBox, TRUE, TRUE, 0);
        m_cellHeight = FixCellSizes();

        m_status = gtk_label_new("");
        gtk_widget_set_name(m_status, "register-status");
        gtk_label_set_xalign(GTK_LABEL(m_status), 0);
        gtk_label_set_ellipsize(GTK_LABEL(m_status), PANGO_ELLIPSIZE_END);
        gtk_box_pack_start(GTK_BOX(box), m_status, FALSE, FALSE, 0);
        gtk_widget_show_all(box);
        ShowFrom(0);
    }

    ~GtkRegisterWindow() override {
        for (GObject* object :
             {G_OBJECT(m_window), G_OBJECT(m_search), G_OBJECT(m_filter), G_OBJECT(m_list),
              G_OBJECT(m_selection), G_OBJECT(m_addFolder), G_OBJECT(m_export),
              G_OBJECT(m_newExamination), G_OBJECT(m_rowsShown)}) {
            g_signal_handlers_disconnect_by_data(object, this);
        }
        if (m_countLater != 0) {
            g_source_remove(m_countLater);
        }
        gtk_widget_destroy(GTK_WIDGET(m_window));
        g_object_unref(m_window);
        g_object_unref(m_store);
        g_object_unref(m_rowsShown);
    }

    void Close(GtkWidget* window) {
        gtk_widget_hide(window);
        m_events.OnHidden();
    }

    // Every cell asks for its column's width and the height of one line of
    // text, measured once here in the list's own style, so the view lays out
    // a row's text only to draw it.
    // The overdue deadline and a problem in colours that read on the list, as
    // the theme draws it light or dark (it changes with the desktop's preference).
    void SetWarningColours() {
        GdkRGBA text;
        gtk_style_context_get_color(gtk_widget_get_style_context(m_list), GTK_STATE_FLAG_NORMAL,
                                    &text);
        const bool dark = 0.2126 * text.red + 0.7152 * text.green + 0.0722 * text.blue > 0.5;
        if (m_overdueText != nullptr) {
            g_object_set(m_overdueText, "foreground", dark ? "#ff8a95" : "#b00020", nullptr);
        }
        if (m_problemText != nullptr) {
            g_object_set(m_problemText, "foreground", dark ? "#f0b35c" : "#8a4b00", nullptr);
        }
    }

    // Returns the cells' height.
    int FixCellSizes() {
        gint height = -1;
        for (int i = 0; i < m_columns; ++i) {
            GtkTreeViewColumn* column = gtk_tree_view_get_column(GTK_TREE_VIEW(m_list), i);
            GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
            auto* renderer = GTK_CELL_RENDERER(cells->data);
            g_list_free(cells);
            if (height < 0) {
                g_object_set(renderer, "text", "ÁÉÖgjpqy", "weight", PANGO_WEIGHT_BOLD, nullptr);
                gtk_cell_renderer_get_preferred_height(renderer, m_list, nullptr, &height);
                g_object_set(renderer, "text", nullptr, "weight-set", FALSE, nullptr);
            }
            gtk_cell_renderer_set_fixed_size(renderer, gtk_tree_view_column_get_fixed_width(column),
                                             height);
        }
        return height;
    }

    // A button at the end of bar that sends the event handler.
    GtkWidget* AddButton(GtkWidget* bar, const char* mnemonic, const char* name,
                         void (IRegisterEvents::*handler)()) {
        GtkWidget* button = gtk_button_new_with_mnemonic(mnemonic);
        gtk_widget_set_name(button, name);
        m_handlers.push_back(handler);
        g_object_set_data(G_OBJECT(button), "handler", &m_handlers.back());
        g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton* clicked, gpointer self) {
                             const auto* chosen = static_cast<void (IRegisterEvents::**)()>(
                                 g_object_get_data(G_OBJECT(clicked), "handler"));
                             (static_cast<GtkRegisterWindow*>(self)->m_events.**chosen)();
                         }),
                         this);
        gtk_box_pack_start(GTK_BOX(bar), button, FALSE, FALSE, 0);
        return button;
    }

    // The file of the row at iter of model.
    std::string PathAt(GtkTreeModel* model, GtkTreeIter* iter) const {
        gchar* file = nullptr;
        gtk_tree_model_get(model, iter, m_columns, &file, -1);
        std::string path = file != nullptr ? file : "";
        g_free(file);
        return path;
    }

    // The file of the selected row; "" when none is selected.
    std::string SelectedPath() const { return m_selectedPath; }

    std::size_t Count() const { return m_rows ? m_rows->Count() : 0; }

    // Sends an event that asks for other rows (a search, a filter, an order):
    // the rows given meanwhile start at the top, unless the selected row is
    // among them.
    template <typename Send>
    void AskForRows(Send send) {
        m_asked = true;
        send();
        m_asked = false;
    }

    // Shows the rows from first on (as far as there are rows to fill the
    // list), puts the scroll bar there and the selection on its row when it
    // is in sight.
    void ShowFrom(std::size_t first) {
        const std::size_t count = Count();
        m_first = std::min(first, count > m_inSight ? count - m_inSight : 0);
        const std::size_t shown = std::min(count - m_first, m_inSight);
        m_showing = true;
        ShowRegisterRows(m_store, m_rows, m_first, shown);
        gtk_adjustment_configure(m_rowsShown, static_cast<double>(m_first), 0,
                                 static_cast<double>(count), 1,
                                 static_cast<double>(std::max<std::size_t>(m_inSight, 2) - 1),
                                 static_cast<double>(std::min(m_inSight, count)));
        gtk_widget_set_visible(m_scrollbar, count > m_inSight);
        m_showing = false;
        ShowSelection();
        // What a screen reader can tell of the rows out of sight.
        const std::string where = shown == 0 ? "No rows"
                                             : "Rows " + std::to_string(m_first + 1) + " to " +
                                                   std::to_string(m_first + shown) + " of " +
                                                   std::to_string(count);
        atk_object_set_description(gtk_widget_get_accessible(m_list), where.c_str());
    }

    // Selects the selected row's place in the list when it is in sight, and
    // nothing otherwise.
    void ShowSelection() {
        const std::size_t shown = std::min(Count() - m_first, m_inSight);
        m_showing = true;
        gtk_tree_selection_unselect_all(m_selection);
        if (!m_selectedPath.empty() && m_cursor && *m_cursor >= m_first &&
            *m_cursor < m_first + shown) {
            GtkTreePath* path =
                gtk_tree_path_new_from_indices(static_cast<gint>(*m_cursor - m_first), -1);
            gtk_tree_view_set_cursor(GTK_TREE_VIEW(m_list), path, nullptr, FALSE);
            gtk_tree_path_free(path);
        }
        m_showing = false;
        gtk_widget_set_sensitive(m_newExamination, !m_selectedPath.empty());
    }

    // Selects row (below Count()) and brings it into sight.
    void SelectRow(std::size_t row) {
        std::size_t first = m_first;
        if (row < first) {
            first = row;
        } else if (row >= first + m_inSight) {
            first = row + 1 - m_inSight;
        }
        m_cursor = row;
        m_selectedPath.clear();
        ShowFrom(first);
        // Its file is read from the rows just shown, and only then selected.
        m_selectedPath = RegisterRowAt(m_store, row - m_first).path;
        ShowSelection();
    }

    void OnSelectionChanged() {
        if (m_showing) {
            return;
        }
        GtkTreeModel* model = nullptr;
        GtkTreeIter iter;
        m_selectedPath.clear();
        if (gtk_tree_selection_get_selected(m_selection, &model, &iter)) {
            GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
            const auto position = static_cast<std::size_t>(gtk_tree_path_get_indices(path)[0]);
            gtk_tree_path_free(path);
            m_cursor = m_first + position;
            m_selectedPath = RegisterRowAt(m_store, position).path;
        }
        gtk_widget_set_sensitive(m_newExamination, !m_selectedPath.empty());
    }

    // The keys that move through a list, over the whole list; other printable
    // keys type into the search field.
    gboolean OnListKey(GdkEventKey* event) {
        const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
        if ((modifiers & ~(GDK_SHIFT_MASK | GDK_CONTROL_MASK)) != 0) {
            return FALSE;
        }
        const std::size_t count = Count();
        const std::size_t page = std::max<std::size_t>(m_inSight, 2) - 1;
        const std::size_t from = m_cursor && count > 0 ? std::min(*m_cursor, count - 1) : m_first;
        std::optional<std::size_t> to;
        switch (event->keyval) {
            case GDK_KEY_Return:
            case GDK_KEY_KP_Enter:
            case GDK_KEY_ISO_Enter:
                // The selected row, though it may have scrolled out of sight.
                if (!m_selectedPath.empty()) {
                    m_events.OnRowActivated(m_selectedPath);
                }
                return TRUE;
            case GDK_KEY_Up:
            case GDK_KEY_KP_Up:
                to = m_cursor && from > 0 ? from - 1 : from;
                break;
            case GDK_KEY_Down:
            case GDK_KEY_KP_Down:
                to = m_cursor ? from + 1 : from;
                break;
            case GDK_KEY_Page_Up:
            case GDK_KEY_KP_Page_Up:
                to = from > page ? from - page : 0;
                break;
            case GDK_KEY_Page_Down:
            case GDK_KEY_KP_Page_Down:
                to = from + page;
                break;
            case GDK_KEY_Home:
            case GDK_KEY_KP_Home:
                to = 0;
                break;
            case GDK_KEY_End:
            case GDK_KEY_KP_End:
                to = count;
                break;
            default: {
                const gunichar typed = gdk_keyval_to_unicode(event->keyval);
                if ((modifiers & GDK_CONTROL_MASK) != 0 || typed == 0 || typed == ' ' ||
                    !g_unichar_isprint(typed)) {
                    return FALSE;
                }
                gtk_entry_grab_focus_without_selecting(GTK_ENTRY(m_search));
                gtk_editable_set_position(GTK_EDITABLE(m_search), -1);
                return gtk_widget_event(m_search, reinterpret_cast<GdkEvent*>(event));
            }
        }
        if (count > 0) {
            SelectRow(std::min(*to, count - 1));
        }
        return TRUE;
    }

    // The wheel and touchpad move the rows by about as much as a scrolled
    // list moves; sideways, or with Shift, they scroll the columns.
    gboolean OnListScroll(GdkEventScroll* event) {
        if ((event->state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK)) != 0) {
            return FALSE;
        }
        double rows = 0;
        if (event->direction == GDK_SCROLL_UP || event->direction == GDK_SCROLL_DOWN) {
            rows = event->direction == GDK_SCROLL_UP ? -1 : 1;
        } else if (event->direction == GDK_SCROLL_SMOOTH && std::fabs(event->delta_y) > 0 &&
                   std::fabs(event->delta_y) >= std::fabs(event->delta_x)) {
            rows = event->delta_y;
        } else {
            return FALSE;
        }
        const double rowHeight = RowHeight();
        const double step = std::max(
            1.0, std::pow(static_cast<double>(m_inSight) * rowHeight, 2.0 / 3.0) / rowHeight);
        m_wheelRows += rows * step;
        const double whole = std::trunc(m_wheelRows);
        m_wheelRows -= whole;
        if (whole < 0) {
            const auto up = static_cast<std::size_t>(-whole);
            ShowFrom(m_first > up ? m_first - up : 0);
        } else if (whole > 0) {
            ShowFrom(m_first + static_cast<std::size_t>(whole));
        }
        return TRUE;
    }

    // The height of a row of the list, in pixels.
    int RowHeight() const {
        if (gtk_widget_get_realized(m_list) &&
            gtk_tree_model_iter_n_children(m_store, nullptr) > 0) {
            GdkRectangle area;
            GtkTreePath* path = gtk_tree_path_new_first();
            gtk_tree_view_get_background_area(GTK_TREE_VIEW(m_list), path, nullptr, &area);
            gtk_tree_path_free(path);
            if (area.height > 0) {
                return area.height;
            }
        }
        gint separator = 0;
        gtk_widget_style_get(m_list, "vertical-separator", &separator, nullptr);
        return std::max(1, m_cellHeight + separator);
    }

    // The list has a new size: how many rows it has room for is counted once
    // the size has been given out.
    void CountRowsLater() {
        if (m_countLater != 0) {
            return;
        }
        m_countLater = g_idle_add_full(
            GDK_PRIORITY_REDRAW - 1,
            [](gpointer self) {
                auto* window = static_cast<GtkRegisterWindow*>(self);
                window->m_countLater = 0;
                window->CountRows();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
    }

    void CountRows() {
        GdkRectangle visible;
        gtk_tree_view_get_visible_rect(GTK_TREE_VIEW(m_list), &visible);
        const auto room = static_cast<std::size_t>(std::max(1, visible.height / RowHeight()));
        if (room != m_inSight) {
            m_inSight = room;
            ShowFrom(m_first);
        }
    }

    void SetRows(std::shared_ptr<const IRegisterRows> rows) override {
        // The selected row stays selected, in the same place on screen, while
        // it is listed.
        std::optional<std::size_t> selected;
        if (!m_selectedPath.empty() && rows) {
            selected = rows->Find(m_selectedPath);
        }
        const std::size_t place =
            m_cursor && *m_cursor >= m_first ? std::min(*m_cursor - m_first, m_inSight - 1) : 0;
        std::size_t first = m_asked ? 0 : m_first;
        m_rows = std::move(rows);
        if (selected) {
            m_cursor = selected;
            if (*selected < first || *selected >= first + m_inSight) {
                first = *selected - std::min(place, *selected);
            }
        } else {
            m_cursor.reset();
            m_selectedPath.clear();
        }
        ShowFrom(first);
    }

    void SetProgress(std::optional<double> fraction, const std::string& text) override {
        if (!fraction) {
            gtk_widget_hide(m_progress);
            return;
        }
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(m_progress), *fraction);
        gtk_progress_bar_set_text(GTK_PROGRESS_BAR(m_progress), text.c_str());
        gtk_widget_show(m_progress);
    }

    void SetStatus(const std::string& text) override {
        gtk_label_set_text(GTK_LABEL(m_status), text.c_str());
    }

    void SetFilter(int index) override {
        if (gtk_combo_box_get_active(GTK_COMBO_BOX(m_filter)) == index) {
            m_events.OnFilterChanged(index);
        } else {
            gtk_combo_box_set_active(GTK_COMBO_BOX(m_filter), index);
        }
    }

    void Present() override {
        gtk_widget_show(GTK_WIDGET(m_window));
        gtk_window_present(m_window);
        gtk_widget_grab_focus(m_search);
    }

  private:
    IRegisterEvents& m_events;
    RegisterWindowDescription m_description;
    int m_columns;
    GtkWindow* m_window = nullptr;
    GtkWidget* m_search = nullptr;
    GtkWidget* m_filter = nullptr;
    GtkWidget* m_progress = nullptr;
    GtkTreeModel* m_store = nullptr;  // the rows listed, also held by the view
    GtkWidget* m_list = nullptr;
    GtkCellRenderer* m_overdueText = nullptr;  // owned by their columns
    GtkCellRenderer* m_problemText = nullptr;
    GtkWidget* m_status = nullptr;
    GtkWidget* m_addFolder = nullptr;
    GtkWidget* m_export = nullptr;
    GtkWidget* m_newExamination = nullptr;
    GtkTreeSelection* m_selection = nullptr;             // the list's, owned by it
    std::deque<void (IRegisterEvents::*)()> m_handlers;  // stable addresses for the buttons
    GtkWidget* m_scrollbar = nullptr;
    GtkAdjustment* m_rowsShown = nullptr;  // in rows: the first in sight, the rows in sight
    std::shared_ptr<const IRegisterRows> m_rows;
    std::size_t m_first = 0;     // the row at the top of the list
    std::size_t m_inSight = 20;  // rows the list has room for, once it has been given its size
    int m_cellHeight = 0;
    std::optional<std::size_t> m_cursor;  // the row of the selection
    std::string m_selectedPath;           // the file of the selected row; "" for none
    bool m_showing = false;               // the window itself is moving the rows or selection
    bool m_asked = false;                 // the user asked for other rows
    double m_wheelRows = 0;               // a touchpad's movement not yet a whole row
    guint m_countLater = 0;
};

}  // namespace

std::unique_ptr<IRegisterWindow> CreateRegisterWindow(GtkWindow* parent,
                                                      const RegisterWindowDescription& description,
                                                      IRegisterEvents& events) {
    return std::make_unique<GtkRegisterWindow>(parent, description, events);
}

}  // namespace kelvarin::platform::gtk
