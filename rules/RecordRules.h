// The rules the program applies to records, read from the rules file the
// form page applies too (html/rules.json, compiled in when building), so that
// the two never differ: what each field of a record holds, the
// determinations, the days a determination may stay pending and the
// reporting deadline. The register and the record files both read them; this
// folder depends on neither.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarin::rules {

// What a field of a record must hold. Every kind but kCheck may also be
// empty: "" or null.
enum class FieldKind {
    kText,    // text, or a number taken as its text
    kDate,    // "YYYY-MM-DD", a day of the calendar from minDateYear
    kCheck,   // true or false
    kChoice,  // one of values: a determination of the field's section, or one of a set of choices
};

struct FieldRule {
    std::string name;  // e.g. "exam.date"
    FieldKind kind = FieldKind::kText;
    std::vector<std::string> values;  // kChoice: the values allowed, in the form's order
};

struct DeterminationRule {
    std::string value;                  // the record's value, e.g. "meet-2yr"
    std::vector<std::string> sections;  // "federal", "state": the sections that offer it
    std::string registerText;           // as the register shows it
    std::string result;                 // as a report to the National Registry tells it
    bool qualified = false;             // the driver meets the standards
};

// An item of the National Registry's restrictions or variances.
struct RestrictionRule {
    std::string key;                    // the qualifier's key, e.g. "lenses"
    std::vector<std::string> sections;  // the determination sections it belongs to
};

struct RecordRules {
    std::string format;  // the "format" member of every record
    long version = 0;    // the newest record version read
    int minDateYear = 1;
    std::vector<FieldRule> fields;  // every field of the form
    // The fields beside the form's that keep the reporting to the National
    // Registry: when the results were reported (text) and the list of every
    // report (objects).
    std::string reportedAtField;
    std::string reportsField;
    std::vector<DeterminationRule> determinations;
    std::vector<RestrictionRule> restrictions;
    int pendingMaxDays = 0;       // a determination pending longer is overdue
    int reportDaysAfterExam = 0;  // the results are due by the end of exam date + this

    // The determination with value, or null.
    const DeterminationRule* Determination(std::string_view value) const;

    // The index in fields of the field named name, or fields.size() when the
    // rules do not know it (a field of a later version). A record has a few
    // hundred fields and the register reads thousands of records, so this is
    // one probe of a small open-addressing table, most often.
    std::size_t FieldIndex(std::string_view name) const;

    // FieldIndex's table, made with fields: a power of two in size, at most
    // half full; each slot holds a field's index + 1, or 0.
    std::vector<std::uint32_t> fieldTable;
};

// A day of the Gregorian calendar (the proleptic one, before 1582 too).
struct CalendarDay {
    int year = 0;
    int month = 0;
    int day = 0;
};

// Reads "YYYY-MM-DD", exactly that, as a day of the calendar from the year 1
// (there is no year 0). False for anything else: another form, a month or a
// day the calendar does not have.
bool ParseIsoDay(std::string_view text, CalendarDay& out);

// The rules, read once from the compiled-in rules file. The file is part of
// the program and checked by its tests, so one it cannot read is a build
// fault: the process ends with a message.
const RecordRules& Rules();

// Reads a rules file's text; false, with error set, when it lacks something
// the program needs.
bool ParseRecordRules(std::string_view json, RecordRules& rules, std::string& error);

// The rules file's text, as the build made it part of the program.
extern const std::string_view kRulesJson;

}  // namespace kelvarin::rules
