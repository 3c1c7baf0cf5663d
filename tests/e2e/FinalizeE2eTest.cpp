// Finalizing, the lock on a finalized record and the amendments of a pending
// one, through the real window, the real page and real files.
#include <glib.h>
#include <simdjson.h>

#include <map>

#include "e2e/Harness.h"
#include "e2e/ScratchFolderTest.h"
#include "records/Finalization.h"
#include "register/RegisterIndex.h"
#include "res/Resources.h"
#include "tools/RecordGenerator.h"

namespace kelvarin::e2e {
namespace {

// True when part occurs anywhere in text; an empty part always matches, because find("") returns
// 0.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

void Click(AppRun& run, const std::string& command) {
    // The selector is the page's link to kelvarin:command. A missing link fails the check but the
    // test goes on, since this is EXPECT and not ASSERT.
    EXPECT_TRUE(run.Click("a[href=\"kelvarin:" + command + "\"]")) << "the page has no " << command;
}

// The record text of a file, without its byte-order mark.
std::string RecordOf(const std::string& path) {
    const std::string bytes = ReadBytes(path);
    // rfind with position 0 only tests whether the text starts with the three marker bytes. When
    // it does, substr(3) drops exactly those bytes and nothing more.
    return bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? bytes.substr(3) : bytes;
}

std::string Day(int days) {
    // A negative count gives a past date: Day(-10) is the exam date of a record examined ten days
    // ago.
    return reg::AddDaysIso(reg::TodayIso(), days);
}

// What the page shows of the record's status, and whether its form takes input.
std::string StatusShown(AppRun& run) {
    // A hidden status element reads as "". Tests can therefore compare against "" for "no status
    // shown", whatever text the hidden element still holds.
    return run.Eval(
        "document.getElementById('finalStatus').hidden ? '' : "
        "document.getElementById('finalStatus').textContent");
}
bool FormLocked(AppRun& run) {
    // The systolic field stands for the whole form. Eval returns the JS boolean as the string
    // "true" or "false". Any other result, such as "<error>" when the field is missing, counts as
    // not locked.
    return run.Eval(
               "String(document.querySelector('#form [data-field=\"bp.systolic\"]').disabled)") ==
           "true";
}

// The amendments of a record file: each one's reason and changed fields.
std::vector<std::pair<std::string, std::vector<std::string>>> Amendments(const std::string& path) {
    std::vector<std::pair<std::string, std::vector<std::string>>> list;
    simdjson::dom::parser parser;
    const std::string text = RecordOf(path);
    simdjson::dom::array amendments;
    // A record that has no amendments array, or that does not parse, gives an empty list. The
    // tests read an empty list as "nothing amended yet".
    if (parser.parse(text).at_key("amendments").get(amendments) != simdjson::SUCCESS) {
        return list;
    }
    for (simdjson::dom::element amendment : amendments) {
        std::string_view reason;
        // A missing reason fails the check and leaves reason empty, so the pair is still added.
        EXPECT_EQ(amendment["reason"].get(reason), simdjson::SUCCESS);
        std::vector<std::string> fields;
        // Fields are kept in the order the record lists its changes. The expected lists in the
        // amendment test depend on that order.
        for (simdjson::dom::element change : amendment["changes"].get_array()) {
            fields.emplace_back(std::string_view(change["field"]));
        }
        list.emplace_back(std::string(reason), fields);
    }
    return list;
}

// A pending examination dated days before today.
std::map<std::string, std::string> Pending(int daysAgo) {
    // The follow-up date is 30 days after the exam, and there is no certificate expiration. The
    // tests expect Pending(10) to show 35 days left of a 45-day window (45 - 10 = 35), and
    // Pending(46) to be past it.
    return {{"exam.date", Day(-daysAgo)},
            {"federal.outcome", "pending"},
            {"federal.pendingReason", "Awaiting the sleep study."},
            {"federal.followUpDate", Day(-daysAgo + 30)},
            {"certificate.expirationDate", ""},
            {"driver.lastName", "Pendleton"},
            {"driver.firstName", "Pat"}};
}

class FinalizeE2e : public ScratchFolderTest {};

// Each TEST_F gets its own m_folder from ScratchFolderTest, and the record files of that test are
// written there.
TEST_F(FinalizeE2e, AFinalizedExamIsStampedWithItsDigestAndCannotBeSaved) {
    const Installation installation = Installation::Product();
    const std::string path = m_folder + "/final.kelvarin";
    RunApplication(installation, {}, [&](AppRun& run) {
        Await(run.View().FillTestData());
        // These are the queued answers for finalizing: the file chooser gets path, and the
        // confirmation gets its first button.
        run.shell.fileAnswers = {path};
        run.shell.questionAnswers = {0};  // Finalize
        Click(run, "finalize");
        ASSERT_TRUE(RunUntil([&] { return Has(StatusShown(run), "Finalized"); }));
        // File choosers are recorded apart from questions, so the confirmation is the only
        // question counted here.
        ASSERT_EQ(run.shell.questions.size(), 1u);
        EXPECT_EQ(run.shell.questions[0].text,
                  "Finalize the examination of Testwood, Marcus? The report can no longer be "
                  "changed.");

        const std::string text = RecordOf(path);
        std::string why;
        // The digest is computed again from the bytes on disk. why holds the reason when no digest
        // can be taken, and it is printed if the size check fails.
        const std::string digest = ContentDigest(text, why);
        ASSERT_EQ(digest.size(), 64u) << why;
        // The stamp is read back from the same text, so a matching digest shows that the stamp
        // covers exactly what was saved.
        const RecordStatus status = StatusOfText(text, reg::TodayIso());
        EXPECT_EQ(status.stamp.digest, digest);
        EXPECT_EQ(status.state, RecordState::kFinalized);
        EXPECT_FALSE(status.stamp.examinerName.empty());
        EXPECT_FALSE(status.stamp.registryNumber.empty());
        EXPECT_TRUE(Has(StatusShown(run), "by " + status.stamp.examinerName)) << StatusShown(run);
        EXPECT_TRUE(FormLocked(run));

        // Save, Fill Test Data and Apply Defaults say why not, and change nothing.
        for (const int command : {ID_FILE_SAVE, ID_TOOLS_FILL_TEST_DATA, ID_TOOLS_APPLY_DEFAULTS}) {
            // Counting from asked makes each refused command add exactly one question, whatever
            // questions came before it.
            const std::size_t asked = run.shell.questions.size();
            run.app.GetMainFrame()->OnCommand(command);
            ASSERT_TRUE(RunUntil([&] { return run.shell.questions.size() == asked + 1; }));
            EXPECT_TRUE(Has(run.shell.questions.back().text, "can no longer be changed"));
        }
        // Waiting for idle first means any write the refused commands had queued would already be
        // on disk when the bytes are compared.
        ASSERT_TRUE(run.WaitForIdle());
        EXPECT_EQ(RecordOf(path), text);

        // Reporting to the National Registry is bookkeeping: the digest still holds.
        Await(run.View().MarkReported());
        // This polls the file, not the page, until the report time has been written into it.
        ASSERT_TRUE(RunUntil([&] { return Has(RecordOf(path), "nationalRegistry.reportedAt"); }));
        EXPECT_EQ(StatusOfText(RecordOf(path), reg::TodayIso()).state, RecordState::kFinalized);
    });
}

TEST_F(FinalizeE2e, AnExamWithAProblemIsNotFinalizedAndTheProblemIsNamed) {
    const Installation installation = Installation::Product();
    RunApplication(installation, {}, [&](AppRun& run) {
        Await(run.View().FillTestData());
        // Clearing the examiner's registry number is the problem that must block finalizing.
        run.Type("examiner.registryNumber", "");
        run.shell.questionAnswers = {1};  // Close
        Click(run, "finalize");
        ASSERT_TRUE(RunUntil([&] { return run.shell.questions.size() == 1; }));
        const platform::Question& refused = run.shell.questions[0];
        EXPECT_TRUE(Has(refused.text, "cannot be finalized")) << refused.text;
        EXPECT_TRUE(Has(refused.detail, "National Registry")) << refused.detail;
        ASSERT_TRUE(run.WaitForIdle());
        // No file chooser opened, no status is shown and the form still takes input. Together
        // these show that nothing was finalized or saved.
        EXPECT_TRUE(run.shell.fileDialogs.empty());
        EXPECT_EQ(StatusShown(run), "");
        EXPECT_FALSE(FormLocked(run));
    });
}

TEST_F(FinalizeE2e, APendingRecordAmendedTwiceKeepsBothAmendmentsWithTheirFields) {
    const Installation installation = Installation::Product();
    const std::string path = m_folder + "/pending.kelvarin";
    // The record is written before start-up and named on the command line, so the program opens it
    // as part of the load handling that WaitForPage waits for.
    ASSERT_TRUE(tools::WriteRecord(path, Pending(10)));
    RunApplication(installation, {path}, [&](AppRun& run) {
        ASSERT_TRUE(RunUntil([&] { return Has(StatusShown(run), "35 days left"); }))
            << StatusShown(run);
        EXPECT_FALSE(FormLocked(run));

        // Without a reason the save asks for one and saves nothing.
        run.Type("bp.systolic", "132");
        run.shell.questionAnswers = {0};  // Go to the Reason
        run.app.GetMainFrame()->OnCommand(ID_FILE_SAVE);
        ASSERT_TRUE(RunUntil([&] { return run.shell.questions.size() == 1; }));
        EXPECT_TRUE(Has(run.shell.questions[0].text, "give the reason"));
        // The first button of the question moves the keyboard focus to the reason field. The file
        // must still hold no amendment.
        ASSERT_TRUE(RunUntil(
            [&] { return run.Eval("document.activeElement.name") == "federal.amendReason"; }));
        EXPECT_TRUE(Amendments(path).empty());

        run.Type("federal.amendReason", "Repeat blood pressure reading.");
        run.app.GetMainFrame()->OnCommand(ID_FILE_SAVE);
        // Each save that has a reason adds one amendment. The later checks show it lists only the
        // fields changed since the previous save, so systolic is not repeated in the second one.
        ASSERT_TRUE(RunUntil([&] { return Amendments(path).size() == 1; }));

        run.Type("bp.diastolic", "84");
        run.Type("urine.protein", "Trace");
        run.Type("federal.amendReason", "Lab results received.");
        run.app.GetMainFrame()->OnCommand(ID_FILE_SAVE);
        ASSERT_TRUE(RunUntil([&] { return Amendments(path).size() == 2; }));
        using Expected = std::vector<std::pair<std::string, std::vector<std::string>>>;
        EXPECT_EQ(Amendments(path),
                  (Expected{{"Repeat blood pressure reading.", {"bp.systolic"}},
                            {"Lab results received.", {"bp.diastolic", "urine.protein"}}}));
        // The first amendment keeps the old value next to the new one: the generated 148 becomes
        // 132.
        EXPECT_TRUE(Has(RecordOf(path), R"("from":"148","to":"132")")) << RecordOf(path);
        // Both are listed on the form.
        EXPECT_EQ(run.Eval("String(document.querySelectorAll('#amendmentList > ol > li').length)"),
                  "2");
    });
}

TEST_F(FinalizeE2e, APendingRecordPast45DaysRefusesAmendmentAndOffersANewExamination) {
    const Installation installation = Installation::Product();
    const std::string path = m_folder + "/late.kelvarin";
    // 46 days is one day past the 45-day window.
    ASSERT_TRUE(tools::WriteRecord(path, Pending(46)));
    // The bytes are taken before start-up to show that neither opening the record nor the refused
    // save writes the file.
    const std::string before = ReadBytes(path);
    RunApplication(installation, {path}, [&](AppRun& run) {
        ASSERT_TRUE(RunUntil([&] { return Has(StatusShown(run), "more than 45 days"); }));
        EXPECT_TRUE(FormLocked(run));
        run.shell.questionAnswers = {1};  // Close
        run.app.GetMainFrame()->OnCommand(ID_FILE_SAVE);
        ASSERT_TRUE(RunUntil([&] { return run.shell.questions.size() == 1; }));
        EXPECT_TRUE(Has(run.shell.questions[0].text, "more than 45 days"));
        // The leading underscore marks the GTK mnemonic. Here the answer is 1 (Close), so the
        // first button's action is not taken.
        EXPECT_EQ(run.shell.questions[0].buttons[0], "_New Examination from This Record");
        ASSERT_TRUE(run.WaitForIdle());
        EXPECT_EQ(ReadBytes(path), before);

        // The way forward: a new examination of the driver, which takes input.
        run.shell.questionAnswers = {0};
        // With 0 queued, the finalize link reaches the same refusal and takes its first button.
        // The new examination keeps the driver's name but has no status and no lock.
        Click(run, "finalize");
        ASSERT_TRUE(RunUntil([&] { return run.shell.WindowTitle() == "*Kelvarin"; }));
        EXPECT_EQ(run.Eval("KelvarinForm.get('driver.lastName')"), "Pendleton");
        EXPECT_FALSE(FormLocked(run));
        EXPECT_EQ(StatusShown(run), "");
    });
}

TEST_F(FinalizeE2e, AFinalizedRecordEditedOutsideOpensWithTheWarningOnEveryPage) {
    const Installation installation = Installation::Product();
    const std::string path = m_folder + "/edited.kelvarin";
    // The stamp's digest is taken over the text as generated, before the stamp itself is inserted
    // ahead of the last closing brace.
    std::string text = tools::RecordText({{"exam.date", Day(-3)}});
    std::string why;
    const FinalizationStamp stamp{
        "2026-12-14T10:30:00-05:00", "Dr. Example", "MD-1", "OH", "1234567890",
        ContentDigest(text, why)};
    text.insert(text.rfind('}'), ",\n  \"finalized\": " + StampJson(stamp) + "\n");
    // As a text editor would change it: one value, with CR LF line ends.
    text.replace(text.find("\"bp.systolic\": \"148\""), 20, "\"bp.systolic\": \"128\"");
    std::string crlf;
    for (char c : text) {
        // Every \n becomes \r\n, as a text editor using those line ends would write the file.
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    // A length of -1 makes g_file_set_contents write up to the terminating NUL.
    ASSERT_TRUE(g_file_set_contents(path.c_str(), crlf.c_str(), -1, nullptr));
    RunApplication(installation, {path}, [&](AppRun& run) {
        ASSERT_TRUE(RunUntil([&] { return Has(StatusShown(run), "Changed after finalizing"); }));
        // The stamp's time and examiner are shown in the page's date form.
        EXPECT_TRUE(Has(StatusShown(run), "12/14/2026 10:30 by Dr. Example")) << StatusShown(run);
        EXPECT_TRUE(FormLocked(run));
        run.Eval("preparePrintPacket()");
        const std::string sheets = run.Eval("String(document.querySelectorAll('.sheet').length)");
        // The print packet must have at least five sheets, and each of them must carry a
        // .sheet-changed element as a direct child.
        EXPECT_GE(std::stoi(sheets), 5);
        EXPECT_EQ(run.Eval("String(document.querySelectorAll('.sheet > .sheet-changed').length)"),
                  sheets);
    });
}

}  // namespace
}  // namespace kelvarin::e2e
