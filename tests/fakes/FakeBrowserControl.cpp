/*
 * Pretends to be a browser page for tests: scripts succeed, fail or throw according to their exact
 * text, and a buffer string stands for the exchange textarea, which script effects and writes
 * change and reads return. Every exchange ends in Answer, which calls the completion at once or,
 * while holdAnswers is set, queues it in m_held in call order until ReleaseAnswer or
 * ReleaseAnswers; TimeOut and StopWaiting rewrite held replies into failures given on release.
 * AfterPendingInput likewise defers callbacks while inputPending is set until ReleaseInput.
 * Counters and the log record what ran, in order.
 */
#include "fakes/FakeBrowserControl.h"

#include <algorithm>

namespace kelvarin::testing {

bool FakeBrowserControl::Navigate(const std::string& url) {
    navigations.push_back(url);
    documentUrl = url;
    return true;
}

// Each request is counted; with input pending the callback waits in inputWaits, otherwise it runs
// within this call.
void FakeBrowserControl::AfterPendingInput(std::function<void()> then) {
    ++inputWaitsAsked;
    if (inputPending) {
        inputWaits.push_back(std::move(then));
    } else {
        then();
    }
}

void FakeBrowserControl::ReleaseInput() {
    inputPending = false;
    std::vector<std::function<void()>> waits;
    // Taking the list out first means a callback that asks AfterPendingInput again runs at once,
    // since input is no longer pending, and the loop never walks a vector being changed.
    waits.swap(inputWaits);
    for (auto& then : waits) {
        then();
    }
}

void FakeBrowserControl::Answer(platform::PageReply reply, platform::PageCompletion done) {
    // Held answers are later given in the order asked, as the engine gives them from the main
    // loop.
    if (holdAnswers) {
        m_held.push_back({std::move(reply), std::move(done)});
    } else {
        done(std::move(reply));
    }
}

bool FakeBrowserControl::ReleaseAnswer() {
    if (m_held.empty()) {
        return false;
    }
    // The entry leaves the queue before done runs, so a completion that starts a new held exchange
    // lines up behind the rest.
    Held next = std::move(m_held.front());
    m_held.pop_front();
    next.done(std::move(next.reply));
    return true;
}

void FakeBrowserControl::ReleaseAnswers() {
    // Runs until the queue is empty, so answers asked for by completions along the way are also
    // given.
    while (ReleaseAnswer()) {
    }
}

void FakeBrowserControl::TimeOut() {
    // Only answers already held are changed; later exchanges answer normally.
    for (Held& held : m_held) {
        held.reply = {false, {}, platform::kPageTimeoutReason};
    }
}

void FakeBrowserControl::StopWaiting() {
    log.push_back("stop waiting");
    // Without a document, later scripts, lookups, prints and previews fail as with no page, and
    // writes and reads fail for want of the textarea.
    hasDocument = false;
    for (Held& held : m_held) {
        held.reply = {false, {}, "Waiting for the page was stopped."};
    }
}

void FakeBrowserControl::RunScriptForBuffer(const std::string& script,
                                            platform::PageCompletion done) {
    // Run and Read each add one; resetting to before + 1 counts the pair as one call: from 4, Run
    // makes 5, Read 6, and the total is set back to 5.
    const int before = evaluations;
    platform::PageReply reply = Run(script);
    if (reply.ok) {
        // The buffer is read only after a successful script, so a failed script's reply is
        // returned as it is.
        reply = Read();
    }
    evaluations = before + 1;  // one call into the engine, however it is made here
    Answer(std::move(reply), std::move(done));
}

void FakeBrowserControl::RunScriptOnText(std::shared_ptr<const std::string> text,
                                         const std::string& script, platform::PageCompletion done) {
    offeredSizes.push_back(text->size());
    // Without a document the text is not stored, and Run then fails with "No page is loaded.".
    if (hasDocument) {
        buffer = *text;
    }
    Answer(Run(script), std::move(done));
}

void FakeBrowserControl::RunScript(const std::string& script, platform::PageCompletion done) {
    Answer(Run(script), std::move(done));
}

platform::PageReply FakeBrowserControl::Run(const std::string& script) {
    ++evaluations;
    scripts.push_back(script);
    log.push_back(script);
    std::string reason;
    // A missing document is checked first, then throwingScripts with its own message, then
    // failingScripts with a fixed one; a script in both gets the thrown message.
    if (!hasDocument) {
        reason = "No page is loaded.";
    } else if (auto thrown = throwingScripts.find(script); thrown != throwingScripts.end()) {
        reason = thrown->second;
    } else if (std::find(failingScripts.begin(), failingScripts.end(), script) !=
               failingScripts.end()) {
        reason = "Error: the script failed";
    }
    if (!reason.empty()) {
        return {false, {}, reason};
    }
    // An effect runs only for a script that did not fail.
    if (auto effect = scriptEffects.find(script); effect != scriptEffects.end()) {
        effect->second(buffer);
    }
    return {true, {}, {}};
}

void FakeBrowserControl::FindNativeBuffer(std::function<void(platform::BufferElement)> done) {
    ++evaluations;
    const platform::BufferElement found =
        hasDocument ? element : platform::BufferElement::kNoDocument;
    // The lookup answers through Answer, so holdAnswers delays it like other exchanges; done gets
    // the element found at call time, kNoDocument without a page.
    Answer({true, {}, {}},
           [done = std::move(done), found](const platform::PageReply&) { done(found); });
}

void FakeBrowserControl::WriteNativeBuffer(std::string text, platform::PageCompletion done) {
    ++evaluations;
    if (writeFails || !BufferShown()) {
        Answer({false, {}, "no exchange textarea"}, std::move(done));
        return;
    }
    // Keeps the text up to its first NUL: "ab\0cd" is stored as "ab"; with no NUL, find gives npos
    // and substr keeps it all.
    buffer = text.substr(0, text.find('\0'));
    Answer({true, {}, {}}, std::move(done));
}

void FakeBrowserControl::ReadNativeBuffer(platform::PageCompletion done) {
    Answer(Read(), std::move(done));
}

platform::PageReply FakeBrowserControl::Read() {
    ++evaluations;
    if (readFails || !BufferShown()) {
        return {false, {}, "no exchange textarea"};
    }
    return {true, buffer, {}};
}

namespace {

// Fails with reason when it is not empty, or without a document.
platform::PageReply Outcome(bool hasDocument, const std::string& reason) {
    // Succeeds only with a document and an empty reason, giving {true, {}, ""}.
    const std::string why = !hasDocument ? "No page is loaded." : reason;
    return {why.empty(), {}, why};
}

}  // namespace

void FakeBrowserControl::Print(const platform::PrintSetup&, platform::PageCompletion done) {
    ++prints;
    log.push_back("print");
    Answer(Outcome(hasDocument, printError), std::move(done));
}

void FakeBrowserControl::PrintPreview(platform::IShell&, const std::string&,
                                      platform::PageCompletion done) {
    ++previews;
    log.push_back("preview");
    Answer(Outcome(hasDocument, previewError), std::move(done));
}

bool FakeBrowserControl::Click(const std::string& url, const std::string& sourceUrl,
                               platform::NavigationKind kind, bool newWindow) {
    bool cancel = false;
    // With no events set nothing can cancel, so false is returned.
    if (events != nullptr) {
        events->OnNavigationRequested({url, sourceUrl, kind, newWindow}, &cancel);
    }
    return cancel;
}

}  // namespace kelvarin::testing
