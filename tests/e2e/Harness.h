// The end-to-end harness: runs the real application (GTK window, WebKitGTK,
// real files) in the test process, answers its modal dialogs through the
// seam, and pumps the main loop while a test waits.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "app/KelvarinApp.h"
#include "host/Task.h"
#include "support/AnsweringShell.h"
#include "support/Files.h"

namespace kelvarin::e2e {

// Iterates the main loop until done() or the time is up; returns done().
bool RunUntil(const std::function<bool()>& done, double timeoutSeconds = 20);

// The result of a workflow of the view (an exchange with the page), once the
// main loop has brought it to its end; one that has not ended within
// timeoutSeconds fails the test.
template <class T>
T Await(Task<T> task, double timeoutSeconds = 60) {
    if (!RunUntil([&task] { return task.Done(); }, timeoutSeconds)) {
        ADD_FAILURE() << "the page did not answer within " << timeoutSeconds << " s";
        if constexpr (!std::is_void_v<T>) {
            return T{};
        } else {
            return;
        }
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(task.Result());
    }
}

// The exchange textarea's text into text ("" when it cannot be read); false
// when it cannot be read.
bool TakeBuffer(CKelvarinView& view, std::string& text);

// The real shell with its modal dialogs answered by the test, counting the
// tasks posted to its main loop that have not run yet.
class ScriptedShell : public testing::AnsweringShell {
  public:
    explicit ScriptedShell(platform::IShell& real) : AnsweringShell(real) {}

    bool logoutInhibited = false;
    std::vector<std::string> openedUris;  // handed to the desktop's handler (not launched here)
    std::vector<std::string> copied;      // every text put on the clipboard, in order

    bool OpenUri(const std::string& uri) override {
        openedUris.push_back(uri);
        return true;
    }
    void CopyToClipboard(const std::string& text) override {
        copied.push_back(text);
        ForwardingShell::CopyToClipboard(text);
    }
    platform::IEventLoop& EventLoop() override { return m_loop; }
    void InhibitLogout(bool inhibit, const std::string& reason) override {
        logoutInhibited = inhibit;
        ForwardingShell::InhibitLogout(inhibit, reason);
    }

    // Tasks posted through the shell's main loop that have not finished
    // running (posted from any thread).
    std::atomic<int> pendingTasks = 0;

  private:
    // The real main loop, counting the tasks posted to it.
    class CountingLoop final : public platform::IEventLoop {
      public:
        explicit CountingLoop(ScriptedShell& shell) : m_shell(shell) {}
        void Post(std::function<void()> task) override;
        std::unique_ptr<platform::IEventSource> After(unsigned delayMs,
                                                      std::function<void()> task) override {
            return m_shell.Inner().EventLoop().After(delayMs, std::move(task));
        }
        std::unique_ptr<platform::IEventSource> WatchFolder(
            const std::string& folder, std::function<void(const std::string&)> changed) override {
            return m_shell.Inner().EventLoop().WatchFolder(folder, std::move(changed));
        }

      private:
        ScriptedShell& m_shell;
    };
    CountingLoop m_loop{*this};
};

// A private installation for one test: an executable folder holding a page,
// and private XDG folders (set before the test process touches GLib).
struct Installation {
    std::string root;       // a temporary folder removed at the end
    std::string exeFolder;  // root + "/lib"
    bool hasPage = true;    // false: the program is expected to find no page
    ~Installation();

    // The product: the built html/ and Reference Forms/.
    static Installation Product();
    // A fixture page of tests/e2e/fixtures as html/kelvarin.html.
    static Installation Fixture(const std::string& page);
    // No html/ folder at all.
    static Installation WithoutPage();
};

// The XDG data folder of this test process.
std::string DataHome();
// The XDG config folder of this test process.
std::string ConfigHome();

// One run of the application, handed to the test body.
struct AppRun {
    CKelvarinApp& app;
    ScriptedShell& shell;
    int pagesLoaded = 0;  // documents the engine has finished loading
    CKelvarinView& View() { return app.GetMainFrame()->View(); }
    platform::IMainWindow& Window() { return app.GetMainFrame()->Window(); }
    // Waits until a page has loaded and the program's handling of the load
    // (examiner defaults, a record named on the command line) has run.
    bool WaitForPage();
    // Waits until no work the program posted is left, no command of the view
    // is queued, waits or runs, and the engine is not loading.
    bool WaitForIdle();
    // Gives the main window a menu command, as its menu would, and waits
    // until it has run (WaitForIdle): a command starts from the main loop
    // once the page has taken the input given before it.
    bool Command(int commandId);
    // Runs a script in the page and returns its value as a string (JSON for non-strings).
    std::string Eval(const std::string& expression);
    // The value of the form's field name, as shown.
    std::string FieldValue(const std::string& name);
    // Types value into the form's field name as the examiner would: the
    // value, then an input event.
    void Type(const std::string& name, const std::string& value);
    // Makes the window the active one and gives the form's field name the
    // keyboard focus, so that real keys reach it; false when it did not happen.
    bool FocusField(const std::string& name);
    // Where on the screen the middle of the page's first element matching
    // selector is; false when there is none.
    bool ScreenPoint(const std::string& selector, int& x, int& y);
    // Clicks the page's first element matching selector (a selector without
    // single quotes); false when the page has no such element.
    bool Click(const std::string& selector);
    // Starts the command named name (as in "kelvarin:name") the way the
    // examiner reaches it: the page header's link when the header has one,
    // else its menu item. False when neither has it.
    bool StartCommand(const std::string& name);
};

// Runs the application on installation with the command line args. body runs
// once start-up is complete and, when the installation has a page, once that
// page has loaded and its load handling has run; inside the main loop. When
// body returns the main window is closed. The test fails when the program did
// not start, the page did not load, body did not run or the exit status is
// not 0. Returns the application's exit status.
int RunApplication(const Installation& installation, const std::vector<std::string>& args,
                   const std::function<void(AppRun&)>& body);
// The same, with the dialogs' answers for start-up (before the page has
// loaded) queued by prepare.
int RunApplication(const Installation& installation, const std::vector<std::string>& args,
                   const std::function<void(ScriptedShell&)>& prepare,
                   const std::function<void(AppRun&)>& body);

using testing::ReadBytes;

}  // namespace kelvarin::e2e
