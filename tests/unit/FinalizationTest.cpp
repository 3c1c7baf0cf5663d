// Finalizing: the canonical content and its digest, the record's status and
// the fields an amendment changed.
#include <gtest/gtest.h>

#include <string>

#include "records/Finalization.h"

namespace kelvarin {
namespace {

// A small examination as the page writes it.
constexpr char kRecord[] = R"({
  "format": "kelvarin-dot-medical-record",
  "version": 1,
  "fields": {
    "driver.lastName": "Testwood",
    "driver.firstName": "Marcus",
    "exam.date": "2026-12-01",
    "bp.systolic": "148",
    "vision.lenses": false,
    "review.comments": "Line one\nline two",
    "federal.outcome": "meet-2yr",
    "federal.amendReason": "",
    "nationalRegistry.reportedAt": "2026-12-01T10:00:00-05:00"
  },
  "amendments": [{"at": "2026-12-02T09:00:00-05:00", "reason": "Lab result", "changes": []}]
})";

// Wraps ContentDigest and expects 64 characters, the length of a SHA-256 digest in hex. On a
// failure it shows the reason and the input text, and it still returns what came back so the
// calling comparison can run.
std::string Digest(const std::string& text) {
    std::string reason;
    const std::string digest = ContentDigest(text, reason);
    EXPECT_EQ(digest.size(), 64u) << reason << "\n" << text;
    return digest;
}

// kRecord with one piece of text replaced.
std::string With(const std::string& from, const std::string& to) {
    // Only the first occurrence of from is replaced. When from is missing, the test fails here and
    // the unchanged record is returned.
    std::string text = kRecord;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(ContentDigest, IsTheSha256OfTheCanonicalContent) {
    std::string canonical;
    std::string reason;
    // The expected canonical form shows the rules: keys sorted at every level, no white space, and
    // only "fields" and "amendments" kept. The empty amendReason, the false check box and the
    // reporting time are dropped, while the \n escape inside the comment text stays as written.
    ASSERT_TRUE(CanonicalContentOfText(kRecord, canonical, reason)) << reason;
    EXPECT_EQ(
        canonical,
        R"({"amendments":[{"at":"2026-12-02T09:00:00-05:00","changes":[],"reason":"Lab result"}],)"
        R"("fields":{"bp.systolic":"148","driver.firstName":"Marcus","driver.lastName":"Testwood",)"
        R"("exam.date":"2026-12-01","federal.outcome":"meet-2yr","review.comments":"Line one\nline two"}})");
    // The digest is the hex SHA-256 of exactly that canonical text. The "abc" line checks
    // Sha256Hex itself against a fixed expected value.
    EXPECT_EQ(Digest(kRecord), Sha256Hex(canonical));
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(ContentDigest, StaysWhatTheExaminationIsNotChanges) {
    const std::string digest = Digest(kRecord);
    std::string crlf;
    // Only real newlines become CR LF. The \n inside "review.comments" is a two-character escape
    // in the raw string, so it is left alone.
    for (char c : std::string(kRecord)) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    // Each text below differs from kRecord only in ways the canonical form removes: key order,
    // file line ends, a byte-order mark, white space, an escaped CR before a newline, the
    // reporting time and report list, empty or false fields, the stamp, and the version number.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"fields in another order", With(R"("driver.lastName": "Testwood",
    "driver.firstName": "Marcus",)",
                                         R"("driver.firstName": "Marcus",
    "driver.lastName": "Testwood",)")},
        {"CR LF line ends in the file", crlf},
        {"a byte-order mark", "\xEF\xBB\xBF" + std::string(kRecord)},
        {"CR LF inside a text", With(R"(Line one\nline two)", R"(Line one\r\nline two)")},
        {"no white space", With("{\n  \"format\"", "{\"format\"")},
        {"a reporting time added",
         With(R"("2026-12-01T10:00:00-05:00")", R"("2026-12-02T11:30:00-05:00")")},
        {"a report list added",
         With(R"("federal.amendReason": "",)",
              R"("federal.amendReason": "", "nationalRegistry.reports": [{"result": "x"}],)")},
        {"an empty field left out", With(R"("federal.amendReason": "",)", "")},
        {"a false check box left out", With(R"("vision.lenses": false,)", "")},
        {"a finalization stamp",
         With("\n  \"amendments\"", "\n  \"finalized\": {\"digest\": \"x\"},\n  \"amendments\"")},
        {"a later record version", With("\"version\": 1", "\"version\": 2")},
        {"members of an amendment in another order",
         With(R"({"at": "2026-12-02T09:00:00-05:00", "reason": "Lab result", "changes": []})",
              R"({"changes": [], "reason": "Lab result", "at": "2026-12-02T09:00:00-05:00"})")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Digest(c.text), digest) << c.what;
    }
}

// Each change here survives canonicalization and must alter the digest. Emptying "148" changes it
// because the field is then dropped. The unknown "future.value" is kept even though it is a
// number, so fields from later versions still count toward the content.
TEST(ContentDigest, ChangesWithAnyExaminationValue) {
    const std::string digest = Digest(kRecord);
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"a name", With("\"Testwood\"", "\"Testwoods\"")},
        {"a reading", With("\"148\"", "\"184\"")},
        {"a check box", With("\"vision.lenses\": false", "\"vision.lenses\": true")},
        {"the determination", With("\"meet-2yr\"", "\"not-meet\"")},
        {"a field emptied", With("\"148\"", "\"\"")},
        {"a value filled", With(R"("federal.amendReason": "")", R"("federal.amendReason": "x")")},
        {"a text's line break", With(R"(Line one\nline two)", R"(Line one line two)")},
        {"a space in a text", With("\"Marcus\"", "\"Marcus \"")},
        {"a field of a later version",
         With(R"("bp.systolic")", R"("future.value": 3, "bp.systolic")")},
        {"an amendment's reason", With("\"Lab result\"", "\"Lab results\"")},
        {"an amendment removed",
         With(R"([{"at": "2026-12-02T09:00:00-05:00", "reason": "Lab result", "changes": []}])",
              "[]")},
        {"a value's case", With("\"Marcus\"", "\"marcus\"")},
    };
    for (const auto& c : cases) {
        EXPECT_NE(Digest(c.text), digest) << c.what;
    }
}

// Rejected inputs are: nothing at all, an array, an object without fields, "amendments" that is
// not an array, and truncated JSON. Each must yield an empty digest together with a non-empty
// reason.
TEST(ContentDigest, RefusesWhatIsNoRecord) {
    for (const char* text :
         {"", "[1]", "{\"format\": 1}", "{\"fields\": {}, \"amendments\": 3}", "{\"fields\": "}) {
        std::string reason;
        EXPECT_EQ(ContentDigest(text, reason), "") << text;
        EXPECT_NE(reason, "") << text;
    }
}

// kRecord, stamped with the digest of its content (or the digest given).
std::string Stamped(const std::string& text, std::string digest = "") {
    if (digest.empty()) {
        digest = Digest(text);
    }
    FinalizationStamp stamp{
        "2026-12-17T14:05:00-05:00", "Dr. Example", "MD-1", "OH", "1234567890", digest};
    std::string out = text;
    out.insert(out.rfind('}'), ",\n  \"finalized\": " + StampJson(stamp) + "\n");
    return out;
}

// Pending days count from the exam date 2026-12-01, with days left equal to 45 minus days elapsed.
// On the exam day 45 are left. On 2027-01-14, 44 days on, 1 is left. On 2027-01-15 it is the last
// day, and 2027-01-16 is past. A State pending on 2026-12-17, 16 days on, shows 29 left.
TEST(RecordStatus, FollowsTheStampAndTheDetermination) {
    const std::string pending = With("\"meet-2yr\"", "\"pending\"");
    std::string pendingUndated = pending;
    // The search text includes the closing quote, so it matches only the exam date and not the
    // reporting time that starts with the same date. The 12 characters are the date plus its two
    // quotes.
    pendingUndated.replace(pendingUndated.find("\"2026-12-01\""), 12, "\"\"");
    const struct {
        const char* what;
        std::string text;
        std::string today;
        RecordState state;
        std::string shown;
    } cases[] = {
        {"no stamp, final determination", kRecord, "2026-12-17", RecordState::kDraft, "Draft"},
        {"no determination", With("\"meet-2yr\"", "\"\""), "2026-12-17", RecordState::kDraft,
         "Draft"},
        {"pending on the exam day", pending, "2026-12-01", RecordState::kPending,
         "Pending (45 days left)"},
        {"pending, 44 days on", pending, "2027-01-14", RecordState::kPending,
         "Pending (1 day left)"},
        {"pending, the 45th day", pending, "2027-01-15", RecordState::kPending,
         "Pending (last day)"},
        {"pending, 46 days on", pending, "2027-01-16", RecordState::kPending,
         "Pending, past 45 days"},
        {"pending without exam date", pendingUndated, "2026-12-17", RecordState::kPending,
         "Pending"},
        {"State pending", With(R"("federal.outcome": "meet-2yr")", R"("state.outcome": "pending")"),
         "2026-12-17", RecordState::kPending, "Pending (29 days left)"},
        {"stamped", Stamped(kRecord), "2026-12-17", RecordState::kFinalized,
         "Finalized 12/17/2026 14:05"},
        {"stamped, then reported",
         Stamped(With(R"("2026-12-01T10:00:00-05:00")", R"("2026-12-20T10:00:00-05:00")"),
                 Digest(kRecord)),
         "2026-12-17", RecordState::kFinalized, "Finalized 12/17/2026 14:05"},
        {"stamped, then edited", Stamped(With("\"148\"", "\"120\""), Digest(kRecord)), "2026-12-17",
         RecordState::kChanged, "Changed after finalizing"},
        {"stamp without digest", Stamped(kRecord, "-"), "2026-12-17", RecordState::kChanged,
         "Changed after finalizing"},
        {"stamp that is no object",
         With("\n  \"amendments\"", "\n  \"finalized\": true,\n  \"amendments\""), "2026-12-17",
         RecordState::kChanged, "Changed after finalizing"},
    };
    for (const auto& c : cases) {
        const RecordStatus status = StatusOfText(c.text, c.today);
        EXPECT_EQ(status.state, c.state) << c.what;
        EXPECT_EQ(StatusText(status), c.shown) << c.what;
    }
    // The stamp's members are parsed back into the status, not just used to pick a state.
    const RecordStatus stamped = StatusOfText(Stamped(kRecord), "2026-12-17");
    EXPECT_EQ(stamped.stamp.examinerName, "Dr. Example");
    EXPECT_EQ(stamped.stamp.registryNumber, "1234567890");
    // PastPendingDays turns true only on day 46. On day 45 it is still false.
    EXPECT_TRUE(StatusOfText(pending, "2027-01-16").PastPendingDays());
    EXPECT_FALSE(StatusOfText(pending, "2027-01-15").PastPendingDays());
}

TEST(ChangedFields, NamesEachFieldWithItsValuesAndLeavesOutBookkeeping) {
    // The insert position is found in kRecord, not in the edited text. It is still correct because
    // "148" and "152" have the same length, so no offsets shift.
    const std::string later = With("\"148\"", "\"152\"")
                                  .insert(std::string(kRecord).find("\"federal.amendReason\""),
                                          "\"urine.protein\": \"Trace\", ");
    std::string amended = later;
    // The counts are the exact lengths of the text replaced: 22 for "vision.lenses": false, 25 for
    // the empty amendReason member, and 13 for "2026-12-01T10".
    amended.replace(amended.find("\"vision.lenses\": false"), 22, "\"vision.lenses\": true");
    amended.replace(amended.find(R"("federal.amendReason": "")"), 25,
                    R"("federal.amendReason": "Lab")");
    amended.replace(amended.find("2026-12-01T10"), 13, "2026-12-09T10");
    std::vector<FieldChange> changes;
    std::string reason;
    ASSERT_TRUE(ChangedFields(kRecord, amended, changes, reason)) << reason;
    // The amendReason and reporting-time edits are bookkeeping and are left out, so only 3 changes
    // remain. They come in the order the fields appear in the later text, not in alphabetical
    // order.
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].field, "bp.systolic");
    // From and to values are JSON text, so strings keep their quotes. A field absent before, like
    // urine.protein, shows as "".
    EXPECT_EQ(changes[0].from, "\"148\"");
    EXPECT_EQ(changes[0].to, "\"152\"");
    EXPECT_EQ(changes[1].field, "vision.lenses");
    EXPECT_EQ(changes[1].from, "false");
    EXPECT_EQ(changes[1].to, "true");
    EXPECT_EQ(changes[2].field, "urine.protein");
    EXPECT_EQ(changes[2].from, "\"\"");
    EXPECT_EQ(changes[2].to, "\"Trace\"");

    // In the amendment JSON the quoted change values become plain JSON strings, and the quotes
    // inside the reason are escaped.
    EXPECT_EQ(
        AmendmentJson("2026-12-09T10:00:00-05:00", "Lab \"A\"", "Dr. E", {changes[0]}),
        R"({"at": "2026-12-09T10:00:00-05:00", "reason": "Lab \"A\"", "examinerName": "Dr. E", )"
        R"("changes": )"
        R"([{"field": "bp.systolic", "from": "148", "to": "152"}]})");
    // Text that is not JSON makes ChangedFields return false.
    EXPECT_FALSE(ChangedFields(kRecord, "not json", changes, reason));
}

}  // namespace
}  // namespace kelvarin
