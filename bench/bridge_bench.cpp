// The script bridge: SetNativeBuffer and GetNativeBuffer of 1 KiB, 1 MiB and
// 32 MiB of text through the real engine, in a window of the real program.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/KelvarinApp.h"
#include "records/StorageLocations.h"
#include "tools/Await.h"

namespace {

// g_get_monotonic_time counts microseconds, hence the division by 1e6.
double Seconds(gint64 from) {
    return static_cast<double>(g_get_monotonic_time() - from) / 1e6;
}

// Record-like text: JSON with non-ASCII letters and line breaks.
std::string MakeText(std::size_t bytes) {
    const std::string line =
        "{\"driver.lastName\": \"M\xC3\xBCller-\xC3\x98stergaard\", "
        "\"note\": \"line\\nbreak \xF0\x9F\x9A\x9A\"}\r\n";
    std::string text;
    text.reserve(bytes + line.size());
    // Whole lines are appended while they fit, then 'x' pads the text to exactly bytes.
    while (text.size() + line.size() <= bytes) {
        text += line;
    }
    text.append(bytes - text.size(), 'x');
    return text;
}

}  // namespace

int main(int /*argc*/, char** argv) {
    // Data and configuration go to a fresh temporary folder, so the run's settings and records
    // stay apart from the user's own.
    gchar* tmp = g_dir_make_tmp("kelvarin-bench-XXXXXX", nullptr);
    g_setenv("XDG_DATA_HOME", tmp, TRUE);
    g_setenv("XDG_CONFIG_HOME", tmp, TRUE);
    kelvarin::CKelvarinApp::Hooks hooks;
    hooks.executableFolder = [] { return std::string(KELVARIN_BUILD_DIR); };
    hooks.started = [](kelvarin::CKelvarinApp& app) {
        kelvarin::CKelvarinView& view = app.GetMainFrame()->View();
        // Asked through the buffer: a script that throws would be logged each time.
        std::string state;
        // Polls until the page's readyState comes back through the buffer as "complete", running
        // the main loop between tries.
        while (!Await(view.RunScript(
                   "document.getElementById('nativeBuffer').value = document.readyState;")) ||
               !TakeBuffer(view, state) || state != "complete") {
            g_main_context_iteration(nullptr, TRUE);
        }
        std::printf("%-8s %12s %12s\n", "size", "set (s)", "get (s)");
        for (const auto& [label, size] : std::vector<std::pair<const char*, std::size_t>>{
                 {"1 KiB", 1024}, {"1 MiB", 1 << 20}, {"32 MiB", 32u << 20}}) {
            const std::string text = MakeText(size);
            // Each figure is the fastest of three runs; 1e9 lets the first run replace it.
            double set = 1e9, get = 1e9;
            for (int run = 0; run < 3; ++run) {
                gint64 start = g_get_monotonic_time();
                const bool wrote = Await(view.SetNativeBuffer(text));
                set = std::min(set, Seconds(start));
                std::string back;
                start = g_get_monotonic_time();
                const bool read = TakeBuffer(view, back);
                get = std::min(get, Seconds(start));
                // Every run checks that the text made the round trip unchanged.
                if (!wrote || !read || back != text) {
                    std::printf("%s: the text did not come back unchanged\n", label);
                }
            }
            std::printf("%-8s %12.4f %12.4f\n", label, set, get);
        }
        app.GetMainFrame()->Shell().CloseMainWindow();
    };
    kelvarin::CKelvarinApp app(kelvarin::platform::CreateGtkDesktop("io.ostrowen.Kelvarin.Bench"),
                               std::move(hooks));
    // Only the program name is passed, so the window opens with a new record.
    char* args[] = {argv[0], nullptr};
    const int status = app.Run(1, args);
    g_free(tmp);
    return status;
}
