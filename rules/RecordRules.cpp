#include "rules/RecordRules.h"

#include <simdjson.h>

#include <cstdio>
#include <cstdlib>

namespace kelvarin::rules {
namespace {

namespace dom = simdjson::dom;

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

bool ReadFields(dom::object record, RecordRules& rules, std::string& error) {
    dom::object fields;
    if (record["fields"].get(fields) != simdjson::SUCCESS) {
        error = "record.fields is not an object";
        return false;
    }
    for (const auto [name, value] : fields) {
        std::string_view kind;
        FieldRule field{std::string(name), FieldKind::kText};
        if (value.get(kind) != simdjson::SUCCESS) {
            error = "record.fields." + field.name + " is not text";
            return false;
        }
        if (kind == "date") {
            field.kind = FieldKind::kDate;
        } else if (kind == "determination") {
            field.kind = FieldKind::kDetermination;
        } else if (kind != "text") {
            error = "record.fields." + field.name + " is of an unknown kind";
            return false;
        }
        rules.fields.push_back(std::move(field));
    }
    return true;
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

bool ReadInt(simdjson::simdjson_result<dom::element> value, int& out) {
    std::int64_t number = 0;
    if (value.get(number) != simdjson::SUCCESS || number < 0 || number > 100000) {
        return false;
    }
    out = static_cast<int>(number);
    return true;
}

}  // namespace

const DeterminationRule* RecordRules::Determination(std::string_view value) const {
    for (const DeterminationRule& rule : determinations) {
        if (rule.value == value) {
            return &rule;
        }
    }
    return nullptr;
}

bool ParseRecordRules(std::string_view json, RecordRules& rules, std::string& error) {
    dom::parser parser;
    dom::element root;
    if (const auto failure = parser.parse(json.data(), json.size(), true).get(root)) {
        error = std::string("not JSON: ") + simdjson::error_message(failure);
        return false;
    }
    dom::object record;
    std::string_view format;
    std::int64_t version = 0;
    if (root["record"].get(record) != simdjson::SUCCESS ||
        record["format"].get(format) != simdjson::SUCCESS ||
        record["version"].get(version) != simdjson::SUCCESS ||
        !ReadInt(record["minDateYear"], rules.minDateYear)) {
        error = "record lacks its format, version or minDateYear";
        return false;
    }
    rules.format = std::string(format);
    rules.version = static_cast<long>(version);
    if (!ReadInt(root["pending"]["maxDays"], rules.pendingMaxDays) ||
        !ReadInt(root["registry"]["reportDaysAfterExam"], rules.reportDaysAfterExam)) {
        error = "pending.maxDays or registry.reportDaysAfterExam is not a number of days";
        return false;
    }
    return ReadFields(record, rules, error) && ReadDeterminations(root, rules, error) &&
           ReadRestrictions(root, rules, error);
}

const RecordRules& Rules() {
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
