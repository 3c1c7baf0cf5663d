// The driver register with 10,000 typical records: first indexing against
// reading the same files with cat, a later start with 10 changed files, a
// search keystroke (query and list fill in the real window), kelvarin --list
// --search, and the peak memory of the register window against an empty one.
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

#include "platform/Shell.h"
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
class BenchShell final : public platform::IShell {
  public:
    void ShowMessage(const std::string&, platform::MessageIcon, const std::string&) override {}
    int AskQuestion(const platform::Question& question) override { return question.CancelIndex(); }
    std::optional<std::string> RunFileDialog(const platform::FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<platform::PrintSetup> RunPrintDialog(const std::string&) override {
        return std::nullopt;
    }
    void SetWindowTitle(const std::string&) override {}
    std::string WindowTitle() const override { return ""; }
    void CloseMainWindow() override {}
    bool OpenFolder(const std::string&) override { return false; }
    bool OpenUri(const std::string&) override { return false; }
    void SetSubmenu(const std::string&, const std::vector<platform::MenuItem>&) override {}
    void InhibitLogout(bool, const std::string&) override {}
    void Post(std::function<void()> task) override { task(); }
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

    // A later start with 10 changed files: the whole listing, in the program and as a process.
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(drivers)) {
        if (entry.is_regular_file() && entry.path().extension() == ".kelvarin") {
            files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    const auto change10 = [&](int round) {
        for (std::size_t i = 0; i < 10; ++i) {
            tools::WriteRecord(files[i * 97 % files.size()],
                               {{"driver.lastName", "Changed" + std::to_string(round)}});
        }
    };
    std::vector<double> laterTimes;
    std::vector<double> laterProcess;
    const std::string kelvarin = std::string(KELVARIN_BUILD_DIR) + "/kelvarin";
    for (int round = 0; round < 5; ++round) {
        change10(round * 2);
        laterTimes.push_back(Seconds([&] {
            std::string error;
            auto later = reg::CRegisterIndex::Open(index, error);
            later->Scan({drivers});
            reg::RegisterFilter all;
            all.today = today;
            std::size_t lines = 0;
            for (const reg::RegisterRow& row : later->Query(all)) {
                lines += reg::TabLine(reg::RowCells(row, today)).size() > 0 ? 1 : 0;
            }
            if (lines == 0) {
                std::abort();
            }
        }));
        change10(round * 2 + 1);
        laterProcess.push_back(Seconds([&] { Shell(Quote(kelvarin) + " --list > /dev/null"); }));
    }
    std::printf(
        "later start, 10 changed files, list everything: %.3f s in the program, %.3f s "
        "for kelvarin --list (goal under 0.3 s)\n",
        Median(laterTimes), Median(laterProcess));

    std::vector<double> searchProcess;
    for (int round = 0; round < 5; ++round) {
        searchProcess.push_back(
            Seconds([&] { Shell(Quote(kelvarin) + " --list --search munoz > /dev/null"); }));
    }
    std::printf("kelvarin --list --search munoz: %.3f s (goal under 0.5 s)\n",
                Median(searchProcess));

    // A keystroke: the query for what has been typed so far, and the list filled with its rows.
    std::string error;
    auto shared = reg::CRegisterIndex::Open(index, error);
    std::vector<double> queryTimes;
    std::vector<double> windowTimes;
    const bool display = gtk_init_check(nullptr, nullptr);
    BenchShell shell;
    reg::CRegisterController::Hooks hooks;
    hooks.folders = [&] { return std::vector<std::string>{drivers}; };
    hooks.indexPath = index;
    std::unique_ptr<reg::CRegisterController> controller;
    if (display) {
        controller = std::make_unique<reg::CRegisterController>(shell, hooks);
        controller->Show();
        Pump([&] { return !controller->Scanning(); });
    }
    double worstQuery = 0;
    double worstWindow = 0;
    for (int round = 0; round < 3; ++round) {
        for (const char* typed : {"m", "mu", "mun", "muno", "munoz", "munoz j", "", "1", "19",
                                  "198", "g", "ga", "gar", "garcia", ""}) {
            reg::RegisterFilter filter;
            filter.search = typed;
            filter.today = today;
            const double query = Seconds([&] {
                std::size_t cells = 0;
                for (const reg::RegisterRow& row : shared->Query(filter)) {
                    cells += reg::RowCells(row, today).size();
                }
                if (cells == 0 && *typed == '\0') {
                    std::abort();
                }
            });
            queryTimes.push_back(query);
            worstQuery = std::max(worstQuery, query);
            if (controller) {
                const double window = Seconds([&] { controller->OnSearchChanged(typed); });
                windowTimes.push_back(window);
                worstWindow = std::max(worstWindow, window);
            }
        }
    }
    std::printf("search keystroke, query and cells: median %.1f ms, worst %.1f ms\n",
                Median(queryTimes) * 1e3, worstQuery * 1e3);
    if (controller) {
        std::printf(
            "search keystroke, query and the window's list filled: median %.1f ms, worst "
            "%.1f ms (goal under 50 ms)\n",
            Median(windowTimes) * 1e3, worstWindow * 1e3);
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
