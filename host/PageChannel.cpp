/*
 * Implements the page channel. Each exchange first checks through ShowsFormPage that the document
 * shown is the form page, then wraps one browser call in Answer tied to m_alive and suspends until
 * the engine replies. Text that goes into or comes out of the exchange buffer is cut at its first
 * NUL. RunOnFile reads a record file itself and turns a read failure, bytes that are not UTF-8 or
 * a page refusal into a reason in FileRun::why. It gets the text back afterwards by moving it out
 * of the shared pointer when the engine no longer holds it.
 */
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
    // For "ab\0cd" nul is 2 and the result is "ab"; a text without a NUL comes back unchanged.
    const auto nul = text.find('\0');
    if (nul != std::string::npos) {
        text.resize(nul);
    }
    return text;
}

// Why the page refused a text read from a file, from the text itself where
// it shows, else from what the page threw.
std::string RefusalReason(const std::string& text, const std::string& thrown) {
    // An empty result means the text parsed as JSON, so the refusal came from the page's own check
    // of the record rather than from its syntax.
    const auto damage = FindJsonSyntaxError(text);
    if (!damage) {
        // Well-formed JSON: the page's own check says what is wrong with it.
        // The engine may put where it was thrown before the error's name.
        constexpr std::string_view kPageError = "RecordError: ";
        // For thrown "at load: RecordError: no driver" the result is "no driver"; a thrown text
        // without the marker gets the generic refusal.
        if (const auto at = thrown.find(kPageError); at != std::string::npos) {
            return thrown.substr(at + kPageError.size());
        }
        return strings::kFormRefusedText;
    }
    // A blank text, or one whose first non-whitespace character is not an opening brace, is not a
    // record object at all, so it gets that reason rather than a line and column.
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

// Local paths are compared, not URL text, so a fragment makes no difference; an unset form page
// URL or a URL that is not a file URL never matches.
bool PageChannel::IsFormPage(const std::string& url) const {
    if (m_formPageUrl.empty()) {
        return false;
    }
    const std::string path = FilePathOfUrl(url);
    return !path.empty() && path == FilePathOfUrl(m_formPageUrl);
}

// The message and foreignShown run at most once until BeginCommand clears m_foreignReported, so a
// command making several exchanges with a foreign document shows one message.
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

Task<platform::PageReply> PageChannel::RunForReply(std::string script) {
    if (!ShowsFormPage()) {
        co_return platform::PageReply{
            false,
            {},
            m_browser.HasDocument() ? "The form page is not shown." : "No page is loaded."};
    }
    // script is captured by reference, which holds because the lambda runs while this frame is
    // suspended on it; m_alive ties the resumption to the channel's lifetime.
    co_return co_await Answer<platform::PageReply>(
        m_alive, [this, &script](auto answer) { m_browser.RunScript(script, std::move(answer)); });
}

Task<bool> PageChannel::Run(std::string script) {
    const platform::PageReply reply = co_await RunForReply(std::move(script));
    co_return reply.ok;
}

// Unlike the other exchanges, this one tells a missing document apart from a foreign one in its
// result.
Task<BufferElement> PageChannel::FindBuffer() {
    if (!m_browser.HasDocument()) {
        co_return BufferElement::kNoDocument;
    }
    if (!ShowsFormPage()) {
        co_return BufferElement::kNoInterface;
    }
    co_return co_await Answer<BufferElement>(
        m_alive, [this](auto answer) { m_browser.FindNativeBuffer(std::move(answer)); });
}

// The writes and reads below make sure of the textarea in the same
// evaluation as they use it: a missing one fails the call.
Task<bool> PageChannel::Put(std::string text) {
    if (!ShowsFormPage()) {
        co_return false;
    }
    const platform::PageReply reply =
        co_await Answer<platform::PageReply>(m_alive, [this, &text](auto answer) {
            // text is moved into UpToNul here and must not be used after this call.
            m_browser.WriteNativeBuffer(UpToNul(std::move(text)), std::move(answer));
        });
    co_return reply.ok;
}

Task<platform::PageReply> PageChannel::RunOnText(std::shared_ptr<const std::string> text,
                                                 std::string script) {
    if (!ShowsFormPage()) {
        co_return platform::PageReply{false, {}, strings::kFormRefusedText};
    }
    co_return co_await Answer<platform::PageReply>(m_alive, [this, &text, &script](auto answer) {
        m_browser.RunScriptOnText(std::move(text), script, std::move(answer));
    });
}

Task<bool> PageChannel::RunOnOwnText(std::string text, std::string script) {
    const platform::PageReply reply =
        co_await RunOnText(std::make_shared<const std::string>(std::move(text)), std::move(script));
    co_return reply.ok;
}

// Each step makes its own form page check, so the script runs only when the write succeeded.
Task<bool> PageChannel::PutAndRun(std::string text, std::string script) {
    const bool put = co_await Put(std::move(text));
    if (!put) {
        co_return false;
    }
    co_return co_await Run(std::move(script));
}

Task<std::optional<std::string>> PageChannel::Take() {
    if (!ShowsFormPage()) {
        co_return std::nullopt;
    }
    platform::PageReply reply = co_await Answer<platform::PageReply>(
        m_alive, [this](auto answer) { m_browser.ReadNativeBuffer(std::move(answer)); });
    // A failed read gives nothing rather than "", so callers can tell an unreadable textarea from
    // an empty one.
    if (!reply.ok) {
        co_return std::nullopt;
    }
    co_return UpToNul(std::move(reply.text));
}

Task<std::optional<std::string>> PageChannel::Ask(std::string script) {
    if (!ShowsFormPage()) {
        co_return std::nullopt;
    }
    platform::PageReply reply = co_await Answer<platform::PageReply>(
        m_alive,
        [this, &script](auto answer) { m_browser.RunScriptForBuffer(script, std::move(answer)); });
    if (!reply.ok) {
        co_return std::nullopt;
    }
    co_return UpToNul(std::move(reply.text));
}

Task<bool> PageChannel::AskYesNo(std::string script, bool fallback) {
    const std::optional<std::string> answer = co_await Ask(std::move(script));
    // Anything but exactly "0" or "1", such as " 1" or no answer at all, gives fallback.
    if (!answer || (*answer != "0" && *answer != "1")) {
        co_return fallback;
    }
    co_return *answer == "1";
}

Task<PageChannel::FileRun> PageChannel::RunOnFile(std::string path, const char* script) {
    FileRun run;
    TextFileReadReport report;
    // A read failure is told apart as too large or as an OS error, whose errno is put into words
    // through g_strerror.
    if (!ReadUtf8TextFile(path, run.text, &report)) {
        run.why = report.failure == TextFileReadReport::Failure::kTooLarge
                      ? std::string(strings::kFileTooLarge)
                      : Format(strings::kFileUnreadableFormat, g_strerror(report.error));
        run.text.clear();
        co_return run;
    }
    if (report.firstInvalidByte != 0) {
        run.why = NotUtf8Reason(run.text, report.firstInvalidByte);
        run.text.clear();
        co_return run;
    }
    // Offered as it is, and taken back once the page has read it: the text
    // is copied only when the engine still holds it then.
    auto text = std::make_shared<std::string>(std::move(run.text));
    const platform::PageReply reply = co_await RunOnText(text, script);
    // A use_count of 1 means only this frame holds the string, so it is moved back; otherwise the
    // engine still holds it and it is copied.
    run.text = text.use_count() == 1 ? std::move(*text) : *text;
    if (!reply.ok) {
        // The page may have been replaced while the script ran, so the form page is checked again
        // before the reply's error is read as a refusal of the text.
        run.why = ShowsFormPage() ? RefusalReason(run.text, reply.error)
                                  : std::string(strings::kFormRefusedText);
        run.text.clear();
        co_return run;
    }
    run.ok = true;
    co_return run;
}

}  // namespace kelvarin
