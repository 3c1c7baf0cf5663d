// The register's reading of records against the rules it shares with the
// form page: the same table of record texts as the page's test, the same
// verdicts; and the rules file's numbers in the register's deadlines.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <string>

#include "register/RecordSummary.h"
#include "register/RegisterIndex.h"
#include "rules/RecordRules.h"

namespace kelvarin::reg {
namespace {

using rules::kRulesJson;
using rules::ParseRecordRules;
using rules::RecordRules;
using rules::Rules;

namespace dom = simdjson::dom;

// The summary's value for a field the register reads.
std::string Shown(const RecordSummary& summary, std::string_view name) {
    // The summary field the register shows for each name the shared table can use in "shows"; a
    // name not listed here is reported as a test failure instead of being compared quietly.
    if (name == "driver.lastName")
        return summary.lastName;
    if (name == "driver.firstName")
        return summary.firstName;
    if (name == "driver.dateOfBirth")
        return summary.dateOfBirth;
    if (name == "exam.date")
        return summary.examDate;
    if (name == "certificate.expirationDate")
        return summary.expiry;
    // The summary holds one outcome, and stateOutcome says which section it came from:
    // federal.outcome shows it only when stateOutcome is false, so a table entry expecting "" for
    // federal.outcome passes for a record decided in the state section.
    if (name == "federal.outcome")
        return summary.stateOutcome ? "" : summary.outcome;
    // state.outcome shows the outcome whichever section it came from.
    if (name == "state.outcome")
        return summary.outcome;
    // ADD_FAILURE rather than an ASSERT, so the returned "" lets the remaining cases in the table
    // still run.
    ADD_FAILURE() << "the test does not know the field " << name;
    return "";
}

// Each case has "about" and a "verdict" of "record" or "refused", and may have "reason" and
// "shows". The case's input is either a "text" string or a "record" JSON value.
TEST(RecordRulesTest, EveryRecordTextOfTheSharedTableGetsTheVerdictTheFormGivesIt) {
    dom::parser parser;
    dom::element table;
    ASSERT_EQ(parser.load(KELVARIN_PAGE_FIXTURES "/record-verdicts.json").get(table),
              simdjson::SUCCESS);
    dom::array cases;
    ASSERT_EQ(table["cases"].get(cases), simdjson::SUCCESS);
    // Guards against a table that loads but holds few cases, where the loop below would pass with
    // almost nothing checked.
    ASSERT_GT(cases.size(), 20u);
    for (dom::element c : cases) {
        std::string_view about;
        std::string_view verdict;
        ASSERT_EQ(c["about"].get(about), simdjson::SUCCESS);
        ASSERT_EQ(c["verdict"].get(verdict), simdjson::SUCCESS);
        // Labels every failure inside this iteration with the case's "about", so a failing row can
        // be found in the table.
        SCOPED_TRACE(std::string(about));
        std::string_view given;
        // A "text" string is used byte for byte, which lets the table hold texts that are not
        // valid JSON. Otherwise the "record" value is serialized by simdjson into compact JSON
        // text.
        const std::string text = c["text"].get(given) == simdjson::SUCCESS
                                     ? std::string(given)
                                     : simdjson::to_string(c["record"].value_unsafe());
        const RecordSummary summary = SummarizeRecordText(text);
        // summary.problem is printed on a mismatch to show why a record was refused.
        EXPECT_EQ(summary.isRecord ? "record" : "refused", verdict) << summary.problem;
        std::string_view reason;
        if (c["reason"].get(reason) == simdjson::SUCCESS) {
            // The register puts "Damaged: " before the reason the table gives, so the table stores
            // only the shared part.
            EXPECT_EQ(summary.problem, "Damaged: " + std::string(reason));
        }
        dom::object shows;
        if (c["shows"].get(shows) == simdjson::SUCCESS) {
            // Each name in "shows" is looked up through Shown, and its value must match what the
            // summary shows for it.
            for (const auto [name, value] : shows) {
                EXPECT_EQ(Shown(summary, name), value.get_string().value_unsafe()) << name;
            }
        }
    }
}

TEST(RecordRulesTest, TheRulesFileGivesTheRegisterItsNumbersAndDeterminations) {
    const RecordRules& rules = Rules();
    EXPECT_EQ(rules.format, "kelvarin-dot-medical-record");
    EXPECT_EQ(rules.pendingMaxDays, 45);
    EXPECT_EQ(rules.reportDaysAfterExam, 1);
    // ASSERT before the dereference on the next line, so a missing "meet" stops the test instead
    // of dereferencing null.
    ASSERT_NE(rules.Determination("meet"), nullptr);
    EXPECT_TRUE(rules.Determination("meet")->qualified);
    EXPECT_EQ(rules.Determination("pending")->result, "Determination Pending");
    // A value with no determination gives nullptr rather than a default entry.
    EXPECT_EQ(rules.Determination("maybe"), nullptr);

    // The deadline: midnight at the end of the day after the exam.
    RecordSummary record;
    record.isRecord = true;
    // Worked across a year boundary: an exam on 2026-12-31 with reportDaysAfterExam 1 is due by
    // the end of 2027-01-01. It is not overdue that day and is overdue from 2027-01-02 on.
    record.examDate = "2026-12-31";
    EXPECT_EQ(ReportingText(record, "2027-01-01"), "Due by the end of 2027-01-01");
    EXPECT_FALSE(ReportingOverdue(record, "2027-01-01"));
    EXPECT_TRUE(ReportingOverdue(record, "2027-01-02"));

    // A rules file that lacks what the register needs is refused with the reason.
    RecordRules read;
    std::string error;
    // The rules text built into the program must parse. error is printed if it does not.
    EXPECT_TRUE(ParseRecordRules(kRulesJson, read, error)) << error;
    // This file has a format and a version but nothing else, and the refusal must name minDateYear
    // in its error.
    EXPECT_FALSE(ParseRecordRules(R"({"record": {"format": "x", "version": 1}})", read, error));
    EXPECT_NE(error.find("minDateYear"), std::string::npos) << error;
    // Truncated JSON is refused as well, not only JSON with missing keys.
    EXPECT_FALSE(ParseRecordRules("{", read, error));
}

TEST(RecordRulesTest, EveryFieldHasOneValueRuleAndAChoiceItsSetsValues) {
    const RecordRules& rules = Rules();
    // FieldIndex returns fields.size() for an unknown name. In that case the lambda records a
    // failure and returns an empty FieldRule, so the checks that follow fail without indexing past
    // the end.
    const auto rule = [&](std::string_view name) {
        const std::size_t index = rules.FieldIndex(name);
        EXPECT_LT(index, rules.fields.size()) << name;
        return index < rules.fields.size() ? rules.fields[index] : rules::FieldRule{};
    };
    EXPECT_EQ(rule("hearing.aidUsed.left").kind, rules::FieldKind::kCheck);
    EXPECT_EQ(rule("certificate.dateSigned").kind, rules::FieldKind::kDate);
    EXPECT_EQ(rule("bp.systolic").kind, rules::FieldKind::kText);
    EXPECT_EQ(rule("history.q13insulin").values,
              (std::vector<std::string>{"yes", "no", "not-sure"}));
    EXPECT_EQ(
        rule("state.outcome").values,
        (std::vector<std::string>{"not-meet", "meet", "meet-monitoring", "pending", "incomplete"}));
    // Every field's name maps back to its own index. If two fields shared a name, the lookup would
    // return the first index and the later field would fail here.
    for (std::size_t i = 0; i < rules.fields.size(); ++i) {
        EXPECT_EQ(rules.FieldIndex(rules.fields[i].name), i) << rules.fields[i].name;
    }
    // Matching is exact. Near misses, a case change and the empty name are all unknown.
    for (const char* unknown : {"future.field", "", "exam.dat", "exam.datee", "EXAM.DATE"}) {
        EXPECT_EQ(rules.FieldIndex(unknown), rules.fields.size()) << unknown;
    }

    // A rules file whose field rules are not whole is refused, saying which.
    const auto withFields = [](std::string_view fields) {
        return R"({"record": {"format": "x", "version": 1, "minDateYear": 1,
                   "registryFields": {"reportedAt": "r.at", "reports": "r.list"},
                   "choices": {"yesNo": ["yes", "no"]}, "fields": )" +
               std::string(fields) + R"(}, "pending": {"maxDays": 45},
                   "registry": {"reportDaysAfterExam": 1, "restrictions": []},
                   "determinations": {"list": [{"value": "meet", "sections": ["state"],
                       "register": "Meets", "result": "Qualified", "qualified": true}]}})";
    };
    // Three fields: "a" as text, "state.outcome" as a determination (allowed because "meet" lists
    // the "state" section), and "b" through the yesNo choice.
    const std::string whole =
        R"({"text": ["a"], "date": [], "check": [], "determination": ["state.outcome"],
            "choice": {"yesNo": ["b"]}})";
    RecordRules read;
    std::string error;
    ASSERT_TRUE(ParseRecordRules(withFields(whole), read, error)) << error;
    EXPECT_EQ(read.fields.size(), 3u);
    // Each broken fields object is paired with part of the error it must produce: a name under two
    // kinds, a choice name missing from "choices", a determination field in a section no
    // determination lists, an unknown kind key, and a name that is not a string.
    const struct {
        const char* fields;
        const char* error;
    } broken[] = {
        {R"({"text": ["a"], "date": ["a"], "check": [], "determination": [], "choice": {}})",
         "gives \"a\" two value rules"},
        {R"({"text": [], "date": [], "check": [], "determination": [], "choice": {"maybe": ["b"]}})",
         "record.choices.maybe is not a list of values"},
        {R"({"text": [], "date": [], "check": [], "determination": ["federal.outcome"], "choice": {}})",
         "no determination belongs to the section of federal.outcome"},
        {R"({"text": [], "date": [], "check": [], "determination": [], "choice": {}, "colour": []})",
         "record.fields.colour is not a kind of value"},
        {R"({"text": [1], "date": [], "check": [], "determination": [], "choice": {}})",
         "record.fields.text is not a list of names"},
    };
    for (const auto& each : broken) {
        // A fresh RecordRules for each case, so what one case leaves behind cannot affect the
        // next.
        RecordRules partial;
        EXPECT_FALSE(ParseRecordRules(withFields(each.fields), partial, error)) << each.fields;
        EXPECT_NE(error.find(each.error), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace kelvarin::reg
