// The shell: everything the program asks of the desktop around the main window.
//
// Every call runs on the UI thread. Modal calls run a nested main loop until
// the user answers and return only then.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/Menu.h"
#include "platform/RegisterWindow.h"

namespace kelvarin::platform {

enum class MessageIcon { kError, kWarning, kInformation };

// How long text copied to the clipboard stays there (IShell::CopyToClipboard).
inline constexpr unsigned kCopiedTextSeconds = 30;

struct FileFilter {
    std::string name;     // shown to the user, e.g. "JSON Files (*.json)"
    std::string pattern;  // a glob, e.g. "*.json"
};

// What the print dialog chose. Opaque to the program's logic; the platform
// fills and reads it.
struct PrintSetup {
    std::string settings;  // the toolkit's print settings and page setup, serialized
    std::string pdfFile;   // when not empty: print to this PDF file instead of a printer
};

// A modal question with buttons of its own ("Save", "Don't Save", "Cancel").
struct Question {
    std::string text;                  // the question itself
    std::string detail;                // secondary text under it, "" for none
    std::vector<std::string> buttons;  // labels left to right; "_" marks a mnemonic
    int defaultButton = 0;             // the index Enter chooses
    int cancelButton = -1;             // the index Escape or closing the dialog gives; -1: the last
    MessageIcon icon = MessageIcon::kWarning;

    int CancelIndex() const {
        return cancelButton >= 0 ? cancelButton : static_cast<int>(buttons.size()) - 1;
    }
};

enum class FileDialogKind { kOpen, kSave, kFolder };

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::kOpen;
    std::string title;                // "" for the record dialogs' own titles
    std::string defaultExtension;     // without the dot; added to a saved name typed without one
    std::string initialName;          // proposed file name (save only), "" for none
    std::string initialFolder;        // folder the dialog starts in
    std::vector<FileFilter> filters;  // the first is in force when the dialog opens
    bool fileMustExist = false;       // open: only an existing file can be chosen
    bool overwritePrompt = false;     // save: confirm before replacing an existing file
};

class IShell {
  public:
    virtual ~IShell() = default;

    // Modal message box with one OK button, owned by the main window when there is one.
    virtual void ShowMessage(const std::string& text, MessageIcon icon,
                             const std::string& caption) = 0;

    // Modal question, owned by the main window. The index of the button the
    // user chose; question.CancelIndex() when the dialog was closed otherwise.
    virtual int AskQuestion(const Question& question) = 0;

    // Modal open, save or folder dialog. The chosen full path, or nothing when
    // the user cancelled.
    virtual std::optional<std::string> RunFileDialog(const FileDialogRequest& request) = 0;

    // Modal print dialog. It starts from the settings last chosen during this
    // run; printing to a file offers fileName (a name ending in ".pdf") in the
    // folder last printed to, or keeps the last file when fileName is empty.
    // The choice, or nothing when the user cancelled.
    virtual std::optional<PrintSetup> RunPrintDialog(const std::string& fileName) = 0;

    // The main window's title.
    virtual void SetWindowTitle(const std::string& title) = 0;
    virtual std::string WindowTitle() const = 0;

    // Asks the main window to close, as its close button would; returns at once.
    virtual void CloseMainWindow() = 0;

    // While inhibited, the desktop session is asked not to end (log out, shut
    // down) and shows reason to the user who tries. Repeating a call changes nothing.
    virtual void InhibitLogout(bool inhibit, const std::string& reason) = 0;

    // Opens a folder with the desktop's default handler. False when no handler
    // could be launched.
    virtual bool OpenFolder(const std::string& path) = 0;

    // Replaces the items of the menu bar's submenu of that name (MenuItem::submenu);
    // nothing when the menu bar has none by that name.
    virtual void SetSubmenu(const std::string& submenu, const std::vector<MenuItem>& items) = 0;

    // Opens a web address (http, https) or a file URI with the desktop's
    // default handler, outside the program. False when none could be launched.
    virtual bool OpenUri(const std::string& uri) = 0;

    // Puts text on the desktop's clipboard (the one Ctrl+V pastes from). It is
    // patient data: clipboard managers are told to keep no history of it (the
    // "x-kde-passwordManagerHint" target, "secret"), it is never handed to
    // one to keep after the program ends, and it leaves the clipboard after
    // kCopiedTextSeconds, unless the clipboard has changed since.
    virtual void CopyToClipboard(const std::string& text) = 0;
    // Takes the text the last CopyToClipboard put there off the clipboard
    // now, unless the clipboard has changed since.
    virtual void ClearClipboardCopy() = 0;

    // The main loop: work posted (also from another thread), timers and
    // folders watched, for logic that needs them.
    virtual IEventLoop& EventLoop() = 0;

    // A driver register window beside the main window, hidden until it is
    // presented; events go to events, which must outlive it. Null when no
    // window can be made.
    virtual std::unique_ptr<IRegisterWindow> CreateRegisterWindow(
        const RegisterWindowDescription& description, IRegisterEvents& events) = 0;
};

}  // namespace kelvarin::platform
