/*
 * Reads the rules JSON into a RecordRules with simdjson's DOM parser and answers lookups on the
 * result. ParseRecordRules reads the record header and the day limits, then the determinations,
 * then the fields, then the restrictions. Determinations must be read before fields, because a
 * determination field's allowed values are gathered from the determinations offering its section.
 * Once every field is pushed, MakeFieldTable builds the open-addressing table that FieldIndex
 * probes through SlotOf and NameHash. Any failure returns false with error set, possibly leaving
 * rules partly filled; Rules() parses the built-in text once and aborts on failure.
 */
#include "rules/RecordRules.h"

#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kelvarin::rules {

bool ParseIsoDay(std::string_view text, CalendarDay& out) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return false;
    }
    // Parses text[from, to) as decimal digits and fails on any other character, so signs and
    // spaces are rejected; at most four digits, so value cannot overflow.
    const auto number = [&](std::size_t from, std::size_t to, int& value) {
        value = 0;
        for (std::size_t i = from; i < to; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                return false;
            }
            value = value * 10 + (text[i] - '0');
        }
        return true;
    };
    // Filled locally and copied to out only when the whole day is valid, so out is untouched on
    // failure.
    CalendarDay day;
    if (!number(0, 4, day.year) || !number(5, 7, day.month) || !number(8, 10, day.day) ||
        day.year < 1 || day.month < 1 || day.month > 12 || day.day < 1) {
        return false;
    }
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian leap rule: 2000 is leap, so "2000-02-29" passes 28 + 1; 1900 is not, so
    // "1900-02-29" fails.
    const bool leap = day.year % 4 == 0 && (day.year % 100 != 0 || day.year % 400 == 0);
    if (day.day > kDays[day.month - 1] + (day.month == 2 && leap ? 1 : 0)) {
        return false;
    }
    out = day;
    return true;
}
namespace {

namespace dom = simdjson::dom;

// Appends to out without clearing it; a non-array, or any non-string element, fails, with earlier
// strings already appended.
bool ReadStrings(simdjson::simdjson_result<dom::element> value, std::vector<std::string>& out) {
    dom::array list;
    if (value.get(list) != simdjson::SUCCESS) {
        return false;
    }
    for (dom::element each : list) {
        std::string_view text;
        if (each.get(text) != simdjson::SUCCESS) {
            return false;
        }
        out.emplace_back(text);
    }
    return true;
}

// A field name's hash for FieldIndex, from its length and its bytes read
// eight at a time (the last eight overlapping the word before). Each
// multiplication carries a byte's change only upwards, so the table takes
// the hash's top bits.
std::uint64_t NameHash(std::string_view name) {
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
    const auto mix = [](std::uint64_t hash, std::uint64_t word) {
        hash = (hash ^ word) * kMultiplier;
        return hash ^ (hash >> 32);
    };
    std::uint64_t word = 0;
    // A name under eight bytes fills the low bytes of a zeroed word; the length seeds the hash, so
    // "a" and "a\0" still differ. The memcpy is skipped for an empty name.
    if (name.size() < 8) {
        if (!name.empty()) {
            std::memcpy(&word, name.data(), name.size());
        }
        return mix(name.size(), word) * kMultiplier;
    }
    std::uint64_t hash = name.size();
    // Takes whole words while more than eight bytes remain, then the last eight: a 12-byte name
    // reads bytes 0–7, then 4–11; an 8-byte name skips the loop and reads once at 0.
    for (std::size_t at = 0; at + 8 < name.size(); at += 8) {
        std::memcpy(&word, name.data() + at, 8);
        hash = mix(hash, word);
    }
    std::memcpy(&word, name.data() + name.size() - 8, 8);
    return mix(hash, word) * kMultiplier;
}

// The slot of fieldTable where name is, or the empty one where it would go.
std::size_t SlotOf(const RecordRules& rules, std::string_view name) {
    const std::size_t mask = rules.fieldTable.size() - 1;
    // The size is a power of two, so countr_zero gives its log2 and the start slot is the hash's
    // top bits: 16 slots shift by 60 and keep four bits. The size is at least 16, so the shift
    // never reaches 64.
    std::size_t slot = NameHash(name) >> (64 - std::countr_zero(rules.fieldTable.size()));
    // Linear probing, wrapping through mask; it ends because the table is at most half full, so an
    // empty slot (0) exists. Stored entries are index + 1.
    while (rules.fieldTable[slot] != 0 && rules.fields[rules.fieldTable[slot] - 1].name != name) {
        slot = (slot + 1) & mask;
    }
    return slot;
}

// Makes FieldIndex's table; false, with error set, when a name is there twice.
bool MakeFieldTable(RecordRules& rules, std::string& error) {
    // Smallest power of two that is at least 16 and at least twice the field count: 300 fields
    // need 600, so 1024.
    std::size_t size = 16;
    while (size < 2 * rules.fields.size()) {
        size *= 2;
    }
    // assign discards any earlier table. SlotOf only follows entries already inserted, all
    // indexing fields.
    rules.fieldTable.assign(size, 0);
    for (std::size_t i = 0; i < rules.fields.size(); ++i) {
        const std::size_t slot = SlotOf(rules, rules.fields[i].name);
        // SlotOf lands on an occupied slot only when that name is already stored, so non-zero here
        // means a duplicate, even across kinds.
        if (rules.fieldTable[slot] != 0) {
            error = "record.fields gives \"" + rules.fields[i].name + "\" two value rules";
            return false;
        }
        rules.fieldTable[slot] = static_cast<std::uint32_t>(i + 1);
    }
    return true;
}

// The fields named in the list group, each with kind and values.
bool AddFields(simdjson::simdjson_result<dom::element> group, std::string_view what, FieldKind kind,
               const std::vector<std::string>& values, RecordRules& rules, std::string& error) {
    // Every field of the group gets the same kind and its own copy of values.
    std::vector<std::string> names;
    if (!ReadStrings(group, names)) {
        error = std::string(what) + " is not a list of names";
        return false;
    }
    for (const std::string& name : names) {
        rules.fields.push_back(FieldRule{name, kind, values});
    }
    return true;
}

// The value rule of every field: record.fields names the fields of each
// kind, a determination field takes the determinations of its section and a
// choice field one of the named sets of record.choices.
bool ReadFields(dom::object record, RecordRules& rules, std::string& error) {
    dom::object fields;
    dom::object choices;
    dom::object choiceFields;
    if (record["fields"].get(fields) != simdjson::SUCCESS ||
        record["choices"].get(choices) != simdjson::SUCCESS ||
        fields["choice"].get(choiceFields) != simdjson::SUCCESS) {
        error = "record.fields, record.fields.choice or record.choices is not an object";
        return false;
    }
    // Any unknown group name is rejected before reading. text, date, check and determination must
    // each be a list, and choice an object, or reading fails below.
    for (const auto [group, names] : fields) {
        if (group != "text" && group != "date" && group != "check" && group != "determination" &&
            group != "choice") {
            error = "record.fields." + std::string(group) + " is not a kind of value";
            return false;
        }
    }
    // The push order, text, date, check, determination, then each choice set, fixes each field's
    // index.
    if (!AddFields(fields["text"], "record.fields.text", FieldKind::kText, {}, rules, error) ||
        !AddFields(fields["date"], "record.fields.date", FieldKind::kDate, {}, rules, error) ||
        !AddFields(fields["check"], "record.fields.check", FieldKind::kCheck, {}, rules, error)) {
        return false;
    }
    std::vector<std::string> names;
    if (!ReadStrings(fields["determination"], names)) {
        error = "record.fields.determination is not a list of names";
        return false;
    }
    for (const std::string& name : names) {
        // The section is the name up to its first '.', or the whole name when there is none:
        // "federal.outcome" gives "federal".
        const std::string_view section = std::string_view(name).substr(0, name.find('.'));
        std::vector<std::string> values;
        // Values keep the order of determinations.list.
        for (const DeterminationRule& each : rules.determinations) {
            if (std::find(each.sections.begin(), each.sections.end(), section) !=
                each.sections.end()) {
                values.push_back(each.value);
            }
        }
        if (values.empty()) {
            error = "no determination belongs to the section of " + name;
            return false;
        }
        rules.fields.push_back(FieldRule{name, FieldKind::kChoice, std::move(values)});
    }
    // Each member of record.fields.choice names a set whose values are read from record.choices
    // under the same name; a missing or empty set fails.
    for (const auto [set, members] : choiceFields) {
        const std::string what = "record.choices." + std::string(set);
        std::vector<std::string> values;
        if (!ReadStrings(choices[set], values) || values.empty()) {
            error = what + " is not a list of values";
            return false;
        }
        if (!AddFields(dom::element(members), "record.fields.choice." + std::string(set),
                       FieldKind::kChoice, values, rules, error)) {
            return false;
        }
    }
    // Built only after every field is pushed, so SlotOf's reads of fields stay in range.
    return MakeFieldTable(rules, error);
}

bool ReadDeterminations(dom::element root, RecordRules& rules, std::string& error) {
    dom::array list;
    if (root["determinations"]["list"].get(list) != simdjson::SUCCESS) {
        error = "determinations.list is not a list";
        return false;
    }
    for (dom::element each : list) {
        DeterminationRule rule;
        std::string_view value;
        std::string_view text;
        std::string_view result;
        // All five members are required; qualified must be a JSON boolean.
        if (each["value"].get(value) != simdjson::SUCCESS ||
            each["register"].get(text) != simdjson::SUCCESS ||
            each["result"].get(result) != simdjson::SUCCESS ||
            each["qualified"].get(rule.qualified) != simdjson::SUCCESS ||
            !ReadStrings(each["sections"], rule.sections)) {
            error = "a determination lacks its value, sections, register, result or qualified";
            return false;
        }
        rule.value = std::string(value);
        rule.registerText = std::string(text);
        rule.result = std::string(result);
        rules.determinations.push_back(std::move(rule));
    }
    return true;
}

bool ReadRestrictions(dom::element root, RecordRules& rules, std::string& error) {
    dom::array list;
    if (root["registry"]["restrictions"].get(list) != simdjson::SUCCESS) {
        error = "registry.restrictions is not a list";
        return false;
    }
    for (dom::element each : list) {
        RestrictionRule rule;
        std::string_view key;
        if (each["key"].get(key) != simdjson::SUCCESS ||
            !ReadStrings(each["sections"], rule.sections)) {
            error = "a restriction lacks its key or sections";
            return false;
        }
        rule.key = std::string(key);
        rules.restrictions.push_back(std::move(rule));
    }
    return true;
}

// Accepts only integers from 0 to 100000; anything else fails and out keeps its value.
bool ReadInt(simdjson::simdjson_result<dom::element> value, int& out) {
    std::int64_t number = 0;
    if (value.get(number) != simdjson::SUCCESS || number < 0 || number > 100000) {
        return false;
    }
    out = static_cast<int>(number);
    return true;
}

}  // namespace

// Linear scan returning the first match, so a later duplicate value is never found.
const DeterminationRule* RecordRules::Determination(std::string_view value) const {
    for (const DeterminationRule& rule : determinations) {
        if (rule.value == value) {
            return &rule;
        }
    }
    return nullptr;
}

std::size_t RecordRules::FieldIndex(std::string_view name) const {
    // An empty table means ReadFields never completed, so every name reads as unknown.
    if (fieldTable.empty()) {
        return fields.size();
    }
    const std::uint32_t found = fieldTable[SlotOf(*this, name)];
    return found == 0 ? fields.size() : found - 1;
}

bool ParseRecordRules(std::string_view json, RecordRules& rules, std::string& error) {
    dom::parser parser;
    dom::element root;
    // The true argument lets simdjson copy the text into a padded buffer, since a string_view
    // carries no padding guarantee.
    if (const auto failure = parser.parse(json.data(), json.size(), true).get(root)) {
        error = std::string("not JSON: ") + simdjson::error_message(failure);
        return false;
    }
    dom::object record;
    std::string_view format;
    std::string_view reportedAt;
    std::string_view reports;
    std::int64_t version = 0;
    if (root["record"].get(record) != simdjson::SUCCESS ||
        record["format"].get(format) != simdjson::SUCCESS ||
        record["registryFields"]["reportedAt"].get(reportedAt) != simdjson::SUCCESS ||
        record["registryFields"]["reports"].get(reports) != simdjson::SUCCESS ||
        record["version"].get(version) != simdjson::SUCCESS ||
        !ReadInt(record["minDateYear"], rules.minDateYear)) {
        error = "record lacks its format, version, minDateYear or registryFields";
        return false;
    }
    rules.format = std::string(format);
    rules.reportedAtField = std::string(reportedAt);
    rules.reportsField = std::string(reports);
    rules.version = static_cast<long>(version);
    if (!ReadInt(root["pending"]["maxDays"], rules.pendingMaxDays) ||
        !ReadInt(root["registry"]["reportDaysAfterExam"], rules.reportDaysAfterExam)) {
        error = "pending.maxDays or registry.reportDaysAfterExam is not a number of days";
        return false;
    }
    // Short-circuits in this order; ReadFields depends on rules.determinations being filled first.
    return ReadDeterminations(root, rules, error) && ReadFields(record, rules, error) &&
           ReadRestrictions(root, rules, error);
}

const RecordRules& Rules() {
    // A function-local static, so the parse runs once, even with concurrent first callers.
    static const RecordRules rules = [] {
        RecordRules read;
        std::string error;
        if (!ParseRecordRules(kRulesJson, read, error)) {
            std::fprintf(stderr, "kelvarin: the built-in rules file cannot be read: %s\n",
                         error.c_str());
            std::abort();
        }
        return read;
    }();
    return rules;
}

}  // namespace kelvarin::rules
