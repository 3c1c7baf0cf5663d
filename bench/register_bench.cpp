// The driver register with 10,000 typical records: first indexing against
// reading the same files with cat, a later start with 10 changed files in the
// real window, kelvarin --list and --list --search as processes, a search
// keystroke in the real window (until the list is drawn), and the peak memory
// of the register window against an empty one.
//
// kelvarin_bench_register [COUNT]: needs a display for the window figures.
#include <gtk/gtk.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/QuietShell.h"
#include "platform/gtk/GtkRegisterWindow.h"
#include "register/RegisterController.h"
#include "register/RegisterIndex.h"
#include "register/RegisterList.h"
#include "tools/RecordGenerator.h"

namespace {

namespace fs = std::filesystem;
using namespace kelvarin;

double Seconds(const std::function<void()>& work) {
    const gint64 start = g_get_monotonic_time();
    work();
    return static_cast<double>(g_get_monotonic_time() - start) / 1e6;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Worst(const std::vector<double>& values) {
    return *std::max_element(values.begin(), values.end());
}

// Runs a program (no shell) with its output thrown away.
void RunQuietly(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& each : command) {
        argv.push_back(const_cast<char*>(each.c_str()));
    }
    argv.push_back(nullptr);
    gint status = 0;
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr,
                      nullptr, nullptr, &status, nullptr) ||
        !g_spawn_check_wait_status(status, nullptr)) {
        std::fprintf(stderr, "%s failed\n", command.front().c_str());
        std::exit(1);
    }
}

int Shell(const std::string& command) {
    return std::system(command.c_str());
}

std::string Quote(const std::string& text) {
    gchar* quoted = g_shell_quote(text.c_str());
    std::string result(quoted);
    g_free(quoted);
    return result;
}

// A shell just able to make the register window; nothing else is asked of it here.
class BenchShell final : public platform::QuietShell {
  public:
    std::unique_ptr<platform::IRegisterWindow> CreateRegisterWindow(
        const platform::RegisterWindowDescription& description,
        platform::IRegisterEvents& events) override {
        return platform::gtk::CreateRegisterWindow(nullptr, description, events);
    }
};

void Pump(const std::function<bool()>& done) {
    while (!done()) {
        g_main_context_iteration(nullptr, TRUE);
    }
}

// The first widget of type under widget, or null.
GtkWidget* FindOfType(GtkWidget* widget, GType type) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) {
        return widget;
    }
    GtkWidget* found = nullptr;
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* each = children; each != nullptr && found == nullptr; each = each->next) {
            found = FindOfType(GTK_WIDGET(each->data), type);
        }
        g_list_free(children);
    }
    return found;
}

// The register window's widget of type: its list or its search field.
GtkWidget* RegisterWidget(GType type) {
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* each = windows; each != nullptr && found == nullptr; each = each->next) {
        if (gtk_widget_get_visible(GTK_WIDGET(each->data))) {
            found = FindOfType(GTK_WIDGET(each->data), type);
        }
    }
    g_list_free(windows);
    return found;
}

// Runs the main loop for ms milliseconds.
void RunFor(guint ms) {
    bool over = false;
    g_timeout_add(
        ms,
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &over);
    Pump([&] { return over; });
}

// Between two keystrokes in the search field.
constexpr guint kKeystrokeGapMs = 120;

int g_listDraws = 0;
bool g_listDrawing = false;

// Runs the main loop until the register's list has been drawn again, so with
// what it holds now, and that frame is over (at most 10 s).
void WaitForDraw() {
    GtkWidget* list = RegisterWidget(GTK_TYPE_TREE_VIEW);
    if (list == nullptr) {
        std::fprintf(stderr, "no register list\n");
        std::exit(1);
    }
    if (g_object_get_data(G_OBJECT(list), "bench-counted") == nullptr) {
        g_object_set_data(G_OBJECT(list), "bench-counted", list);
        g_signal_connect(list, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer) {
                             g_listDrawing = true;
                             return FALSE;
                         }),
                         nullptr);
        gtk_widget_realize(list);
        g_signal_connect(gtk_widget_get_frame_clock(list), "after-paint",
                         G_CALLBACK(+[](GdkFrameClock*, gpointer) {
                             if (g_listDrawing) {
                                 g_listDrawing = false;
                                 ++g_listDraws;
                             }
                         }),
                         nullptr);
    }
    const int before = g_listDraws;
    bool late = false;
    const guint timeout = g_timeout_add_seconds(
        10,
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &late);
    Pump([&] { return g_listDraws != before || late; });
    if (late) {
        std::fprintf(stderr, "the register list was not drawn\n");
        std::exit(1);
    }
    g_source_remove(timeout);
}

// Child mode: the register window on folder with a fresh index, until the
// scan is over; prints the peak resident size in KiB.
int MeasureWindow(const std::string& folder, const std::string& index) {
    gtk_init(nullptr, nullptr);
    BenchShell shell;
    reg::CRegisterController::Hooks hooks;
    hooks.folders = [folder] { return std::vector<std::string>{folder}; };
    hooks.indexPath = index;
    reg::CRegisterController controller(shell, hooks);
    controller.Show();
    Pump([&] { return !controller.Scanning(); });
    // Every row shown, then a few searches.
    for (const char* search : {"m", "mu", "", "garc", ""}) {
        controller.OnSearchChanged(search);
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld\n", usage.ru_maxrss);
    return 0;
}

long PeakKiB(const std::string& self, const std::string& folder, const std::string& index) {
    const std::string command =
        Quote(self) + " --measure-window " + Quote(folder) + " " + Quote(index);
    FILE* pipe = popen(command.c_str(), "r");
    long kib = -1;
    if (pipe != nullptr) {
        if (std::fscanf(pipe, "%ld", &kib) != 1) {
            kib = -1;
        }
        pclose(pipe);
    }
    return kib;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--measure-window") {
        return MeasureWindow(argv[2], argv[3]);
    }
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
    gchar* tmp = g_dir_make_tmp("kelvarin-bench-register-XXXXXX", nullptr);
    const std::string root = tmp;
    g_free(tmp);
    const std::string drivers = root + "/data/Ostrowen/Kelvarin/Drivers";
    const std::string index = root + "/data/Ostrowen/Kelvarin/register.sqlite";
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    const std::string today = reg::TodayIso();
    const auto made = tools::GenerateRecords(drivers, count, 1, today);
    std::printf("%zu records and %zu damaged or other files\n", made.records, made.damaged);

    // First indexing against cat, paired, from a warm page cache (one read first).
    const std::string cat =
        "find " + Quote(drivers) + " -type f -print0 | xargs -0 cat > /dev/null";
    Shell(cat);
    std::vector<double> catTimes;
    std::vector<double> indexTimes;
    for (int round = 0; round < 3; ++round) {
        catTimes.push_back(Seconds([&] { Shell(cat); }));
        fs::remove(index);
        indexTimes.push_back(Seconds([&] {
            std::string error;
            auto fresh = reg::CRegisterIndex::Open(index, error);
            fresh->Scan({drivers});
        }));
    }
    const double catTime = Median(catTimes);
    const double firstIndex = Median(indexTimes);
    std::printf("first indexing: %.3f s, cat: %.3f s, ratio %.2f (goal at most 3)\n", firstIndex,
                catTime, firstIndex / catTime);

    // A later start with 10 changed files, in the window: from opening the
    // register until every row is listed, up to date and drawn.
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(drivers)) {
        if (entry.is_regular_file() && entry.path().extension() == ".kelvarin") {
            files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    const std::size_t total = made.records + made.damaged;
    const auto change10 = [&](int round) {
        for (std::size_t i = 0; i < 10; ++i) {
            tools::WriteRecord(files[i * 97 % files.size()],
                               {{"driver.lastName", "Changed" + std::to_string(round)}});
        }
    };
    const bool display = gtk_init_check(nullptr, nullptr);
    BenchShell shell;
    reg::CRegisterController::Hooks hooks;
    hooks.folders = [&] { return std::vector<std::string>{drivers}; };
    hooks.indexPath = index;
    std::vector<double> shownTimes;
    std::vector<double> currentTimes;
    for (int round = 0; display && round < 5; ++round) {
        change10(round);
        const std::string changed = "Changed" + std::to_string(round);
        const gint64 start = g_get_monotonic_time();
        auto later = std::make_unique<reg::CRegisterController>(shell, hooks);
        later->Show();
        WaitForDraw();
        shownTimes.push_back(static_cast<double>(g_get_monotonic_time() - start) / 1e6);
        Pump([&] { return !later->Scanning(); });
        WaitForDraw();
        currentTimes.push_back(static_cast<double>(g_get_monotonic_time() - start) / 1e6);
        const auto& rows = later->Rows();
        const auto updated = std::count_if(rows.begin(), rows.end(), [&](const auto& row) {
            return row.record.lastName == changed;
        });
        if (rows.size() != total || updated != 10) {
            std::fprintf(stderr, "later start listed %zu rows, %td changed\n", rows.size(),
                         updated);
            return 1;
        }
    }
    if (display) {
        std::printf(
            "later start, 10 changed files, in the window: first rows drawn %.3f s, every row "
            "up to date and drawn %.3f s (goal under 0.3 s)\n",
            Median(shownTimes), Median(currentTimes));
    }

    // The same as processes, with the program's own executable.
    const std::string kelvarin = std::string(KELVARIN_BUILD_DIR) + "/kelvarin";
    std::vector<double> listTimes;
    std::vector<double> searchTimes;
    for (int round = 0; round < 7; ++round) {
        change10(100 + round);
        listTimes.push_back(Seconds([&] { RunQuietly({kelvarin, "--list"}); }));
        searchTimes.push_back(Seconds([&] {
            RunQuietly({kelvarin, "--list", "--search", "munoz"});
        }));
    }
    std::printf("kelvarin --list, 10 changed files: %.3f s\n", Median(listTimes));
    std::printf("kelvarin --list --search munoz: %.3f s (goal under 0.5 s)\n", Median(searchTimes));

    // A keystroke in the window's search field: from the change until the list
    // is drawn with the rows of what has been typed so far.
    std::unique_ptr<reg::CRegisterController> controller;
    if (display) {
        controller = std::make_unique<reg::CRegisterController>(shell, hooks);
        controller->Show();
        Pump([&] { return !controller->Scanning(); });
        WaitForDraw();
    }
    std::vector<double> handlerTimes;
    std::vector<double> drawnTimes;
    for (int round = 0; controller && round < 3; ++round) {
        for (const char* typed : {"m", "mu", "mun", "muno", "munoz", "munoz j", "", "1", "19",
                                  "198", "g", "ga", "gar", "garcia", ""}) {
            // Keys come as a quick typist's do, so each keystroke finds the window at rest.
            RunFor(kKeystrokeGapMs);
            const gint64 start = g_get_monotonic_time();
            gtk_entry_set_text(GTK_ENTRY(RegisterWidget(GTK_TYPE_SEARCH_ENTRY)), typed);
            handlerTimes.push_back(static_cast<double>(g_get_monotonic_time() - start) / 1e6);
            WaitForDraw();
            drawnTimes.push_back(static_cast<double>(g_get_monotonic_time() - start) / 1e6);
            if (*typed == '\0' && controller->Rows().size() != total) {
                std::abort();
            }
        }
    }
    if (controller) {
        std::printf(
            "search keystroke in the window, keys %u ms apart: handled (query and list "
            "replaced) median %.1f ms, worst %.1f ms; drawn median %.1f ms, worst %.1f ms (goal "
            "under 50 ms)\n",
            kKeystrokeGapMs, Median(handlerTimes) * 1e3, Worst(handlerTimes) * 1e3,
            Median(drawnTimes) * 1e3, Worst(drawnTimes) * 1e3);
        controller.reset();

        const std::string empty = root + "/empty";
        fs::create_directories(empty);
        const long emptyKiB = PeakKiB(argv[0], empty, root + "/empty.sqlite");
        const long fullKiB = PeakKiB(argv[0], drivers, root + "/full.sqlite");
        std::printf(
            "peak memory of the register window: empty %.1f MiB, %zu records %.1f MiB, "
            "difference %.1f MiB (goal under 100 MiB)\n",
            emptyKiB / 1024.0, count, fullKiB / 1024.0, (fullKiB - emptyKiB) / 1024.0);
    } else {
        std::printf("no display: the window figures are left out\n");
    }
    fs::remove_all(root);
    return 0;
}
