#include "register/RecordSummary.h"

#include <glib.h>
#include <simdjson.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "records/TextFile.h"

namespace kelvarin::reg {
namespace {

namespace dom = simdjson::dom;

constexpr std::string_view kDamaged = "Damaged: ";
constexpr std::string_view kNotRecord = "Not a driver record: ";

RecordSummary Problem(std::string_view kind, std::string_view reason) {
    RecordSummary summary;
    summary.problem = std::string(kind) + std::string(reason);
    return summary;
}

bool IsIsoDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return false;
    }
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    const int year = std::stoi(std::string(text.substr(0, 4)));
    const int month = std::stoi(std::string(text.substr(5, 2)));
    const int day = std::stoi(std::string(text.substr(8, 2)));
    return year >= 1 && g_date_valid_dmy(static_cast<GDateDay>(day), static_cast<GDateMonth>(month),
                                         static_cast<GDateYear>(year));
}

// A short rendering of a JSON value for a reason text.
std::string Describe(dom::element value) {
    std::string text = simdjson::to_string(value);
    if (text.size() > 40) {
        text = text.substr(0, 40) + "...";
    }
    return text;
}

enum class Kind { kText, kDate, kOutcome };

constexpr std::array kOutcomes{"not-meet",        "meet-2yr", "meet",
                               "meet-monitoring", "pending",  "incomplete"};

// Reads one field into out. False, with reason set, when its value is of the wrong kind.
bool ReadField(dom::object fields, std::string_view name, Kind kind, std::string& out,
               std::string& reason) {
    dom::element value;
    if (fields.at_key(name).get(value) != simdjson::SUCCESS || value.is_null()) {
        return true;  // missing fields are empty
    }
    const auto bad = [&](std::string_view what) {
        reason = "field \"" + std::string(name) + "\" holds " + Describe(value) + ", " +
                 std::string(what) + ".";
        return false;
    };
    std::string_view text;
    if (value.get(text) != simdjson::SUCCESS) {
        if (kind == Kind::kText && value.is_number()) {
            out = simdjson::to_string(value);
            return true;
        }
        return bad("where text is expected");
    }
    if (kind == Kind::kDate && !text.empty() && !IsIsoDate(text)) {
        return bad("which is not a date in the form YYYY-MM-DD");
    }
    if (kind == Kind::kOutcome && !text.empty()) {
        bool known = false;
        for (const char* option : kOutcomes) {
            known = known || text == option;
        }
        if (!known) {
            return bad("which is not a known determination");
        }
    }
    out = std::string(text);
    return true;
}

// What a report to the National Registry tells of an examination: the
// result, the certificate's expiration and its restrictions or variances
// (the qualifiers' keys, sorted), the last two only for a qualified driver.
struct ReportedValues {
    std::string result;
    std::string expirationDate;
    std::vector<std::string> qualifiers;

    bool operator==(const ReportedValues&) const = default;
};

const char* RegistryResult(const std::string& outcome) {
    if (outcome == "meet-2yr" || outcome == "meet" || outcome == "meet-monitoring") {
        return "Medically Qualified";
    }
    if (outcome == "not-meet") {
        return "Not Medically Qualified";
    }
    if (outcome == "pending") {
        return "Determination Pending";
    }
    if (outcome == "incomplete") {
        return "Incomplete Examination";
    }
    return "";
}

// The values a report would tell now, from the record's fields.
ReportedValues ValuesNow(dom::object fields, const RecordSummary& summary) {
    ReportedValues now;
    now.result = RegistryResult(summary.outcome);
    if (now.result != std::string_view("Medically Qualified")) {
        return now;
    }
    now.expirationDate = summary.expiry;
    const std::string section = summary.stateOutcome ? "state" : "federal";
    static constexpr std::array<std::pair<const char*, bool>, 6> kRestrictions{{
        {"lenses", false},
        {"hearingAid", false},
        {"waiver", false},
        {"spe", false},
        {"intracity", true},  // true: the Federal section only
        {"rule391_64", true},
    }};
    for (const auto& [key, federalOnly] : kRestrictions) {
        bool checked = false;
        if ((!federalOnly || !summary.stateOutcome) &&
            fields.at_key(section + ".q." + key).get(checked) == simdjson::SUCCESS && checked) {
            now.qualifiers.emplace_back(key);
        }
    }
    std::sort(now.qualifiers.begin(), now.qualifiers.end());
    return now;
}

// Whether the last report in the record's list told other values than now
// holds; false without a list, or when its last entry does not say what was
// reported (such a report is taken as it stands).
bool ChangedSinceReported(dom::object fields, const RecordSummary& summary) {
    dom::array reports;
    if (fields.at_key("nationalRegistry.reports").get(reports) != simdjson::SUCCESS ||
        reports.size() == 0) {
        return false;
    }
    dom::object last;
    std::string_view result;
    if (reports.at(reports.size() - 1).get(last) != simdjson::SUCCESS ||
        last.at_key("result").get(result) != simdjson::SUCCESS) {
        return false;
    }
    ReportedValues reported;
    reported.result = std::string(result);
    std::string_view expiration;
    if (last.at_key("expirationDate").get(expiration) == simdjson::SUCCESS) {
        reported.expirationDate = std::string(expiration);
    }
    dom::array qualifiers;
    if (last.at_key("qualifiers").get(qualifiers) == simdjson::SUCCESS) {
        for (dom::element qualifier : qualifiers) {
            std::string_view key;
            if (qualifier.get(key) == simdjson::SUCCESS) {
                reported.qualifiers.emplace_back(key);
            }
        }
    }
    std::sort(reported.qualifiers.begin(), reported.qualifiers.end());
    return !(reported == ValuesNow(fields, summary));
}

}  // namespace

RecordSummary SummarizeRecordText(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && g_ascii_isspace(text[start])) {
        ++start;
    }
    if (start == text.size()) {
        return Problem(kNotRecord, "the file is empty");
    }
    // A file that names the record format but does not parse is a damaged record;
    // anything else that does not parse is some other file.
    const bool claimsRecord = text.find(kRecordFormat) != std::string_view::npos;
    thread_local dom::parser parser;
    dom::element root;
    if (const auto error = parser.parse(text.data(), text.size(), true).get(root)) {
        if (!claimsRecord) {
            return Problem(kNotRecord, "not a Kelvarin record file");
        }
        return Problem(kDamaged,
                       std::string("not valid JSON (") + simdjson::error_message(error) + ")");
    }
    dom::object top;
    std::string_view format;
    if (root.get(top) != simdjson::SUCCESS || top["format"].get(format) != simdjson::SUCCESS ||
        format != kRecordFormat) {
        return Problem(kNotRecord, "not a Kelvarin record file");
    }
    std::int64_t version = 0;
    if (top["version"].get(version) != simdjson::SUCCESS || version < 1) {
        return Problem(kDamaged, "it has no valid version number");
    }
    if (version > kRecordVersion) {
        return Problem(kNotRecord, "written by a newer version of Kelvarin (record version " +
                                       std::to_string(version) + ")");
    }
    dom::object fields;
    if (top["fields"].get(fields) != simdjson::SUCCESS) {
        return Problem(kDamaged, "it has no \"fields\" object");
    }

    RecordSummary summary;
    std::string federal;
    std::string state;
    std::string reason;
    const struct {
        std::string_view name;
        Kind kind;
        std::string* out;
    } wanted[] = {
        {"driver.lastName", Kind::kText, &summary.lastName},
        {"driver.firstName", Kind::kText, &summary.firstName},
        {"driver.middleInitial", Kind::kText, &summary.middleInitial},
        {"driver.dateOfBirth", Kind::kDate, &summary.dateOfBirth},
        {"driver.licenseNumber", Kind::kText, &summary.licenseNumber},
        {"driver.licenseState", Kind::kText, &summary.licenseState},
        {"exam.date", Kind::kDate, &summary.examDate},
        {"federal.outcome", Kind::kOutcome, &federal},
        {"state.outcome", Kind::kOutcome, &state},
        {"certificate.expirationDate", Kind::kDate, &summary.expiry},
        {"nationalRegistry.reportedAt", Kind::kText, &summary.reportedAt},
    };
    for (const auto& field : wanted) {
        if (!ReadField(fields, field.name, field.kind, *field.out, reason)) {
            return Problem(kDamaged, reason);
        }
    }
    // The reporting time may also be kept as a member of its own.
    dom::object registry;
    std::string_view reportedAt;
    if (summary.reportedAt.empty() && top["nationalRegistry"].get(registry) == simdjson::SUCCESS &&
        registry["reportedAt"].get(reportedAt) == simdjson::SUCCESS) {
        summary.reportedAt = std::string(reportedAt);
    }
    summary.outcome = federal.empty() ? state : federal;
    summary.stateOutcome = federal.empty() && !state.empty();
    summary.reportChanged = !summary.reportedAt.empty() && ChangedSinceReported(fields, summary);
    const RecordStatus status = StatusOfRecord(top, "");
    summary.state = status.state;
    summary.finalizedAt = status.stamp.at;
    summary.isRecord = true;
    return summary;
}

RecordSummary SummarizeRecordFile(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return Problem("Cannot be read: ", std::strerror(errno));
    }
    if (static_cast<std::uint64_t>(info.st_size) > kMaxTextFileBytes) {
        return Problem(kNotRecord, "larger than any record (32 MiB)");
    }
    std::string text;
    if (const Status read = ReadUtf8TextFile(path, text); !read.ok()) {
        return Problem("Cannot be read: ", read.Reason());
    }
    return SummarizeRecordText(text);
}

RecordStatus StatusOf(const RecordSummary& record, const std::string& today) {
    RecordStatus status;
    status.state = record.state;
    status.stamp.at = record.finalizedAt;
    if (status.state == RecordState::kPending) {
        status.daysKnown = PendingDaysLeft(record.examDate, today, status.daysLeft);
    }
    return status;
}

std::string DriverName(const RecordSummary& record) {
    std::string name = record.lastName;
    std::string given = record.firstName;
    if (!record.middleInitial.empty()) {
        given += given.empty() ? "" : " ";
        given += record.middleInitial;
        if (record.middleInitial.size() == 1) {
            given += '.';
        }
    }
    if (!given.empty()) {
        name += name.empty() ? "" : ", ";
        name += given;
    }
    return name;
}

std::string DeterminationText(const std::string& outcome, bool stateOutcome) {
    static const struct {
        const char* value;
        const char* text;
    } kTexts[] = {
        {"not-meet", "Does not meet standards"},
        {"meet-2yr", "Meets standards (2 years)"},
        {"meet", "Meets standards with State variances"},
        {"meet-monitoring", "Meets standards, periodic monitoring"},
        {"pending", "Determination pending"},
        {"incomplete", "Incomplete examination"},
    };
    for (const auto& entry : kTexts) {
        if (outcome == entry.value) {
            return std::string(entry.text) + (stateOutcome ? " (State)" : "");
        }
    }
    return outcome;
}

}  // namespace kelvarin::reg
