// The desktop on GTK: the application, the main window with its menu bar, and
// the shell's dialogs.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <map>
#include <memory>

#include "base/GLibPtr.h"
#include "platform/Desktop.h"
#include "platform/gtk/GtkBrowserControl.h"
#include "platform/gtk/GtkClipboard.h"
#include "platform/gtk/GtkColorScheme.h"
#include "platform/gtk/GtkEventLoop.h"
#include "platform/gtk/GtkPrinting.h"
#include "platform/gtk/GtkRegisterWindow.h"

namespace kelvarin::platform {
namespace gtk {
namespace {

// Maps the shell's icon to GTK's message type. kInformation breaks out of the switch, and so does
// any value the switch does not list; both end at GTK_MESSAGE_INFO.
GtkMessageType MessageTypeOf(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::kError:
            return GTK_MESSAGE_ERROR;
        case MessageIcon::kWarning:
            return GTK_MESSAGE_WARNING;
        case MessageIcon::kInformation:
            break;
    }
    return GTK_MESSAGE_INFO;
}

// Runs a modal dialog with one OK button in a nested loop and returns only once it has closed. The
// text goes through "%s", so a percent sign in it is shown as typed and never read as a format.
// parent may be null, as ReportStartupFailure passes before any window exists.
void RunMessageDialog(GtkWindow* parent, const std::string& text, MessageIcon icon,
                      const std::string& caption) {
    GtkWidget* dialog = gtk_message_dialog_new(
        parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        MessageTypeOf(icon), GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

// Each button's response id is its index in question.buttons, so a pressed button maps straight
// back to its index. Closing the dialog with Escape or the window manager gives a negative
// response, and that or any id out of range becomes CancelIndex(). Example: with buttons {"Save",
// "Discard", "Cancel"}, pressing Discard returns 1, and closing the window returns CancelIndex().
int RunQuestionDialog(GtkWindow* parent, const Question& question) {
    GtkWidget* dialog = gtk_message_dialog_new(
        parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        MessageTypeOf(question.icon), GTK_BUTTONS_NONE, "%s", question.text.c_str());
    // The secondary line appears only when there is detail to show.
    if (!question.detail.empty()) {
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                                 question.detail.c_str());
    }
    gtk_window_set_title(GTK_WINDOW(dialog), "Kelvarin");
    for (std::size_t i = 0; i < question.buttons.size(); ++i) {
        gtk_dialog_add_button(GTK_DIALOG(dialog), question.buttons[i].c_str(), static_cast<int>(i));
    }
    // defaultButton is read as an index too, so Enter answers with that button's index.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), question.defaultButton);
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    if (response < 0 || response >= static_cast<int>(question.buttons.size())) {
        return question.CancelIndex();
    }
    return response;
}

// Names the file by its base name only. It returns true only for Yes, so closing the dialog counts
// as declining.
bool AskToReplace(GtkWindow* parent, const std::string& path) {
    GCharPtr name(g_path_get_basename(path.c_str()));
    GtkWidget* dialog = gtk_message_dialog_new(
        parent, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO,
        "A file named \"%s\" already exists. Do you want to replace it?", name.get());
    const bool replace = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_YES;
    gtk_widget_destroy(dialog);
    return replace;
}

// Every menu item activates the window's one action with its command id and
// argument, so the accelerators are set for that action with its target.
constexpr char kCommandAction[] = "command";
// The "win." prefix addresses the action that BuildMenuBar adds to the window's action map. Menu
// items and accelerators must both use this name to reach it.
constexpr char kCommandActionName[] = "win.command";

// The tuple must keep the (ii) type the action is created with in BuildMenuBar, the same type that
// OnCommand unpacks.
GVariant* CommandTarget(const MenuItem& item) {
    return g_variant_new("(ii)", item.commandId, item.argument);
}

// Submenus whose items the program sets while it runs, by name.
using Submenus = std::map<std::string, GRef<GMenu>, std::less<>>;

// Fills menu with items; separators become the boundaries of sections, as
// menu models draw them. Submenu entries get their (empty) model, kept in
// submenus.
void FillMenu(GMenu* menu, const std::vector<MenuItem>& items, Submenus* submenus) {
    // Items collect in section until a separator. closeSection appends it only when it holds
    // something, so a leading separator or two in a row add no empty section. Example: A,
    // separator, separator, B gives the two sections [A] and [B].
    GRef<GMenu> section(g_menu_new());
    auto closeSection = [&] {
        if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0) {
            g_menu_append_section(menu, nullptr, G_MENU_MODEL(section.get()));
            section.reset(g_menu_new());
        }
    };
    for (const MenuItem& item : items) {
        // Submenu entries are made only when a map is given. With a null map, as when SetSubmenu
        // refills one, such an item is handled by its commandId like any other item.
        if (!item.submenu.empty() && submenus != nullptr) {
            // The map keeps the reference from g_menu_new, so the model stays reachable by name
            // for SetSubmenu. A repeated name replaces the entry, leaving only the later submenu
            // reachable.
            GMenu* submenu = g_menu_new();
            (*submenus)[item.submenu].reset(submenu);
            g_menu_append_submenu(section.get(), item.label.c_str(), G_MENU_MODEL(submenu));
        } else if (item.commandId == 0) {
            closeSection();
        } else {
            GRef<GMenuItem> entry(g_menu_item_new(item.label.c_str(), nullptr));
            g_menu_item_set_action_and_target_value(entry.get(), kCommandActionName,
                                                    CommandTarget(item));
            g_menu_append_item(section.get(), entry.get());
        }
    }
    // Flushes the items after the last separator.
    closeSection();
}

// Shell services bound to the main window: every dialog is modal to m_window. m_submenus refers
// into GtkMainWindow's map, so the shell must be gone before that map is.
class GtkShell final : public IShell {
  public:
    // The clipboard helper is given the CLIPBOARD selection of the window's display and a lifetime
    // in milliseconds, taken from kCopiedTextSeconds.
    GtkShell(GtkWindow* window, Submenus& submenus)
        : m_window(window),
          m_submenus(submenus),
          m_copied(gtk_widget_get_clipboard(GTK_WIDGET(window), GDK_SELECTION_CLIPBOARD),
                   kCopiedTextSeconds * 1000) {}

    void ShowMessage(const std::string& text, MessageIcon icon,
                     const std::string& caption) override {
        RunMessageDialog(m_window, text, icon, caption);
    }

    int AskQuestion(const Question& question) override {
        return RunQuestionDialog(m_window, question);
    }

    // Shows a save, folder or open chooser and loops until the user cancels or a path is settled.
    // It returns nullopt on cancel, or when the chosen item has no local file name.
    std::optional<std::string> RunFileDialog(const FileDialogRequest& request) override {
        const bool save = request.kind == FileDialogKind::kSave;
        const bool folder = request.kind == FileDialogKind::kFolder;
        std::string title = request.title;
        if (title.empty()) {
            // A folder request with no title also gets the open title.
            title = save ? "Save Driver Record" : "Open Driver Record";
        }
        GRef<GtkFileChooserNative> chooser(
            gtk_file_chooser_native_new(title.c_str(), m_window,
                                        save     ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                 : GTK_FILE_CHOOSER_ACTION_OPEN,
                                        save     ? "_Save"
                                        : folder ? "_Add"
                                                 : "_Open",
                                        "_Cancel"));
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser.get()), TRUE);
        GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser.get());
        gtk_file_chooser_set_current_folder(fc, request.initialFolder.c_str());
        for (const FileFilter& f : request.filters) {
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, f.name.c_str());
            gtk_file_filter_add_pattern(filter, f.pattern.c_str());
            // The chooser takes ownership of the newly made filter, so it is not released here.
            gtk_file_chooser_add_filter(fc, filter);
        }
        if (save) {
            gtk_file_chooser_set_current_name(fc, request.initialName.c_str());
            gtk_file_chooser_set_do_overwrite_confirmation(fc, request.overwritePrompt);
        }
        std::optional<std::string> chosen;
        // Each pass shows the dialog again: continue re-shows it after the user declines to
        // replace a file. Cancelling ends the loop with chosen still empty.
        while (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser.get())) == GTK_RESPONSE_ACCEPT) {
            GCharPtr file(gtk_file_chooser_get_filename(fc));
            // gtk_file_chooser_get_filename gives null for a location without a local path, and
            // that ends the loop without a choice.
            if (file == nullptr) {
                break;
            }
            std::string path(file.get());
            if (save && !request.defaultExtension.empty()) {
                // A name typed without an extension gets the record extension;
                // the dialog could not confirm replacing that name, so ask here.
                const std::string name = path.substr(path.find_last_of('/') + 1);
                if (name.find('.') == std::string::npos) {
                    path += "." + request.defaultExtension;
                    // Only a name that gets an extension here is checked; a name as typed was
                    // confirmed by the chooser itself when overwritePrompt is set.
                    if (request.overwritePrompt && g_file_test(path.c_str(), G_FILE_TEST_EXISTS) &&
                        !AskToReplace(m_window, path)) {
                        continue;
                    }
                }
            }
            chosen = std::move(path);
            break;
        }
        return chosen;
    }

    std::optional<PrintSetup> RunPrintDialog(const std::string& fileName) override {
        return gtk::RunPrintDialog(m_window, fileName);
    }

    void SetWindowTitle(const std::string& title) override {
        gtk_window_set_title(m_window, title.c_str());
    }

    // A window with no title yields an empty string.
    std::string WindowTitle() const override {
        const char* title = gtk_window_get_title(m_window);
        return title != nullptr ? title : "";
    }

    void CloseMainWindow() override { gtk_window_close(m_window); }

    // Holds at most one inhibition at a time. Inhibiting again while held does nothing, and
    // uninhibiting without one does nothing. The application is stored so the uninhibit goes to
    // the same application the inhibit went to. A window without an application never inhibits.
    void InhibitLogout(bool inhibit, const std::string& reason) override {
        GtkApplication* app = gtk_window_get_application(m_window);
        if (inhibit && m_inhibitCookie == 0 && app != nullptr) {
            m_inhibitCookie = gtk_application_inhibit(app, m_window, GTK_APPLICATION_INHIBIT_LOGOUT,
                                                      reason.c_str());
            m_inhibitApp = app;
        } else if (!inhibit && m_inhibitCookie != 0) {
            gtk_application_uninhibit(m_inhibitApp, m_inhibitCookie);
            m_inhibitCookie = 0;
        }
    }

    // g_filename_to_uri fails for a relative path, among other cases, and the result is then false
    // without launching anything.
    bool OpenFolder(const std::string& path) override {
        GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
        if (uri == nullptr) {
            return false;
        }
        return OpenUri(uri.get());
    }

    // The launch context comes from the window's display, so the handler starts there. The result
    // tells only whether launching succeeded; the error is discarded.
    bool OpenUri(const std::string& uri) override {
        GRef<GdkAppLaunchContext> context(
            gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(m_window))));
        return g_app_info_launch_default_for_uri(uri.c_str(), G_APP_LAUNCH_CONTEXT(context.get()),
                                                 nullptr);
    }

    void CopyToClipboard(const std::string& text) override { m_copied.Copy(text); }
    void ClearClipboardCopy() override { m_copied.Clear(); }

    // Every shell hands out the same default loop.
    IEventLoop& EventLoop() override { return DefaultEventLoop(); }

    // A name that BuildMenuBar did not register is ignored. The submenu is emptied and refilled,
    // and submenu entries inside it are not registered, because the map passed is null.
    void SetSubmenu(const std::string& submenu, const std::vector<MenuItem>& items) override {
        const auto found = m_submenus.find(submenu);
        if (found == m_submenus.end()) {
            return;
        }
        g_menu_remove_all(found->second.get());
        FillMenu(found->second.get(), items, nullptr);
    }

    std::unique_ptr<IRegisterWindow> CreateRegisterWindow(
        const RegisterWindowDescription& description, IRegisterEvents& events) override {
        return gtk::CreateRegisterWindow(m_window, description, events);
    }

  private:
    GtkWindow* m_window;
    Submenus& m_submenus;
    SensitiveClipboard m_copied;
    GtkApplication* m_inhibitApp = nullptr;
    guint m_inhibitCookie = 0;
};

// Owns the top-level window, the web view's browser control and the shell. Every menu command
// reaches events.OnCommand through the window's one action, and the window's close button asks
// events.OnCloseRequest.
class GtkMainWindow final : public IMainWindow {
  public:
    GtkMainWindow(GtkApplication* app, const MainWindowDescription& description,
                  IFrameEvents& events)
        : m_app(app),
          m_events(events),
          m_ownWindow(GTK_WINDOW(g_object_ref_sink(gtk_application_window_new(app)))),
          m_window(m_ownWindow.get()) {
        gtk_window_set_title(m_window, description.title.c_str());
        // The size the window takes when it is not maximized.
        gtk_window_set_default_size(m_window, 1200, 850);
        SetIcon(description);
        // Connected with this as its data, so the destructor can disconnect it by that data.
        g_signal_connect(m_window, "delete-event", G_CALLBACK(&GtkMainWindow::OnDeleteEvent), this);

        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_container_add(GTK_CONTAINER(m_window), box);
        // BuildMenuBar fills m_submenus here, before the shell below is given a reference to it.
        // The menu bar does not expand; the web view takes the remaining height.
        gtk_box_pack_start(GTK_BOX(box), BuildMenuBar(description.menus), FALSE, FALSE, 0);

        GtkWidget* web = webkit_web_view_new();
        WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(web));
        // The page gets no developer tools, and its scripts cannot open windows on their own.
        webkit_settings_set_enable_developer_extras(settings, FALSE);
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        gtk_box_pack_start(GTK_BOX(box), web, TRUE, TRUE, 0);
        m_browser = std::make_unique<GtkBrowserControl>(WEBKIT_WEB_VIEW(web), m_window);
        m_shell = std::make_unique<GtkShell>(m_window, m_submenus);
        // Only the contents are shown here; the window itself first appears through ShowMaximized.
        gtk_widget_show_all(box);
        gtk_widget_grab_focus(web);
    }

    // Handlers go first, so no delete-event reaches a half-destroyed object. Browser and shell go
    // before the window they use. The shell must also go before m_submenus, which, declared last,
    // is destroyed first among the members. The final reference, in m_ownWindow, is dropped after
    // this body.
    ~GtkMainWindow() override {
        g_signal_handlers_disconnect_by_data(m_window, this);
        m_browser.reset();
        m_shell.reset();
        gtk_widget_destroy(GTK_WIDGET(m_window));
    }

    GtkMainWindow(const GtkMainWindow&) = delete;
    GtkMainWindow& operator=(const GtkMainWindow&) = delete;

    IShell& Shell() override { return *m_shell; }
    IBrowserControl& Browser() override { return *m_browser; }

    // Maximizing before presenting makes the window appear maximized rather than being resized
    // after it is shown.
    void ShowMaximized() override {
        gtk_window_maximize(m_window);
        gtk_window_present(m_window);
    }

    bool IsMaximized() const override { return gtk_window_is_maximized(m_window); }

  private:
    // Icon files that fail to load are skipped without notice, and if none loads the themed icon
    // name is used. The list's references are released once the window has taken the list.
    void SetIcon(const MainWindowDescription& description) {
        GList* icons = nullptr;
        for (const std::string& file : description.iconFiles) {
            if (GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file.c_str(), nullptr)) {
                icons = g_list_append(icons, pixbuf);
            }
        }
        if (icons != nullptr) {
            gtk_window_set_icon_list(m_window, icons);
            g_list_free_full(icons, g_object_unref);
        } else {
            gtk_window_set_icon_name(m_window, description.iconName.c_str());
        }
    }

    // The menu bar as a menu model over the window's command action, with
    // the accelerators set on the application for that action and target.
    GtkWidget* BuildMenuBar(const std::vector<Menu>& menus) {
        // One action, "command", takes a (ii) parameter and serves every menu item. The window's
        // action map keeps it after the local reference is released.
        GRef<GSimpleAction> action(g_simple_action_new(kCommandAction, G_VARIANT_TYPE("(ii)")));
        g_signal_connect(action.get(), "activate", G_CALLBACK(&GtkMainWindow::OnCommand), this);
        g_action_map_add_action(G_ACTION_MAP(m_window), G_ACTION(action.get()));

        GRef<GMenu> bar(g_menu_new());
        for (const Menu& menu : menus) {
            GRef<GMenu> dropDown(g_menu_new());
            // Registers this menu's named submenus in m_submenus for SetSubmenu.
            FillMenu(dropDown.get(), menu.items, &m_submenus);
            g_menu_append_submenu(bar.get(), menu.label.c_str(), G_MENU_MODEL(dropDown.get()));
            // Accelerators are set only for the items listed directly in each menu; items that
            // SetSubmenu puts in later get none. A space-separated accelerator string gives one
            // command several keys. Example: "<Primary>s F2" sets both for that command and
            // argument.
            for (const MenuItem& item : menu.items) {
                if (item.commandId != 0 && !item.accelerator.empty()) {
                    GCharPtr detailed(
                        g_action_print_detailed_name(kCommandActionName, CommandTarget(item)));
                    GStrvPtr accelerators(g_strsplit(item.accelerator.c_str(), " ", -1));
                    gtk_application_set_accels_for_action(m_app, detailed.get(),
                                                          accelerators.get());
                }
            }
        }
        // The menu bar holds the model, so the local reference can go.
        return gtk_menu_bar_new_from_model(G_MENU_MODEL(bar.get()));
    }

    // Unpacks the (ii) target that the activated item or accelerator carries, and passes it on as
    // command id and argument.
    static void OnCommand(GSimpleAction* /*action*/, GVariant* target, gpointer data) {
        gint32 commandId = 0;
        gint32 argument = 0;
        g_variant_get(target, "(ii)", &commandId, &argument);
        static_cast<GtkMainWindow*>(data)->m_events.OnCommand(commandId, argument);
    }

    // Returns TRUE in every case, so GTK never destroys the window on its own. A refused request
    // leaves the window as it is. Once a request is accepted, m_closed makes any later one do
    // nothing.
    static gboolean OnDeleteEvent(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer data) {
        auto* self = static_cast<GtkMainWindow*>(data);
        if (!self->m_closed && self->m_events.OnCloseRequest()) {
            self->m_closed = true;
            // The window goes when its owner destroys it; here it only leaves
            // the application, which ends the main loop.
            gtk_widget_hide(GTK_WIDGET(self->m_window));
            gtk_application_remove_window(self->m_app, self->m_window);
        }
        return TRUE;
    }

    GtkApplication* m_app;
    IFrameEvents& m_events;
    bool m_closed = false;
    // Our own reference, so the window outlives its destruction until we let go.
    GRef<GtkWindow> m_ownWindow;
    GtkWindow* m_window;
    std::unique_ptr<GtkBrowserControl> m_browser;
    std::unique_ptr<GtkShell> m_shell;
    Submenus m_submenus;
};

// Open must succeed before Run. Windows can be created only while Run is going, from the start
// callback or after it, because m_app exists only from then.
class GtkDesktop final : public IDesktop {
  public:
    explicit GtkDesktop(std::string applicationId) : m_applicationId(std::move(applicationId)) {}
    ~GtkDesktop() override = default;
    GtkDesktop(const GtkDesktop&) = delete;
    GtkDesktop& operator=(const GtkDesktop&) = delete;

    bool Open(std::string& error) override {
        // The window's class is then the application id, which the desktop entry names.
        g_set_prgname(m_applicationId.c_str());
        // Passes no arguments, so GTK reads no options from the command line. It fails when no
        // display can be opened.
        if (!gtk_init_check(nullptr, nullptr)) {
            error = "cannot open the display";
            return false;
        }
        m_displayOpen = true;
        // The previous value is kept so that RecentFilesEnabled reports the desktop's own setting,
        // not the one forced here.
        if (GtkSettings* settings = gtk_settings_get_default()) {
            gboolean enabled = TRUE;
            g_object_get(settings, "gtk-recent-files-enabled", &enabled, nullptr);
            m_recentFilesEnabled = enabled;
            // Record paths carry drivers' names: they go into no list of recent
            // files the desktop keeps, nor into the file chooser's own.
            g_object_set(settings, "gtk-recent-files-enabled", FALSE, nullptr);
        }
        // Before any window exists, so the first one already has the desktop's variant.
        m_colorScheme = std::make_unique<DesktopColorScheme>();
        // Clears preview folders left by earlier runs that no running instance still holds.
        RemoveAbandonedPreviews();
        // The check fails Open when the default web context cannot be had.
        if (webkit_web_context_get_default() == nullptr) {
            error = "cannot create the web engine";
            return false;
        }
        return true;
    }

    // A dialog needs the display opened by Open; before that, the message goes to stderr as
    // "caption: text".
    void ReportStartupFailure(const std::string& text, const std::string& caption) override {
        if (m_displayOpen) {
            RunMessageDialog(nullptr, text, MessageIcon::kWarning, caption);
        } else {
            std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        }
    }

    std::unique_ptr<IMainWindow> CreateMainWindow(const MainWindowDescription& description,
                                                  IFrameEvents& events) override {
        // Before Run there is no application to attach a window to.
        if (m_app == nullptr) {
            return nullptr;
        }
        return std::make_unique<GtkMainWindow>(m_app.get(), description, events);
    }

    bool RecentFilesEnabled() const override { return m_recentFilesEnabled; }

    // Blocks until the application quits. NON_UNIQUE makes each start its own instance, with no
    // handing over to one already running.
    void Run(const std::function<bool()>& start) override {
        m_app.reset(gtk_application_new(m_applicationId.c_str(), G_APPLICATION_NON_UNIQUE));
        // The session asks before it ends, so a form with unsaved changes can hold it.
        g_object_set(m_app.get(), "register-session", TRUE, nullptr);
        // Points at the caller's start only while g_application_run is going, and is cleared
        // afterwards, so OnActivate never calls a function that no longer exists.
        m_start = &start;
        g_signal_connect(m_app.get(), "activate", G_CALLBACK(&GtkDesktop::OnActivate), this);
        // Passes no command line, so GApplication parses no options.
        g_application_run(G_APPLICATION(m_app.get()), 0, nullptr);
        m_start = nullptr;
    }

  private:
    // Runs the program's start-up inside "activate". If start reports failure, the application
    // quits even when a window already exists.
    static void OnActivate(GApplication* app, gpointer data) {
        auto* self = static_cast<GtkDesktop*>(data);
        // Held while start-up runs, so the application does not end before its window exists.
        g_application_hold(app);
        const bool started = (*self->m_start)();
        g_application_release(app);
        if (!started) {
            g_application_quit(app);
        }
    }

    std::string m_applicationId;
    bool m_displayOpen = false;
    bool m_recentFilesEnabled = true;  // the desktop's choice, before the program turned it off
    std::unique_ptr<DesktopColorScheme> m_colorScheme;
    GRef<GtkApplication> m_app;
    const std::function<bool()>* m_start = nullptr;
};

}  // namespace
}  // namespace gtk

// The application id names both the program and the GtkApplication made in Run.
std::unique_ptr<IDesktop> CreateGtkDesktop(const std::string& applicationId) {
    return std::make_unique<gtk::GtkDesktop>(applicationId);
}

}  // namespace kelvarin::platform
