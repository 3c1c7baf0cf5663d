// The examiner's defaults: saved from the page's examiner fields, applied to
// every fresh form and on request.
#include <glib.h>

#include <string>

#include "host/Format.h"
#include "host/KelvarinView.h"
#include "host/Scripts.h"
#include "records/StorageLocations.h"
#include "records/TextFile.h"
#include "res/Resources.h"
#include "res/Strings.h"

namespace kelvarin {

using platform::MessageIcon;

Task<void> CKelvarinView::SaveExaminerDefaults() {
    const std::string path = GetExaminerDefaultsPath();
    std::string saved;
    if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS) && !ReadUtf8TextFile(path, saved)) {
        saved = "unreadable";  // compared as defaults that differ
    }
    std::optional<std::string> compared;
    const bool savedPut = co_await m_page.Put(saved);
    if (savedPut) {
        compared = co_await m_page.Ask(scripts::kCompareDefaults);
    }
    if (!compared) {
        m_shell.ShowMessage(strings::kDefaultsSaveFailed, MessageIcon::kError, kAppTitle);
        co_return;
    }
    const std::string& comparison = *compared;
    // "new", "same" or "differs", then what would be saved, an empty line and what is saved.
    const std::size_t firstEnd = comparison.find('\n');
    const std::string verdict = comparison.substr(0, firstEnd);
    const std::string rest = firstEnd == std::string::npos ? "" : comparison.substr(firstEnd + 1);
    const std::size_t split = rest.find("\n\n");
    const std::string wanted = rest.substr(0, split);
    if (verdict == "differs") {
        platform::Question question;
        question.text = strings::kReplaceDefaults;
        const std::string now = split == std::string::npos ? "" : rest.substr(split + 2);
        question.detail = Format(strings::kReplaceDefaultsDetailFormat, wanted, now);
        question.buttons = {strings::kButtonSaveDefaults, strings::kButtonCancel};
        question.defaultButton = 1;
        if (m_shell.AskQuestion(question) != 0) {
            co_return;
        }
    }
    const std::optional<std::string> text = co_await m_page.Ask(scripts::kCollectExaminer);
    if (!text) {
        m_shell.ShowMessage(strings::kDefaultsSaveFailed, MessageIcon::kError, kAppTitle);
        co_return;
    }
    if (const Status written = WriteUtf8TextFile(path, *text); !written.ok()) {
        m_shell.ShowMessage(Format(strings::kDefaultsWriteFailedFormat, written.ToString()),
                            MessageIcon::kError, kAppTitle);
        co_return;
    }
    // The toast names what was saved; the text travels through the buffer.
    std::string summary = wanted;
    for (char& c : summary) {
        if (c == '\n') {
            c = ';';
        }
    }
    const bool summaryPut = co_await m_page.Put(summary);
    if (summaryPut) {
        co_await m_page.Run(scripts::kToastDefaultsSavedAs);
    } else {
        co_await m_page.Run(scripts::kToastDefaultsSaved);
    }
}

Task<void> CKelvarinView::ApplyExaminerDefaults(bool announce) {
    const std::string path = GetExaminerDefaultsPath();
    if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
        if (announce) {
            m_shell.ShowMessage(strings::kNoDefaultsSaved, MessageIcon::kInformation, kAppTitle);
        }
        co_return;
    }
    // Applied on purpose they are a change of the form; into a fresh form they are not.
    const PageChannel::FileRun run = co_await m_page.RunOnFile(
        path, announce ? scripts::kApplyDefaults : scripts::kApplyPartial);
    if (!run.ok) {
        const std::string& why = run.why;
        // Applied by themselves to every fresh form, they are only reported
        // when asked for.
        if (announce) {
            m_shell.ShowMessage(FileFailure(strings::kDefaultsApplyFailed, path, why),
                                MessageIcon::kError, kAppTitle);
        } else {
            g_warning("The medical examiner defaults in %s were not applied: %s", path.c_str(),
                      why.c_str());
        }
        co_return;
    }
    if (announce) {
        co_await m_page.Run(scripts::kToastDefaultsApplied);
    }
}

}  // namespace kelvarin
