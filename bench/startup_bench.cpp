// Start-up: time from process start to the form page's document-complete,
// for kelvarin and for a minimal WebKitGTK program of our own that only opens
// a window and loads the same page. Each start is a fresh process.
//
//   kelvarin_bench_startup [runs]         compare both, report medians
//   kelvarin_bench_startup --kelvarin     one start of the program (internal)
//   kelvarin_bench_startup --minimal      one start of the minimal program (internal)
//
// A child prints the CLOCK_MONOTONIC time (microseconds) at document-complete;
// the driver takes the time just before it spawns the child.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/KelvarinApp.h"
#include "platform/gtk/GtkBrowserControl.h"
#include "records/StorageLocations.h"

namespace {

std::string PageUri() {
    gchar* uri = g_filename_to_uri((std::string(KELVARIN_BUILD_DIR "/html/kelvarin.html")).c_str(),
                                   nullptr, nullptr);
    std::string result(uri);
    g_free(uri);
    return result;
}

void ReportLoaded() {
    std::printf("%lld\n", static_cast<long long>(g_get_monotonic_time()));
    std::fflush(stdout);
}

int RunMinimal() {
    gtk_init(nullptr, nullptr);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 850);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                         if (event == WEBKIT_LOAD_FINISHED) {
                             ReportLoaded();
                             gtk_main_quit();
                         }
                     }),
                     nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), PageUri().c_str());
    gtk_window_maximize(GTK_WINDOW(window));
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

int RunKelvarin(char* argv0) {
    kelvarin::CKelvarinApp::Hooks hooks;
    hooks.executableFolder = [] { return std::string(KELVARIN_BUILD_DIR); };
    hooks.started = [](kelvarin::CKelvarinApp& app) {
        auto& browser = dynamic_cast<kelvarin::platform::gtk::GtkBrowserControl&>(
            app.GetMainFrame()->Window().Browser());
        static kelvarin::platform::IShell* shell = &app.GetMainFrame()->Shell();
        g_signal_connect(browser.View(), "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                             if (event == WEBKIT_LOAD_FINISHED) {
                                 ReportLoaded();
                                 shell->CloseMainWindow();
                             }
                         }),
                         nullptr);
    };
    kelvarin::CKelvarinApp app(kelvarin::platform::CreateGtkDesktop("io.ostrowen.Kelvarin.Bench"),
                               std::move(hooks));
    char* args[] = {argv0, nullptr};
    return app.Run(1, args);
}

// Spawns this program with mode and returns the start-up time in milliseconds.
double TimeOneStart(const char* self, const char* mode) {
    const gint64 before = g_get_monotonic_time();
    const gchar* argv[] = {self, mode, nullptr};
    gchar* out = nullptr;
    gint status = 0;
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDERR_TO_DEV_NULL,
                      nullptr, nullptr, &out, nullptr, &status, nullptr) ||
        out == nullptr) {
        return -1;
    }
    const long long loaded = std::atoll(out);
    g_free(out);
    return static_cast<double>(loaded - before) / 1000.0;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--minimal") == 0) {
        return RunMinimal();
    }
    if (argc == 2 && std::strcmp(argv[1], "--kelvarin") == 0) {
        return RunKelvarin(argv[0]);
    }
    const int runs = argc == 2 ? std::max(1, std::atoi(argv[1])) : 9;
    gchar* tmp = g_dir_make_tmp("kelvarin-bench-XXXXXX", nullptr);
    g_setenv("XDG_DATA_HOME", tmp, TRUE);
    g_setenv("XDG_CONFIG_HOME", tmp, TRUE);
    TimeOneStart(argv[0], "--minimal");  // warm the file cache for both
    TimeOneStart(argv[0], "--kelvarin");
    std::vector<double> minimal, program;
    for (int i = 0; i < runs; ++i) {  // interleaved, so drift hits both alike
        minimal.push_back(TimeOneStart(argv[0], "--minimal"));
        program.push_back(TimeOneStart(argv[0], "--kelvarin"));
    }
    const double m = Median(minimal), k = Median(program);
    std::printf("start-up to document-complete, median of %d starts\n", runs);
    std::printf("  minimal WebKitGTK program  %8.1f ms\n", m);
    std::printf("  kelvarin                   %8.1f ms\n", k);
    std::printf("  ratio                      %8.3f (goal <= 1.10)\n", k / m);
    g_free(tmp);
    return 0;
}
