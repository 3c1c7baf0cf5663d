// A scriptable browser control: a pretend page with an exchange textarea and
// a log of the scripts run in it.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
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

    // Answers the page has not given yet: while holdAnswers is true, every
    // exchange keeps its completion until the test releases it, as the engine
    // answers from the main loop; else it answers within the call.
    bool holdAnswers = false;
    std::size_t HeldAnswers() const { return m_held.size(); }
    // Gives the oldest held answer; false when none is held.
    bool ReleaseAnswer();
    // Gives every held answer, also those asked for meanwhile, until none is held.
    void ReleaseAnswers();
    // The time bound passes: every held answer fails as the control's does.
    void TimeOut();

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
    // Fails every held answer (given when released) and every later exchange.
    void StopWaiting() override;
    std::string DocumentUrl() const override { return documentUrl; }
    void AfterPendingInput(std::function<void()> then) override;
    void SetScriptTimeout(unsigned seconds) override { scriptTimeout = seconds; }
    void SetZoom(double level) override { zoom = level; }
    double zoom = 1;
    void RunScript(const std::string& script, platform::PageCompletion done) override;
    // RunScript, then ReadNativeBuffer: one evaluation, counted in evaluations.
    void RunScriptForBuffer(const std::string& script, platform::PageCompletion done) override;
    // The pretend page reads the text offered as if from the exchange
    // textarea: it is put in buffer, and script runs; one evaluation.
    void RunScriptOnText(std::shared_ptr<const std::string> text, const std::string& script,
                         platform::PageCompletion done) override;
    std::vector<std::size_t> offeredSizes;  // the size of each text offered
    void FindNativeBuffer(std::function<void(platform::BufferElement)> done) override;
    void WriteNativeBuffer(std::string text, platform::PageCompletion done) override;
    void ReadNativeBuffer(platform::PageCompletion done) override;
    void Print(const platform::PrintSetup& setup, platform::PageCompletion done) override;
    void PrintPreview(platform::IShell& shell, const std::string& fileName,
                      platform::PageCompletion done) override;

    // Raises a before-navigate event as the engine would; returns the cancel flag.
    bool Click(const std::string& url, const std::string& sourceUrl,
               platform::NavigationKind kind = platform::NavigationKind::kLinkClicked,
               bool newWindow = false);

  private:
    // The pretend page at work, as the calls above see it.
    platform::PageReply Run(const std::string& script);
    platform::PageReply Read();
    // Hands reply to done now, or holds it.
    void Answer(platform::PageReply reply, platform::PageCompletion done);
    struct Held {
        platform::PageReply reply;
        platform::PageCompletion done;
    };
    std::deque<Held> m_held;

    // Whether the pretend page has its exchange textarea.
    bool BufferShown() const {
        return hasDocument && element == platform::BufferElement::kTextArea;
    }
};

}  // namespace kelvarin::testing
