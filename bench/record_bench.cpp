// Large records end to end, in a window of the real program: File > Open and
// File > Save of records of 1, 8 and 32 MiB (file dialog answered, file,
// bridge, page laid out; page, bridge, file), the largest 64 KiB under the limit so that its
// saved form, which writes every field of the form, still fits,
// and Print Preview of a record with 50 KB, 200 KB and 1 MB of comments, from
// the command to the preview window on screen (packet laid out, printed to
// PDF, opened). Each figure is the median of several runs, with the fastest
// and slowest beside it, and the load average before and after.
//
// The memory the largest record costs, measured first, in a program that has
// held nothing larger: all the program's processes (the window and the
// engine's, by their proportional set sizes) and the window's own (resident),
// with the record open, after it was saved, and at their peaks, above the
// same program holding a small record; and that against the file's size.
#include <gtk/gtk.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "LoadAverage.h"
#include "app/KelvarinApp.h"
#include "platform/ForwardingShell.h"
#include "platform/gtk/GtkPrinting.h"
#include "records/TextFile.h"
#include "res/Resources.h"
#include "res/Strings.h"
#include "tools/Await.h"

namespace {

using kelvarin::platform::IShell;

constexpr int kRuns = 5;

double Seconds(gint64 from) {
    return static_cast<double>(g_get_monotonic_time() - from) / 1e6;
}

// The median, fastest and slowest of times, as "median (fastest-slowest)".
std::string Summary(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    char text[64];
    std::snprintf(text, sizeof text, "%.2f (%.2f-%.2f)", times[times.size() / 2], times.front(),
                  times.back());
    return text;
}

// A field of /proc/PID/status or /proc/PID/smaps_rollup, in KiB; 0 when missing.
long ProcKiB(const std::string& file, const char* field) {
    gchar* text = nullptr;
    if (!g_file_get_contents(file.c_str(), &text, nullptr, nullptr)) {
        return 0;
    }
    const std::string content(text);
    g_free(text);
    const std::size_t at = content.find(std::string("\n") + field + ":");
    return at == std::string::npos ? 0 : std::atol(content.c_str() + at + std::strlen(field) + 2);
}

// The processes started by pid, and theirs.
std::vector<long> Descendants(long pid) {
    std::vector<long> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return found;
    }
    std::vector<std::pair<long, long>> parents;  // pid, parent
    while (const dirent* entry = readdir(proc)) {
        const long child = std::atol(entry->d_name);
        gchar* stat = nullptr;
        if (child <= 0 || !g_file_get_contents(("/proc/" + std::to_string(child) + "/stat").c_str(),
                                               &stat, nullptr, nullptr)) {
            g_free(stat);
            continue;
        }
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const char* close = std::strrchr(stat, ')');
        long parent = 0;
        if (close != nullptr && std::sscanf(close + 1, " %*c %ld", &parent) == 1) {
            parents.emplace_back(child, parent);
        }
        g_free(stat);
    }
    closedir(proc);
    std::vector<long> level{pid};
    while (!level.empty()) {
        std::vector<long> next;
        for (const auto& [child, parent] : parents) {
            if (std::find(level.begin(), level.end(), parent) != level.end()) {
                next.push_back(child);
            }
        }
        found.insert(found.end(), next.begin(), next.end());
        level = std::move(next);
    }
    return found;
}

// The program's processes: this one (the window) and the engine's.
std::vector<long> ProgramProcesses() {
    std::vector<long> all{static_cast<long>(getpid())};
    const std::vector<long> children = Descendants(getpid());
    all.insert(all.end(), children.begin(), children.end());
    return all;
}

std::string ProcFile(long pid, const char* name) {
    return "/proc/" + std::to_string(pid) + "/" + name;
}

double MiB(long kib) {
    return static_cast<double>(kib) / 1024.0;
}

struct Memory {
    double windowMiB = 0;      // the window's process, resident
    double windowPeakMiB = 0;  // its peak resident size since the peaks were reset
    double allMiB = 0;         // every process of the program, proportional set sizes
    double allPeakMiB = 0;     // the sum of every process's peak resident size
};

Memory MemoryNow() {
    Memory memory;
    memory.windowMiB = MiB(ProcKiB("/proc/self/status", "VmRSS"));
    memory.windowPeakMiB = MiB(ProcKiB("/proc/self/status", "VmHWM"));
    long pss = 0;
    long peaks = 0;
    for (const long pid : ProgramProcesses()) {
        pss += ProcKiB(ProcFile(pid, "smaps_rollup"), "Pss");
        peaks += ProcKiB(ProcFile(pid, "status"), "VmHWM");
    }
    memory.allMiB = MiB(pss);
    memory.allPeakMiB = MiB(peaks);
    return memory;
}

// Starts every process's peak resident size again from its present size;
// false when a process does not allow it (its peak then counts from its start).
bool ResetPeaks() {
    bool all = true;
    for (const long pid : ProgramProcesses()) {
        FILE* file = std::fopen(ProcFile(pid, "clear_refs").c_str(), "w");
        all = file != nullptr && std::fputs("5", file) >= 0 && all;
        if (file != nullptr) {
            all = std::fclose(file) == 0 && all;
        }
    }
    return all;
}

// The memory once the program has settled: the engine frees and collects
// after a command has returned, its garbage collector on a timer some
// seconds after the last allocation, and a large kept text is compressed on a
// worker. So the figure is taken when all processes together have moved less
// than 1 MiB over ten seconds (at most two minutes).
Memory SettledMemory() {
    std::deque<double> recent;
    const gint64 end = g_get_monotonic_time() + 120 * G_USEC_PER_SEC;
    Memory memory = MemoryNow();
    while (g_get_monotonic_time() < end) {
        recent.push_back(memory.allMiB);
        if (recent.size() > 21) {
            recent.pop_front();
            const auto [low, high] = std::minmax_element(recent.begin(), recent.end());
            if (*high - *low < 1.0) {
                break;
            }
        }
        const gint64 next = g_get_monotonic_time() + G_USEC_PER_SEC / 2;
        while (g_get_monotonic_time() < next) {
            g_main_context_iteration(nullptr, FALSE);
            g_usleep(10000);
        }
        memory = MemoryNow();
    }
    return memory;
}

// The real shell, with file dialogs answered from a queue and messages printed.
class BenchShell : public kelvarin::platform::ForwardingShell {
  public:
    explicit BenchShell(IShell& real) : ForwardingShell(real) {}
    std::deque<std::string> fileAnswers;
    int messages = 0;  // shown so far

    void ShowMessage(const std::string& text, kelvarin::platform::MessageIcon,
                     const std::string&) override {
        ++messages;
        std::printf("message: %s\n", text.c_str());
    }
    // Prints in spite of the form's open problems; cancels anything else.
    int AskQuestion(const kelvarin::platform::Question& question) override {
        const auto& buttons = question.buttons;
        const auto anyway =
            std::find(buttons.begin(), buttons.end(), kelvarin::strings::kPrintAnyway);
        return anyway != buttons.end() ? static_cast<int>(anyway - buttons.begin())
                                       : question.CancelIndex();
    }
    std::optional<std::string> RunFileDialog(
        const kelvarin::platform::FileDialogRequest&) override {
        if (fileAnswers.empty()) {
            return std::nullopt;
        }
        std::string answer = fileAnswers.front();
        fileAnswers.pop_front();
        return answer;
    }
    std::optional<kelvarin::platform::PrintSetup> RunPrintDialog(const std::string&) override {
        return std::nullopt;
    }
    bool OpenUri(const std::string&) override { return false; }
};

// Comment text of about bytes: sentences with line breaks and accented letters.
std::string Comments(std::size_t bytes) {
    const std::string sentence =
        "Patient reports intermittent knee pain after long hauls; M\xC3\xBCller-\xC3\x98stergaard "
        "clinic notes reviewed, no restriction advised.\\n";
    std::string text;
    text.reserve(bytes + sentence.size());
    while (text.size() < bytes) {
        text += sentence;
    }
    text.resize(bytes);
    // Never end inside an escape or a multi-byte letter.
    while (!text.empty() && (text.back() == '\\' || (text.back() & 0x80) != 0)) {
        text.pop_back();
    }
    return text;
}

// A record whose comment fields hold about bytes of text in all.
std::string RecordOf(std::size_t bytes) {
    const char* fields[] = {"history.comments", "review.comments", "physical.comments",
                            "history.medicationsExplain"};
    std::string text =
        "{\"format\":\"kelvarin-dot-medical-record\",\"version\":1,\"fields\":{"
        "\"driver.lastName\":\"Testwood\",\"driver.firstName\":\"Marcus\"";
    for (const char* field : fields) {
        text += ",\"";
        text += field;
        text += "\":\"" + Comments(bytes / std::size(fields)) + "\"";
    }
    return text + "}}";
}

// Runs a command as its menu item does, until the view has ended it and
// done what follows its commands.
void RunCommand(kelvarin::CKelvarinView& view, int commandId) {
    view.OnCommand(commandId);
    while (!view.Idle()) {
        g_main_context_iteration(nullptr, TRUE);
    }
}

// Opens the record the shell's next file answer names, as File > Open does,
// until the opened form is laid out, which the engine does after the open.
void OpenLaidOut(kelvarin::CKelvarinView& view) {
    RunCommand(view, kelvarin::ID_FILE_OPEN);
    Await(view.RunScript("document.body.offsetHeight;"));
}

// Saves the form as File > Save does; false when that showed a message,
// which only a failure does.
bool Save(kelvarin::CKelvarinView& view, const BenchShell& shell) {
    const int before = shell.messages;
    RunCommand(view, kelvarin::ID_FILE_SAVE);
    return shell.messages == before;
}

// The memory a record of size bytes costs, above a small record, in a program
// that has held nothing larger: with the record open, after it was saved,
// and at the peak of the open and the save.
void MeasureMemory(kelvarin::CKelvarinView& view, BenchShell& shell, const std::string& folder,
                   std::size_t size) {
    const std::string small = folder + "/small.kelvarin";
    kelvarin::WriteUtf8TextFile(small, RecordOf(1u << 10));
    for (int run = 0; run < 2; ++run) {
        shell.fileAnswers = {small};
        OpenLaidOut(view);
        Save(view, shell);
    }
    const Memory base = SettledMemory();
    const bool peaksReset = ResetPeaks();
    const Memory basePeak = MemoryNow();
    const std::string path = folder + "/large.kelvarin";
    kelvarin::WriteUtf8TextFile(path, RecordOf(size));
    shell.fileAnswers = {path};
    OpenLaidOut(view);
    const Memory open = SettledMemory();
    if (!Save(view, shell)) {
        std::printf("the save of the large record failed\n");
    }
    const Memory saved = SettledMemory();
    const double fileMiB = static_cast<double>(size) / (1u << 20);
    std::printf(
        "memory of a %.2f MiB record above a small one (MiB, and against the file; goal: "
        "all processes at most 3 times the file with the record open)\n",
        fileMiB);
    std::printf("%-26s %14s %14s\n", "", "all processes", "window");
    const auto line = [fileMiB](const char* what, double all, double window) {
        std::printf("%-26s %7.0f %5.1fx %7.0f %5.1fx\n", what, all, all / fileMiB, window,
                    window / fileMiB);
    };
    line("open", open.allMiB - base.allMiB, open.windowMiB - base.windowMiB);
    line("saved", saved.allMiB - base.allMiB, saved.windowMiB - base.windowMiB);
    line(peaksReset ? "peak (resident)" : "peak growth (resident)",
         saved.allPeakMiB - basePeak.allPeakMiB, saved.windowPeakMiB - basePeak.windowPeakMiB);
    std::printf("small record: all processes %.0f MiB, window %.0f MiB\n\n", base.allMiB,
                base.windowMiB);
    // Back to a small record, so what follows starts from the same state.
    shell.fileAnswers = {small};
    OpenLaidOut(view);
}

}  // namespace

// Usage: kelvarin_bench_record [memory | records | packet]; all three when none is named.
int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string only = argc > 1 ? argv[1] : "";
    gchar* tmp = g_dir_make_tmp("kelvarin-bench-XXXXXX", nullptr);
    g_setenv("XDG_DATA_HOME", tmp, TRUE);
    g_setenv("XDG_CONFIG_HOME", tmp, TRUE);
    const std::string folder = tmp;
    BenchShell* shell = nullptr;
    kelvarin::CKelvarinApp::Hooks hooks;
    hooks.executableFolder = [] { return std::string(KELVARIN_BUILD_DIR); };
    hooks.decorateShell = [&shell](IShell& real) {
        auto decorated = std::make_unique<BenchShell>(real);
        shell = decorated.get();
        return decorated;
    };
    hooks.started = [&](kelvarin::CKelvarinApp& app) {
        kelvarin::CKelvarinView& view = app.GetMainFrame()->View();
        while (!Await(view.RunScript("if (document.readyState !== 'complete') throw 0;"))) {
            g_main_context_iteration(nullptr, TRUE);
        }
        std::printf("load average before: %s\n\n", LoadAverage().c_str());
        using Sizes = std::vector<std::pair<const char*, std::size_t>>;
        constexpr std::size_t kLargest = (32u << 20) - (64u << 10);
        if (only.empty() || only == "memory") {
            MeasureMemory(view, *shell, folder, kLargest);
        }
        const Sizes records =
            only.empty() || only == "records"
                ? Sizes{{"1 MiB", 1u << 20}, {"8 MiB", 8u << 20}, {"32 MiB", kLargest}}
                : Sizes{};
        if (!records.empty()) {
            std::printf("%-8s %-22s %-22s\n", "record", "open (s)", "save (s)");
        }
        for (const auto& [label, size] : records) {
            const std::string path = folder + "/bench.kelvarin";
            kelvarin::WriteUtf8TextFile(path, RecordOf(size));
            std::vector<double> opens, saves;
            for (int run = 0; run < kRuns; ++run) {
                shell->fileAnswers = {path};
                gint64 start = g_get_monotonic_time();
                OpenLaidOut(view);
                opens.push_back(Seconds(start));
                start = g_get_monotonic_time();
                if (!Save(view, *shell)) {
                    std::printf("the save of %s failed\n", label);
                }
                saves.push_back(Seconds(start));
            }
            std::printf("%-8s %-22s %-22s\n", label, Summary(opens).c_str(),
                        Summary(saves).c_str());
        }

        // Print Preview, until its window is on screen; the hook closes it.
        int pages = 0;
        gint64 start = 0;
        double shown = 0;
        kelvarin::platform::gtk::SetPreviewShownHookForTesting(
            [&](GtkWindow* window, const kelvarin::platform::gtk::PreviewInfo& info) {
                shown = Seconds(start);
                pages = info.pageCount;
                gtk_window_close(window);
            });
        const Sizes packets = only.empty() || only == "packet"
                                  ? Sizes{{"50 KB", 50000}, {"200 KB", 200000}, {"1 MB", 1000000}}
                                  : Sizes{};
        if (!packets.empty()) {
            std::printf("\n%-8s %6s %-22s %-22s\n", "comments", "pages", "packet laid out (s)",
                        "preview shown (s)");
        }
        for (const auto& [label, size] : packets) {
            const std::string path = folder + "/packet.kelvarin";
            kelvarin::WriteUtf8TextFile(path, RecordOf(size));
            shell->fileAnswers = {path};
            Await(view.OpenRecord());
            std::vector<double> layouts, previews;
            for (int run = 0; run < kRuns; ++run) {
                start = g_get_monotonic_time();
                Await(view.PreparePrint());
                layouts.push_back(Seconds(start));
                shown = -1;
                start = g_get_monotonic_time();
                Await(view.PrintPreview());
                if (shown < 0) {
                    std::printf("the preview of %s was not shown\n", label);
                }
                previews.push_back(shown);
            }
            std::printf("%-8s %6d %-22s %-22s\n", label, pages, Summary(layouts).c_str(),
                        Summary(previews).c_str());
        }
        kelvarin::platform::gtk::SetPreviewShownHookForTesting({});
        std::printf("\nload average after: %s\n", LoadAverage().c_str());
        app.GetMainFrame()->Shell().CloseMainWindow();
    };
    kelvarin::CKelvarinApp app(kelvarin::platform::CreateGtkDesktop("io.ostrowen.Kelvarin.Bench"),
                               std::move(hooks));
    char* args[] = {argv[0], nullptr};
    const int status = app.Run(1, args);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    g_free(tmp);
    return status;
}
