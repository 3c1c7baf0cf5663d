// The page channel: the view's one way to the form page. It runs the
// program's fixed scripts, carries data in and out through the exchange
// textarea (as a value, never as script text) and record texts in as bytes
// the page fetches from a private address, and checks before every exchange
// that the document shown is the installed form page.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/Task.h"
#include "platform/BrowserControl.h"
#include "platform/Shell.h"

namespace kelvarin {

class PageChannel {
  public:
    // foreignShown runs (after the current event) when an exchange finds
    // another document in place of the form page; the examiner has been told.
    PageChannel(platform::IBrowserControl& browser, platform::IShell& shell,
                std::function<void()> foreignShown);

    platform::IBrowserControl& Browser() { return m_browser; }

    // The installed form page's file URL; "" until the page has been found.
    void SetFormPageUrl(std::string url) { m_formPageUrl = std::move(url); }
    const std::string& FormPageUrl() const { return m_formPageUrl; }
    // Whether url is the installed form page (ignoring a fragment).
    bool IsFormPage(const std::string& url) const;
    // Whether the view shows the form page; when it shows another document,
    // says so once per command.
    bool ShowsFormPage();
    // A command begins: another document is reported again.
    void BeginCommand() { m_foreignReported = false; }

    // Each exchange below is one call into the engine. It suspends the
    // workflow that awaits it until the page has answered, from the main loop.

    // Runs a fixed script: true when it ran to its end.
    Task<bool> Run(std::string script);
    // Runs a fixed script; on failure the reply's error holds the reason.
    Task<platform::PageReply> RunForReply(std::string script);
    // Puts text into the exchange textarea (up to its first NUL).
    Task<bool> Put(std::string text);
    // The exchange textarea's text; nothing when it cannot be read.
    Task<std::optional<std::string>> Take();
    // Runs script, which leaves its answer in the exchange textarea, and
    // takes the answer: one evaluation in the engine. Nothing when the page
    // cannot answer.
    Task<std::optional<std::string>> Ask(std::string script);
    // Asks a yes/no question ('1' or '0'); fallback when the page cannot answer.
    Task<bool> AskYesNo(std::string script, bool fallback);
    // Puts text into the exchange textarea and runs script on it: true when
    // both succeeded.
    Task<bool> PutAndRun(std::string text, std::string script);
    // Offers a record text to the page and runs script, the body of an async
    // function whose argument url is where the page fetches the text from
    // (see IBrowserControl::RunScriptOnText). On failure the reply's error
    // holds the reason.
    Task<platform::PageReply> RunOnText(std::shared_ptr<const std::string> text,
                                        std::string script);
    // RunOnText on a text of the program's own: true when script ran to its end.
    Task<bool> RunOnOwnText(std::string text, std::string script);
    // What the lookup of the exchange textarea finds.
    Task<platform::BufferElement> FindBuffer();

    // Reads the record text file at path and runs script on it as RunOnText
    // does. On failure, why holds the reason in the examiner's words;
    // on success, text holds the text read.
    struct FileRun {
        bool ok = false;
        std::string why;
        std::string text;
    };
    Task<FileRun> RunOnFile(std::string path, const char* script);

  private:
    platform::IBrowserControl& m_browser;
    platform::IShell& m_shell;
    std::function<void()> m_foreignShown;
    std::string m_formPageUrl;
    bool m_foreignReported = false;  // told once per command
    // Expires with the channel: an answer that comes later resumes nothing.
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

// The local path a file URL names, without its fragment; "" for other URLs.
std::string FilePathOfUrl(const std::string& url);

}  // namespace kelvarin
