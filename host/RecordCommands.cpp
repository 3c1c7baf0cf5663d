// The view's record commands: new, open, save and save as of a driver record
// with the window title and the recent records.
#include <glib.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "host/Format.h"
#include "host/KelvarinView.h"
#include "host/LargeExchange.h"
#include "host/Scripts.h"
#include "records/StorageLocations.h"
#include "records/TextFile.h"
#include "res/Resources.h"
#include "res/Strings.h"

namespace kelvarin {

using platform::MessageIcon;

namespace {

// Bytes per mebibyte: 2621440 bytes are shown as 2.5.
constexpr double kMiB = 1024.0 * 1024.0;

}  // namespace

std::string CKelvarinView::StartFolder() {
    // The last folder is used only while it still exists as a directory; otherwise the drivers
    // folder is used.
    if (!m_lastFolder.empty() && g_file_test(m_lastFolder.c_str(), G_FILE_TEST_IS_DIR)) {
        return m_lastFolder;
    }
    return GetDriversFolder();
}

Task<std::string> CKelvarinView::ProposedFileName(const char* extension, const char* kind) {
    const std::vector<std::string> lines = co_await NameParts();
    // Only an answer of exactly three lines gives the name parts; anything else, no answer
    // included, proposes a name from empty parts.
    co_return lines.size() == 3
        ? ProposedRecordFileName(lines[0], lines[1], lines[2], extension, kind)
        : ProposedRecordFileName("", "", "", extension, kind);
}

Task<std::vector<std::string>> CKelvarinView::NameParts() {
    const std::optional<std::string> parts = co_await m_page.Ask(scripts::kAskNameParts);
    // No answer from the page gives an empty list.
    co_return parts ? Lines(*parts) : std::vector<std::string>{};
}

Task<std::string> CKelvarinView::DriverName() {
    const std::vector<std::string> lines = co_await NameParts();
    const std::string last = lines.size() > 0 ? lines[0] : "";
    const std::string first = lines.size() > 1 ? lines[1] : "";
    // Lines "Smith" and "Ann" give "Smith, Ann"; when one is empty the other stands alone, and
    // when both are empty the result is "".
    co_return last.empty() || first.empty() ? last + first : last + ", " + first;
}

void CKelvarinView::NoteDiskState(const std::string& text) {
    // Stamps m_strRecordPath, so callers set the path first; when that fails the stamp goes back
    // to a default FileStamp.
    if (!StampFile(m_strRecordPath, text, m_diskState)) {
        m_diskState = FileStamp{};
    }
}

bool CKelvarinView::ChangedOnDisk(const std::string& path) {
    // A negative size marks a stamp that was never taken, so there is nothing to compare against.
    if (path.empty() || m_diskState.size < 0) {
        return false;
    }
    FileStamp now;
    if (!CurrentStamp(path, now)) {
        // Gone or unreadable: nobody's save is there to be replaced.
        return false;
    }
    return !(now == m_diskState);
}

// Clears every tie to a record file; the modified flag and the title are left to the caller.
void CKelvarinView::Unbind() {
    m_strRecordPath.clear();
    m_diskState = FileStamp{};
    m_lastRecordText.Clear();
    m_recordStatus = RecordStatus{};
}

Task<void> CKelvarinView::NewRecord() {
    const bool discard = co_await ConfirmDiscard();
    if (!discard) {
        co_return;
    }
    // The page is cleared first, then defaults are applied, and only then is the form marked
    // unmodified, so the defaults do not count as changes.
    co_await m_page.Run(scripts::kNewRecord);
    ForgetCopiedValues();
    Unbind();
    co_await ApplyExaminerDefaults(false);
    SetModified(false);
    UpdateTitle();
}

Task<void> CKelvarinView::OpenRecord() {
    const auto path = m_shell.RunFileDialog(OpenRecordDialog(StartFolder()));
    if (path) {
        co_await OpenRecordFile(*path);
    }
}

Task<bool> CKelvarinView::OpenRecordFile(std::string path) {
    // The discard question comes before any reading, so declining it leaves the form as it was.
    const bool discard = co_await ConfirmDiscard();
    if (!discard) {
        co_return false;
    }
    const LargeExchange bound(m_browser);
    PageChannel::FileRun run = co_await m_page.RunOnFile(path, scripts::kLoadRecord);
    if (!run.ok) {
        m_shell.ShowMessage(FileFailure(strings::kOpenFailed, path, run.why), MessageIcon::kError,
                            kAppTitle);
        co_return false;
    }
    ForgetCopiedValues();
    m_strRecordPath = path;
    NoteFolder(path);
    // The stamp is taken after the load; if it cannot be taken, ChangedOnDisk never warns about
    // this record.
    if (!CurrentStamp(path, m_diskState)) {
        m_diskState = FileStamp{};
    }
    SetModified(false);
    // RecoverFromEngineEnd restores from this kept text when the form is not modified.
    m_lastRecordText.Keep(std::move(run.text));
    co_await ShowRecordStatus(true);
    UpdateTitle();
    NoteRecordUsed(path);
    co_return true;
}

void CKelvarinView::NoteRecordUsed(const std::string& path) {
    if (m_settingsHooks.recordUsed) {
        m_settingsHooks.recordUsed(path);
    }
    UpdateRecentMenu();
}

std::vector<std::string> CKelvarinView::RecentRecords() const {
    return m_settingsHooks.recentRecords ? m_settingsHooks.recentRecords()
                                         : std::vector<std::string>{};
}

void CKelvarinView::UpdateRecentMenu() {
    const std::vector<std::string> recent = RecentRecords();
    std::vector<platform::MenuItem> items;
    // For ".../my_rec.kelvarin" at index 0 the label is "_1 my__rec.kelvarin", and the 1 becomes
    // the mnemonic.
    for (std::size_t i = 0; i < recent.size(); ++i) {
        // "_1 name.kelvarin", the underscores of the name doubled so they are not mnemonics.
        // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on a
        // string literal added to a temporary string.
        std::string label = "_";
        label += std::to_string(i + 1);
        label += ' ';
        for (char c : FileNameOf(recent[i])) {
            label += c == '_' ? std::string("__") : std::string(1, c);
        }
        items.push_back(
            {.commandId = ID_FILE_RECENT, .argument = static_cast<int>(i), .label = label});
    }
    // The placeholder carries -1, which OpenRecentRecord ignores.
    if (items.empty()) {
        items.push_back(
            {.commandId = ID_FILE_RECENT, .argument = -1, .label = "No Recent Records"});
    }
    m_shell.SetSubmenu("recent", items);
}

Task<void> CKelvarinView::OpenRecentRecord(int index) {
    const std::vector<std::string> recent = RecentRecords();
    // The list is read again when used, so an index from a menu built earlier is checked against
    // its current length.
    if (index >= 0 && static_cast<std::size_t>(index) < recent.size()) {
        co_await OpenRecordFile(recent[static_cast<std::size_t>(index)]);
    }
}

void CKelvarinView::ReportTooLarge(std::size_t bytes) {
    // For 12582912 bytes the first figure is 12.0; the second is the limit in the same unit.
    m_shell.ShowMessage(Format(strings::kTooLargeFormat, static_cast<double>(bytes) / kMiB,
                               static_cast<double>(kMaxTextFileBytes) / kMiB),
                        MessageIcon::kError, kAppTitle);
}

Task<bool> CKelvarinView::SaveRecord(bool saveAs) {
    // The bound covers the whole save, dialogs included; an amendment is taken back whenever the
    // file was not written.
    const LargeExchange bound(m_browser);
    const SaveOutcome outcome = co_await SaveSteps(saveAs);
    // An amendment recorded for this save is taken back unless the save succeeded.
    if (outcome.amended && !outcome.saved) {
        co_await m_page.Run(scripts::kTakeBackAmendment);
    }
    co_return outcome.saved;
}

Task<CKelvarinView::SaveOutcome> CKelvarinView::SaveSteps(bool saveAs) {
    // The text is taken before any dialog, so it is the form as the save began.
    SaveOutcome outcome;
    std::optional<SaveDraft> draft = co_await CollectForSave();
    if (!draft) {
        co_return outcome;
    }
    // While the form is being restored, its restore text is written as it is, with no amendment.
    if (!m_restore) {
        Amendment amendment = co_await PrepareAmendment(std::move(draft->text));
        outcome.amended = amendment.amended;
        if (!amendment.ok) {
            co_return outcome;
        }
        draft->text = std::move(amendment.text);
    }
    // The size check runs after the amendment, on exactly the text that would be written.
    if (!FitsTextFile(draft->text)) {
        ReportTooLarge(draft->text.size());
        co_return outcome;
    }
    std::optional<std::string> target = co_await ChooseSaveTarget(saveAs, draft->target);
    if (!target) {
        co_return outcome;
    }
    // On a write failure outcome.saved stays false, so SaveRecord takes back any amendment.
    if (const Status written = WriteUtf8TextFile(*target, draft->text); !written.ok()) {
        m_shell.ShowMessage(Format(strings::kSaveFailedFormat, written.ToString()),
                            MessageIcon::kError, kAppTitle);
        co_return outcome;
    }
    outcome.saved = true;
    co_await NoteSaved(std::move(*target), std::move(draft->text));
    co_return outcome;
}

Task<std::optional<CKelvarinView::SaveDraft>> CKelvarinView::CollectForSave() {
    std::optional<SaveDraft> draft;
    if (m_restore) {
        // The page is loading again after its engine ended: what it will be
        // restored from is the form.
        if (!m_restore->recordText.empty()) {
            // An empty restore text gives no draft and the collect-failed message.
            draft = SaveDraft{m_restore->recordText, m_restore->recordPath};
        }
    } else {
        const bool datesAccepted = co_await ConfirmDates(DateUse::kSave);
        if (!datesAccepted) {
            co_return std::nullopt;
        }
        std::optional<std::string> text = co_await m_page.Ask(scripts::kCollectRecord);
        if (text) {
            draft = SaveDraft{std::move(*text), m_strRecordPath};
        }
    }
    if (!draft) {
        m_shell.ShowMessage(strings::kCollectFailed, MessageIcon::kError, kAppTitle);
    }
    co_return draft;
}

Task<std::optional<std::string>> CKelvarinView::ChooseSaveTarget(bool saveAs, std::string target) {
    // Asked only on a plain save over a named file. Answer 0 writes over it, 1 turns the save into
    // save as, and anything else, dismissal included, cancels.
    if (!saveAs && !target.empty() && ChangedOnDisk(target)) {
        platform::Question question;
        question.text = Format(strings::kChangedOnDiskFormat, FileNameOf(target));
        question.detail = strings::kChangedOnDiskDetail;
        question.buttons = {strings::kButtonSaveAnyway, strings::kButtonSaveAs,
                            strings::kButtonCancel};
        question.defaultButton = 1;
        const int answer = m_shell.AskQuestion(question);
        if (answer == 1) {
            saveAs = true;
        } else if (answer != 0) {
            co_return std::nullopt;
        }
    }
    if (saveAs || target.empty()) {
        const std::string folder = StartFolder();
        const std::string proposed = co_await ProposedFileName(strings::kRecordExtension);
        auto chosen =
            m_shell.RunFileDialog(SaveRecordDialog(folder, UnusedFileName(folder, proposed)));
        // MayReplace asks again about an existing file unless it is the bound record, unchanged on
        // disk.
        if (!chosen || !MayReplace(*chosen)) {
            co_return std::nullopt;
        }
        target = std::move(*chosen);
    }
    co_return target;
}

Task<void> CKelvarinView::NoteSaved(std::string target, std::string text) {
    NoteFolder(target);
    // The page is still loading, so no script runs here; RestoreForm later loads the restore text
    // as unmodified and binds it to target.
    if (m_restore) {
        // The form comes back bound to the file it was saved to, as saved.
        m_restore->recordPath = target;
        m_restore->modified = false;
        m_diskState = FileStamp{};
        if (!StampFile(target, text, m_diskState)) {
            m_diskState = FileStamp{};
        }
        m_lastRecordText.Keep(std::move(text));
        SetModified(false);
        NoteRecordUsed(target);
        co_return;
    }
    m_strRecordPath = std::move(target);
    // The path is set first because NoteDiskState stamps m_strRecordPath.
    NoteDiskState(text);
    co_await m_page.Run(scripts::kMarkSaved);
    // A date whose text was not accepted, or a key typed after the record was
    // collected, stays a change of the form.
    const bool modified = co_await m_page.AskYesNo(scripts::kAskModified, false);
    SetModified(modified);
    NoteRecordUsed(m_strRecordPath);
    m_lastRecordText.Keep(std::move(text));
    co_await ShowRecordStatus(false);
    UpdateTitle();
    co_await m_page.Run(scripts::kToastRecordSaved);
}

void CKelvarinView::NoteFolder(const std::string& path) {
    // Canonicalized first, so a relative path still gives an absolute folder.
    gchar* absolute = g_canonicalize_filename(path.c_str(), nullptr);
    m_lastFolder = FolderOf(absolute);
    g_free(absolute);
}

bool CKelvarinView::MayReplace(const std::string& path) {
    struct stat chosen;
    // lstat finds nothing at the path, so it is a new file. A dangling symbolic link is found by
    // lstat, fails the stat below and goes on to the question.
    if (lstat(path.c_str(), &chosen) != 0) {
        return true;  // a new file
    }
    // The bound record itself, as it was opened or last saved, is this form's own.
    const std::string bound = m_restore ? m_restore->recordPath : m_strRecordPath;
    struct stat own;
    // Device and inode decide whether it is the same file, so another path to the bound record
    // counts too; it passes only while the file is unchanged since it was opened or saved.
    if (!bound.empty() && stat(bound.c_str(), &own) == 0 && stat(path.c_str(), &chosen) == 0 &&
        own.st_dev == chosen.st_dev && own.st_ino == chosen.st_ino && !ChangedOnDisk(bound)) {
        return true;
    }
    platform::Question question;
    question.text = Format(strings::kReplaceRecordFormat, FileNameOf(path));
    question.detail = strings::kReplaceRecordDetail;
    question.buttons = {strings::kButtonReplace, strings::kButtonCancel};
    question.defaultButton = 1;
    question.cancelButton = 1;
    return m_shell.AskQuestion(question) == 0;
}

Task<bool> CKelvarinView::ConfirmDates(DateUse use) {
    const std::optional<std::string> dates = co_await m_page.Ask(scripts::kAskUnacceptedDates);
    // When the page cannot answer, the command goes on.
    if (!dates) {
        co_return true;  // a page that cannot say has nothing to go to
    }
    std::vector<std::string> lines;
    for (const std::string& line : Lines(*dates)) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    if (lines.empty()) {
        co_return true;
    }
    const bool save = use == DateUse::kSave;
    platform::Question question;
    question.text = lines.size() == 1 ? strings::kDateNotAccepted : strings::kDatesNotAccepted;
    for (const std::string& line : lines) {
        // Two dates "a" and "b" give "• a\n• b\n\n" followed by the advice for saving or printing.
        question.detail += "\u2022 " + line + "\n";
    }
    question.detail += "\n";
    question.detail += save ? strings::kDateNotAcceptedSave : strings::kDateNotAcceptedPrint;
    question.buttons = {strings::kButtonGoToDate,
                        save ? strings::kButtonSaveWithoutIt : strings::kButtonPrintWithoutIt};
    question.defaultButton = 0;
    question.cancelButton = 0;
    // Default and cancel are both the go-to button, so only the second button goes on.
    if (m_shell.AskQuestion(question) == 1) {
        co_return true;
    }
    co_await m_page.Run(scripts::kShowUnacceptedDate);
    co_return false;
}

void CKelvarinView::UpdateTitle() {
    // A modified form bound to "/x/r.kelvarin" gets "*", then the app title, then " - r.kelvarin".
    std::string title = m_modified ? "*" : "";
    title += kAppTitle;
    if (!m_strRecordPath.empty()) {
        title += " - ";
        title += FileNameOf(m_strRecordPath);
    }
    m_shell.SetWindowTitle(title);
}

}  // namespace kelvarin
