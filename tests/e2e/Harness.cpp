/*
 * Runs the real application inside the test process and lets a test drive it. A static Home
 * creates private XDG folders and sets the environment while the test binary starts. Each
 * Installation makes a temporary executable folder holding a page and removes it when destroyed.
 * RunApplication wraps the real shell in a ScriptedShell and starts CKelvarinApp; its started hook
 * counts page loads, waits for the page, runs the body and closes the window. Every wait goes
 * through RunUntil, which iterates the GLib main loop until a condition holds, and AppRun reaches
 * the page by evaluating JavaScript in the WebKit view.
 */
#include "e2e/Harness.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "host/CommandTable.h"
#include "platform/gtk/GtkBrowserControl.h"

namespace kelvarin::e2e {
namespace {

namespace fs = std::filesystem;

// The test process's private XDG folders, made before anything reads them.
struct Home {
    std::string path;
    Home() {
        gchar* dir = g_dir_make_tmp("kelvarin-e2e-XXXXXX", nullptr);
        path = dir;
        g_free(dir);
        // The four folders are made owner-only (0700), the access that XDG_RUNTIME_DIR requires.
        for (const char* name : {"data", "config", "cache", "runtime"}) {
            g_mkdir_with_parents((path + "/" + name).c_str(), 0700);
        }
        setenv("XDG_DATA_HOME", (path + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (path + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (path + "/cache").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (path + "/runtime").c_str(), 1);
        // With portals off, GTK shows its dialogs in-process instead of going through the desktop
        // portal.
        setenv("GTK_USE_PORTAL", "0", 1);
    }
    ~Home() {
        std::error_code ignored;
        // This runs at process exit through the function-local static. It removes the whole tree,
        // and errors are ignored.
        fs::remove_all(path, ignored);
    }
};

Home& TheHome() {
    static Home home;
    return home;
}

// Calling TheHome() from a namespace-scope initialiser builds Home during static initialisation,
// before any test runs. The value itself is never read.
[[maybe_unused]] const bool kHomeReady = !TheHome().path.empty();

void CopyTree(const std::string& from, const std::string& to) {
    // overwrite_existing lets files already at the destination be replaced instead of failing the
    // copy.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

Installation MakeInstallation() {
    Installation installation;
    gchar* dir = g_dir_make_tmp("kelvarin-install-XXXXXX", nullptr);
    installation.root = dir;
    g_free(dir);
    // exeFolder is the lib subfolder of the fresh temporary root. RunApplication later hands it to
    // the program through hooks.executableFolder.
    installation.exeFolder = installation.root + "/lib";
    fs::create_directories(installation.exeFolder);
    return installation;
}

}  // namespace

std::string DataHome() {
    return TheHome().path + "/data";
}
std::string ConfigHome() {
    return TheHome().path + "/config";
}

bool RunUntil(const std::function<bool()>& done, double timeoutSeconds) {
    const gint64 deadline =
        g_get_monotonic_time() + static_cast<gint64>(timeoutSeconds * G_USEC_PER_SEC);
    // Wakes the loop now and then, so the deadline is honoured on an idle loop.
    const guint tick = g_timeout_add(
        50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    // done is tested before the first iteration, so a condition that already holds returns without
    // running the loop.
    bool reached = done();
    while (!reached && g_get_monotonic_time() < deadline) {
        // With may_block TRUE the call sleeps until some source is ready. The 50 ms tick caps that
        // sleep so the deadline is checked.
        g_main_context_iteration(nullptr, TRUE);
        reached = done();
    }
    // The tick is removed so that it does not keep firing after RunUntil returns.
    g_source_remove(tick);
    return reached;
}

bool TakeBuffer(CKelvarinView& view, std::string& text) {
    // On a timeout, Await gives an empty optional, so a page that never answers also makes this
    // return false.
    std::optional<std::string> taken = Await(view.GetNativeBuffer());
    text = taken.value_or("");
    return taken.has_value();
}

void ScriptedShell::CountingLoop::Post(std::function<void()> task) {
    // The count rises before posting and falls only after the task has run. WaitForIdle therefore
    // sees a task as pending for its whole wait in the queue.
    ++m_shell.pendingTasks;
    m_shell.Inner().EventLoop().Post([this, task = std::move(task)] {
        task();
        --m_shell.pendingTasks;
    });
}

Installation::~Installation() {
    if (!root.empty()) {
        std::error_code ignored;
        // Owner permissions are added back on root before removal, so a root left without them can
        // still be emptied.
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root, ignored);
    }
}

Installation Installation::Product() {
    Installation installation = MakeInstallation();
    CopyTree(KELVARIN_BUILD_DIR "/html", installation.exeFolder + "/html");
    // Reference Forms are copied only when the build produced them.
    if (fs::exists(KELVARIN_BUILD_DIR "/Reference Forms")) {
        CopyTree(KELVARIN_BUILD_DIR "/Reference Forms",
                 installation.exeFolder + "/Reference Forms");
    }
    return installation;
}

Installation Installation::Fixture(const std::string& page) {
    Installation installation = MakeInstallation();
    CopyTree(KELVARIN_SOURCE_DIR "/tests/e2e/fixtures", installation.exeFolder + "/html");
    // The named fixture page is copied as kelvarin.html, so it takes that page's place.
    fs::copy_file(installation.exeFolder + "/html/" + page,
                  installation.exeFolder + "/html/kelvarin.html");
    return installation;
}

Installation Installation::WithoutPage() {
    Installation installation = MakeInstallation();
    // There is no html folder at all, and hasPage false makes RunApplication run the body without
    // waiting for a page.
    installation.hasPage = false;
    return installation;
}

bool AppRun::WaitForPage() {
    // The view posts its load handling from the engine's load event, which
    // has been seen here once pagesLoaded counts it. A later load of the page
    // (a reload, the engine restarting) is waited for too: the count still
    // holds the first one, but the view is loading until the new one is done.
    auto& browser = dynamic_cast<platform::gtk::GtkBrowserControl&>(Window().Browser());
    return RunUntil(
        [&] {
            return pagesLoaded > 0 && shell.pendingTasks == 0 &&
                   !webkit_web_view_is_loading(browser.View());
        },
        60);
}

bool AppRun::WaitForIdle() {
    auto& browser = dynamic_cast<platform::gtk::GtkBrowserControl&>(Window().Browser());
    // This uses RunUntil's default 20 s timeout.
    return RunUntil([&] {
        return shell.pendingTasks == 0 && View().Idle() &&
               !webkit_web_view_is_loading(browser.View());
    });
}

bool AppRun::Command(int commandId) {
    app.GetMainFrame()->OnCommand(commandId);
    return WaitForIdle();
}

bool AppRun::Click(const std::string& selector) {
    // selector is pasted into a single-quoted JS string. The script returns 'missing' when nothing
    // matches, so only 'clicked' counts as success.
    return Eval("(() => { const e = document.querySelector('" + selector +
                "'); if (!e) return 'missing'; e.click(); return 'clicked'; })()") == "clicked";
}

bool AppRun::StartCommand(const std::string& name) {
    // The header link is tried first. Otherwise the menu command is posted to the main loop, and
    // true is returned before that command has run.
    if (Click(".app-header a[href=\"kelvarin:" + name + "\"]")) {
        return true;
    }
    const CommandRow* row = FindCommandByName(name);
    // A command without a menu entry cannot be reached this way, so false is returned.
    if (row == nullptr || row->menu.empty()) {
        return false;
    }
    const int id = row->commandId;
    shell.EventLoop().Post([this, id] { app.GetMainFrame()->OnCommand(id); });
    return true;
}

std::string AppRun::Eval(const std::string& expression) {
    auto& browser = dynamic_cast<platform::gtk::GtkBrowserControl&>(Window().Browser());
    struct Result {
        bool done = false;
        // "<error>" stays the answer when the evaluation fails or no answer comes within 30 s.
        std::string value = "<error>";
    } result;
    webkit_web_view_evaluate_javascript(
        browser.View(), expression.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* async, gpointer data) {
            auto* r = static_cast<Result*>(data);
            JSCValue* value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), async, nullptr);
            if (value != nullptr) {
                // Strings come back as they are, and other values as unindented JSON: true becomes
                // "true" and 3 becomes "3".
                gchar* text = jsc_value_is_string(value) ? jsc_value_to_string(value)
                                                         : jsc_value_to_json(value, 0);
                r->value = text != nullptr ? text : "undefined";
                g_free(text);
                g_object_unref(value);
            }
            r->done = true;
        },
        &result);
    RunUntil([&] { return result.done; }, 30);
    return result.value;
}

std::string AppRun::FieldValue(const std::string& name) {
    return Eval("document.querySelector('#form [data-field=\"" + name + "\"]').value");
}

void AppRun::Type(const std::string& name, const std::string& value) {
    // value is pasted inside single quotes. The bubbling input event lets listeners on the field's
    // ancestors see the change, as real typing would.
    Eval("(() => { const e = document.querySelector('#form [data-field=\"" + name +
         "\"]'); e.value = '" + value +
         "'; e.dispatchEvent(new Event('input', {bubbles: true})); })()");
}

bool AppRun::FocusField(const std::string& name) {
    auto& browser = dynamic_cast<platform::gtk::GtkBrowserControl&>(Window().Browser());
    GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(browser.View()));
    gtk_window_present(GTK_WINDOW(window));
    // Keyboard focus only reaches a widget in the active window, so the window is presented and
    // then waited on until it becomes active.
    if (!RunUntil([&] { return gtk_window_is_active(GTK_WINDOW(window)) != FALSE; })) {
        return false;
    }
    gtk_widget_grab_focus(GTK_WIDGET(browser.View()));
    const std::string field = "document.querySelector('#form [data-field=\"" + name + "\"]')";
    // The script gives focus inside the page after the web view widget has it. The result is true
    // only when the element became document.activeElement.
    return Eval("(() => { const e = " + field +
                "; e.focus(); return document.activeElement === e; })()") == "true";
}

bool AppRun::ScreenPoint(const std::string& selector, int& x, int& y) {
    // The element is scrolled into view first, so its rounded centre lies inside the viewport.
    // When nothing matches, the script returns ''.
    const std::string point =
        Eval("(() => { const e = document.querySelector('" + selector +
             "'); if (!e) return ''; e.scrollIntoView({block: 'nearest'}); const r = "
             "e.getBoundingClientRect(); return Math.round(r.left + r.width / 2) + ' ' + "
             "Math.round(r.top + r.height / 2); })()");
    int inX = 0;
    int inY = 0;
    // '' or any other unparsable answer fails here.
    if (std::sscanf(point.c_str(), "%d %d", &inX, &inY) != 2) {
        return false;
    }
    auto& browser = dynamic_cast<platform::gtk::GtkBrowserControl&>(Window().Browser());
    GtkWidget* view = GTK_WIDGET(browser.View());
    GtkWidget* window = gtk_widget_get_toplevel(view);
    int inWindowX = 0;
    int inWindowY = 0;
    int originX = 0;
    int originY = 0;
    // The point moves from the web view's coordinates to the toplevel window's, and the window's
    // screen origin is then added.
    if (!gtk_widget_translate_coordinates(view, window, inX, inY, &inWindowX, &inWindowY)) {
        return false;
    }
    gdk_window_get_origin(gtk_widget_get_window(window), &originX, &originY);
    x = originX + inWindowX;
    y = originY + inWindowY;
    return true;
}

int RunApplication(const Installation& installation, const std::vector<std::string>& args,
                   const std::function<void(AppRun&)>& body) {
    // This overload has no prepare step, so start-up dialogs get no queued answers.
    return RunApplication(installation, args, {}, body);
}

int RunApplication(const Installation& installation, const std::vector<std::string>& args,
                   const std::function<void(ScriptedShell&)>& prepare,
                   const std::function<void(AppRun&)>& body) {
    ScriptedShell* scripted = nullptr;
    CKelvarinApp::Hooks hooks;
    hooks.executableFolder = [folder = installation.exeFolder] { return folder; };
    // scripted keeps a raw pointer to the shell handed to the app. The started hook uses it to
    // build AppRun and to close the main window.
    hooks.decorateShell = [&scripted, &prepare](platform::IShell& real) {
        auto shell = std::make_unique<ScriptedShell>(real);
        scripted = shell.get();
        if (prepare) {
            prepare(*shell);
        }
        return shell;
    };
    bool started = false;
    bool bodyRan = false;
    hooks.started = [&](CKelvarinApp& app) {
        started = true;
        // run lives only for this hook, so the load handler that points at it is disconnected
        // before the hook returns.
        AppRun run{app, *scripted};
        // Connected after the browser control's own handler, so a load
        // counted here has already reached the view.
        auto& browser = dynamic_cast<platform::gtk::GtkBrowserControl&>(run.Window().Browser());
        const gulong handler =
            g_signal_connect(browser.View(), "load-changed",
                             G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                                 if (event == WEBKIT_LOAD_FINISHED) {
                                     ++static_cast<AppRun*>(data)->pagesLoaded;
                                 }
                             }),
                             &run);
        // WaitForPage is skipped when the installation has no page.
        if (!installation.hasPage || run.WaitForPage()) {
            bodyRan = true;
            body(run);
            // The test is over: what the form holds is dropped without a question.
            if (app.GetMainFrame() != nullptr) {
                // markSaved is awaited so the page has taken it before the window is closed.
                Await(app.GetMainFrame()->View().RunScript("markSaved();"));
            }
        } else {
            ADD_FAILURE() << "the page did not load";
        }
        g_signal_handler_disconnect(browser.View(), handler);
        scripted->CloseMainWindow();
    };
    CKelvarinApp app(platform::CreateGtkDesktop("io.ostrowen.Kelvarin.Test"), std::move(hooks));
    std::vector<std::string> argvStrings{"kelvarin"};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argvStrings) {
        // argv points into the buffers of argvStrings, which live until app.Run returns. The
        // trailing null is not counted in argc.
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // The started hook, and with it the body, runs inside this call.
    const int status = app.Run(static_cast<int>(argvStrings.size()), argv.data());
    EXPECT_TRUE(started) << "the program did not start";
    EXPECT_TRUE(bodyRan) << "the test body did not run";
    EXPECT_EQ(status, 0) << "the program's exit status";
    return status;
}

}  // namespace kelvarin::e2e
