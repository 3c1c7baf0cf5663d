// The page channel: the view's one way to the form page. It runs the
// program's fixed scripts, carries data in and out through the exchange
// textarea (as a value, never as script text), and checks before every
// exchange that the document shown is the installed form page.
#pragma once

#include <functional>
#include <string>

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

    // Runs a fixed script. On false, error (when not null) holds the reason.
    bool Run(const std::string& script, std::string* error = nullptr);
    // Puts text into the exchange textarea (up to its first NUL).
    bool Put(const std::string& text);
    // The exchange textarea's text; false (text empty) when it cannot be read.
    bool Take(std::string& text);
    // Runs script, which leaves its answer in the exchange textarea, and
    // takes the answer: one evaluation in the engine.
    bool Ask(const std::string& script, std::string& answer);
    // Asks a yes/no question ('1' or '0'); fallback when the page cannot answer.
    bool AskYesNo(const std::string& script, bool fallback);
    // What the lookup of the exchange textarea finds.
    platform::BufferElement FindBuffer();

    // Reads the record text file at path into the exchange textarea and runs
    // script on it. On false, why holds the reason in the examiner's words;
    // on success the text read goes to text, when not null.
    bool RunOnFile(const std::string& path, const char* script, std::string& why,
                   std::string* text = nullptr);

  private:
    platform::IBrowserControl& m_browser;
    platform::IShell& m_shell;
    std::function<void()> m_foreignShown;
    std::string m_formPageUrl;
    bool m_foreignReported = false;  // told once per command
};

// The local path a file URL names, without its fragment; "" for other URLs.
std::string FilePathOfUrl(const std::string& url);

}  // namespace kelvarin
