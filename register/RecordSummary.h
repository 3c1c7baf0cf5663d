// What the driver register shows of one file: the driver, the examination
// and its reporting, read from a record file; or, for a file that is not a
// readable record, why not.
#pragma once

#include <string>
#include <string_view>

#include "records/Finalization.h"

struct stat;

namespace kelvarin::reg {

struct RecordSummary {
    bool isRecord = false;
    std::string problem;  // when !isRecord: "Damaged: ...", "Not a driver record: ..."

    std::string lastName;
    std::string firstName;
    std::string middleInitial;
    std::string dateOfBirth;  // "YYYY-MM-DD" or ""
    std::string licenseNumber;
    std::string licenseState;
    std::string examDate;       // "YYYY-MM-DD" or ""
    std::string outcome;        // the determination's option value, e.g. "meet-2yr", "pending"
    bool stateOutcome = false;  // the determination is the State one (no Federal one was made)
    std::string expiry;         // the certificate's expiration date, "YYYY-MM-DD" or ""
    std::string reportedAt;     // when the results went to the National Registry, or ""
    // Reported, but the result, the certificate's expiration or its qualifiers
    // are no longer what the last report told: the examination is due again.
    bool reportChanged = false;
    // Draft, pending, finalized or changed after finalizing (see
    // records/Finalization.h); the days left of a pending one follow from
    // the exam date and the day.
    RecordState state = RecordState::kDraft;
    std::string finalizedAt;  // the stamp's time, when stamped
};

// Reads a record text (UTF-8, without the byte-order mark), checked by the
// record rules the form applies too (rules/RecordRules.h).
RecordSummary SummarizeRecordText(std::string_view text);

// Reads the file at path (at most the record file size limit).
RecordSummary SummarizeRecordFile(const std::string& path);
// The same, reading into buffer, whose content is written over: one buffer
// kept for many files saves allocating and clearing one for each. info, when
// given, receives what stat said of the file before it was read: all zero
// when stat failed.
RecordSummary SummarizeRecordFile(const std::string& path, std::string& buffer, struct stat* info);

// The record's status on today ("YYYY-MM-DD").
RecordStatus StatusOf(const RecordSummary& record, const std::string& today);

// "Last, First M." from whatever parts are there.
std::string DriverName(const RecordSummary& record);

// The determination as the examiner reads it, e.g. "Meets standards (2 years)".
std::string DeterminationText(const std::string& outcome, bool stateOutcome);

}  // namespace kelvarin::reg
