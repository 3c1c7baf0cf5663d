#include "host/PageChannel.h"

#include <glib.h>

#include <string_view>
#include <utility>

#include "host/Format.h"
#include "records/TextFile.h"
#include "res/Resources.h"
#include "res/Strings.h"
#include "text/JsonSyntax.h"

namespace kelvarin {

using platform::BufferElement;

namespace {

// The text up to its first NUL: text crosses into and out of the page as a
// NUL-terminated string.
std::string UpToNul(std::string text) {
    const auto nul = text.find('\0');
    if (nul != std::string::npos) {
        text.resize(nul);
    }
    return text;
}

// Why the page refused a text read from a file, from the text itself where
// it shows, else from what the page threw.
std::string RefusalReason(const std::string& text, const std::string& thrown) {
    const auto damage = FindJsonSyntaxError(text);
    if (!damage) {
        // Well-formed JSON: the page's own check says what is wrong with it.
        // The engine may put where it was thrown before the error's name.
        constexpr std::string_view kPageError = "RecordError: ";
        if (const auto at = thrown.find(kPageError); at != std::string::npos) {
            return thrown.substr(at + kPageError.size());
        }
        return strings::kFormRefusedText;
    }
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || text[first] != '{') {
        return strings::kFileNotRecord;
    }
    return Format(strings::kRecordDamagedFormat, damage->line, damage->column);
}

}  // namespace

std::string FilePathOfUrl(const std::string& url) {
    const std::string withoutFragment = url.substr(0, url.find('#'));
    gchar* path = g_filename_from_uri(withoutFragment.c_str(), nullptr, nullptr);
    if (path == nullptr) {
        return {};
    }
    std::string result(path);
    g_free(path);
    return result;
}

PageChannel::PageChannel(platform::IBrowserControl& browser, platform::IShell& shell,
                         std::function<void()> foreignShown)
    : m_browser(browser), m_shell(shell), m_foreignShown(std::move(foreignShown)) {}

bool PageChannel::IsFormPage(const std::string& url) const {
    if (m_formPageUrl.empty()) {
        return false;
    }
    const std::string path = FilePathOfUrl(url);
    return !path.empty() && path == FilePathOfUrl(m_formPageUrl);
}

bool PageChannel::ShowsFormPage() {
    if (!m_browser.HasDocument()) {
        return false;
    }
    if (IsFormPage(m_browser.DocumentUrl())) {
        return true;
    }
    if (!m_foreignReported) {
        m_foreignReported = true;
        m_shell.ShowMessage(strings::kForeignDocument, platform::MessageIcon::kError, kAppTitle);
        if (m_foreignShown) {
            m_foreignShown();
        }
    }
    return false;
}

bool PageChannel::Run(const std::string& script, std::string* error) {
    if (!ShowsFormPage()) {
        if (error != nullptr) {
            *error = m_browser.HasDocument() ? "The form page is not shown." : "No page is loaded.";
        }
        return false;
    }
    return m_browser.RunScript(script, error);
}

BufferElement PageChannel::FindBuffer() {
    if (!m_browser.HasDocument()) {
        return BufferElement::kNoDocument;
    }
    if (!ShowsFormPage()) {
        return BufferElement::kNoInterface;
    }
    return m_browser.FindNativeBuffer();
}

// The writes and reads below make sure of the textarea in the same
// evaluation as they use it: a missing one fails the call.
bool PageChannel::Put(const std::string& text) {
    return ShowsFormPage() && m_browser.WriteNativeBuffer(UpToNul(text));
}

bool PageChannel::Take(std::string& text) {
    text.clear();
    std::string value;
    if (!ShowsFormPage() || !m_browser.ReadNativeBuffer(value)) {
        return false;
    }
    text = UpToNul(std::move(value));
    return true;
}

bool PageChannel::Ask(const std::string& script, std::string& answer) {
    answer.clear();
    std::string value;
    if (!ShowsFormPage() || !m_browser.RunScriptForBuffer(script, value)) {
        return false;
    }
    answer = UpToNul(std::move(value));
    return true;
}

bool PageChannel::AskYesNo(const std::string& script, bool fallback) {
    std::string answer;
    if (!Ask(script, answer) || (answer != "0" && answer != "1")) {
        return fallback;
    }
    return answer == "1";
}

bool PageChannel::RunOnFile(const std::string& path, const char* script, std::string& why,
                            std::string* textOut) {
    std::string text;
    TextFileReadReport report;
    if (!ReadUtf8TextFile(path, text, &report)) {
        why = report.failure == TextFileReadReport::Failure::kTooLarge
                  ? std::string(strings::kFileTooLarge)
                  : Format(strings::kFileUnreadableFormat, g_strerror(report.error));
        return false;
    }
    if (report.firstInvalidByte != 0) {
        why = NotUtf8Reason(text, report.firstInvalidByte);
        return false;
    }
    if (!Put(text)) {
        why = strings::kFormRefusedText;
        return false;
    }
    std::string thrown;
    if (!Run(script, &thrown)) {
        why = RefusalReason(text, thrown);
        return false;
    }
    if (textOut != nullptr) {
        *textOut = std::move(text);
    }
    return true;
}

}  // namespace kelvarin
