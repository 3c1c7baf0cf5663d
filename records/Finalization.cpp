/*
 * Turns a record text into its canonical content and that content's SHA-256 digest, and derives
 * from records their status, their changed fields and the JSON texts of amendments and stamps.
 * Every entry point parses through ParseRecord with a simdjson DOM parser of its own, then works
 * on views into that parser's memory, so the parser must stay alive while the record is read. The
 * canonical writers build their output by appending to one string, recursing through objects and
 * arrays. StatusOfRecord reuses CanonicalContent to check a stamp's digest against the content as
 * it stands now.
 */
#include "records/Finalization.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "rules/RecordRules.h"

namespace kelvarin {
namespace {

namespace dom = simdjson::dom;

// Appends text as a JSON string with only what must be escaped escaped, and
// every line end as LF.
void AppendString(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            // A CR becomes one LF, and a CR LF pair is taken as one line end by skipping the LF,
            // so "a\r\nb" and "a\rb" both come out as "a\nb".
            case '\r':
                out += "\\n";
                if (i + 1 < text.size() && text[i + 1] == '\n') {
                    ++i;
                }
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                // Bytes of 0x80 and above are negative as char but not below 0x20 as unsigned
                // char, so UTF-8 sequences are copied through unchanged.
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

using Members = std::vector<std::pair<std::string_view, dom::element>>;
// Declared ahead because AppendCanonical and AppendMembers call each other for nested objects.
void AppendMembers(std::string& out, Members members);

// Writes value with no white space: objects go through AppendMembers so members are sorted at
// every depth, arrays keep their order, and strings are re-escaped by AppendString.
void AppendCanonical(std::string& out, dom::element value) {
    switch (value.type()) {
        case dom::element_type::OBJECT: {
            Members members;
            for (dom::key_value_pair member : dom::object(value)) {
                members.emplace_back(member.key, member.value);
            }
            AppendMembers(out, std::move(members));
            return;
        }
        case dom::element_type::ARRAY: {
            out += '[';
            bool first = true;
            for (dom::element item : dom::array(value)) {
                out += first ? "" : ",";
                first = false;
                AppendCanonical(out, item);
            }
            out += ']';
            return;
        }
        case dom::element_type::STRING:
            AppendString(out, std::string_view(value));
            return;
        default:
            // Numbers, booleans and null are written by simdjson's minify of the parsed value.
            out += simdjson::minify(value);
    }
}

// An object of members, ordered by name.
void AppendMembers(std::string& out, Members members) {
    // Names compare byte by byte as string_view; the stable sort keeps repeated names in the order
    // they were read.
    std::stable_sort(members.begin(), members.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    out += '{';
    for (std::size_t i = 0; i < members.size(); ++i) {
        out += i == 0 ? "" : ",";
        AppendString(out, members[i].first);
        out += ':';
        AppendCanonical(out, members[i].second);
    }
    out += '}';
}

// Only null, "" and false count as empty; 0, true, an empty list and an empty object are kept.
bool IsEmptyValue(dom::element value) {
    if (value.is_null()) {
        return true;
    }
    std::string_view text;
    if (value.get(text) == simdjson::SUCCESS) {
        return text.empty();
    }
    bool flag = true;
    return value.get(flag) == simdjson::SUCCESS && !flag;
}

bool IsBookkeeping(std::string_view name) {
    return name.starts_with(kBookkeepingPrefix);
}

bool IsAmendmentField(std::string_view name) {
    return name.ends_with(".amendReason") || name.ends_with(".amendSignature") ||
           name.ends_with(".amendDate");
}

std::string_view WithoutBom(std::string_view text) {
    return text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
}

// Parses a record text into parser; false, with reason, when it is no JSON object.
bool ParseRecord(dom::parser& parser, std::string_view text, dom::object& record,
                 std::string& reason) {
    const std::string_view body = WithoutBom(text);
    dom::element root;
    // The true argument lets the parser copy the text into a padded buffer of its own, so text
    // need not carry simdjson's padding.
    if (parser.parse(body.data(), body.size(), true).get(root) != simdjson::SUCCESS ||
        root.get(record) != simdjson::SUCCESS) {
        reason = "the record is not valid JSON";
        return false;
    }
    return true;
}

// A member that is missing or holds anything but a string gives "".
std::string Member(dom::object object, std::string_view name) {
    std::string_view text;
    return object.at_key(name).get(text) == simdjson::SUCCESS ? std::string(text) : std::string();
}

GDate DateOf(const std::string& iso) {
    GDate date;
    // A cleared GDate is invalid, and it stays so unless every check below passes, which is how
    // callers tell a bad date.
    g_date_clear(&date, 1);
    int year = 0;
    int month = 0;
    int day = 0;
    char tail = 0;
    // Exactly ten characters and sscanf returning 3 mean nothing follows the day; g_date_valid_dmy
    // then turns down days like 2026-02-30.
    if (iso.size() == 10 &&
        std::sscanf(iso.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &tail) == 3 && year > 0 &&
        g_date_valid_dmy(static_cast<GDateDay>(day), static_cast<GDateMonth>(month),
                         static_cast<GDateYear>(year))) {
        g_date_set_dmy(&date, static_cast<GDateDay>(day), static_cast<GDateMonth>(month),
                       static_cast<GDateYear>(year));
    }
    return date;
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string out;
    AppendString(out, text);
    return out;
}

bool CanonicalContent(dom::object record, std::string& canonical, std::string& reason) {
    dom::object fields;
    if (record.at_key("fields").get(fields) != simdjson::SUCCESS) {
        reason = "the record has no \"fields\" object";
        return false;
    }
    Members kept;
    // Bookkeeping and empty values are dropped only among the top-level fields; values inside
    // amendments are hashed whole.
    for (dom::key_value_pair field : fields) {
        if (!IsBookkeeping(field.key) && !IsEmptyValue(field.value)) {
            kept.emplace_back(field.key, field.value);
        }
    }
    canonical = "{";
    // Amendments are written before fields, the order sorting by name would give; a null or empty
    // list leaves the member out, so it hashes the same as a record without one.
    dom::element amendments;
    if (record.at_key(kAmendmentsMember).get(amendments) == simdjson::SUCCESS &&
        !amendments.is_null()) {
        dom::array list;
        if (amendments.get(list) != simdjson::SUCCESS) {
            reason = "its amendments are not a list";
            return false;
        }
        if (list.size() > 0) {
            canonical += "\"amendments\":";
            AppendCanonical(canonical, amendments);
            canonical += ',';
        }
    }
    canonical += "\"fields\":";
    AppendMembers(canonical, std::move(kept));
    canonical += '}';
    return true;
}

bool CanonicalContentOfText(std::string_view text, std::string& canonical, std::string& reason) {
    dom::parser parser;
    dom::object record;
    return ParseRecord(parser, text, record, reason) && CanonicalContent(record, canonical, reason);
}

std::string Sha256Hex(std::string_view bytes) {
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()),
                      static_cast<gssize>(bytes.size()));
    // The hex text belongs to the checksum, so it is copied into hex before the checksum is freed.
    std::string hex = g_checksum_get_string(checksum);
    g_checksum_free(checksum);
    return hex;
}

std::string ContentDigest(std::string_view text, std::string& reason) {
    std::string canonical;
    return CanonicalContentOfText(text, canonical, reason) ? Sha256Hex(canonical) : std::string();
}

int PendingDays() {
    return rules::Rules().pendingMaxDays;
}

bool PendingDaysLeft(const std::string& examDate, const std::string& today, int& daysLeft) {
    const GDate exam = DateOf(examDate);
    const GDate now = DateOf(today);
    if (!g_date_valid(&exam) || !g_date_valid(&now)) {
        return false;
    }
    // g_date_days_between counts from exam to now; with PendingDays() at 45, an exam on 2026-12-01
    // seen on 2026-12-17 gives 45 - 16 = 29, and 45 days after the exam gives 0.
    daysLeft = PendingDays() - g_date_days_between(&exam, &now);
    return true;
}

RecordStatus StatusOfRecord(dom::object record, const std::string& today) {
    RecordStatus status;
    dom::element stamp;
    // Any non-null stamp starts as changed; only an object stamp whose nonempty digest equals the
    // current content's digest becomes finalized, so a stamped record is never reported pending.
    if (record.at_key(kFinalizedMember).get(stamp) == simdjson::SUCCESS && !stamp.is_null()) {
        status.state = RecordState::kChanged;
        dom::object object;
        if (stamp.get(object) == simdjson::SUCCESS) {
            FinalizationStamp& s = status.stamp;
            s.at = Member(object, "at");
            s.examinerName = Member(object, "examinerName");
            s.licenseNumber = Member(object, "licenseNumber");
            s.licenseState = Member(object, "licenseState");
            s.registryNumber = Member(object, "registryNumber");
            s.digest = Member(object, "digest");
            std::string canonical;
            std::string reason;
            if (!s.digest.empty() && CanonicalContent(record, canonical, reason) &&
                Sha256Hex(canonical) == s.digest) {
                status.state = RecordState::kFinalized;
            }
        }
        return status;
    }
    dom::object fields;
    if (record.at_key("fields").get(fields) != simdjson::SUCCESS) {
        return status;
    }
    // The federal outcome wins when it has text; the state outcome is read only when the federal
    // one is empty or missing.
    const std::string federal = Member(fields, "federal.outcome");
    const std::string outcome = federal.empty() ? Member(fields, "state.outcome") : federal;
    if (outcome == "pending") {
        status.state = RecordState::kPending;
        status.daysKnown = PendingDaysLeft(Member(fields, "exam.date"), today, status.daysLeft);
    }
    return status;
}

RecordStatus StatusOfText(std::string_view text, const std::string& today) {
    dom::parser parser;
    dom::object record;
    std::string reason;
    return ParseRecord(parser, text, record, reason) ? StatusOfRecord(record, today)
                                                     : RecordStatus{};
}

std::string StatusText(const RecordStatus& status) {
    switch (status.state) {
        case RecordState::kDraft:
            return "Draft";
        case RecordState::kPending:
            if (!status.daysKnown) {
                return "Pending";
            }
            // The text uses the period as the rules give it now, not as it was when daysLeft was
            // worked out.
            if (status.daysLeft < 0) {
                return "Pending, past " + std::to_string(PendingDays()) + " days";
            }
            if (status.daysLeft == 0) {
                return "Pending (last day)";
            }
            return "Pending (" + std::to_string(status.daysLeft) +
                   (status.daysLeft == 1 ? " day left)" : " days left)");
        case RecordState::kFinalized: {
            // "2026-12-17T14:05:00-05:00" as "12/17/2026 14:05"
            const std::string& at = status.stamp.at;
            // The checks on length and separators keep substr within the text; any other form
            // shows plain "Finalized".
            if (at.size() >= 16 && at[4] == '-' && at[7] == '-' && at[10] == 'T') {
                return "Finalized " + at.substr(5, 2) + "/" + at.substr(8, 2) + "/" +
                       at.substr(0, 4) + " " + at.substr(11, 5);
            }
            return "Finalized";
        }
        case RecordState::kChanged:
            return "Changed after finalizing";
    }
    // Reached only for a value outside the four states.
    return "";
}

const std::vector<std::string>& StatusNames() {
    static const std::vector<std::string> kNames{"draft", "pending", "finalized", "changed"};
    return kNames;
}

bool StatusFromName(std::string_view name, RecordState& state) {
    // Kept in the same order as StatusNames(), so the index of a matching name picks its state.
    static constexpr RecordState kStates[] = {RecordState::kDraft, RecordState::kPending,
                                              RecordState::kFinalized, RecordState::kChanged};
    const auto& names = StatusNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (name == names[i]) {
            state = kStates[i];
            return true;
        }
    }
    return false;
}

bool ChangedFields(std::string_view earlier, std::string_view later,
                   std::vector<FieldChange>& changes, std::string& reason) {
    // Two parsers, because each parsed record lives in its parser's memory and a second parse
    // would overwrite the first.
    dom::parser earlierParser;
    dom::parser laterParser;
    dom::object before;
    dom::object after;
    dom::object beforeFields;
    dom::object afterFields;
    if (!ParseRecord(earlierParser, earlier, before, reason) ||
        !ParseRecord(laterParser, later, after, reason)) {
        return false;
    }
    if (before.at_key("fields").get(beforeFields) != simdjson::SUCCESS ||
        after.at_key("fields").get(afterFields) != simdjson::SUCCESS) {
        reason = "the record has no \"fields\" object";
        return false;
    }
    // Values are compared as canonical JSON, so an object value whose members differ only in order
    // counts as unchanged, and a missing field equals an empty one.
    const auto text = [](dom::object fields, std::string_view name) {
        dom::element value;
        if (fields.at_key(name).get(value) != simdjson::SUCCESS || IsEmptyValue(value)) {
            return std::string();
        }
        std::string out;
        AppendCanonical(out, value);
        return out;
    };
    const auto shown = [](const std::string& canonical, dom::object fields, std::string_view name) {
        if (!canonical.empty()) {
            return canonical;
        }
        // An empty value is written as its field's kind: false for a check box.
        dom::element value;
        bool flag = false;
        return fields.at_key(name).get(value) == simdjson::SUCCESS &&
                       value.get(flag) == simdjson::SUCCESS
                   ? std::string("false")
                   : std::string("\"\"");
    };
    changes.clear();
    const auto compare = [&](std::string_view name) {
        if (IsBookkeeping(name) || IsAmendmentField(name)) {
            return;
        }
        const std::string from = text(beforeFields, name);
        const std::string to = text(afterFields, name);
        if (from != to) {
            changes.push_back(
                {std::string(name), shown(from, beforeFields, name), shown(to, afterFields, name)});
        }
    };
    for (dom::key_value_pair field : afterFields) {
        compare(field.key);
    }
    // Fields only the earlier record has are compared here; fields in both were handled by the
    // first loop, so none is listed twice.
    for (dom::key_value_pair field : beforeFields) {
        dom::element present;
        if (afterFields.at_key(field.key).get(present) != simdjson::SUCCESS) {
            compare(field.key);
        }
    }
    return true;
}

std::string AmendmentJson(const std::string& at, const std::string& reason,
                          const std::string& examinerName,
                          const std::vector<FieldChange>& changes) {
    // The from and to values are already JSON texts and go in unescaped; the white space here is
    // outside the digest, since CanonicalContent rewrites the amendments canonically.
    std::string json = "{\"at\": " + JsonString(at) + ", \"reason\": " + JsonString(reason) +
                       ", \"examinerName\": " + JsonString(examinerName) + ", \"changes\": [";
    for (std::size_t i = 0; i < changes.size(); ++i) {
        json += i == 0 ? "" : ", ";
        json += "{\"field\": " + JsonString(changes[i].field) + ", \"from\": " + changes[i].from +
                ", \"to\": " + changes[i].to + "}";
    }
    return json + "]}";
}

std::vector<std::string> FieldTexts(std::string_view text,
                                    std::initializer_list<std::string_view> names) {
    // There is always one entry per name, all "" when the text does not parse or has no fields
    // object.
    std::vector<std::string> values(names.size());
    dom::parser parser;
    dom::object record;
    dom::object fields;
    std::string reason;
    if (ParseRecord(parser, text, record, reason) &&
        record.at_key("fields").get(fields) == simdjson::SUCCESS) {
        std::size_t i = 0;
        for (std::string_view name : names) {
            values[i++] = Member(fields, name);
        }
    }
    return values;
}

std::string LocalTimeNow() {
    GDateTime* now = g_date_time_new_now_local();
    // The %:z format writes the offset with a colon, as in -05:00; a failed format gives an empty
    // text.
    gchar* text = g_date_time_format(now, "%Y-%m-%dT%H:%M:%S%:z");
    std::string result = text != nullptr ? text : "";
    g_free(text);
    g_date_time_unref(now);
    return result;
}

std::string StampJson(const FinalizationStamp& stamp) {
    // Every member is written as a JSON string, the form StatusOfRecord reads back through Member.
    return "{\"at\": " + JsonString(stamp.at) +
           ", \"examinerName\": " + JsonString(stamp.examinerName) +
           ", \"licenseNumber\": " + JsonString(stamp.licenseNumber) +
           ", \"licenseState\": " + JsonString(stamp.licenseState) +
           ", \"registryNumber\": " + JsonString(stamp.registryNumber) +
           ", \"digest\": " + JsonString(stamp.digest) + "}";
}

}  // namespace kelvarin
