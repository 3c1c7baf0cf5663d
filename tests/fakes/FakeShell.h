// A scriptable shell: dialogs answered from queues, everything recorded, and
// posted tasks run when the test says so.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Shell.h"

namespace kelvarin::testing {

struct ShownMessage {
    std::string text;
    platform::MessageIcon icon;
    std::string caption;
};

class FakeShell : public platform::IShell {
  public:
    // Answers of the next file dialogs, in order; nothing (cancel) when empty.
    std::deque<std::optional<std::string>> fileAnswers;
    // Answers of the next questions (button indexes), in order; the cancel
    // button when empty.
    std::deque<int> questionAnswers;
    std::optional<platform::PrintSetup> printAnswer = platform::PrintSetup{};
    bool openFolderResult = true;

    std::vector<ShownMessage> messages;
    std::vector<platform::FileDialogRequest> fileDialogs;
    std::vector<platform::Question> questions;
    std::vector<std::string> openedFolders;
    std::vector<std::string> openedUris;
    std::string title = "Kelvarin - DOT Driver Medical Records";
    int closeRequests = 0;
    bool logoutInhibited = false;
    int printDialogs = 0;
    std::deque<std::function<void()>> posted;
    std::map<std::string, std::vector<platform::MenuItem>> submenus;
    // Runs inside the next file dialog, as a nested event would.
    std::function<void()> duringFileDialog;

    void ShowMessage(const std::string& text, platform::MessageIcon icon,
                     const std::string& caption) override {
        messages.push_back({text, icon, caption});
    }
    int AskQuestion(const platform::Question& question) override;
    std::optional<std::string> RunFileDialog(const platform::FileDialogRequest& request) override;
    std::optional<platform::PrintSetup> RunPrintDialog() override {
        ++printDialogs;
        return printAnswer;
    }
    void SetWindowTitle(const std::string& t) override { title = t; }
    std::string WindowTitle() const override { return title; }
    void CloseMainWindow() override { ++closeRequests; }
    void InhibitLogout(bool inhibit, const std::string& /*reason*/) override {
        logoutInhibited = inhibit;
    }
    bool OpenFolder(const std::string& path) override {
        openedFolders.push_back(path);
        return openFolderResult;
    }
    void SetSubmenu(const std::string& submenu,
                    const std::vector<platform::MenuItem>& items) override {
        submenus[submenu] = items;
    }
    bool OpenUri(const std::string& uri) override {
        openedUris.push_back(uri);
        return true;
    }
    void Post(std::function<void()> task) override { posted.push_back(std::move(task)); }
    // A register window that keeps what it is given.
    std::unique_ptr<platform::IRegisterWindow> CreateRegisterWindow(
        const platform::RegisterWindowDescription& description,
        platform::IRegisterEvents& events) override;

    struct RegisterWindowState {
        platform::RegisterWindowDescription description;
        platform::IRegisterEvents* events = nullptr;
        std::vector<platform::RegisterRowView> rows;
        std::optional<double> progress;
        std::string status;
        int presented = 0;
        bool alive = false;
    };
    RegisterWindowState registerWindow;

    // Runs every posted task, including those posted meanwhile.
    void RunPosted();
};

}  // namespace kelvarin::testing
