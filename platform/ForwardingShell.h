// A shell that passes every call on to another one. Derive from it to
// change a few calls (to answer dialogs in tests, or to print unattended) and
// leave the rest to the real shell.
#pragma once

#include <utility>

#include "platform/Shell.h"

namespace kelvarin::platform {

// Implements every IShell call by handing it unchanged to the shell given at construction and
// returning that shell's result. A derived class overrides only the calls it changes and reaches
// the wrapped shell through Inner(). The wrapped shell is held by reference, not owned, so it must
// outlive this object.
class ForwardingShell : public IShell {
  public:
    // Only a reference is kept, so inner must outlive this shell; each call on this object acts on
    // inner at once.
    explicit ForwardingShell(IShell& inner) : m_inner(inner) {}

    void ShowMessage(const std::string& text, MessageIcon icon,
                     const std::string& caption) override {
        m_inner.ShowMessage(text, icon, caption);
    }
    int AskQuestion(const Question& question) override { return m_inner.AskQuestion(question); }
    std::optional<std::string> RunFileDialog(const FileDialogRequest& request) override {
        return m_inner.RunFileDialog(request);
    }
    std::optional<PrintSetup> RunPrintDialog(const std::string& fileName) override {
        return m_inner.RunPrintDialog(fileName);
    }
    void SetWindowTitle(const std::string& title) override { m_inner.SetWindowTitle(title); }
    std::string WindowTitle() const override { return m_inner.WindowTitle(); }
    void CloseMainWindow() override { m_inner.CloseMainWindow(); }
    void InhibitLogout(bool inhibit, const std::string& reason) override {
        m_inner.InhibitLogout(inhibit, reason);
    }
    bool OpenFolder(const std::string& path) override { return m_inner.OpenFolder(path); }
    bool OpenUri(const std::string& uri) override { return m_inner.OpenUri(uri); }
    void SetSubmenu(const std::string& submenu, const std::vector<MenuItem>& items) override {
        m_inner.SetSubmenu(submenu, items);
    }
    void CopyToClipboard(const std::string& text) override { m_inner.CopyToClipboard(text); }
    void ClearClipboardCopy() override { m_inner.ClearClipboardCopy(); }
    // Posted work, timers and folder watches land on the wrapped shell's loop; this class adds no
    // loop of its own.
    IEventLoop& EventLoop() override { return m_inner.EventLoop(); }
    std::unique_ptr<IRegisterWindow> CreateRegisterWindow(
        const RegisterWindowDescription& description, IRegisterEvents& events) override {
        // The window comes from the wrapped shell, null when it cannot make one; events must
        // outlive the window, as IShell requires.
        return m_inner.CreateRegisterWindow(description, events);
    }

  protected:
    // Lets an override call the wrapped shell directly, e.g. to answer some questions itself and
    // pass the others on.
    IShell& Inner() const { return m_inner; }

  private:
    IShell& m_inner;
};

}  // namespace kelvarin::platform
