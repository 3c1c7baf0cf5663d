// Page loading, print, the reference folder, the About box and the settings file.
#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <deque>

#include "TestHome.h"
#include "ViewFixture.h"
#include "app/AppSettings.h"
#include "app/KelvarinApp.h"
#include "host/LargeExchange.h"
#include "host/Scripts.h"
#include "res/Resources.h"
#include "res/Strings.h"

namespace kelvarin::testing {
namespace {

using HostTest = ViewTest;

TEST_F(HostTest, StartUpNavigatesToThePageBesideTheExecutable) {
    StartView();
    // Start-up must navigate exactly once, to the form page, without showing any message.
    ASSERT_EQ(m_browser.navigations.size(), 1u);
    EXPECT_EQ(m_browser.navigations[0], FormUrl());
    EXPECT_TRUE(m_shell.messages.empty());
}

TEST_F(HostTest, AMissingPageIsReportedWithItsPathAndNothingLoads) {
    // With no page and no document, nothing is navigated to and exactly one error box names the
    // expected page path under the executable's folder.
    m_browser.hasDocument = false;
    StartView(/*pageExists=*/false);
    EXPECT_TRUE(m_browser.navigations.empty());
    ASSERT_EQ(m_shell.messages.size(), 1u);
    EXPECT_EQ(m_shell.messages[0].text, "The Kelvarin HTML interface could not be found:\n\n" +
                                            m_exeFolder +
                                            "/html/kelvarin.html\n\nRebuild the project so the "
                                            "html folder is copied beside kelvarin.");
    EXPECT_EQ(m_shell.messages[0].icon, platform::MessageIcon::kError);
    EXPECT_EQ(m_shell.messages[0].caption, "Kelvarin");
    // Commands still run; those that need the page fail as they should.
    m_view->SaveRecord(false);
    EXPECT_EQ(m_shell.messages.back().text, strings::kCollectFailed);
}

TEST_F(HostTest, PrintPreparesBeforeEveryRequestEvenWhenPreparationFails) {
    StartView();
    // A page that cannot run its checks or its preparation prints as asked.
    m_browser.failingScripts = {"preparePrintPacket();", scripts::kPrintProblemsOfPacket,
                                scripts::kAskUnacceptedDates};
    m_view->Print();
    m_view->Print();
    m_view->PrintPreview();
    const std::string dates = scripts::kAskUnacceptedDates;
    const std::string check = scripts::kPrintProblemsOfPacket;
    const std::string name = scripts::kAskNameParts;  // for the file name offered
    // Each print or preview runs the same sequence again: unaccepted dates, the problem check,
    // preparation, and the name parts for the offered file name. Only then does the print or
    // preview happen.
    EXPECT_EQ(m_browser.log,
              (std::vector<std::string>{dates, check, "preparePrintPacket();", name, "print", dates,
                                        check, "preparePrintPacket();", name, "print", dates, check,
                                        "preparePrintPacket();", name, "preview"}));
    EXPECT_TRUE(m_shell.questions.empty());
    // A cancelled print dialog prints nothing.
    m_shell.printAnswer.reset();
    m_view->Print();
    EXPECT_EQ(m_browser.prints, 2);
}

TEST_F(HostTest, APrintWithProblemsAsksFirstAndACleanOneDoesNot) {
    using Part = CKelvarinView::PrintPart;
    // The certificate runs its refusal check before its own problem check. The packet runs only
    // the problem check, so a refusal never affects the packet.
    const std::string packetCheck = std::string(scripts::kPrintProblemsOfPacket) + "\n";
    const std::string certificateCheck = std::string(scripts::kCertificateRefusal) + "\n" +
                                         scripts::kPrintProblemsOfCertificate + "\n";
    const std::string refusalCheck = std::string(scripts::kCertificateRefusal) + "\n";
    const std::string refused = std::string("question: ") + strings::kCertificateRefused + "\n";
    const std::string asked = std::string("question: ") + strings::kPrintProblemsQuestion + "\n";
    const std::string askedCertificate =
        std::string("question: ") + strings::kCertificateProblemsQuestion + "\n";
    // Effects lists the scripts run and the print or preview, followed by the question asked.
    // Answer 0 goes to the first problem and answer 1 prints anyway. An empty answer list means
    // the box was closed.
    struct Case {
        const char* name;
        std::string problems;
        std::string refusal;
        std::deque<int> answers;
        Part part;
        bool preview;
        std::string effects;
    } const cases[] = {
        {"clean", "", "", {}, Part::kPacket, false, packetCheck + "preparePrintPacket();\nprint\n"},
        {"clean preview",
         "",
         "",
         {},
         Part::kPacket,
         true,
         packetCheck + "preparePrintPacket();\npreview\n"},
        {"clean certificate",
         "",
         "",
         {},
         Part::kCertificate,
         false,
         certificateCheck + "prepareCertificatePacket();\nprint\n"},
        {"the packet is never refused",
         "",
         "No determination.",
         {},
         Part::kPacket,
         false,
         packetCheck + "preparePrintPacket();\nprint\n"},
        {"print anyway",
         "A\nB",
         "",
         {1},
         Part::kPacket,
         false,
         packetCheck + "preparePrintPacket();\nprint\n" + asked},
        {"go to the first problem",
         "A\nB",
         "",
         {0},
         Part::kPacket,
         false,
         packetCheck + "showFirstPrintProblem();\n" + asked},
        {"closed, which is going to it",
         "A",
         "",
         {},
         Part::kPacket,
         true,
         packetCheck + "showFirstPrintProblem();\n" + asked},
        {"certificate preview anyway",
         "A",
         "",
         {1},
         Part::kCertificate,
         true,
         certificateCheck + "prepareCertificatePacket();\npreview\n" + askedCertificate},
        // A certificate that should not exist is refused, with no way to print it anyway.
        {"certificate refused, going to the first reason",
         "A",
         "No determination.\nNo expiration date.",
         {0},
         Part::kCertificate,
         false,
         refusalCheck + "showFirstPrintProblem();\n" + refused},
        {"certificate preview refused, closed",
         "",
         "No determination.",
         {1},
         Part::kCertificate,
         true,
         refusalCheck + refused},
    };
    // Each case starts from cleared effects and its own fake results for problems and refusal, so
    // nothing carries over between cases.
    StartView();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearEffects();
        m_printProblems = c.problems;
        m_certificateRefusal = c.refusal;
        m_shell.questionAnswers = c.answers;
        if (c.preview) {
            m_view->PrintPreview(c.part);
        } else {
            m_view->Print(c.part);
        }
        EXPECT_EQ(Effects(), c.effects);
    }
    // The examiner sees every problem, one per line, and the two choices.
    ASSERT_FALSE(m_shell.questions.empty());
    ClearEffects();
    m_printProblems = "Determination: choose one.\nExpiration date: too late.\n";
    m_view->Print();
    ASSERT_EQ(m_shell.questions.size(), 1u);
    const platform::Question& question = m_shell.questions[0];
    // Each problem line gets a bullet. The trailing newline in the problems text adds no empty
    // bullet.
    EXPECT_EQ(question.detail,
              "\u2022 Determination: choose one.\n\u2022 Expiration date: too late.");
    EXPECT_EQ(question.buttons,
              (std::vector<std::string>{strings::kGoToFirstProblem, strings::kPrintAnyway}));
    EXPECT_EQ(question.defaultButton, 0);
    // Closing the box counts as button 0, going to the first problem, so a print never happens
    // without an explicit choice.
    EXPECT_EQ(question.CancelIndex(), 0);
    // A refusal lists its reasons and offers no way to print.
    ClearEffects();
    const int printed = m_browser.prints;
    m_certificateRefusal = "There is no determination.\nNo expiration date.";
    m_view->Print(Part::kCertificate);
    ASSERT_EQ(m_shell.questions.size(), 1u);
    EXPECT_EQ(m_shell.questions[0].detail,
              "\u2022 There is no determination.\n\u2022 No expiration date.");
    EXPECT_EQ(m_shell.questions[0].buttons,
              (std::vector<std::string>{strings::kGoToFirstProblem, strings::kButtonClose}));
    // For a refusal, closing means the Close button, and the print count shows nothing was
    // printed.
    EXPECT_EQ(m_shell.questions[0].CancelIndex(), 1);
    EXPECT_EQ(m_browser.prints, printed);
}

TEST_F(HostTest, ReferenceFormsOpenWhileTheFolderExists) {
    FakeShell shell;
    const std::string folder = m_exeFolder + "/Reference Forms";
    // The folder does not exist yet, so the first call reports an error. After g_mkdir the same
    // call opens the folder.
    OpenReferenceForms(shell, m_exeFolder);
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].text,
              "The included FMCSA Reference Forms folder could not be found.");
    EXPECT_EQ(shell.messages[0].icon, platform::MessageIcon::kError);
    g_mkdir(folder.c_str(), 0700);
    OpenReferenceForms(shell, m_exeFolder);
    EXPECT_EQ(shell.openedFolders, std::vector<std::string>{folder});
    // An empty executable folder does nothing at all, not even a message, as the unchanged count
    // shows.
    OpenReferenceForms(shell, "");  // executable folder unknown: nothing
    EXPECT_EQ(shell.messages.size(), 1u);
    // No application could show it.
    shell.openFolderResult = false;
    OpenReferenceForms(shell, m_exeFolder);
    ASSERT_EQ(shell.messages.size(), 2u);
    EXPECT_EQ(shell.messages[1].text,
              "The included FMCSA Reference Forms folder could not be opened:\n\n" + folder +
                  "\n\nNo application for showing folders could be started.");
    EXPECT_EQ(shell.messages[1].icon, platform::MessageIcon::kError);
}

TEST_F(HostTest, ThePacketIsLaidOutUnderTheBoundOfLargeExchanges) {
    StartView();
    std::vector<unsigned> bounds;
    for (const char* prepare : {scripts::kPreparePrintPacket, scripts::kPrepareCertificatePacket}) {
        // The callback runs while a preparation script executes and records the timeout in force
        // at that moment. Both packet and certificate must run under kLargeExchangeSeconds.
        m_browser.scriptEffects[prepare] = [&](std::string&) {
            bounds.push_back(m_browser.scriptTimeout);
        };
    }
    m_view->Print();
    m_view->PrintPreview(CKelvarinView::PrintPart::kCertificate);
    EXPECT_EQ(bounds, (std::vector<unsigned>{kLargeExchangeSeconds, kLargeExchangeSeconds}));
    // A timeout of 0 afterwards shows the larger bound was restored once preparation finished.
    EXPECT_EQ(m_browser.scriptTimeout, 0u);  // the usual bound again after
}

TEST_F(HostTest, AFailedPrintOrPreviewSaysWhatFailedAndWhy) {
    StartView();
    m_view->Print();
    m_view->PrintPreview();
    EXPECT_TRUE(m_shell.messages.empty());

    // The fake print and preview errors are passed through after a fixed sentence naming what
    // failed.
    m_browser.printError = "Error printing to the file: No space left on device";
    m_browser.previewError = "The printed packet has no pages.";
    m_view->Print();
    m_view->PrintPreview();
    ASSERT_EQ(m_shell.messages.size(), 2u);
    EXPECT_EQ(m_shell.messages[0].text,
              "The examination packet could not be printed.\n\nError printing to the file: No "
              "space left on device");
    EXPECT_EQ(m_shell.messages[1].text,
              "The print preview could not be shown.\n\nThe printed packet has no pages.");
    for (const auto& message : m_shell.messages) {
        EXPECT_EQ(message.icon, platform::MessageIcon::kError);
        EXPECT_EQ(message.caption, "Kelvarin");
    }
}

TEST(ProposedFileNameTest, NamesTheDriverWithWhatFileSystemsAccept) {
    struct Case {
        const char* last;
        const char* first;
        const char* date;
        const char* extension;
        std::string expected;
    };
    const std::string longName(300, 'x');
    const Case cases[] = {
        {"O'Doe/Smith", "Jane", "2026-12-01", "kelvarin", "O'Doe-Smith Jane 2026-12-01.kelvarin"},
        {"  Mu\u00f1oz  ", "Ana\tMar\u00eda", "", "pdf", "Mu\u00f1oz Ana Mar\u00eda.pdf"},
        {"..hidden", "", "2026-12-01", "pdf", "hidden 2026-12-01.pdf"},
        {"a:b*c?\"<>|\\", "\x01z", "", "pdf", "a-b-c------ -z.pdf"},
        {"", "", "2026-12-01", "pdf", "DOT-Driver.pdf"},
        {" . ", "", "", "kelvarin", "DOT-Driver.kelvarin"},
        {longName.c_str(), "", "", "pdf", std::string(251, 'x') + ".pdf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProposedRecordFileName(c.last, c.first, c.date, c.extension), c.expected)
            << c.last;
    }
    // The certificate alone never proposes the packet's name.
    EXPECT_EQ(ProposedRecordFileName("Doe", "Jane", "2026-12-01", "pdf", "certificate"),
              "Doe Jane 2026-12-01 certificate.pdf");
    EXPECT_EQ(ProposedRecordFileName("", "", "", "pdf", "certificate"),
              "DOT-Driver certificate.pdf");
    // The " certificate" suffix stays whole, so the name is cut to 239 bytes: 239 + 16 for "
    // certificate.pdf" = 255.
    EXPECT_EQ(ProposedRecordFileName(longName, "", "", "pdf", "certificate"),
              std::string(239, 'x') + " certificate.pdf");
    // A cut at 255 bytes never splits a character.
    std::string umlauts;
    for (int i = 0; i < 200; ++i) {
        umlauts += "\u00fc";
    }
    // Each ü is 2 bytes. 251 bytes would split the 126th character, so the cut falls back to 250
    // bytes (125 characters), giving 254 bytes with ".pdf".
    const std::string cut = ProposedRecordFileName(umlauts, "", "", "pdf");
    EXPECT_EQ(cut, umlauts.substr(0, 250) + ".pdf");
    EXPECT_TRUE(g_utf8_validate(cut.c_str(), -1, nullptr));
}

TEST(AboutTest, TenLines) {
    FakeShell shell;
    // The whole About text, its caption and its information icon are checked exactly.
    ShowAboutBox(shell);
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].caption, "About Kelvarin");
    EXPECT_EQ(shell.messages[0].icon, platform::MessageIcon::kInformation);
    EXPECT_EQ(shell.messages[0].text,
              "Kelvarin\nSoftware Version 2.00\n\nOstrowen\nhttps://www.ostrowen.example\n"
              "+1 555 0100\n\nKelvarin is a native desktop application built on GTK that shows "
              "its examination form in an embedded WebKit HTML view.\nIncludes the DOT/FMCSA "
              "medical examination workflow and bundled FMCSA reference forms.\nDriver data "
              "stays on this computer or a location selected by the user.");
}

TEST(CommandLineTest, Arguments) {
    std::string error;
    // The lambda puts the program name in front, as argv has it. The const_cast is needed because
    // ParseCommandLine takes char**.
    auto parse = [&](std::vector<const char*> args) {
        args.insert(args.begin(), "kelvarin");
        return ParseCommandLine(static_cast<int>(args.size()), const_cast<char**>(args.data()),
                                error);
    };
    EXPECT_EQ(parse({})->fileName, "");
    EXPECT_TRUE(parse({"--version"})->showVersion);
    EXPECT_EQ(parse({"/records/a b.kelvarin"})->fileName, "/records/a b.kelvarin");
    gchar* cwd = g_get_current_dir();
    // A relative file name is made absolute against the current directory.
    EXPECT_EQ(parse({"rel.kelvarin"})->fileName, std::string(cwd) + "/rel.kelvarin");
    g_free(cwd);
    // An unknown switch, or more than one file, gives a result that tests false.
    EXPECT_FALSE(parse({"--no-such-switch"}));
    EXPECT_FALSE(parse({"a.kelvarin", "b.kelvarin"}));
}

class SettingsTest : public ::testing::Test {
  protected:
    // The whole settings tree is removed first, so each test starts as a first run.
    void SetUp() override {
        m_path = TestHome() + "/settings-test/Ostrowen/Kelvarin.conf";
        RemoveTree(TestHome() + "/settings-test");
    }
    // "<missing>" stands for a file that could not be read, so tests can compare without a
    // separate check.
    std::string Contents() const {
        gchar* data = nullptr;
        if (!g_file_get_contents(m_path.c_str(), &data, nullptr, nullptr)) {
            return "<missing>";
        }
        std::string text(data);
        g_free(data);
        return text;
    }
    std::string m_path;
};

TEST_F(SettingsTest, FirstRunCreatesTheFileAndRecentFilesRoundTrip) {
    CAppSettings settings(m_path);
    settings.Load(true, 4);
    EXPECT_NE(Contents(), "<missing>");
    // With a limit of 4 the list keeps the newest first. /a to /e give e d c b, dropping /a, and
    // adding /c again moves it to the front: c e d b.
    for (const char* path : {"/a", "/b", "/c", "/d", "/e", "/c"}) {
        settings.AddToRecentFileList(path);
    }
    ASSERT_TRUE(settings.Save());
    CAppSettings again(m_path);
    again.Load(true, 4);
    EXPECT_EQ(again.RecentFiles(), (std::vector<std::string>{"/c", "/e", "/d", "/b"}));
    EXPECT_NE(Contents().find("[Settings]"), std::string::npos);

    // With the desktop's recent-file history off, the list is neither read nor kept.
    CAppSettings noHistory(m_path);
    // Loading with history off ignores the stored list and keeps none, and saving then removes the
    // recent-file section from the file.
    noHistory.Load(false, 4);
    noHistory.AddToRecentFileList("/z");
    EXPECT_TRUE(noHistory.RecentFiles().empty());
    ASSERT_TRUE(noHistory.Save());
    EXPECT_EQ(Contents().find("Recent File List"), std::string::npos);
}

TEST_F(SettingsTest, AFileThatCannotBeMadeIsReportedWithItsReason) {
    // The settings folder's place is taken by a file, so nothing can be made there.
    const std::string blocked = TestHome() + "/settings-blocked";
    // A plain file sits where the settings folder's parent must go, so the folder cannot be
    // created.
    ASSERT_TRUE(g_file_set_contents(blocked.c_str(), "", -1, nullptr));
    CAppSettings settings(blocked + "/Ostrowen/Kelvarin.conf");
    const Status loaded = settings.Load(true, 4);
    EXPECT_FALSE(loaded.ok());
    // The failed status names both the system reason and the settings file.
    EXPECT_NE(loaded.ToString().find("Not a directory"), std::string::npos) << loaded.ToString();
    EXPECT_NE(loaded.ToString().find("Kelvarin.conf"), std::string::npos) << loaded.ToString();
    // Usable all the same, with the defaults.
    EXPECT_TRUE(settings.Loaded());
    EXPECT_TRUE(settings.RecentFiles().empty());
    EXPECT_TRUE(CAppSettings(m_path).Load(true, 4).ok());
}

TEST_F(SettingsTest, RegisterFoldersSavedByAnotherInstanceAreKept) {
    CAppSettings first(m_path);
    first.Load(true, 4);
    first.SetRegisterFolders({"/srv/old", "/srv/gone"});
    ASSERT_TRUE(first.Save());

    // A second instance starts, then adds a folder; the first one removes one
    // and adds another, and exits last.
    CAppSettings second(m_path);
    second.Load(true, 4);
    second.SetRegisterFolders({"/srv/old", "/srv/gone", "/srv/second"});
    ASSERT_TRUE(second.Save());
    first.SetRegisterFolders({"/srv/old", "/srv/first"});
    ASSERT_TRUE(first.Save());
    const std::vector<std::string> merged = {"/srv/old", "/srv/first", "/srv/second"};
    // Saving merges with the file. The first instance's removal of "/srv/gone" wins because it had
    // seen that folder, and "/srv/second", which it never knew of, is kept after its own list.
    EXPECT_EQ(first.RegisterFolders(), merged);
    EXPECT_EQ(CAppSettings::ReadRegisterFolders(m_path), merged);

    // The second instance exits with its stale list: nothing of the first is lost,
    // and what it kept itself comes back.
    ASSERT_TRUE(second.Save());
    // The second instance still holds "/srv/gone", so its save brings it back, and "/srv/first"
    // from the file is appended after the saver's own list.
    EXPECT_EQ(CAppSettings::ReadRegisterFolders(m_path),
              (std::vector<std::string>{"/srv/old", "/srv/gone", "/srv/second", "/srv/first"}));
}

TEST_F(SettingsTest, ACorruptFileIsSetAsideAndDefaultsUsed) {
    g_mkdir_with_parents((TestHome() + "/settings-test/Ostrowen").c_str(), 0700);
    // The missing ']' and the invalid byte 0xFF make the file unreadable as settings.
    ASSERT_TRUE(g_file_set_contents(m_path.c_str(), "[Settings\nPreviewPages=\xFF\n", -1, nullptr));
    CAppSettings settings(m_path);
    settings.Load(true, 4);
    EXPECT_TRUE(settings.RecentFiles().empty());
    // The unreadable file is kept beside it with ".bad" added, and a fresh file with defaults is
    // written in its place.
    EXPECT_TRUE(g_file_test((m_path + ".bad").c_str(), G_FILE_TEST_EXISTS));
    EXPECT_NE(Contents().find("[Settings]"), std::string::npos);

    // A sound file is read again; a key nothing uses any more is dropped when saving.
    ASSERT_TRUE(g_file_set_contents(m_path.c_str(),
                                    "[Recent File List]\nFile1=/r/a.kelvarin\n"
                                    "[Settings]\nPreviewPages=3\n",
                                    -1, nullptr));
    // Load can be called again on the same object and re-reads a sound file. Saving keeps the
    // recent file and drops PreviewPages.
    settings.Load(true, 4);
    EXPECT_EQ(settings.RecentFiles(), (std::vector<std::string>{"/r/a.kelvarin"}));
    ASSERT_TRUE(settings.Save());
    EXPECT_NE(Contents().find("File1=/r/a.kelvarin"), std::string::npos);
    EXPECT_EQ(Contents().find("PreviewPages"), std::string::npos);
}

}  // namespace
}  // namespace kelvarin::testing
