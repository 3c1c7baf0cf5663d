#include "register/RecordSummary.h"

#include <glib.h>
#include <simdjson.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "records/TextFile.h"
#include "rules/RecordRules.h"

namespace kelvarin::reg {

using rules::DeterminationRule;
using rules::FieldKind;
using rules::FieldRule;
using rules::RecordRules;
using rules::RestrictionRule;
using rules::Rules;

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
    return year >= Rules().minDateYear &&
           g_date_valid_dmy(static_cast<GDateDay>(day), static_cast<GDateMonth>(month),
                            static_cast<GDateYear>(year));
}

// The JSON text with each number the parser cannot hold made one it can, as
// the form reads them: one beyond any double (1e400) is no number there, so
// it becomes a value of another kind ([]), and an integer beyond 64 bits
// becomes the nearest double. Everything else stays as it is.
std::string WithNumbersInRange(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool inString = false;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (inString) {
            out += c;
            if (c == '\\' && i + 1 < text.size()) {
                out += text[i + 1];
                i += 2;
                continue;
            }
            inString = c != '"';
            ++i;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9')) {
            inString = c == '"';
            out += c;
            ++i;
            continue;
        }
        const std::size_t end = text.find_first_not_of("+-0123456789.eE", i);
        const std::string token(text.substr(i, end == std::string_view::npos ? end : end - i));
        const double value = g_ascii_strtod(token.c_str(), nullptr);
        const bool integer = token.find_first_of(".eE") == std::string::npos;
        if (std::isinf(value)) {
            out += "[]";
        } else if (integer && std::fabs(value) >= 9.2e18) {
            char nearest[G_ASCII_DTOSTR_BUF_SIZE];
            out += g_ascii_dtostr(nearest, sizeof nearest, value);
        } else {
            out += token;
        }
        i += token.size();
    }
    return out;
}

// A short rendering of a JSON value for a reason text.
std::string Describe(dom::element value) {
    std::string text = simdjson::to_string(value);
    if (text.size() > 40) {
        text = text.substr(0, 40) + "...";
    }
    return text;
}

// The member key of object, the last one when the key is there more than
// once (as the form reads it); false when it is not there.
bool Member(dom::object object, std::string_view key, dom::element& value) {
    bool found = false;
    for (const auto [name, each] : object) {
        if (name == key) {
            value = each;
            found = true;
        }
    }
    return found;
}

// The section a determination field belongs to: "federal" of "federal.outcome".
std::string_view SectionOf(std::string_view name) {
    return name.substr(0, name.find('.'));
}

// Reads one field into out. False, with reason set, when its value is of the wrong kind.
bool ReadField(dom::object fields, const FieldRule& field, std::string& out, std::string& reason) {
    dom::element value;
    if (!Member(fields, field.name, value) || value.is_null()) {
        return true;  // missing fields are empty
    }
    const auto bad = [&](std::string_view what) {
        reason = "field \"" + field.name + "\" holds " + Describe(value) + ", " +
                 std::string(what) + ".";
        return false;
    };
    std::string_view text;
    if (value.get(text) != simdjson::SUCCESS) {
        if (field.kind == FieldKind::kText && value.is_number()) {
            out = simdjson::to_string(value);
            return true;
        }
        return bad("where text is expected");
    }
    if (field.kind == FieldKind::kDate && !text.empty() && !IsIsoDate(text)) {
        return bad("which is not a date in the form YYYY-MM-DD");
    }
    if (field.kind == FieldKind::kDetermination && !text.empty()) {
        const DeterminationRule* rule = Rules().Determination(text);
        const std::string_view section = SectionOf(field.name);
        if (rule == nullptr || std::find(rule->sections.begin(), rule->sections.end(), section) ==
                                   rule->sections.end()) {
            std::string known;
            for (const DeterminationRule& each : Rules().determinations) {
                if (std::find(each.sections.begin(), each.sections.end(), section) !=
                    each.sections.end()) {
                    known += (known.empty() ? "" : ", ") + each.value;
                }
            }
            return bad("which is not one of: " + known);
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

// The result a report gives for the determination outcome; "" for none.
std::string RegistryResult(const std::string& outcome) {
    const DeterminationRule* rule = Rules().Determination(outcome);
    return rule == nullptr ? "" : rule->result;
}

// The values a report would tell now, from the record's fields.
ReportedValues ValuesNow(dom::object fields, const RecordSummary& summary) {
    ReportedValues now;
    now.result = RegistryResult(summary.outcome);
    const DeterminationRule* determination = Rules().Determination(summary.outcome);
    if (determination == nullptr || !determination->qualified) {
        return now;
    }
    now.expirationDate = summary.expiry;
    const std::string section = summary.stateOutcome ? "state" : "federal";
    for (const RestrictionRule& restriction : Rules().restrictions) {
        bool checked = false;
        dom::element value;
        if (std::find(restriction.sections.begin(), restriction.sections.end(), section) !=
                restriction.sections.end() &&
            Member(fields, section + ".q." + restriction.key, value) &&
            value.get(checked) == simdjson::SUCCESS && checked) {
            now.qualifiers.push_back(restriction.key);
        }
    }
    std::sort(now.qualifiers.begin(), now.qualifiers.end());
    return now;
}

// Whether the last report in the record's list told other values than now
// holds; false without a list, or when its last entry does not say what was
// reported (such a report is taken as it stands).
bool ChangedSinceReported(dom::object fields, const RecordSummary& summary) {
    dom::element list;
    dom::array reports;
    if (!Member(fields, "nationalRegistry.reports", list) ||
        list.get(reports) != simdjson::SUCCESS || reports.size() == 0) {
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
    const RecordRules& rules = Rules();
    const bool claimsRecord = text.find(rules.format) != std::string_view::npos;
    thread_local dom::parser parser;
    dom::element root;
    auto error = parser.parse(text.data(), text.size(), true).get(root);
    if (error == simdjson::NUMBER_ERROR || error == simdjson::NUMBER_OUT_OF_RANGE) {
        const std::string inRange = WithNumbersInRange(text);
        error = parser.parse(inRange.data(), inRange.size(), true).get(root);
    }
    if (error) {
        if (!claimsRecord) {
            return Problem(kNotRecord, "not a Kelvarin record file");
        }
        return Problem(kDamaged,
                       std::string("not valid JSON (") + simdjson::error_message(error) + ")");
    }
    dom::object top;
    dom::element member;
    std::string_view format;
    if (root.get(top) != simdjson::SUCCESS || !Member(top, "format", member) ||
        member.get(format) != simdjson::SUCCESS || format != rules.format) {
        return Problem(kNotRecord, "not a Kelvarin record file");
    }
    // Any whole number: 1.0 is one as much as 1 is.
    double version = 0;
    if (!Member(top, "version", member) || !member.is_number() ||
        member.get_double().get(version) != simdjson::SUCCESS || version < 1 ||
        std::floor(version) != version) {
        return Problem(kDamaged, "it has no valid version number");
    }
    if (version > static_cast<double>(rules.version)) {
        return Problem(kNotRecord, "written by a newer version of Kelvarin (record version " +
                                       simdjson::to_string(member) + ")");
    }
    dom::object fields;
    if (!Member(top, "fields", member) || member.get(fields) != simdjson::SUCCESS) {
        return Problem(kDamaged, "it has no \"fields\" object");
    }

    RecordSummary summary;
    std::string federal;
    std::string state;
    std::string reason;
    const std::pair<std::string_view, std::string*> wanted[] = {
        {"driver.lastName", &summary.lastName},
        {"driver.firstName", &summary.firstName},
        {"driver.middleInitial", &summary.middleInitial},
        {"driver.dateOfBirth", &summary.dateOfBirth},
        {"driver.licenseNumber", &summary.licenseNumber},
        {"driver.licenseState", &summary.licenseState},
        {"exam.date", &summary.examDate},
        {"federal.outcome", &federal},
        {"state.outcome", &state},
        {"certificate.expirationDate", &summary.expiry},
    };
    for (const FieldRule& field : rules.fields) {
        std::string ignored;
        std::string* out = &ignored;
        for (const auto& [name, into] : wanted) {
            out = name == field.name ? into : out;
        }
        if (!ReadField(fields, field, *out, reason)) {
            return Problem(kDamaged, reason);
        }
    }
    // The reporting time and the reports are checked as the form checks them.
    dom::element reports;
    dom::array reportList;
    if (Member(fields, "nationalRegistry.reports", reports)) {
        bool objects = reports.get(reportList) == simdjson::SUCCESS;
        if (objects) {
            for (dom::element report : reportList) {
                objects = objects && report.is_object();
            }
        }
        if (!objects) {
            return Problem(kDamaged, "field \"nationalRegistry.reports\" holds " +
                                         Describe(reports) +
                                         ", where a list of reports is expected.");
        }
    }
    dom::element reported;
    if (Member(fields, "nationalRegistry.reportedAt", reported)) {
        std::string_view at;
        if (reported.get(at) != simdjson::SUCCESS) {
            return Problem(kDamaged, "field \"nationalRegistry.reportedAt\" holds " +
                                         Describe(reported) +
                                         ", where a date and time is expected.");
        }
        summary.reportedAt = std::string(at);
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
    TextFileReadReport report;
    if (const Status read = ReadUtf8TextFile(path, text, &report); !read.ok()) {
        return Problem("Cannot be read: ", read.Reason());
    }
    // Read loosely, a stray byte would list as U+FFFD a record that Open refuses.
    if (report.firstInvalidByte != 0) {
        return Problem("Cannot be read: ", NotUtf8Reason(text, report.firstInvalidByte));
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
    const DeterminationRule* rule = Rules().Determination(outcome);
    if (rule == nullptr) {
        return outcome;
    }
    return rule->registerText + (stateOutcome ? " (State)" : "");
}

}  // namespace kelvarin::reg
