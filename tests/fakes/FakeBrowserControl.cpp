#include "fakes/FakeBrowserControl.h"

#include <algorithm>

namespace kelvarin::testing {

bool FakeBrowserControl::Navigate(const std::string& url) {
    navigations.push_back(url);
    documentUrl = url;
    return true;
}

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
    waits.swap(inputWaits);
    for (auto& then : waits) {
        then();
    }
}

bool FakeBrowserControl::RunScriptForBuffer(const std::string& script, std::string& text,
                                            std::string* error) {
    const int before = evaluations;
    const bool ran = RunScript(script, error) && ReadNativeBuffer(text);
    evaluations = before + 1;  // one call into the engine, however it is made here
    return ran;
}

bool FakeBrowserControl::RunScript(const std::string& script, std::string* error) {
    ++evaluations;
    scripts.push_back(script);
    log.push_back(script);
    std::string reason;
    if (!hasDocument) {
        reason = "No page is loaded.";
    } else if (auto thrown = throwingScripts.find(script); thrown != throwingScripts.end()) {
        reason = thrown->second;
    } else if (std::find(failingScripts.begin(), failingScripts.end(), script) !=
               failingScripts.end()) {
        reason = "Error: the script failed";
    }
    if (!reason.empty()) {
        if (error != nullptr) {
            *error = reason;
        }
        return false;
    }
    if (auto effect = scriptEffects.find(script); effect != scriptEffects.end()) {
        effect->second(buffer);
    }
    return true;
}

platform::BufferElement FakeBrowserControl::FindNativeBuffer() {
    ++evaluations;
    return hasDocument ? element : platform::BufferElement::kNoDocument;
}

bool FakeBrowserControl::WriteNativeBuffer(const std::string& text) {
    ++evaluations;
    if (writeFails || !BufferShown()) {
        return false;
    }
    buffer = text;
    return true;
}

bool FakeBrowserControl::ReadNativeBuffer(std::string& text) {
    ++evaluations;
    text.clear();
    if (readFails || !BufferShown()) {
        return false;
    }
    text = buffer;
    return true;
}

namespace {

// Fails with reason when it is not empty, or without a document.
bool Outcome(bool hasDocument, const std::string& reason, std::string* error) {
    const std::string why = !hasDocument ? "No page is loaded." : reason;
    if (why.empty()) {
        return true;
    }
    if (error != nullptr) {
        *error = why;
    }
    return false;
}

}  // namespace

bool FakeBrowserControl::Print(const platform::PrintSetup&, std::string* error) {
    ++prints;
    log.push_back("print");
    return Outcome(hasDocument, printError, error);
}

bool FakeBrowserControl::PrintPreview(platform::IShell&, const std::string&, std::string* error) {
    ++previews;
    log.push_back("preview");
    return Outcome(hasDocument, previewError, error);
}

bool FakeBrowserControl::Click(const std::string& url, const std::string& sourceUrl,
                               platform::NavigationKind kind, bool newWindow) {
    bool cancel = false;
    if (events != nullptr) {
        events->OnNavigationRequested({url, sourceUrl, kind, newWindow}, &cancel);
    }
    return cancel;
}

}  // namespace kelvarin::testing
