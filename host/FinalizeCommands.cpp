// Finalizing and amending: Finalize Examination, the lock on a finalized
// record (and on one changed after finalizing, or pending past its days), and
// the amendment each save of a pending record records.
#include <string>
#include <vector>

#include "host/Format.h"
#include "host/KelvarinView.h"
#include "host/LargeExchange.h"
#include "host/Scripts.h"
#include "records/Finalization.h"
#include "register/RegisterIndex.h"
#include "res/Resources.h"
#include "res/Strings.h"

namespace kelvarin {

using platform::MessageIcon;

namespace {

// "2026-12-17T14:05:00-05:00" as "12/17/2026 14:05".
std::string LocalTimeText(const std::string& at) {
    if (at.size() >= 16 && at[4] == '-' && at[7] == '-' && at[10] == 'T') {
        return at.substr(5, 2) + "/" + at.substr(8, 2) + "/" + at.substr(0, 4) + " " +
               at.substr(11, 5);
    }
    return at;
}

bool IsLocked(const RecordStatus& status) {
    return status.state == RecordState::kFinalized || status.state == RecordState::kChanged ||
           status.PastPendingDays();
}

// Who finalized: "Dr. Name (licence L-1, OH; National Registry 123)".
std::string StampedBy(const FinalizationStamp& stamp) {
    std::string by = stamp.examinerName.empty() ? std::string("the examiner") : stamp.examinerName;
    by += Format(" (licence {}, {}; National Registry {})", stamp.licenseNumber, stamp.licenseState,
                 stamp.registryNumber);
    return by;
}

// The status as the page shows it above the form.
std::string StatusJson(const RecordStatus& status) {
    std::string state = "draft";
    std::string text;
    std::string reason;
    switch (status.state) {
        case RecordState::kDraft:
            break;
        case RecordState::kPending:
            state = "pending";
            if (status.PastPendingDays()) {
                text = Format(strings::kStatusPastDaysFormat, PendingDays());
                reason = strings::kStatusPastDaysReason;
            } else if (status.daysKnown) {
                text = Format(strings::kStatusPendingFormat, status.daysLeft,
                              status.daysLeft == 1 ? "day" : "days");
                reason = strings::kStatusPendingReason;
            } else {
                text = strings::kStatusPendingUndated;
                reason = strings::kStatusPendingReason;
            }
            break;
        case RecordState::kFinalized:
            state = "finalized";
            text = Format(strings::kStatusFinalizedFormat, LocalTimeText(status.stamp.at),
                          StampedBy(status.stamp));
            reason = strings::kStatusFinalizedReason;
            break;
        case RecordState::kChanged:
            state = "changed";
            text = strings::kStatusChanged;
            reason = Format(strings::kStatusChangedReasonFormat, LocalTimeText(status.stamp.at),
                            StampedBy(status.stamp));
            break;
    }
    return "{\"state\": " + JsonString(state) + ", \"text\": " + JsonString(text) +
           ", \"reason\": " + JsonString(reason) +
           ", \"locked\": " + (IsLocked(status) ? "true" : "false") + "}";
}

bool Blank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

Task<void> CKelvarinView::ShowRecordStatus(bool loaded) {
    // A page that has just loaded a record shows a draft's status, which is none.
    const bool shown = !loaded && m_recordStatus.state != RecordState::kDraft;
    m_recordStatus = m_lastRecordText.Empty() ? RecordStatus{}
                                              : m_lastRecordText.With([](const std::string& last) {
                                                    return StatusOfText(last, reg::TodayIso());
                                                });
    if (shown || m_recordStatus.state != RecordState::kDraft) {
        co_await m_page.PutAndRun(StatusJson(m_recordStatus), scripts::kShowRecordStatus);
    }
}

Task<bool> CKelvarinView::TellIfLocked() {
    if (!IsLocked(m_recordStatus)) {
        co_return false;
    }
    platform::Question question;
    switch (m_recordStatus.state) {
        case RecordState::kFinalized:
            question.text =
                Format(strings::kLockedFinalizedFormat, LocalTimeText(m_recordStatus.stamp.at));
            break;
        case RecordState::kChanged:
            question.text = strings::kLockedChanged;
            break;
        default:
            question.text = Format(strings::kLockedPastDaysFormat, PendingDays());
            break;
    }
    question.detail = strings::kLockedDetail;
    question.buttons = {strings::kButtonNewExaminationFrom, strings::kButtonClose};
    question.defaultButton = 1;
    question.cancelButton = 1;
    question.icon = MessageIcon::kInformation;
    if (m_shell.AskQuestion(question) == 0) {
        co_await NewExaminationFromThisRecord();
    }
    co_return true;
}

Task<CKelvarinView::Amendment> CKelvarinView::PrepareAmendment(std::string text) {
    Amendment result{true, false, std::move(text)};
    if (m_lastRecordText.Empty()) {
        co_return result;  // the first save
    }
    const std::string today = reg::TodayIso();
    const RecordStatus before =
        m_lastRecordText.With([&](const std::string& last) { return StatusOfText(last, today); });
    const RecordState now = StatusOfText(result.text, today).state;
    if (before.state != RecordState::kPending || now == RecordState::kFinalized ||
        now == RecordState::kChanged) {
        co_return result;
    }
    std::vector<FieldChange> changes;
    std::string why;
    const bool listed = m_lastRecordText.With(
        [&](const std::string& last) { return ChangedFields(last, result.text, changes, why); });
    if (!listed || changes.empty()) {
        co_return result;
    }
    result.ok = false;
    if (before.PastPendingDays()) {
        m_shell.ShowMessage(Format(strings::kAmendPastDaysFormat, PendingDays()),
                            MessageIcon::kWarning, kAppTitle);
        co_return result;
    }
    const std::optional<std::string> reasonField =
        co_await m_page.Ask(scripts::kAskAmendmentReasonField);
    if (!reasonField) {
        m_shell.ShowMessage(strings::kCollectFailed, MessageIcon::kError, kAppTitle);
        co_return result;
    }
    const std::vector<std::string> values =
        FieldTexts(result.text, {*reasonField, "examiner.name"});
    if (Blank(values[0])) {
        co_await AskForAmendmentReason(changes.size());
        co_return result;
    }
    const bool added = co_await m_page.PutAndRun(
        AmendmentJson(LocalTimeNow(), values[0], values[1], changes), scripts::kAddAmendment);
    if (!added) {
        m_shell.ShowMessage(strings::kCollectFailed, MessageIcon::kError, kAppTitle);
        co_return result;
    }
    std::optional<std::string> collected = co_await m_page.Ask(scripts::kCollectRecord);
    if (!collected) {
        co_await m_page.Run(scripts::kTakeBackAmendment);
        m_shell.ShowMessage(strings::kCollectFailed, MessageIcon::kError, kAppTitle);
        co_return result;
    }
    result = Amendment{true, true, std::move(*collected)};
    co_return result;
}

Task<void> CKelvarinView::AskForAmendmentReason(std::size_t changed) {
    platform::Question question;
    question.text = strings::kAmendReasonNeeded;
    question.detail =
        Format(strings::kAmendReasonDetailFormat, changed, changed == 1 ? "field" : "fields");
    question.buttons = {strings::kButtonGoToReason, strings::kButtonCancel};
    question.defaultButton = 0;
    question.cancelButton = 1;
    if (m_shell.AskQuestion(question) == 0) {
        co_await m_page.Run(scripts::kShowAmendmentReason);
    }
}

Task<void> CKelvarinView::FinalizeExamination() {
    const bool locked = co_await TellIfLocked();
    if (locked) {
        co_return;
    }
    const bool datesAccepted = co_await ConfirmDates(DateUse::kSave);
    if (!datesAccepted) {
        co_return;
    }
    const LargeExchange bound(m_browser);
    std::optional<std::string> text = co_await m_page.Ask(scripts::kCollectRecord);
    if (!text) {
        m_shell.ShowMessage(strings::kCollectFailed, MessageIcon::kError, kAppTitle);
        co_return;
    }
    const std::vector<std::string> f =
        FieldTexts(*text, {"federal.outcome", "state.outcome", "driver.lastName",
                           "driver.firstName", "examiner.name", "examiner.licenseNumber",
                           "examiner.licenseState", "examiner.registryNumber"});
    const std::string& outcome = f[0].empty() ? f[1] : f[0];
    if (outcome.empty() || outcome == "pending") {
        m_shell.ShowMessage(
            outcome.empty() ? strings::kFinalizeNoDetermination : strings::kFinalizePending,
            MessageIcon::kWarning, kAppTitle);
        co_return;
    }
    std::optional<std::string> problems = co_await m_page.Ask(scripts::kPrintProblemsOfPacket);
    if (problems && !problems->empty()) {
        co_await RefuseWithProblems(strings::kFinalizeRefused, std::move(*problems));
        co_return;
    }
    platform::Question question;
    question.text = Format(strings::kFinalizeQuestionFormat, f[2], f[3]);
    question.detail = strings::kFinalizeQuestionDetail;
    question.buttons = {strings::kButtonFinalize, strings::kButtonCancel};
    question.defaultButton = 1;
    question.cancelButton = 1;
    if (m_shell.AskQuestion(question) != 0) {
        co_return;
    }
    // A pending record that now has its final determination is amended by it.
    const Amendment amendment = co_await PrepareAmendment(std::move(*text));
    if (!amendment.ok) {
        co_return;
    }
    std::string why;
    const FinalizationStamp stamp{LocalTimeNow(), f[4], f[5],
                                  f[6],           f[7], ContentDigest(amendment.text, why)};
    bool stamped = false;
    if (!stamp.digest.empty()) {
        stamped = co_await m_page.PutAndRun(StampJson(stamp), scripts::kSetFinalization);
    }
    if (!stamped) {
        m_shell.ShowMessage(strings::kCollectFailed, MessageIcon::kError, kAppTitle);
    } else {
        const bool saved = co_await SaveRecord(false);
        if (saved) {
            co_await m_page.Run(scripts::kToastFinalized);
            co_return;
        }
    }
    // Not saved: the form is as it was.
    co_await m_page.Run(scripts::kTakeBackFinalization);
    if (amendment.amended) {
        co_await m_page.Run(scripts::kTakeBackAmendment);
    }
}

}  // namespace kelvarin
