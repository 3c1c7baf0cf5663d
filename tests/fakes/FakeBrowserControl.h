// A scriptable browser control: a pretend page with an exchange textarea and
// a log of the scripts run in it.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/BrowserControl.h"

namespace kelvarin::testing {

class FakeBrowserControl : public platform::IBrowserControl {
  public:
    // The pretend page's state.
    bool hasDocument = true;
    std::string documentUrl;  // Navigate() sets it: the pretend page loads at once
    unsigned scriptTimeout = 0;
    platform::BufferElement element = platform::BufferElement::kTextArea;
    std::string buffer;
    bool writeFails = false;
    bool readFails = false;
    // Scripts (whole texts) that throw when run.
    std::vector<std::string> failingScripts;
    // Scripts (whole texts) that throw when run, with the message the engine reports.
    std::map<std::string, std::string> throwingScripts;
    // When not empty, printing or the preview fails with this reason.
    std::string printError;
    std::string previewError;
    // What a script does to the buffer when it runs, by script text.
    std::map<std::string, std::function<void(std::string& buffer)>> scriptEffects;

    // Input the pretend page has not handled yet: while true, AfterPendingInput
    // keeps its callbacks until ReleaseInput(); else it calls them at once.
    bool inputPending = false;
    std::vector<std::function<void()>> inputWaits;
    int inputWaitsAsked = 0;
    // The page has handled its input: runs the kept callbacks, in order.
    void ReleaseInput();

    // What happened.
    std::vector<std::string> scripts;
    std::vector<std::string> navigations;
    std::vector<std::string> log;  // scripts, "print", "preview" in order
    // Calls into the pretend engine: scripts, buffer lookups, writes and reads.
    int evaluations = 0;
    int prints = 0;
    int previews = 0;
    platform::IBrowserEvents* events = nullptr;

    void SetEvents(platform::IBrowserEvents* e) override { events = e; }
    bool Navigate(const std::string& url) override;
    bool HasDocument() const override { return hasDocument; }
    void StopWaiting() override {
        log.push_back("stop waiting");
        hasDocument = false;
    }
    std::string DocumentUrl() const override { return documentUrl; }
    void AfterPendingInput(std::function<void()> then) override;
    void SetScriptTimeout(unsigned seconds) override { scriptTimeout = seconds; }
    void SetZoom(double level) override { zoom = level; }
    double zoom = 1;
    bool RunScript(const std::string& script, std::string* error = nullptr) override;
    // RunScript, then ReadNativeBuffer: one evaluation, counted in evaluations.
    bool RunScriptForBuffer(const std::string& script, std::string& text,
                            std::string* error = nullptr) override;
    platform::BufferElement FindNativeBuffer() override;
    bool WriteNativeBuffer(const std::string& text) override;
    bool ReadNativeBuffer(std::string& text) override;
    bool Print(const platform::PrintSetup& setup, std::string* error = nullptr) override;
    bool PrintPreview(platform::IShell& shell, const std::string& fileName,
                      std::string* error = nullptr) override;

    // Raises a before-navigate event as the engine would; returns the cancel flag.
    bool Click(const std::string& url, const std::string& sourceUrl,
               platform::NavigationKind kind = platform::NavigationKind::kLinkClicked,
               bool newWindow = false);

  private:
    // Whether the pretend page has its exchange textarea.
    bool BufferShown() const {
        return hasDocument && element == platform::BufferElement::kTextArea;
    }
};

}  // namespace kelvarin::testing
