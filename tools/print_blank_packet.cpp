// kelvarin-print-blank-packet OUTPUT.pdf
//
// Prints the form page's examination packet with every field empty to a PDF,
// through the program's own start-up and print command, as an examiner would
// with File > Print and "Print to File". Used when the package is built, so
// that the reference folder holds a blank packet for paper use.
#include <glib.h>
#include <glib/gstdio.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/KelvarinApp.h"
#include "platform/ForwardingShell.h"
#include "records/StorageLocations.h"
#include "tools/Await.h"

namespace {

using kelvarin::platform::IShell;
using kelvarin::platform::PrintSetup;

// The real shell whose print dialog answers "print to this PDF file".
class PrintToFileShell : public kelvarin::platform::ForwardingShell {
  public:
    PrintToFileShell(IShell& real, std::string pdf, bool& failed)
        : ForwardingShell(real), m_pdf(std::move(pdf)), m_failed(failed) {}
    void ShowMessage(const std::string& text, kelvarin::platform::MessageIcon,
                     const std::string&) override {
        std::fprintf(stderr, "kelvarin-print-blank-packet: %s\n", text.c_str());
        m_failed = true;
    }
    int AskQuestion(const kelvarin::platform::Question& question) override {
        // Unattended: every question takes its cancel button.
        return question.CancelIndex();
    }
    std::optional<std::string> RunFileDialog(
        const kelvarin::platform::FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<PrintSetup> RunPrintDialog(const std::string&) override {
        return PrintSetup{"", m_pdf};
    }
    bool OpenFolder(const std::string&) override { return false; }
    bool OpenUri(const std::string&) override { return false; }
    void CopyToClipboard(const std::string&) override {}

  private:
    std::string m_pdf;
    bool& m_failed;
};

// Asked through the exchange buffer: a script that threw while the page
// loads would be logged as a failure each time.
bool PageReady(kelvarin::CKelvarinView& view) {
    return Await(view.RunScript(
               "document.getElementById('nativeBuffer').value = document.readyState;")) &&
           Await(view.GetNativeBuffer()) == "complete";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.pdf\n", argv[0]);
        return 2;
    }
    const std::string output = std::filesystem::absolute(argv[1]).string();
    // A private, empty data folder: no saved examiner defaults fill the form.
    gchar* home = g_dir_make_tmp("kelvarin-packet-XXXXXX", nullptr);
    g_setenv("XDG_DATA_HOME", home, TRUE);
    g_setenv("XDG_CONFIG_HOME", home, TRUE);
    g_remove(output.c_str());

    // The shell belongs to the main window, which is gone once the run has ended.
    bool failed = false;
    IShell* shell = nullptr;
    kelvarin::CKelvarinApp::Hooks hooks;
    hooks.decorateShell = [&](IShell& real) {
        auto decorated = std::make_unique<PrintToFileShell>(real, output, failed);
        shell = decorated.get();
        return decorated;
    };
    hooks.started = [&](kelvarin::CKelvarinApp& app) {
        kelvarin::CKelvarinView& view = app.GetMainFrame()->View();
        const gint64 deadline = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
        while (!failed && !PageReady(view) && g_get_monotonic_time() < deadline) {
            g_main_context_iteration(nullptr, FALSE);
            g_usleep(20000);
        }
        Await(view.NewRecord());
        Await(view.Print());
        shell->CloseMainWindow();
    };
    kelvarin::CKelvarinApp app(kelvarin::platform::CreateGtkDesktop("io.ostrowen.Kelvarin"),
                               std::move(hooks));
    char* args[] = {argv[0], nullptr};
    const int status = app.Run(1, args);
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    g_free(home);

    GStatBuf info;
    if (status != 0 || failed || g_stat(output.c_str(), &info) != 0 || info.st_size == 0) {
        std::fprintf(stderr, "kelvarin-print-blank-packet: no packet was printed\n");
        return 1;
    }
    return 0;
}
