// The driver register with 10,000 and 100,000 typical records: first indexing
// against reading the same files with cat, a later start with 10 changed files
// in the real window, kelvarin --list and --list --search as processes, a
// search keystroke in the real window (until the list is drawn), and the peak
// memory of the register window against an empty one; then every size's
// figures side by side, with the load average before and after each.
//
// kelvarin_bench_register [--data FOLDER] [--keystrokes] [COUNT...]: the
// counts default to 10000 and 100000. With --data the generated folders are
// kept in FOLDER and used again by later runs; without it they go to a
// temporary folder that is removed at the end. With --keystrokes only the
// search keystrokes and the window's memory are measured. Needs a display for
// the window figures.
#include <gtk/gtk.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/QuietShell.h"
#include "platform/gtk/GtkEventLoop.h"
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
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The processor time this thread has used, in seconds: unlike the clock, it
// does not grow when other processes load the machine.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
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
    platform::IEventLoop& EventLoop() override { return platform::gtk::DefaultEventLoop(); }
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

// How many times the rows of the register's list have changed: the list
// shows a window of rows, changed in place when the rows listed change.
int ListChanges() {
    static int changes = 0;
    GtkTreeModel* model =
        gtk_tree_view_get_model(GTK_TREE_VIEW(RegisterWidget(GTK_TYPE_TREE_VIEW)));
    if (model != nullptr && g_object_get_data(G_OBJECT(model), "bench-counted") == nullptr) {
        g_object_set_data(G_OBJECT(model), "bench-counted", model);
        for (const char* signal : {"row-changed", "row-inserted", "row-deleted"}) {
            g_signal_connect(model, signal, G_CALLBACK(+[] { ++changes; }), nullptr);
        }
    }
    return changes;
}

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

// What one register size gave.
struct Figures {
    std::size_t count = 0;
    std::size_t records = 0;
    std::size_t damaged = 0;
    double firstIndex = 0;
    double cat = 0;
    double laterShown = 0;
    double laterCurrent = 0;
    double list = 0;
    double search = 0;
    double keyHandled = 0;
    double keyHandledWorst = 0;
    double keyMedian = 0;
    double keyWorst = 0;
    double memoryMiB = 0;
    double loadBefore = 0;
    double loadAfter = 0;
    bool window = false;
    bool everything = true;  // false: only the keystrokes and the memory were measured
};

double LoadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// The folder of count generated records under data: made the first time and
// used again as it is afterwards, since making 100,000 records takes a while.
// The driver register's data folder and settings live beside it.
std::string Prepared(const std::string& data, std::size_t count, const std::string& today,
                     Figures& figures) {
    const std::string root = data + "/" + std::to_string(count);
    const std::string drivers = root + "/data/Ostrowen/Kelvarin/Drivers";
    const std::string made = root + "/generated";
    FILE* file = std::fopen(made.c_str(), "r");
    if (file == nullptr || std::fscanf(file, "%zu %zu", &figures.records, &figures.damaged) != 2) {
        fs::remove_all(root);
        const auto generated = tools::GenerateRecords(drivers, count, 1, today);
        figures.records = generated.records;
        figures.damaged = generated.damaged;
        FILE* out = std::fopen(made.c_str(), "w");
        if (out != nullptr) {
            std::fprintf(out, "%zu %zu\n", figures.records, figures.damaged);
            std::fclose(out);
        }
    }
    if (file != nullptr) {
        std::fclose(file);
    }
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    return root;
}

Figures Measure(const std::string& self, const std::string& data, std::size_t count, bool display,
                bool everything) {
    Figures figures;
    figures.count = count;
    figures.window = display;
    figures.everything = everything;
    const std::string today = reg::TodayIso();
    const std::string root = Prepared(data, count, today, figures);
    const std::string drivers = root + "/data/Ostrowen/Kelvarin/Drivers";
    const std::string index = root + "/data/Ostrowen/Kelvarin/register.sqlite";
    std::printf("%zu: %zu records and %zu damaged or other files\n", count, figures.records,
                figures.damaged);
    figures.loadBefore = LoadAverage();

    // First indexing against cat, paired, from a warm page cache (one read first).
    const std::string cat =
        "find " + Quote(drivers) + " -type f -print0 | xargs -0 cat > /dev/null";
    if (everything) {
        Shell(cat);
    }
    std::vector<double> catTimes;
    std::vector<double> indexTimes;
    for (int round = 0; everything && round < 3; ++round) {
        catTimes.push_back(Seconds([&] { Shell(cat); }));
        fs::remove(index);
        indexTimes.push_back(Seconds([&] {
            std::string error;
            auto fresh = reg::CRegisterIndex::Open(index, error);
            fresh->Scan({drivers});
        }));
    }
    figures.cat = Median(catTimes);
    figures.firstIndex = Median(indexTimes);
    if (everything) {
        std::printf("first indexing: %.3f s, cat: %.3f s, ratio %.2f (goal at most 2)\n",
                    figures.firstIndex, figures.cat, figures.firstIndex / figures.cat);
    }

    // A later start with 10 files saved meanwhile (each written beside and
    // renamed over the old one, as every save does), in the window: from
    // opening the register until every row is listed, up to date and drawn.
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(drivers)) {
        if (entry.is_regular_file() && entry.path().extension() == ".kelvarin") {
            files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    const std::size_t total = figures.records + figures.damaged;
    const auto change10 = [&](int round) {
        for (std::size_t i = 0; i < 10; ++i) {
            tools::WriteRecord(files[i * 97 % files.size()],
                               {{"driver.lastName", "Changed" + std::to_string(round)}});
        }
    };
    BenchShell shell;
    reg::CRegisterController::Hooks hooks;
    hooks.folders = [&] { return std::vector<std::string>{drivers}; };
    hooks.indexPath = index;
    std::vector<double> shownTimes;
    std::vector<double> currentTimes;
    for (int round = 0; display && everything && round < 5; ++round) {
        change10(round);
        const std::string changed = "Changed" + std::to_string(round);
        const gint64 start = g_get_monotonic_time();
        auto later = std::make_unique<reg::CRegisterController>(shell, hooks);
        later->Show();
        WaitForDraw();
        shownTimes.push_back(static_cast<double>(g_get_monotonic_time() - start) / 1e6);
        if (later->Scanning()) {
            // Not yet up to date when first drawn: until it is, and drawn so
            // (unless the rows shown were the rows all along).
            const int shown = ListChanges();
            Pump([&] { return !later->Scanning(); });
            if (ListChanges() != shown) {
                WaitForDraw();
            }
        }
        currentTimes.push_back(static_cast<double>(g_get_monotonic_time() - start) / 1e6);
        const auto& rows = later->Rows();
        const auto updated = std::count_if(rows.begin(), rows.end(), [&](const auto& row) {
            return row.record.lastName == changed;
        });
        if (rows.size() != total || updated != 10) {
            std::fprintf(stderr, "later start listed %zu rows, %td changed\n", rows.size(),
                         updated);
            std::exit(1);
        }
        // The check of every file, which goes on in the background, is left
        // out of the figure but finished before the next round.
        Pump([&] { return !later->Checking(); });
    }
    if (display && everything) {
        figures.laterShown = Median(shownTimes);
        figures.laterCurrent = Median(currentTimes);
        std::printf(
            "later start, 10 changed files, in the window: first rows drawn %.3f s, every row "
            "up to date and drawn %.3f s (goal under 0.3 s)\n",
            figures.laterShown, figures.laterCurrent);
    }

    // The same as processes, with the program's own executable.
    const std::string kelvarin = std::string(KELVARIN_BUILD_DIR) + "/kelvarin";
    std::vector<double> listTimes;
    std::vector<double> searchTimes;
    for (int round = 0; everything && round < 7; ++round) {
        change10(100 + round);
        listTimes.push_back(Seconds([&] { RunQuietly({kelvarin, "--list"}); }));
        searchTimes.push_back(Seconds([&] {
            RunQuietly({kelvarin, "--list", "--search", "munoz"});
        }));
    }
    figures.list = Median(listTimes);
    figures.search = Median(searchTimes);
    if (everything) {
        std::printf("kelvarin --list, 10 changed files: %.3f s (goal under 2 s)\n", figures.list);
        std::printf("kelvarin --list --search munoz: %.3f s (goal under 0.2 s)\n", figures.search);
    }

    // A keystroke in the window's search field: from the change until the list
    // is drawn with the rows of what has been typed so far.
    std::unique_ptr<reg::CRegisterController> controller;
    if (display) {
        controller = std::make_unique<reg::CRegisterController>(shell, hooks);
        controller->Show();
        Pump([&] { return !controller->Scanning() && !controller->Checking(); });
        // A frame with the list as it is, so that the first keystroke finds the window at rest.
        gtk_widget_queue_draw(RegisterWidget(GTK_TYPE_TREE_VIEW));
        WaitForDraw();
    }
    std::vector<double> handlerTimes;
    std::vector<double> drawnTimes;
    std::vector<double> drawnCpu;
    std::vector<std::string> typedTexts;
    for (int round = 0; controller && round < 3; ++round) {
        for (const char* typed : {"m", "mu", "mun", "muno", "munoz", "munoz j", "", "1", "19",
                                  "198", "g", "ga", "gar", "garcia", ""}) {
            // Keys come as a quick typist's do, so each keystroke finds the window at rest.
            RunFor(kKeystrokeGapMs);
            GtkTreeView* list = GTK_TREE_VIEW(RegisterWidget(GTK_TYPE_TREE_VIEW));
            const GtkTreeModel* shownModel = gtk_tree_view_get_model(list);
            const int shown = ListChanges();
            const gint64 start = g_get_monotonic_time();
            const double startCpu = ThreadSeconds();
            gtk_entry_set_text(GTK_ENTRY(RegisterWidget(GTK_TYPE_SEARCH_ENTRY)), typed);
            handlerTimes.push_back(static_cast<double>(g_get_monotonic_time() - start) / 1e6);
            // The same rows as before ("muno", then "munoz") are left as they
            // are on screen: there is nothing more to draw.
            if (gtk_tree_view_get_model(list) != shownModel || ListChanges() != shown) {
                WaitForDraw();
            }
            drawnTimes.push_back(static_cast<double>(g_get_monotonic_time() - start) / 1e6);
            drawnCpu.push_back(ThreadSeconds() - startCpu);
            typedTexts.emplace_back(typed);
            if (*typed == '\0' && controller->Rows().size() != total) {
                std::abort();
            }
        }
    }
    if (controller) {
        figures.keyHandled = Median(handlerTimes);
        figures.keyHandledWorst = Worst(handlerTimes);
        figures.keyMedian = Median(drawnTimes);
        figures.keyWorst = Worst(drawnTimes);
        std::printf(
            "search keystroke in the window, keys %u ms apart: handled (query and list "
            "replaced) median %.1f ms, worst %.1f ms; drawn median %.1f ms, worst %.1f ms (goal "
            "under 50 ms)\n",
            kKeystrokeGapMs, figures.keyHandled * 1e3, figures.keyHandledWorst * 1e3,
            figures.keyMedian * 1e3, figures.keyWorst * 1e3);
        std::printf(
            "the same keystrokes until drawn, processor time of the window's thread: median "
            "%.1f ms, worst %.1f ms\n",
            Median(drawnCpu) * 1e3, Worst(drawnCpu) * 1e3);
        const auto worst = std::max_element(drawnTimes.begin(), drawnTimes.end());
        std::printf("the slowest keystroke left \"%s\" in the search field\n",
                    typedTexts[static_cast<std::size_t>(worst - drawnTimes.begin())].c_str());
        controller.reset();

        const std::string empty = root + "/empty";
        fs::create_directories(empty);
        const long emptyKiB = PeakKiB(self, empty, root + "/empty.sqlite");
        const long fullKiB = PeakKiB(self, drivers, root + "/full.sqlite");
        fs::remove(root + "/empty.sqlite");
        fs::remove(root + "/full.sqlite");
        figures.memoryMiB = static_cast<double>(fullKiB - emptyKiB) / 1024.0;
        std::printf(
            "peak memory of the register window: empty %.1f MiB, %zu records %.1f MiB, "
            "difference %.1f MiB (goal under 100 MiB)\n",
            static_cast<double>(emptyKiB) / 1024.0, count, static_cast<double>(fullKiB) / 1024.0,
            figures.memoryMiB);
    } else {
        std::printf("no display: the window figures are left out\n");
    }
    figures.loadAfter = LoadAverage();
    return figures;
}

// The figures of every size side by side, as a Markdown table.
void PrintTable(const std::vector<Figures>& all) {
    const auto row = [&](const char* title, const char* goal,
                         const std::function<std::string(const Figures&)>& cell) {
        std::printf("| %s |", title);
        for (const Figures& figures : all) {
            std::printf(" %s |", cell(figures).c_str());
        }
        std::printf(" %s |\n", goal);
    };
    const auto format = [](const char* pattern, auto... values) {
        char text[96];
        std::snprintf(text, sizeof text, pattern, values...);
        return std::string(text);
    };
    std::printf("\n| |");
    for (const Figures& figures : all) {
        std::printf(" %zu |", figures.count);
    }
    std::printf(" goal at the largest |\n|---|");
    for (std::size_t i = 0; i < all.size(); ++i) {
        std::printf("---:|");
    }
    std::printf("---|\n");
    row("first indexing against `cat`", "at most 2", [&](const Figures& f) {
        return f.everything
                   ? format("%.2f (%.2f s, %.2f s)", f.firstIndex / f.cat, f.firstIndex, f.cat)
                   : "-";
    });
    row("later start, 10 changed files, all rows drawn", "under 0.3 s", [&](const Figures& f) {
        return f.window && f.everything ? format("%.3f s", f.laterCurrent) : "-";
    });
    row("`kelvarin --list --search munoz`", "under 0.2 s",
        [&](const Figures& f) { return f.everything ? format("%.3f s", f.search) : "-"; });
    row("`kelvarin --list` (everything)", "under 2 s",
        [&](const Figures& f) { return f.everything ? format("%.3f s", f.list) : "-"; });
    row("a search keystroke, drawn: median (worst)", "under 50 ms worst", [&](const Figures& f) {
        return f.window ? format("%.1f ms (%.1f ms)", f.keyMedian * 1e3, f.keyWorst * 1e3) : "-";
    });
    row("register window memory above empty", "under 100 MiB",
        [&](const Figures& f) { return f.window ? format("%.1f MiB", f.memoryMiB) : "-"; });
    row("load average before, after", "",
        [&](const Figures& f) { return format("%.1f, %.1f", f.loadBefore, f.loadAfter); });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--measure-window") {
        return MeasureWindow(argv[2], argv[3]);
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is taken
    std::string data;
    bool everything = true;
    std::vector<std::size_t> counts;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--data" && i + 1 < argc) {
            data = fs::absolute(argv[++i]).string();
        } else if (arg == "--keystrokes") {
            everything = false;
        } else {
            counts.push_back(std::strtoul(arg.c_str(), nullptr, 10));
        }
    }
    if (counts.empty()) {
        counts = {10000, 100000};
    }
    const bool keep = !data.empty();
    if (!keep) {
        gchar* tmp = g_dir_make_tmp("kelvarin-bench-register-XXXXXX", nullptr);
        data = tmp;
        g_free(tmp);
    }
    const bool display = gtk_init_check(nullptr, nullptr);
    std::vector<Figures> all;
    for (const std::size_t count : counts) {
        all.push_back(Measure(argv[0], data, count, display, everything));
    }
    PrintTable(all);
    if (!keep) {
        fs::remove_all(data);
    }
    return 0;
}
