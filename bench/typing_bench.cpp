// Keystrokes in a text field of the form, in a window of the real program,
// with real key events from the X server (XTest): 200 characters arriving 5 ms
// apart, as a barcode scanner types them, and 200 arriving as fast as the
// server sends them. Gives how long after the last key arrived every
// character was in the field, the cost of a key end to end (from the first
// key's arrival until all are in the field, over the keys, when they come
// faster than the page takes them) and the time the page's own handling of
// a key's input event takes. Medians of several runs, with the load average.
//
// Usage: kelvarin_bench_typing [FOLDER | --bare]: FOLDER holds the html/ to
// measure (the build's own when not given); --bare measures a page holding
// nothing but that text field, the engine's own cost of a key in this program.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "LoadAverage.h"
#include "app/KelvarinApp.h"
#include "e2e/RealInput.h"
#include "platform/ForwardingShell.h"
#include "platform/gtk/GtkBrowserControl.h"
#include "tools/Await.h"

namespace {

constexpr int kRuns = 7;
constexpr std::size_t kKeys = 200;
constexpr char kField[] = "#form [data-field=\"record.medicalRecordNumber\"]";

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// What the program saw of one run.
struct Watch {
    std::size_t keys = 0;  // letters and digits pressed
    gint64 firstKey = 0;   // when the first of them reached the window
    gint64 lastKey = 0;    // ... and the last
    gint64 allInForm = 0;  // when the page said every character was in the field
};

// The real window, with every dialog cancelled and messages printed.
class BenchShell : public kelvarin::platform::ForwardingShell {
  public:
    using ForwardingShell::ForwardingShell;
    void ShowMessage(const std::string& text, kelvarin::platform::MessageIcon,
                     const std::string&) override {
        std::printf("message: %s\n", text.c_str());
    }
    int AskQuestion(const kelvarin::platform::Question& question) override {
        return question.CancelIndex();
    }
    std::optional<std::string> RunFileDialog(
        const kelvarin::platform::FileDialogRequest&) override {
        return std::nullopt;
    }
};

gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    if (!event->send_event &&
        g_ascii_isalnum(static_cast<gchar>(gdk_keyval_to_unicode(event->keyval)))) {
        const gint64 now = g_get_monotonic_time();
        if (watch->keys++ == 0) {
            watch->firstKey = now;
        }
        watch->lastKey = now;
    }
    return FALSE;
}

void OnMessage(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer data) {
    JSCValue* value = webkit_javascript_result_get_js_value(message);
    gchar* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
    if (g_strcmp0(text, "bench-typed") == 0) {
        static_cast<Watch*>(data)->allInForm = g_get_monotonic_time();
    }
    g_free(text);
}

void Iterate(const std::function<bool()>& done, double seconds) {
    const gint64 end = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
    const guint tick = g_timeout_add(
        10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!done() && g_get_monotonic_time() < end) {
        g_main_context_iteration(nullptr, TRUE);
    }
    g_source_remove(tick);
}

}  // namespace

// A page with nothing but the text field and the exchange buffer.
constexpr char kBarePage[] = R"html(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Kelvarin</title></head>
<body><form id="form"><input type="text" data-field="record.medicalRecordNumber"></form>
<textarea id="nativeBuffer" hidden></textarea></body></html>
)html";

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    gchar* tmp = g_dir_make_tmp("kelvarin-bench-XXXXXX", nullptr);
    const bool bare = argc > 1 && std::string(argv[1]) == "--bare";
    std::string folder = argc > 1 ? argv[1] : KELVARIN_BUILD_DIR;
    if (bare) {
        folder = std::string(tmp) + "/bare";
        const std::string html = folder + "/html";
        if (g_mkdir_with_parents(html.c_str(), 0700) != 0 ||
            !g_file_set_contents((html + "/kelvarin.html").c_str(), kBarePage, -1, nullptr)) {
            std::printf("cannot write the bare page in %s\n", html.c_str());
            return 1;
        }
    }
    g_setenv("XDG_DATA_HOME", tmp, TRUE);
    g_setenv("XDG_CONFIG_HOME", tmp, TRUE);
    kelvarin::CKelvarinApp::Hooks hooks;
    hooks.executableFolder = [folder] { return folder; };
    hooks.decorateShell = [](kelvarin::platform::IShell& real) {
        return std::make_unique<BenchShell>(real);
    };
    int status = 0;
    hooks.started = [&](kelvarin::CKelvarinApp& app) {
        kelvarin::CKelvarinView& view = app.GetMainFrame()->View();
        auto& browser = dynamic_cast<kelvarin::platform::gtk::GtkBrowserControl&>(
            app.GetMainFrame()->Window().Browser());
        WebKitWebView* web = browser.View();
        GtkWindow* window = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(web)));
        while (!Await(view.RunScript("if (document.readyState !== 'complete') throw 0;"))) {
            g_main_context_iteration(nullptr, TRUE);
        }
        kelvarin::testing::RealInput input;
        gtk_window_present(window);
        Iterate([&] { return gtk_window_is_active(window) != FALSE; }, 20);
        if (!input.Ok() || !gtk_window_is_active(window)) {
            std::printf("no display with XTest, or the window did not become active\n");
            status = 1;
            app.GetMainFrame()->Shell().CloseMainWindow();
            return;
        }
        gtk_widget_grab_focus(GTK_WIDGET(web));
        Watch watch;
        g_signal_connect(window, "key-press-event", G_CALLBACK(OnKey), &watch);
        g_signal_connect(webkit_web_view_get_user_content_manager(web),
                         "script-message-received::kelvarinForm", G_CALLBACK(OnMessage), &watch);
        // The page says when the field holds every character, and adds up the
        // time its handling of each input event takes.
        Await(view.RunScript(std::string("window.benchField = document.querySelector('") + kField +
                             "');" +
                             R"js(
window.benchCost = {n: 0, ms: 0, start: 0, want: 0};
document.addEventListener('input', () => { benchCost.start = performance.now(); }, true);
window.addEventListener('input', () => {
  benchCost.n += 1;
  benchCost.ms += performance.now() - benchCost.start;
  if (benchField.value.length === benchCost.want) {
    window.webkit.messageHandlers.kelvarinForm.postMessage('bench-typed');
  }
});)js"));

        std::printf("load average before: %s\n\n", LoadAverage().c_str());
        std::printf("%-28s %12s %12s %12s\n", "keys", "last key to", "end to end", "page's input");
        std::printf("%-28s %12s %12s %12s\n", "", "all in (ms)", "a key (ms)", "handling (ms)");
        for (const unsigned spacing : {5u, 0u}) {
            std::vector<double> after, perKey, handling;
            for (int run = 0; run < kRuns; ++run) {
                Await(view.RunScript(
                    "benchField.value = ''; benchField.focus(); benchCost.n = 0; benchCost.ms = 0;"
                    "benchCost.want = 200;"));
                watch = Watch{};
                std::string text;
                for (std::size_t i = 0; i < kKeys; ++i) {
                    text += "abcdefghijklmnopqrstuvwxyz0123456789"[(i * 7 +
                                                                    static_cast<std::size_t>(run)) %
                                                                   36];
                }
                input.Type(text, spacing);
                input.Flush();
                Iterate([&] { return watch.allInForm != 0; }, 120);
                if (watch.allInForm == 0 || watch.keys != kKeys) {
                    std::printf("run %d: %zu keys arrived, the field was not complete\n", run,
                                watch.keys);
                    status = 1;
                    continue;
                }
                after.push_back(static_cast<double>(watch.allInForm - watch.lastKey) / 1000.0);
                perKey.push_back(static_cast<double>(watch.allInForm - watch.firstKey) / 1000.0 /
                                 kKeys);
                std::string cost;
                Await(view.RunScript(
                    "document.getElementById('nativeBuffer').value = String(benchCost.ms / "
                    "benchCost.n);"));
                TakeBuffer(view, cost);
                handling.push_back(std::atof(cost.c_str()));
            }
            if (!after.empty()) {
                std::printf("%-28s %12.1f %12.2f %12.2f\n",
                            spacing != 0 ? "200, 5 ms apart" : "200, as fast as they come",
                            Median(after), Median(perKey), Median(handling));
            }
        }
        std::printf("\nload average after: %s\n", LoadAverage().c_str());
        Await(view.RunScript("markSaved();"));
        app.GetMainFrame()->Shell().CloseMainWindow();
    };
    kelvarin::CKelvarinApp app(kelvarin::platform::CreateGtkDesktop("io.ostrowen.Kelvarin.Bench"),
                               std::move(hooks));
    char* args[] = {argv[0], nullptr};
    const int ran = app.Run(1, args);
    g_free(tmp);
    return status != 0 ? status : ran;
}
