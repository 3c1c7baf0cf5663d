#include "fakes/FakeBrowserControl.h"

#include <algorithm>

namespace kelvarin::testing {

bool FakeBrowserControl::Navigate(const std::string& url) {
    navigations.push_back(url);
    return true;
}

bool FakeBrowserControl::RunScript(const std::string& script) {
    scripts.push_back(script);
    log.push_back(script);
    if (!hasDocument ||
        std::find(failingScripts.begin(), failingScripts.end(), script) != failingScripts.end()) {
        return false;
    }
    if (auto effect = scriptEffects.find(script); effect != scriptEffects.end()) {
        effect->second(buffer);
    }
    return true;
}

platform::BufferElement FakeBrowserControl::FindNativeBuffer() {
    return hasDocument ? element : platform::BufferElement::kNoDocument;
}

bool FakeBrowserControl::WriteNativeBuffer(const std::string& text) {
    if (writeFails || FindNativeBuffer() != platform::BufferElement::kTextArea) {
        return false;
    }
    buffer = text;
    return true;
}

bool FakeBrowserControl::ReadNativeBuffer(std::string& text) {
    text.clear();
    if (readFails || FindNativeBuffer() != platform::BufferElement::kTextArea) {
        return false;
    }
    text = buffer;
    return true;
}

bool FakeBrowserControl::Print(const platform::PrintSetup&) {
    ++prints;
    log.push_back("print");
    return hasDocument;
}

bool FakeBrowserControl::PrintPreview(platform::IShell&) {
    ++previews;
    log.push_back("preview");
    return hasDocument;
}

bool FakeBrowserControl::Click(const std::string& url, const std::string& sourceUrl) {
    bool cancel = false;
    if (events != nullptr) {
        events->OnBeforeNavigate2({url, sourceUrl}, &cancel);
    }
    return cancel;
}

}  // namespace kelvarin::testing
