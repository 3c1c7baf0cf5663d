// Large records end to end, in a window of the real program: open and save of
// records of 1, 8 and 32 MiB (file, bridge, page), and the print packet of a
// record with 50 KB, 200 KB and 1 MB of comments, printed to a PDF file as the
// preview does. Best of three of each.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/KelvarinApp.h"
#include "platform/ForwardingShell.h"
#include "records/TextFile.h"

namespace {

using kelvarin::platform::IShell;

double Seconds(gint64 from) {
    return static_cast<double>(g_get_monotonic_time() - from) / 1e6;
}

// The real shell, with file dialogs answered from a queue and messages printed.
class BenchShell : public kelvarin::platform::ForwardingShell {
  public:
    explicit BenchShell(IShell& real) : ForwardingShell(real) {}
    std::deque<std::string> fileAnswers;

    void ShowMessage(const std::string& text, kelvarin::platform::MessageIcon,
                     const std::string&) override {
        std::printf("message: %s\n", text.c_str());
    }
    int AskQuestion(const kelvarin::platform::Question& question) override {
        return question.CancelIndex();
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

}  // namespace

int main(int /*argc*/, char** argv) {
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
        while (!view.RunScript("if (document.readyState !== 'complete') throw 0;")) {
            g_main_context_iteration(nullptr, TRUE);
        }
        std::printf("%-8s %10s %10s\n", "record", "open (s)", "save (s)");
        for (const auto& [label, size] : std::vector<std::pair<const char*, std::size_t>>{
                 {"1 MiB", 1u << 20}, {"8 MiB", 8u << 20}, {"32 MiB", (32u << 20) - 4096}}) {
            const std::string path = folder + "/bench.kelvarin";
            kelvarin::WriteUtf8TextFile(path, RecordOf(size));
            double open = 1e9, save = 1e9;
            for (int run = 0; run < 3; ++run) {
                shell->fileAnswers = {path};
                gint64 start = g_get_monotonic_time();
                view.OpenRecord();
                open = std::min(open, Seconds(start));
                start = g_get_monotonic_time();
                view.SaveRecord(false);
                save = std::min(save, Seconds(start));
            }
            std::printf("%-8s %10.2f %10.2f\n", label, open, save);
        }
        std::printf("\n%-8s %12s\n", "comments", "packet (s)");
        for (const auto& [label, size] : std::vector<std::pair<const char*, std::size_t>>{
                 {"50 KB", 50000}, {"200 KB", 200000}, {"1 MB", 1000000}}) {
            const std::string path = folder + "/packet.kelvarin";
            kelvarin::WriteUtf8TextFile(path, RecordOf(size));
            shell->fileAnswers = {path};
            view.OpenRecord();
            double packet = 1e9;
            for (int run = 0; run < 3; ++run) {
                const std::string pdf = folder + "/packet.pdf";
                const gint64 start = g_get_monotonic_time();
                view.PreparePrint();
                app.GetMainFrame()->Window().Browser().Print({"", pdf});
                packet = std::min(packet, Seconds(start));
            }
            std::printf("%-8s %12.2f\n", label, packet);
        }
        app.GetMainFrame()->Shell().CloseMainWindow();
    };
    kelvarin::CKelvarinApp app(kelvarin::platform::CreateGtkDesktop("io.ostrowen.Kelvarin.Bench"),
                               std::move(hooks));
    char* args[] = {argv[0], nullptr};
    const int status = app.Run(1, args);
    g_free(tmp);
    return status;
}
