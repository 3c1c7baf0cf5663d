// The view's record commands: new, open, save and save as of a driver record
// with the window title, and the examiner defaults saved from the page's
// examiner fields and applied to every fresh form.
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "host/Format.h"
#include "host/KelvarinView.h"
#include "host/LargeExchange.h"
#include "host/Scripts.h"
#include "records/StorageLocations.h"
#include "records/TextFile.h"
#include "register/RegisterController.h"
#include "res/Resources.h"
#include "res/Strings.h"
#include "text/JsonSyntax.h"

namespace kelvarin {

using platform::FileDialogKind;
using platform::FileDialogRequest;
using platform::MessageIcon;

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

FileDialogRequest OpenDialogRequest(const std::string& folder) {
    FileDialogRequest request;
    request.kind = FileDialogKind::kOpen;
    request.defaultExtension = strings::kRecordExtension;
    request.initialFolder = folder;
    request.filters = {{strings::kRecordFilterName, "*.kelvarin"},
                       {strings::kJsonFilterName, "*.json"},
                       {strings::kAllFilesFilterName, "*"}};
    request.fileMustExist = true;
    return request;
}

FileDialogRequest SaveDialogRequest(const std::string& folder, const std::string& name) {
    FileDialogRequest request;
    request.kind = FileDialogKind::kSave;
    request.defaultExtension = strings::kRecordExtension;
    request.initialName = name;
    request.initialFolder = folder;
    request.filters = {{strings::kRecordFilterName, "*.kelvarin"}};
    // Replacing a file is asked by the view, with Cancel as the default.
    request.overwritePrompt = false;
    return request;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

// A failure that concerns a file: what failed, the file, and why.
std::string FileFailure(const char* what, const std::string& path, const std::string& why) {
    return std::string(what) + "\n\n" + path + "\n\n" + why;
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

// One part of a file name: what a file system refuses (the separators, the
// characters other systems forbid, control characters) becomes "-", runs of
// spaces become one, and spaces and dots are trimmed from both ends.
std::string FileNamePart(const std::string& text) {
    std::string part;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        char out = c;
        if (c == '\t') {
            out = ' ';
        } else if (u < 0x20 || u == 0x7F ||
                   std::string_view("/\\:*?\"<>|").find(c) != std::string::npos) {
            out = '-';
        }
        if (out == ' ' && (part.empty() || part.back() == ' ')) {
            continue;
        }
        part += out;
    }
    while (!part.empty() && (part.back() == ' ' || part.back() == '.')) {
        part.pop_back();
    }
    std::size_t lead = 0;
    while (lead < part.size() && (part[lead] == ' ' || part[lead] == '.')) {
        ++lead;
    }
    return part.substr(lead);
}

}  // namespace

bool CKelvarinView::RunScriptOnFile(const std::string& path, const char* script, std::string& why,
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
    if (!SetNativeBuffer(text)) {
        why = strings::kFormRefusedText;
        return false;
    }
    std::string thrown;
    if (!RunScript(script, &thrown)) {
        why = RefusalReason(text, thrown);
        return false;
    }
    if (textOut != nullptr) {
        *textOut = std::move(text);
    }
    return true;
}

std::string ProposedRecordFileName(const std::string& lastName, const std::string& firstName,
                                   const std::string& examDate, const std::string& extension,
                                   const std::string& kind) {
    const std::string tail = (kind.empty() ? "" : " " + kind) + "." + extension;
    std::string base = FileNamePart(lastName);
    const std::string first = FileNamePart(firstName);
    if (!first.empty()) {
        base += base.empty() ? first : " " + first;
    }
    if (base.empty()) {
        return std::string(strings::kDefaultFileBaseName) + tail;
    }
    const std::string date = FileNamePart(examDate);
    if (!date.empty()) {
        base += " " + date;
    }
    // File names are at most 255 bytes; a cut never splits a UTF-8 sequence.
    const std::size_t room = 255 - tail.size();
    if (base.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        base = FileNamePart(base.substr(0, cut));
    }
    return base + tail;
}

std::string UnusedFileName(const std::string& folder, const std::string& name) {
    const auto taken = [&folder](const std::string& candidate) {
        struct stat info;
        return lstat((folder + "/" + candidate).c_str(), &info) == 0;
    };
    if (!taken(name)) {
        return name;
    }
    const std::size_t dot = name.rfind('.');
    const std::string base = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string extension = base.size() == name.size() ? "" : name.substr(base.size());
    for (int n = 2;; ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        // Within the 255 bytes of a file name; a cut never splits a UTF-8 sequence.
        std::size_t keep = std::min(base.size(), 255 - suffix.size() - extension.size());
        while (keep > 0 && keep < base.size() &&
               (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) {
            --keep;
        }
        const std::string candidate = base.substr(0, keep) + suffix + extension;
        if (!taken(candidate)) {
            return candidate;
        }
    }
}

std::string CKelvarinView::StartFolder() {
    if (!m_lastFolder.empty() && g_file_test(m_lastFolder.c_str(), G_FILE_TEST_IS_DIR)) {
        return m_lastFolder;
    }
    return GetDriversFolder();
}

std::string CKelvarinView::ProposedFileName(const char* extension, const char* kind) {
    const std::vector<std::string> lines = NameParts();
    return lines.size() == 3 ? ProposedRecordFileName(lines[0], lines[1], lines[2], extension, kind)
                             : ProposedRecordFileName("", "", "", extension, kind);
}

std::vector<std::string> CKelvarinView::NameParts() {
    std::string parts;
    if (!RunScript(scripts::kAskNameParts) || !GetNativeBuffer(parts)) {
        return {};
    }
    return Lines(parts);
}

std::string CKelvarinView::DriverName() {
    const std::vector<std::string> lines = NameParts();
    const std::string last = lines.size() > 0 ? lines[0] : "";
    const std::string first = lines.size() > 1 ? lines[1] : "";
    return last.empty() || first.empty() ? last + first : last + ", " + first;
}

void CKelvarinView::NoteDiskState(const std::string& text) {
    if (!StampFile(m_strRecordPath, text, m_diskState)) {
        m_diskState = FileStamp{};
    }
}

bool CKelvarinView::ChangedOnDisk(const std::string& path) {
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

void CKelvarinView::Unbind() {
    m_strRecordPath.clear();
    m_diskState = FileStamp{};
    m_lastRecordText.clear();
    m_recordStatus = RecordStatus{};
}

void CKelvarinView::NewRecord() {
    if (!ConfirmDiscard()) {
        return;
    }
    RunScript(scripts::kNewRecord);
    ForgetCopiedValues();
    Unbind();
    ApplyExaminerDefaults(false);
    SetModified(false);
    UpdateTitle();
}

void CKelvarinView::OpenRecord() {
    const auto path = m_shell.RunFileDialog(OpenDialogRequest(StartFolder()));
    if (!path) {
        return;
    }
    OpenRecordFile(*path);
}

bool CKelvarinView::OpenRecordFile(const std::string& path) {
    if (!ConfirmDiscard()) {
        return false;
    }
    std::string why;
    std::string text;
    const LargeExchange bound(m_browser);
    if (!RunScriptOnFile(path, scripts::kLoadRecord, why, &text)) {
        m_shell.ShowMessage(FileFailure(strings::kOpenFailed, path, why), MessageIcon::kError,
                            kAppTitle);
        return false;
    }
    ForgetCopiedValues();
    m_strRecordPath = path;
    m_lastFolder = FolderOf(path);
    if (!CurrentStamp(path, m_diskState)) {
        m_diskState = FileStamp{};
    }
    SetModified(false);
    m_lastRecordText = std::move(text);
    ShowRecordStatus(m_lastRecordText, true);
    UpdateTitle();
    NoteRecordUsed(path);
    return true;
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
    if (items.empty()) {
        items.push_back(
            {.commandId = ID_FILE_RECENT, .argument = -1, .label = "No Recent Records"});
    }
    m_shell.SetSubmenu("recent", items);
}

void CKelvarinView::OpenRecentRecord(int index) {
    const std::vector<std::string> recent = RecentRecords();
    if (index >= 0 && static_cast<std::size_t>(index) < recent.size()) {
        OpenRecordFile(recent[static_cast<std::size_t>(index)]);
    }
}

void CKelvarinView::OpenRecordPath(const std::string& path) {
    Defer([this, path] { Execute([this, path] { OpenRecordFile(path); }); });
}

void CKelvarinView::ShowDriverRegister(int filter) {
    if (!m_register) {
        reg::CRegisterController::Hooks hooks;
        hooks.folders = [this] {
            return reg::RegisterFolders(m_settingsHooks.registerFolders
                                            ? m_settingsHooks.registerFolders()
                                            : std::vector<std::string>{});
        };
        hooks.addFolder = [this](const std::string& folder) {
            if (m_settingsHooks.addRegisterFolder) {
                m_settingsHooks.addRegisterFolder(folder);
            }
        };
        hooks.openRecord = [this](const std::string& path) { OpenRecordPath(path); };
        hooks.newExamination = [this](const std::string& path) {
            Defer([this, path] { Execute([this, path] { NewExaminationFrom(path); }); });
        };
        m_register = std::make_unique<reg::CRegisterController>(m_shell, std::move(hooks));
    }
    if (filter == reg::kFilterAll) {
        m_register->Show();
    } else {
        m_register->ShowFiltered(filter);
    }
}

bool CKelvarinView::LoadAsChanges(const std::string& text) {
    const LargeExchange bound(m_browser);
    if (!SetNativeBuffer(text) || !RunScript(scripts::kLoadRecord)) {
        return false;
    }
    // What the form shows now is in no file as it is: it has to be saved again.
    RunScript(scripts::kMarkModified);
    return true;
}

void CKelvarinView::RestoreForm(const FormRestore& restore) {
    if (restore.recordText.empty()) {
        ApplyExaminerDefaults(false);
        RunScript(scripts::kMarkModified);
    } else if (!restore.modified) {
        // Saved while the page was loading: the form is what its file holds.
        const LargeExchange bound(m_browser);
        if (!SetNativeBuffer(restore.recordText) || !RunScript(scripts::kLoadRecord)) {
            m_shell.ShowMessage(strings::kEngineRestoreFailed, MessageIcon::kError, kAppTitle);
            Unbind();
            UpdateTitle();
            return;
        }
    } else if (!LoadAsChanges(restore.recordText)) {
        m_shell.ShowMessage(strings::kEngineRestoreFailed, MessageIcon::kError, kAppTitle);
        m_strRecordPath.clear();
        UpdateTitle();
        return;
    }
    m_strRecordPath = restore.recordPath;
    m_lastRecordText = restore.recordText;
    ShowRecordStatus(m_lastRecordText, true);
    UpdateTitle();
}

void CKelvarinView::ReportTooLarge(std::size_t bytes) {
    m_shell.ShowMessage(Format(strings::kTooLargeFormat, static_cast<double>(bytes) / kMiB,
                               static_cast<double>(kMaxTextFileBytes) / kMiB),
                        MessageIcon::kError, kAppTitle);
}

bool CKelvarinView::NewExaminationFromThisRecord() {
    // A form without a driver would make a nameless recertification.
    if (DriverName().empty()) {
        m_shell.ShowMessage(strings::kNewExaminationNeedsDriver, MessageIcon::kWarning, kAppTitle);
        return false;
    }
    if (!ConfirmDiscard()) {
        return false;
    }
    std::string text;
    const LargeExchange bound(m_browser);
    if (!RunScript(scripts::kCollectRecord) || !GetNativeBuffer(text)) {
        m_shell.ShowMessage(strings::kCollectFailed, MessageIcon::kError, kAppTitle);
        return false;
    }
    if (!SetNativeBuffer(text) || !RunScript(scripts::kNewExaminationFrom)) {
        m_shell.ShowMessage(strings::kNewExaminationFailed, MessageIcon::kError, kAppTitle);
        return false;
    }
    BecomeNewExamination();
    return true;
}

bool CKelvarinView::NewExaminationFrom(const std::string& recordPath) {
    if (!ConfirmDiscard()) {
        return false;
    }
    std::string why;
    const LargeExchange bound(m_browser);
    if (!RunScriptOnFile(recordPath, scripts::kNewExaminationFrom, why)) {
        m_shell.ShowMessage(FileFailure(strings::kNewExaminationFailed, recordPath, why),
                            MessageIcon::kError, kAppTitle);
        return false;
    }
    BecomeNewExamination();
    return true;
}

void CKelvarinView::BecomeNewExamination() {
    // A new examination belongs in a file of its own: it is bound to none.
    ForgetCopiedValues();
    Unbind();
    ApplyExaminerDefaults(false);
    // What it carries over is in no file yet: unsaved work from the start, as
    // the page has marked it too.
    SetModified(true);
    UpdateTitle();
}

bool CKelvarinView::SaveRecord(bool saveAs) {
    // The text is taken before any dialog, so it is the form as the save began.
    std::string text;
    std::string target = m_strRecordPath;
    const LargeExchange bound(m_browser);
    // An amendment recorded for this save is taken back unless the save succeeds.
    struct AmendmentGuard {
        CKelvarinView& view;
        bool amended = false;
        bool saved = false;
        ~AmendmentGuard() {
            if (amended && !saved) {
                view.RunScript(scripts::kTakeBackAmendment);
            }
        }
    } amendment{*this};
    if (m_restore) {
        // The page is loading again after its engine ended: what it will be
        // restored from is the form.
        text = m_restore->recordText;
        target = m_restore->recordPath;
        if (text.empty()) {
            m_shell.ShowMessage(strings::kCollectFailed, MessageIcon::kError, kAppTitle);
            return false;
        }
    } else {
        if (!ConfirmDates(DateUse::kSave)) {
            return false;
        }
        if (!RunScript(scripts::kCollectRecord) || !GetNativeBuffer(text)) {
            m_shell.ShowMessage(strings::kCollectFailed, MessageIcon::kError, kAppTitle);
            return false;
        }
        if (!PrepareAmendment(text, amendment.amended)) {
            return false;
        }
    }
    if (!FitsTextFile(text)) {
        ReportTooLarge(text.size());
        return false;
    }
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
            return false;
        }
    }
    if (saveAs || target.empty()) {
        const std::string folder = StartFolder();
        auto chosen = m_shell.RunFileDialog(SaveDialogRequest(
            folder, UnusedFileName(folder, ProposedFileName(strings::kRecordExtension))));
        if (!chosen || !MayReplace(*chosen)) {
            return false;
        }
        target = std::move(*chosen);
    }
    if (const Status written = WriteUtf8TextFile(target, text); !written.ok()) {
        m_shell.ShowMessage(Format(strings::kSaveFailedFormat, written.ToString()),
                            MessageIcon::kError, kAppTitle);
        return false;
    }
    m_lastFolder = FolderOf(target);
    if (m_restore) {
        // The form comes back bound to the file it was saved to, as saved.
        m_restore->recordPath = target;
        m_restore->modified = false;
        m_diskState = FileStamp{};
        if (!StampFile(target, text, m_diskState)) {
            m_diskState = FileStamp{};
        }
        m_lastRecordText = std::move(text);
        SetModified(false);
        NoteRecordUsed(target);
        return true;
    }
    amendment.saved = true;
    m_strRecordPath = std::move(target);
    NoteDiskState(text);
    RunScript(scripts::kMarkSaved);
    // A date whose text was not accepted, or a key typed after the record was
    // collected, stays a change of the form.
    SetModified(AskPage(scripts::kAskModified, false));
    NoteRecordUsed(m_strRecordPath);
    m_lastRecordText = std::move(text);
    ShowRecordStatus(m_lastRecordText, false);
    UpdateTitle();
    RunScript(scripts::kToastRecordSaved);
    return true;
}

bool CKelvarinView::MayReplace(const std::string& path) {
    struct stat chosen;
    if (lstat(path.c_str(), &chosen) != 0) {
        return true;  // a new file
    }
    // The bound record itself, as it was opened or last saved, is this form's own.
    const std::string bound = m_restore ? m_restore->recordPath : m_strRecordPath;
    struct stat own;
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

bool CKelvarinView::ConfirmDates(DateUse use) {
    std::string dates;
    if (!RunScript(scripts::kAskUnacceptedDates) || !GetNativeBuffer(dates)) {
        return true;  // a page that cannot say has nothing to go to
    }
    std::vector<std::string> lines;
    for (const std::string& line : Lines(dates)) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    if (lines.empty()) {
        return true;
    }
    const bool save = use == DateUse::kSave;
    platform::Question question;
    question.text = lines.size() == 1 ? strings::kDateNotAccepted : strings::kDatesNotAccepted;
    for (const std::string& line : lines) {
        question.detail += "\u2022 " + line + "\n";
    }
    question.detail += "\n";
    question.detail += save ? strings::kDateNotAcceptedSave : strings::kDateNotAcceptedPrint;
    question.buttons = {strings::kButtonGoToDate,
                        save ? strings::kButtonSaveWithoutIt : strings::kButtonPrintWithoutIt};
    question.defaultButton = 0;
    question.cancelButton = 0;
    if (m_shell.AskQuestion(question) == 1) {
        return true;
    }
    RunScript(scripts::kShowUnacceptedDate);
    return false;
}

void CKelvarinView::UpdateTitle() {
    std::string title = m_modified ? "*" : "";
    title += kAppTitle;
    if (!m_strRecordPath.empty()) {
        title += " - ";
        title += FileNameOf(m_strRecordPath);
    }
    m_shell.SetWindowTitle(title);
}

void CKelvarinView::SaveExaminerDefaults() {
    const std::string path = GetExaminerDefaultsPath();
    std::string saved;
    if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS) && !ReadUtf8TextFile(path, saved)) {
        saved = "unreadable";  // compared as defaults that differ
    }
    std::string comparison;
    if (!SetNativeBuffer(saved) || !RunScript(scripts::kCompareDefaults) ||
        !GetNativeBuffer(comparison)) {
        m_shell.ShowMessage(strings::kDefaultsSaveFailed, MessageIcon::kError, kAppTitle);
        return;
    }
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
            return;
        }
    }
    std::string text;
    if (!RunScript(scripts::kCollectExaminer) || !GetNativeBuffer(text)) {
        m_shell.ShowMessage(strings::kDefaultsSaveFailed, MessageIcon::kError, kAppTitle);
        return;
    }
    if (const Status written = WriteUtf8TextFile(path, text); !written.ok()) {
        m_shell.ShowMessage(Format(strings::kDefaultsWriteFailedFormat, written.ToString()),
                            MessageIcon::kError, kAppTitle);
        return;
    }
    // The toast names what was saved; the text travels through the buffer.
    std::string summary = wanted;
    for (char& c : summary) {
        if (c == '\n') {
            c = ';';
        }
    }
    if (SetNativeBuffer(summary)) {
        RunScript(scripts::kToastDefaultsSavedAs);
    } else {
        RunScript(scripts::kToastDefaultsSaved);
    }
}

void CKelvarinView::ApplyExaminerDefaults(bool announce) {
    const std::string path = GetExaminerDefaultsPath();
    if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
        if (announce) {
            m_shell.ShowMessage(strings::kNoDefaultsSaved, MessageIcon::kInformation, kAppTitle);
        }
        return;
    }
    std::string why;
    // Applied on purpose they are a change of the form; into a fresh form they are not.
    if (!RunScriptOnFile(path, announce ? scripts::kApplyDefaults : scripts::kApplyPartial, why)) {
        // Applied by themselves to every fresh form, they are only reported
        // when asked for.
        if (announce) {
            m_shell.ShowMessage(FileFailure(strings::kDefaultsApplyFailed, path, why),
                                MessageIcon::kError, kAppTitle);
        } else {
            g_warning("The medical examiner defaults in %s were not applied: %s", path.c_str(),
                      why.c_str());
        }
        return;
    }
    if (announce) {
        RunScript(scripts::kToastDefaultsApplied);
    }
}

}  // namespace kelvarin
