#include "platform/gtk/GtkRegisterWindow.h"

#include <deque>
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
        g_signal_connect(m_search, "changed", G_CALLBACK(+[](GtkEditable* entry, gpointer self) {
                             static_cast<GtkRegisterWindow*>(self)->m_events.OnSearchChanged(
                                 gtk_entry_get_text(GTK_ENTRY(entry)));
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
                             static_cast<GtkRegisterWindow*>(self)->m_events.OnFilterChanged(
                                 gtk_combo_box_get_active(combo));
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

        // Every row is as high as the others and every column has a width of
        // its own, so the view lays out only the rows in sight: a list of
        // thousands of rows is replaced at each keystroke.
        m_store = NewModel(nullptr, GTK_TREE_SORTABLE_UNSORTED_SORT_COLUMN_ID, GTK_SORT_ASCENDING);
        m_list = gtk_tree_view_new_with_model(m_store);
        gtk_widget_set_name(m_list, "register-list");
        gtk_tree_view_set_search_column(GTK_TREE_VIEW(m_list), 0);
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
        g_signal_connect(
            m_selection, "changed", G_CALLBACK(+[](GtkTreeSelection* selection, gpointer self) {
                gtk_widget_set_sensitive(static_cast<GtkRegisterWindow*>(self)->m_newExamination,
                                         gtk_tree_selection_count_selected_rows(selection) > 0);
            }),
            this);
        GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_container_add(GTK_CONTAINER(scroll), m_list);
        gtk_box_pack_start(GTK_BOX(box), scroll, TRUE, TRUE, 0);
        FixCellSizes();

        m_status = gtk_label_new("");
        gtk_widget_set_name(m_status, "register-status");
        gtk_label_set_xalign(GTK_LABEL(m_status), 0);
        gtk_label_set_ellipsize(GTK_LABEL(m_status), PANGO_ELLIPSIZE_END);
        gtk_box_pack_start(GTK_BOX(box), m_status, FALSE, FALSE, 0);
        gtk_widget_show_all(box);
    }

    ~GtkRegisterWindow() override {
        for (GObject* object : {G_OBJECT(m_window), G_OBJECT(m_search), G_OBJECT(m_filter),
                                G_OBJECT(m_list), G_OBJECT(m_selection), G_OBJECT(m_addFolder),
                                G_OBJECT(m_export), G_OBJECT(m_newExamination)}) {
            g_signal_handlers_disconnect_by_data(object, this);
        }
        gtk_widget_destroy(GTK_WIDGET(m_window));
        g_object_unref(m_window);
        g_object_unref(m_store);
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

    void FixCellSizes() {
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
    }

    // A model of rows in the order given; a click on a column header asks the
    // logic for the rows in its order.
    GtkTreeModel* NewModel(std::shared_ptr<const IRegisterRows> rows, gint sortColumn,
                           GtkSortType order) {
        return NewRegisterModel(
            std::move(rows), m_columns, sortColumn, order,
            [this](int column, bool descending) { m_events.OnSortChanged(column, descending); });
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
    std::string SelectedPath() const {
        GtkTreeModel* model = nullptr;
        GtkTreeIter iter;
        if (!gtk_tree_selection_get_selected(m_selection, &model, &iter)) {
            return {};
        }
        return PathAt(model, &iter);
    }

    void SetRows(std::shared_ptr<const IRegisterRows> rows) override {
        // A new model in the sort order chosen on the old one.
        gint sortColumn = GTK_TREE_SORTABLE_UNSORTED_SORT_COLUMN_ID;
        GtkSortType order = GTK_SORT_ASCENDING;
        const bool sorted =
            gtk_tree_sortable_get_sort_column_id(GTK_TREE_SORTABLE(m_store), &sortColumn, &order);
        GtkTreeModel* model =
            NewModel(std::move(rows),
                     sorted ? sortColumn : GTK_TREE_SORTABLE_UNSORTED_SORT_COLUMN_ID, order);
        gtk_tree_view_set_model(GTK_TREE_VIEW(m_list), model);
        g_object_unref(m_store);
        m_store = model;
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
};

}  // namespace

std::unique_ptr<IRegisterWindow> CreateRegisterWindow(GtkWindow* parent,
                                                      const RegisterWindowDescription& description,
                                                      IRegisterEvents& events) {
    return std::make_unique<GtkRegisterWindow>(parent, description, events);
}

}  // namespace kelvarin::platform::gtk
