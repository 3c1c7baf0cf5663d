// Finalizing an examination: the canonical form of its content and that
// form's SHA-256 digest, the stamp a finalized record carries, its
// amendments, and the one rule for a record's status.
//
// A record text is the JSON object the page writes:
//   {"format": ..., "version": 1, "fields": {...},
//    "amendments": [{"at": ..., "reason": ..., "changes": [{"field": ..., "from": ..., "to":
//    ...}]}], "finalized": {"at": ..., "examinerName": ..., "licenseNumber": ..., "licenseState":
//    ...,
//                  "registryNumber": ..., "digest": "<64 lowercase hex digits>"}}
//
// The canonical content is one line of JSON with no white space outside
// strings, {"amendments":[...],"fields":{...}}:
//   - "fields" holds every field of the record except the National Registry's
//     bookkeeping (names beginning "nationalRegistry."), ordered by name
//     (byte by byte, UTF-8); a field whose value is "", false or null is left
//     out, so a field missing from an older record and an empty one count the
//     same;
//   - "amendments" is the record's list as it stands, left out when empty;
//   - the members of an object are ordered by name at every depth, arrays keep
//     their order; strings are written in UTF-8 with only ", \, and the
//     control characters escaped (\b \f \n \t, others \u00xx), and every line
//     end in them (CR LF, CR) becomes LF; numbers are written as read.
// The format and version members, the "finalized" stamp and the white space
// and line ends of the file are outside it.
#pragma once

#include <simdjson.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarin {

// The record members this file reads and writes.
inline constexpr std::string_view kFinalizedMember = "finalized";
inline constexpr std::string_view kAmendmentsMember = "amendments";
// Fields whose names begin with this are bookkeeping, outside the digest.
inline constexpr std::string_view kBookkeepingPrefix = "nationalRegistry.";

// What Finalize Examination records.
struct FinalizationStamp {
    std::string at;  // local date and time with its offset, "2026-12-17T14:05:00-05:00"
    std::string examinerName;
    std::string licenseNumber;
    std::string licenseState;
    std::string registryNumber;
    std::string digest;  // SHA-256 of the canonical content, 64 lowercase hex digits
};

// The canonical content of a parsed record (see above). False, with reason
// set, when the record has no "fields" object or its amendments are no list.
bool CanonicalContent(simdjson::dom::object record, std::string& canonical, std::string& reason);
// The same from a record text (a leading byte-order mark is skipped).
bool CanonicalContentOfText(std::string_view text, std::string& canonical, std::string& reason);

// 64 lowercase hex digits.
std::string Sha256Hex(std::string_view bytes);

// The digest of a record text's canonical content; "" with reason set when
// the text is no record.
std::string ContentDigest(std::string_view text, std::string& reason);

enum class RecordState {
    kDraft,      // no final stamp and no pending determination
    kPending,    // determination pending, no stamp
    kFinalized,  // stamped, and the content still matches its digest
    kChanged,    // stamped, and the content no longer matches (or the stamp is damaged)
};

struct RecordStatus {
    RecordState state = RecordState::kDraft;
    // Pending with an exam date: days left of the pending period (0 on the
    // last day, negative once they have passed).
    bool daysKnown = false;
    int daysLeft = 0;
    FinalizationStamp stamp;  // when stamped

    bool PastPendingDays() const {
        return state == RecordState::kPending && daysKnown && daysLeft < 0;
    }
};

// The status of a parsed record on today ("YYYY-MM-DD", local).
RecordStatus StatusOfRecord(simdjson::dom::object record, const std::string& today);
// The same from a record text; a text that is no record is a draft.
RecordStatus StatusOfText(std::string_view text, const std::string& today);

// Days left of the pending period for an exam date ("YYYY-MM-DD") on today;
// false when either is no date. The period is the rules' (PendingDays()):
// FMCSA's instructions for MCSA-5875 allow at most 45 days, after which the
// report can no longer be amended or finalized.
bool PendingDaysLeft(const std::string& examDate, const std::string& today, int& daysLeft);
// How many days a determination may stay pending, counted from the exam date.
int PendingDays();

// The status as the register shows it: "Draft", "Pending (12 days left)",
// "Pending (last day)", "Pending, past 45 days", "Finalized 12/17/2026 14:05",
// "Changed after finalizing".
std::string StatusText(const RecordStatus& status);

// The names --list --status and the register's filter take, in order:
// "draft", "pending", "finalized", "changed".
const std::vector<std::string>& StatusNames();
// The state of a name of StatusNames(); false when it is none of them.
bool StatusFromName(std::string_view name, RecordState& state);

// One field an amendment changed, its values as JSON texts ("\"148\"", "true").
struct FieldChange {
    std::string field;
    std::string from;
    std::string to;
};

// The fields whose values differ between two record texts, in the order of
// the later one's fields (then those only the earlier had), leaving out the
// bookkeeping and the amendment's own fields (names ending ".amendReason",
// ".amendSignature", ".amendDate"). A field missing on one side counts as
// empty. False, with reason set, when either text is no record.
bool ChangedFields(std::string_view earlier, std::string_view later,
                   std::vector<FieldChange>& changes, std::string& reason);

// One amendment as a JSON object text, for the record's "amendments" list.
std::string AmendmentJson(const std::string& at, const std::string& reason,
                          const std::string& examinerName, const std::vector<FieldChange>& changes);

// The stamp as a JSON object text, for the record's "finalized" member.
std::string StampJson(const FinalizationStamp& stamp);

// The text values of the named fields of a record text, in the order named;
// "" for a field that is missing or holds no text, and for all of them when
// the text is no record.
std::vector<std::string> FieldTexts(std::string_view text,
                                    std::initializer_list<std::string_view> names);

// The local time now with its UTC offset, "2026-12-17T14:05:00-05:00".
std::string LocalTimeNow();

// A JSON string literal of text.
std::string JsonString(std::string_view text);

}  // namespace kelvarin
