// A scriptable shell for unit tests: dialogs answered from queues (see
// AnsweringShell), over a recording shell that stands in for the desktop and
// keeps posted tasks until the test runs them.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fakes/FakeEventLoop.h"
#include "platform/QuietShell.h"
#include "support/AnsweringShell.h"

namespace kelvarin::testing {

// A register window that keeps what it is given.
struct RegisterWindowState {
    platform::RegisterWindowDescription description;
    platform::IRegisterEvents* events = nullptr;
    std::vector<platform::RegisterRowView> rows;
    int listings = 0;  // times rows were given
    std::optional<double> progress;
    int progressShown = 0;  // times the bar appeared
    std::string status;
    int filter = 0;  // as last set by the program
    int presented = 0;
    bool alive = false;
};

// What the program did to the desktop, for a test to look at.
struct DesktopRecord {
    bool openFolderResult = true;

    std::vector<std::string> openedFolders;
    std::vector<std::string> openedUris;
    std::vector<std::string> clipboard;  // every text copied, in order
    int clipboardClears = 0;             // calls to take the copied text off again
    std::string title = "Kelvarin - DOT Driver Medical Records";
    int closeRequests = 0;
    bool logoutInhibited = false;
    // Posted tasks (from any thread, as the real desktop allows), timers and
    // folder watches, which run only when the test says.
    FakeEventLoop loop;
    std::map<std::string, std::vector<platform::MenuItem>> submenus;
    RegisterWindowState registerWindow;

    // Runs every posted task, including those posted meanwhile.
    void RunPosted() { loop.RunPosted(); }
};

// A desktop without a screen: records into a DesktopRecord and cancels every
// dialog (the answering layer above it answers them in tests).
class RecordingShell : public platform::QuietShell {
  public:
    explicit RecordingShell(DesktopRecord& record) : m_record(record) {}

    void SetWindowTitle(const std::string& title) override { m_record.title = title; }
    std::string WindowTitle() const override { return m_record.title; }
    void CloseMainWindow() override { ++m_record.closeRequests; }
    void InhibitLogout(bool inhibit, const std::string& /*reason*/) override {
        m_record.logoutInhibited = inhibit;
    }
    bool OpenFolder(const std::string& path) override {
        m_record.openedFolders.push_back(path);
        return m_record.openFolderResult;
    }
    void SetSubmenu(const std::string& submenu,
                    const std::vector<platform::MenuItem>& items) override {
        m_record.submenus[submenu] = items;
    }
    bool OpenUri(const std::string& uri) override {
        m_record.openedUris.push_back(uri);
        return true;
    }
    void CopyToClipboard(const std::string& text) override { m_record.clipboard.push_back(text); }
    void ClearClipboardCopy() override { ++m_record.clipboardClears; }
    platform::IEventLoop& EventLoop() override { return m_record.loop; }
    std::unique_ptr<platform::IRegisterWindow> CreateRegisterWindow(
        const platform::RegisterWindowDescription& description,
        platform::IRegisterEvents& events) override;

  private:
    DesktopRecord& m_record;
};

namespace detail {
// Built before the answering layer that forwards to it.
struct RecordingDesktop {
    explicit RecordingDesktop(DesktopRecord& record) : desktop(record) {}
    RecordingShell desktop;
};
}  // namespace detail

class FakeShell : public DesktopRecord, private detail::RecordingDesktop, public AnsweringShell {
  public:
    FakeShell() : RecordingDesktop(static_cast<DesktopRecord&>(*this)), AnsweringShell(desktop) {
        printAnswer = platform::PrintSetup{};
    }
};

}  // namespace kelvarin::testing
