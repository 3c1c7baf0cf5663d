// A shell with no screen of its own: nothing is shown, every dialog is
// cancelled, nothing can be opened, and posted work runs at once. Derive from
// it to keep or answer only what a use needs (tests, benchmarks).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Shell.h"

namespace kelvarin::platform {

class QuietShell : public IShell {
  public:
    // Nothing to wait on: posted work runs at once, no timer fires and no
    // folder is watched.
    class QuietLoop final : public IEventLoop {
      public:
        void Post(std::function<void()> task) override { task(); }
        std::unique_ptr<IEventSource> After(unsigned, std::function<void()>) override {
            return std::make_unique<IEventSource>();
        }
        std::unique_ptr<IEventSource> WatchFolder(
            const std::string&, std::function<void(const std::string&)>) override {
            return nullptr;
        }
    };

    void ShowMessage(const std::string&, MessageIcon, const std::string&) override {}
    int AskQuestion(const Question& question) override { return question.CancelIndex(); }
    std::optional<std::string> RunFileDialog(const FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<PrintSetup> RunPrintDialog(const std::string&) override { return std::nullopt; }
    void SetWindowTitle(const std::string&) override {}
    std::string WindowTitle() const override { return ""; }
    void CloseMainWindow() override {}
    void InhibitLogout(bool, const std::string&) override {}
    bool OpenFolder(const std::string&) override { return false; }
    bool OpenUri(const std::string&) override { return false; }
    void CopyToClipboard(const std::string&) override {}
    void ClearClipboardCopy() override {}
    void SetSubmenu(const std::string&, const std::vector<MenuItem>&) override {}
    IEventLoop& EventLoop() override {
        static QuietLoop loop;
        return loop;
    }
    std::unique_ptr<IRegisterWindow> CreateRegisterWindow(const RegisterWindowDescription&,
                                                          IRegisterEvents&) override {
        return nullptr;
    }
};

}  // namespace kelvarin::platform
