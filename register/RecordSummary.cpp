#include "register/RecordSummary.h"

#include <glib.h>
#include <simdjson.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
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

// Whether text is "YYYY-MM-DD", a day of the Gregorian calendar from the
// rules' first year.
bool IsIsoDate(std::string_view text) {
    rules::CalendarDay day;
    return rules::ParseIsoDay(text, day) && day.year >= Rules().minDateYear;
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

// What kind of value a field holds, in the form's words; never the value
// itself, which is the driver's data.
std::string_view Describe(dom::element value) {
    switch (value.type()) {
        case dom::element_type::ARRAY:
            return "a list";
        case dom::element_type::OBJECT:
        case dom::element_type::NULL_VALUE:
            return "an object";
        case dom::element_type::BOOL:
            return "true or false";
        case dom::element_type::STRING:
            return "text";
        default:
            return "a number";
    }
}

// Why a field holds the wrong kind of value, in the form's words.
std::string WrongValue(std::string_view name, dom::element value, std::string_view expected) {
    return "field \"" + std::string(name) + "\" holds " + std::string(Describe(value)) + ", " +
           std::string(expected) + ".";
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

// Checks the value of a field against its rule and, when out is given,
// reads it into out ("" for an empty one). False, with reason set, when the
// field does not hold what the rule allows.
bool ReadField(const FieldRule& field, dom::element value, std::string* out, std::string& reason) {
    const auto bad = [&](std::string_view expected) {
        reason = WrongValue(field.name, value, expected);
        return false;
    };
    if (field.kind == FieldKind::kCheck) {
        return value.is_bool() || bad("where true or false is expected");
    }
    if (value.is_null()) {
        return true;
    }
    std::string_view text;
    if (value.get(text) != simdjson::SUCCESS) {
        if (field.kind == FieldKind::kText && value.is_number()) {
            if (out != nullptr) {
                *out = simdjson::to_string(value);
            }
            return true;
        }
        return bad("where text is expected");
    }
    if (!text.empty() && field.kind == FieldKind::kDate && !IsIsoDate(text)) {
        return bad("which is not a date in the form YYYY-MM-DD");
    }
    if (!text.empty() && field.kind == FieldKind::kChoice &&
        std::find(field.values.begin(), field.values.end(), text) == field.values.end()) {
        std::string allowed;
        for (const std::string& each : field.values) {
            allowed += (allowed.empty() ? "" : ", ") + each;
        }
        return bad("which is not one of: " + allowed);
    }
    if (out != nullptr) {
        *out = std::string(text);
    }
    return true;
}

// The fields the register shows, in the order of FieldValues::shown.
constexpr std::string_view kShownFields[] = {
    "driver.lastName",
    "driver.firstName",
    "driver.middleInitial",
    "driver.dateOfBirth",
    "driver.licenseNumber",
    "driver.licenseState",
    "exam.date",
    "federal.outcome",
    "state.outcome",
    "certificate.expirationDate",
};

// The sections whose qualifiers a report tells, in the order of their bits
// in FieldValues::qualifiers.
constexpr std::string_view kSections[] = {"federal", "state"};
constexpr std::size_t kQualifierBits = 32;

// The rules, with the place in kShownFields of each of their fields (-1 for
// one the register does not show) and the bit in FieldValues::qualifiers of
// each qualifier a report tells (-1 for other fields); made once.
struct FieldReading {
    const RecordRules& rules;
    std::vector<int> shownPlace;
    std::vector<int> qualifierBit;
};

const FieldReading& Reading() {
    static const FieldReading reading = [] {
        const RecordRules& rules = Rules();
        FieldReading made{rules, std::vector<int>(rules.fields.size(), -1),
                          std::vector<int>(rules.fields.size(), -1)};
        for (std::size_t i = 0; i < std::size(kShownFields); ++i) {
            const std::size_t field = rules.FieldIndex(kShownFields[i]);
            if (field < rules.fields.size()) {
                made.shownPlace[field] = static_cast<int>(i);
            }
        }
        for (std::size_t s = 0; s < std::size(kSections); ++s) {
            for (std::size_t i = 0; i < rules.restrictions.size() && i < kQualifierBits; ++i) {
                const std::size_t field =
                    rules.FieldIndex(std::string(kSections[s]) + ".q." + rules.restrictions[i].key);
                if (field < rules.fields.size() && rules.fields[field].kind == FieldKind::kCheck) {
                    made.qualifierBit[field] = static_cast<int>(s * kQualifierBits + i);
                }
            }
        }
        return made;
    }();
    return reading;
}

// What the register takes from a record's fields.
struct FieldValues {
    std::string shown[std::size(kShownFields)];
    std::string reportedAt;
    std::uint64_t qualifiers = 0;  // a bit for each qualifier checked (FieldReading::qualifierBit)
    bool hasReports = false;
    dom::element reports;  // the list of reports, when hasReports
};

// Checks one member of the fields object, the field index of the rules
// (rules.fields.size() for a name they do not know) and reads what the
// register shows of it into values. False, with reason set, when it does not
// hold what the form allows.
bool ReadMember(const FieldReading& reading, std::string_view name, std::size_t field,
                dom::element value, FieldValues& values, std::string& reason) {
    if (field < reading.rules.fields.size()) {
        const int place = reading.shownPlace[field];
        if (!ReadField(reading.rules.fields[field], value,
                       place < 0 ? nullptr : &values.shown[place], reason)) {
            return false;
        }
        if (const int bit = reading.qualifierBit[field]; bit >= 0) {
            const std::uint64_t mask = std::uint64_t{1} << bit;
            values.qualifiers = value.get_bool().value_unsafe() ? values.qualifiers | mask
                                                                : values.qualifiers & ~mask;
        }
        return true;
    }
    if (name == reading.rules.reportsField) {
        dom::array reports;
        bool objects = value.get(reports) == simdjson::SUCCESS;
        if (objects) {
            for (dom::element report : reports) {
                objects = objects && report.is_object();
            }
        }
        if (!objects) {
            reason = WrongValue(name, value, "where a list of reports is expected");
        }
        values.hasReports = true;
        values.reports = value;
        return objects;
    }
    if (name == reading.rules.reportedAtField) {
        std::string_view at;
        if (value.get(at) != simdjson::SUCCESS) {
            reason = WrongValue(name, value, "where a date and time is expected");
            return false;
        }
        values.reportedAt = std::string(at);
    }
    return true;  // a field of a later version, kept as it is
}

// Reads the fields as the form does, whatever their order: a name given
// twice holds its last value, in the place of its first, and the first
// wrong value in that order is the one named.
bool ReadFieldsAsTheFormDoes(dom::object fields, FieldValues& values, std::string& reason) {
    const FieldReading& reading = Reading();
    const RecordRules& rules = reading.rules;
    // A place for each field of the rules, then the reports and the
    // reporting time; the fields of later versions hold nothing to check.
    const std::size_t known = rules.fields.size();
    std::vector<std::size_t> placeOf(known + 2, 0);
    std::vector<std::pair<std::string_view, dom::element>> named;
    for (const auto [name, value] : fields) {
        std::size_t slot = rules.FieldIndex(name);
        if (slot == known && name != rules.reportsField) {
            slot = name == rules.reportedAtField ? known + 1 : known + 2;
        }
        if (slot == known + 2) {
            continue;
        }
        if (placeOf[slot] == 0) {
            named.emplace_back(name, value);
            placeOf[slot] = named.size();
        } else {
            named[placeOf[slot] - 1].second = value;
        }
    }
    for (const auto& [name, value] : named) {
        if (!ReadMember(reading, name, rules.FieldIndex(name), value, values, reason)) {
            return false;
        }
    }
    return true;
}

// Reads the fields: one pass in their order, which does for a record that
// holds each name once, or none wrongly; otherwise as the form does.
bool ReadFields(dom::object fields, FieldValues& values, std::string& reason) {
    const FieldReading& reading = Reading();
    for (const auto [name, value] : fields) {
        if (!ReadMember(reading, name, reading.rules.FieldIndex(name), value, values, reason)) {
            values = FieldValues{};
            return ReadFieldsAsTheFormDoes(fields, values, reason);
        }
    }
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
ReportedValues ValuesNow(const FieldValues& values, const RecordSummary& summary) {
    ReportedValues now;
    now.result = RegistryResult(summary.outcome);
    const DeterminationRule* determination = Rules().Determination(summary.outcome);
    if (determination == nullptr || !determination->qualified) {
        return now;
    }
    now.expirationDate = summary.expiry;
    const std::size_t section = summary.stateOutcome ? 1 : 0;
    const std::vector<RestrictionRule>& restrictions = Rules().restrictions;
    for (std::size_t i = 0; i < restrictions.size() && i < kQualifierBits; ++i) {
        const std::vector<std::string>& sections = restrictions[i].sections;
        if (std::find(sections.begin(), sections.end(), kSections[section]) != sections.end() &&
            (values.qualifiers >> (section * kQualifierBits + i) & 1) != 0) {
            now.qualifiers.push_back(restrictions[i].key);
        }
    }
    std::sort(now.qualifiers.begin(), now.qualifiers.end());
    return now;
}

// Whether the last report in the record's list told other values than now
// holds; false without a list, or when its last entry does not say what was
// reported (such a report is taken as it stands).
bool ChangedSinceReported(const FieldValues& values, const RecordSummary& summary) {
    dom::array reports;
    if (!values.hasReports || values.reports.get(reports) != simdjson::SUCCESS ||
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
    return !(reported == ValuesNow(values, summary));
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

    FieldValues values;
    std::string reason;
    if (!ReadFields(fields, values, reason)) {
        return Problem(kDamaged, reason);
    }
    RecordSummary summary;
    std::string federal;
    std::string state;
    std::string* const shown[] = {
        &summary.lastName,
        &summary.firstName,
        &summary.middleInitial,
        &summary.dateOfBirth,
        &summary.licenseNumber,
        &summary.licenseState,
        &summary.examDate,
        &federal,
        &state,
        &summary.expiry,
    };
    static_assert(std::size(shown) == std::size(kShownFields));
    for (std::size_t i = 0; i < std::size(shown); ++i) {
        *shown[i] = std::move(values.shown[i]);
    }
    summary.reportedAt = std::move(values.reportedAt);
    // The reporting time may also be kept as a member of its own.
    dom::object registry;
    std::string_view reportedAt;
    if (summary.reportedAt.empty() && top["nationalRegistry"].get(registry) == simdjson::SUCCESS &&
        registry["reportedAt"].get(reportedAt) == simdjson::SUCCESS) {
        summary.reportedAt = std::string(reportedAt);
    }
    summary.outcome = federal.empty() ? state : federal;
    summary.stateOutcome = federal.empty() && !state.empty();
    summary.reportChanged = !summary.reportedAt.empty() && ChangedSinceReported(values, summary);
    const RecordStatus status = StatusOfRecord(top, "");
    summary.state = status.state;
    summary.finalizedAt = status.stamp.at;
    summary.isRecord = true;
    return summary;
}

RecordSummary SummarizeRecordFile(const std::string& path) {
    std::string buffer;
    return SummarizeRecordFile(path, buffer, nullptr);
}

RecordSummary SummarizeRecordFile(const std::string& path, std::string& buffer, struct stat* info) {
    struct stat found {};
    const int failed = stat(path.c_str(), &found) != 0 ? errno : 0;
    if (info != nullptr) {
        *info = failed == 0 ? found : decltype(found){};
    }
    if (failed != 0) {
        return Problem("Cannot be read: ", std::strerror(failed));
    }
    if (static_cast<std::uint64_t>(found.st_size) > kMaxTextFileBytes) {
        return Problem(kNotRecord, "larger than any record (32 MiB)");
    }
    TextFileReadReport report;
    if (const Status read = ReadUtf8TextFile(path, buffer, &report); !read.ok()) {
        return Problem("Cannot be read: ", read.Reason());
    }
    // Read loosely, a stray byte would list as U+FFFD a record that Open refuses.
    if (report.firstInvalidByte != 0) {
        return Problem("Cannot be read: ", NotUtf8Reason(buffer, report.firstInvalidByte));
    }
    return SummarizeRecordText(buffer);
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
