// Print, preview and the auxiliary commands in the real window and engine.
#include <cairo.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <poppler.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/Harness.h"
#include "e2e/ScratchFolderTest.h"
#include "platform/gtk/GtkPrinting.h"
#include "res/Resources.h"

namespace kelvarin::e2e {
namespace {

// Poppler opens files by URI, hence the conversion. The result is -1 when Poppler cannot read the
// file, so a poll for a count above 0 waits for a readable PDF with pages.
int PdfPageCount(const std::string& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    PopplerDocument* document = poppler_document_new_from_file(uri, nullptr, nullptr);
    g_free(uri);
    if (document == nullptr) {
        return -1;
    }
    const int pages = poppler_document_get_n_pages(document);
    g_object_unref(document);
    return pages;
}

// StartCommand takes a command name that the page or the menu may carry, as the failure message
// says; it is unlike the selector click in PracticeE2eTest.
void Click(AppRun& run, const std::string& command) {
    EXPECT_TRUE(run.StartCommand(command)) << "neither the page nor the menu has " << command;
}

// m_folder, used by every test below, comes from ScratchFolderTest.
class PrintE2e : public ScratchFolderTest {};

TEST_F(PrintE2e, PrintToFileGivesThePacketAndPreviewShowsTheSamePages) {
    const Installation installation = Installation::Product();
    RunApplication(installation, {}, [&](AppRun& run) {
        Await(run.View().FillTestData());
        const std::string pdf = m_folder + "/packet.pdf";
        // The scripted answer to the print dialog is a setup that prints to this PDF path.
        run.shell.printAnswer = platform::gtk::MakePdfPrintSetup(pdf);
        Click(run, "print");
        ASSERT_TRUE(RunUntil([&] { return PdfPageCount(pdf) > 0; }, 60));
        // Each .sheet element of the page must become one PDF page, so the count of sheets is what
        // the PDF is compared against.
        const int sheets =
            std::stoi(run.Eval("String(document.querySelectorAll('.sheet').length)"));
        EXPECT_GE(sheets, 2);  // the report, then the certificate on a page of its own
        EXPECT_EQ(PdfPageCount(pdf), sheets);
        // One print opened exactly one print dialog.
        EXPECT_EQ(run.shell.printDialogs, 1);
        // Printing to a file proposes the driver's name and the exam date.
        const std::string examDate = run.Eval("recordNameParts().split('\\n')[2]");
        ASSERT_EQ(examDate.size(), 10u) << examDate;
        EXPECT_EQ(run.shell.printFileNames,
                  std::vector<std::string>{"Testwood Marcus " + examDate + ".pdf"});

        platform::gtk::PreviewInfo shown;
        // The hook runs while the preview window is shown. The preview's PDF must exist then, and
        // closing the window from the hook lets the command return.
        platform::gtk::SetPreviewShownHookForTesting(
            [&](GtkWindow* window, const platform::gtk::PreviewInfo& info) {
                shown = info;
                EXPECT_TRUE(g_file_test(info.pdfPath.c_str(), G_FILE_TEST_EXISTS));
                gtk_window_close(window);
            });
        EXPECT_TRUE(run.Command(ID_FILE_PRINT_PREVIEW));
        // The preview shows as many pages as the page has sheets, the same as the printed file.
        EXPECT_EQ(shown.pageCount, sheets);
        ASSERT_FALSE(shown.pdfPath.empty());
        // Once the preview window has closed, its temporary PDF is gone.
        EXPECT_FALSE(g_file_test(shown.pdfPath.c_str(), G_FILE_TEST_EXISTS));
    });
}

TEST_F(PrintE2e, EveryPrintAndPreviewIsPreparedFirst) {
    // The fixture page records each call it receives in window.calls, so the test sees which calls
    // the print paths make.
    const Installation installation = Installation::Fixture("bridge.html");
    RunApplication(installation, {}, [&](AppRun& run) {
        run.shell.printAnswer = platform::gtk::MakePdfPrintSetup(m_folder + "/one.pdf");
        // follow starts a print from a kelvarin: link in the page; the next print goes through the
        // menu id.
        run.Eval("follow('kelvarin:print')");
        ASSERT_TRUE(RunUntil([&] { return run.shell.printDialogs == 1; }));
        run.shell.printAnswer = platform::gtk::MakePdfPrintSetup(m_folder + "/two.pdf");
        EXPECT_TRUE(run.Command(ID_FILE_PRINT));
        ASSERT_TRUE(RunUntil([&] { return PdfPageCount(m_folder + "/two.pdf") > 0; }, 60));
        // The first print, started from the page, also produced its file.
        EXPECT_GT(PdfPageCount(m_folder + "/one.pdf"), 0);
        int previews = 0;
        platform::gtk::SetPreviewShownHookForTesting(
            [&](GtkWindow* window, const platform::gtk::PreviewInfo&) {
                ++previews;
                gtk_window_close(window);
            });
        run.Eval("follow('kelvarin:preview')");
        ASSERT_TRUE(RunUntil([&] { return previews == 1; }, 60));
        // The two prints and the preview each called prepare once, before their output.
        EXPECT_EQ(run.Eval("JSON.stringify(window.calls)"),
                  "[\"prepare\",\"prepare\",\"prepare\"]");
        // A cancelled print dialog prints nothing, after the preparation all the same.
        run.shell.printAnswer.reset();
        EXPECT_TRUE(run.Command(ID_FILE_PRINT));
        // A fourth prepare shows the preparation ran before the dialog that was then cancelled.
        EXPECT_EQ(run.Eval("window.calls.length"), "4");
        EXPECT_TRUE(run.shell.messages.empty());

        // A print that fails says so, with the print operation's reason.
        run.shell.printAnswer = platform::gtk::MakePdfPrintSetup(m_folder + "/gone/packet.pdf");
        EXPECT_TRUE(run.Command(ID_FILE_PRINT));
        ASSERT_EQ(run.shell.messages.size(), 1u);
        const std::string head = "The examination packet could not be printed.\n\n";
        const std::string& text = run.shell.messages[0].text;
        // rfind with position 0 matches only at the start, so this checks that the message begins
        // with head.
        EXPECT_EQ(text.rfind(head, 0), 0u) << text;
        // Text beyond head is the reason the print operation gave.
        EXPECT_GT(text.size(), head.size()) << "no reason given";
        EXPECT_EQ(run.shell.messages[0].icon, platform::MessageIcon::kError);
    });
}

// The text of each page of a PDF; each page is also rendered to
// test-output/<name>-page-N.png in the build folder, to be looked at.
std::vector<std::string> PdfPages(const std::string& path, const std::string& name) {
    std::vector<std::string> texts;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    PopplerDocument* document = poppler_document_new_from_file(uri, nullptr, nullptr);
    g_free(uri);
    if (document == nullptr) {
        return texts;
    }
    // KELVARIN_BUILD_DIR is the build folder; the PNGs stay there after the test.
    const std::string output = std::string(KELVARIN_BUILD_DIR) + "/test-output";
    g_mkdir_with_parents(output.c_str(), 0755);
    for (int i = 0; i < poppler_document_get_n_pages(document); ++i) {
        PopplerPage* page = poppler_document_get_page(document, i);
        gchar* text = poppler_page_get_text(page);
        texts.emplace_back(text != nullptr ? text : "");
        g_free(text);
        double width = 0;
        double height = 0;
        poppler_page_get_size(page, &width, &height);
        // Each image is 1.5 times the page's size in points: a 612 by 792 page gives 918 by 1188
        // pixels.
        cairo_surface_t* surface = cairo_image_surface_create(
            CAIRO_FORMAT_RGB24, static_cast<int>(width * 1.5), static_cast<int>(height * 1.5));
        cairo_t* cr = cairo_create(surface);
        // A new RGB24 surface starts black, so it is painted white before the page is drawn on it.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        // The scale comes before rendering, so the page fills the enlarged surface.
        cairo_scale(cr, 1.5, 1.5);
        poppler_page_render_for_printing(page, cr);
        cairo_destroy(cr);
        const std::string png = output + "/" + name + "-page-" + std::to_string(i + 1) + ".png";
        // A PNG that cannot be written is not checked; the texts are still returned.
        cairo_surface_write_to_png(surface, png.c_str());
        cairo_surface_destroy(surface);
        g_object_unref(page);
    }
    g_object_unref(document);
    return texts;
}

// True when part occurs anywhere in text.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(PrintE2e, TheOfficialFormsPrintThroughTheProgramAndAConflictAsksFirst) {
    const Installation installation = Installation::Product();
    RunApplication(installation, {}, [&](AppRun& run) {
        ASSERT_TRUE(run.WaitForPage());
        Await(run.View().FillTestData());
        // A clean record prints without a question: the report, then the certificate.
        const std::string packet = m_folder + "/packet.pdf";
        run.shell.printAnswer = platform::gtk::MakePdfPrintSetup(packet);
        Click(run, "print");
        ASSERT_TRUE(RunUntil([&] { return PdfPageCount(packet) > 0; }, 60));
        // A record without conflicts reaches the print dialog with no question first.
        EXPECT_TRUE(run.shell.questions.empty());
        const std::vector<std::string> pages = PdfPages(packet, "e2e-packet-test-data");
        // At least the report's pages and the certificate are expected; the first is checked as
        // the report and the last as the certificate.
        ASSERT_GE(pages.size(), 3u);
        for (const char* part :
             {"U.S. Department of Transportation", "Federal Motor Carrier Safety Administration",
              "Medical Examination Report Form", "Form MCSA-5875", "OMB No.: 2126-0006",
              "Expiration Date: 03/31/2028", "Public Burden Statement", "Medical Programs Division",
              "This document contains sensitive information", "SECTION 1. Driver Information"}) {
            EXPECT_TRUE(Has(pages.front(), part)) << part;
        }
        const std::string& certificate = pages.back();
        for (const char* part : {"Medical Examiner's Certificate", "Form MCSA-5876",
                                 "OMB No. 2126-0006", "Expiration Date: 03/31/2028",
                                 "\u2612 Wearing corrective lenses", "Morgan E. Exampleton"}) {
            EXPECT_TRUE(Has(certificate, part)) << part;
        }
        // The certificate's text must not contain "Page ".
        EXPECT_FALSE(Has(certificate, "Page ")) << "the certificate has no page count";
        // No page may show a typed name, whether the placeholder or the filled driver's name.
        for (const std::string& page : pages) {
            EXPECT_FALSE(Has(page, "(typed name)"));
            EXPECT_FALSE(Has(page, "Marcus L. Testwood")) << "a typed name on a signature line";
        }

        // The certificate alone: one page, through the same print path.
        const std::string alone = m_folder + "/certificate.pdf";
        run.shell.printAnswer = platform::gtk::MakePdfPrintSetup(alone);
        Click(run, "print-certificate");
        ASSERT_TRUE(RunUntil([&] { return PdfPageCount(alone) > 0; }, 60));
        const std::vector<std::string> single = PdfPages(alone, "e2e-certificate-alone");
        // The certificate alone prints on a single page.
        ASSERT_EQ(single.size(), 1u);
        EXPECT_TRUE(Has(single[0], "Form MCSA-5876"));
        EXPECT_TRUE(run.shell.questions.empty());
        // Each proposes a name of its own, so the certificate never replaces the packet.
        const std::string examDate = run.Eval("KelvarinForm.get('exam.date')");
        // One proposed name for each print so far: the packet's, then the certificate's with "
        // certificate" added.
        ASSERT_EQ(run.shell.printFileNames.size(), 2u);
        EXPECT_EQ(run.shell.printFileNames[0], "Testwood Marcus " + examDate + ".pdf");
        EXPECT_EQ(run.shell.printFileNames[1], "Testwood Marcus " + examDate + " certificate.pdf");
        // The dialog count is kept so the refusals below can be shown to open no print dialog.
        int dialogs = run.shell.printDialogs;

        // A driver whose determination is pending gets no certificate, and no
        // way to print one anyway.
        run.Eval(
            "document.getElementById('f-federal-outcome--pending').click();"
            "document.getElementById('outcomeConfirm').click()");
        // The outcome is set through the page's own confirmation, and the test waits for the form
        // to report it.
        ASSERT_TRUE(
            RunUntil([&] { return run.Eval("KelvarinForm.get('federal.outcome')") == "pending"; }));
        for (const char* command : {"print-certificate", "preview-certificate"}) {
            // Answer 1 closes the refusal. Its two buttons must not offer printing anyway.
            run.shell.questionAnswers = {1};
            const std::size_t asked = run.shell.questions.size();
            Click(run, command);
            ASSERT_TRUE(RunUntil([&] { return run.shell.questions.size() == asked + 1; }));
            const platform::Question& refused = run.shell.questions.back();
            EXPECT_EQ(refused.text, "No certificate can be printed for this examination.");
            // The detail names the pending determination in quotes.
            EXPECT_TRUE(Has(refused.detail, "\"Determination pending")) << refused.detail;
            EXPECT_EQ(refused.buttons.size(), 2u);
            EXPECT_FALSE(Has(refused.buttons[0] + refused.buttons[1], "Anyway"));
        }
        ASSERT_TRUE(run.WaitForIdle());
        // Neither refused command opened a print dialog.
        EXPECT_EQ(run.shell.printDialogs, dialogs);
        run.shell.questionAnswers = {0};  // replace the pending form
        Await(run.View().FillTestData());
        // The test data restores a determination that allows a certificate.
        ASSERT_TRUE(RunUntil(
            [&] { return run.Eval("KelvarinForm.get('federal.outcome')") == "meet-monitoring"; }));
        run.shell.questions.clear();
        dialogs = run.shell.printDialogs;

        // Both determinations: the examiner is asked first. Going to the first
        // problem prints nothing and puts the focus on it.
        run.Eval("document.getElementById('f-state-outcome--meet').click()");
        // Answer 0 goes to the first problem.
        run.shell.questionAnswers = {0};
        Click(run, "print");
        ASSERT_TRUE(RunUntil([&] { return run.shell.questions.size() == 1; }));
        const platform::Question& question = run.shell.questions[0];
        EXPECT_TRUE(Has(question.detail, "Medical Examiner Determination (Federal) and (State)"))
            << question.detail;
        // That answer opened no print dialog.
        EXPECT_EQ(run.shell.printDialogs, dialogs);
        // The focus moves to the state determination field, which is polled until it holds.
        EXPECT_TRUE(
            RunUntil([&] { return run.Eval("document.activeElement.name") == "state.outcome"; }));
        // Printing anyway prints.
        const std::string anyway = m_folder + "/anyway.pdf";
        run.shell.printAnswer = platform::gtk::MakePdfPrintSetup(anyway);
        // Answer 1 prints despite the conflict: the same question is asked again and the dialog
        // opens.
        run.shell.questionAnswers = {1};
        Click(run, "print");
        ASSERT_TRUE(RunUntil([&] { return PdfPageCount(anyway) > 0; }, 60));
        EXPECT_EQ(run.shell.questions.size(), 2u);
        // Only the print that was allowed added a dialog.
        EXPECT_EQ(run.shell.printDialogs, dialogs + 1);
    });
}

TEST_F(PrintE2e, ReferenceFormsOpenInTheDefaultHandlerWhileTheFolderExists) {
    // A recording handler for folders, the default one in this test's XDG folders.
    const std::string log = m_folder + "/opened.txt";
    const std::string apps = DataHome() + "/applications";
    g_mkdir_with_parents(apps.c_str(), 0700);
    // In a desktop file %% is a literal %, so the handler runs printf "%s\n" with the path %f
    // supplies. It appends one line per opened folder to the log.
    std::ofstream(apps + "/kelvarin-test-recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nMimeType=inode/directory;\n"
        << "Exec=sh -c 'printf \"%%s\\\\n\" \"$1\" >> \"" << log << "\"' recorder %f\n";
    // This mimeapps.list makes the recorder the default handler for folders in the test's config
    // home.
    std::ofstream(ConfigHome() + "/mimeapps.list")
        << "[Default Applications]\ninode/directory=kelvarin-test-recorder.desktop\n";

    const Installation installation = Installation::Product();
    // The reference folder is expected beside the program, under exeFolder.
    const std::string folder = installation.exeFolder + "/Reference Forms";
    ASSERT_TRUE(g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR));
    RunApplication(installation, {}, [&](AppRun& run) {
        Click(run, "reference");
        // The handler creates its log before it writes the line: wait for the line.
        ASSERT_TRUE(RunUntil([&] { return ReadBytes(log) == folder + "\n"; }, 20))
            << ReadBytes(log);
        EXPECT_TRUE(run.shell.messages.empty());

        // Renaming the folder away makes it missing while the program runs.
        ASSERT_EQ(g_rename(folder.c_str(), (folder + " (old)").c_str()), 0);
        // The error message is checked right after Command returns, with no waiting.
        EXPECT_TRUE(run.Command(ID_TOOLS_REFERENCE_FORMS));
        ASSERT_EQ(run.shell.messages.size(), 1u);
        EXPECT_EQ(run.shell.messages[0].text,
                  "The included FMCSA Reference Forms folder could not be found.");
        EXPECT_EQ(run.shell.messages[0].icon, platform::MessageIcon::kError);
        EXPECT_EQ(run.shell.messages[0].caption, "Kelvarin");

        // After the folder is restored, the same command opens it again and a second line is
        // appended.
        ASSERT_EQ(g_rename((folder + " (old)").c_str(), folder.c_str()), 0);
        Click(run, "reference");
        ASSERT_TRUE(RunUntil([&] { return ReadBytes(log) == folder + "\n" + folder + "\n"; }))
            << ReadBytes(log);
    });
}

TEST_F(PrintE2e, AboutBoxLineByLine) {
    const Installation installation = Installation::Product();
    RunApplication(installation, {}, [&](AppRun& run) {
        Click(run, "about");
        ASSERT_TRUE(RunUntil([&] { return !run.shell.messages.empty(); }));
        const auto& about = run.shell.messages[0];
        EXPECT_EQ(about.caption, "About Kelvarin");
        EXPECT_EQ(about.icon, platform::MessageIcon::kInformation);
        std::vector<std::string> lines;
        std::size_t start = 0;
        // The loop splits on '\n'; the piece after the last newline is added below, so a trailing
        // newline would leave a final "".
        for (std::size_t end; (end = about.text.find('\n', start)) != std::string::npos;
             start = end + 1) {
            lines.push_back(about.text.substr(start, end - start));
        }
        lines.push_back(about.text.substr(start));
        const std::vector<std::string> expected{
            "Kelvarin",
            "Software Version 2.00",
            "",
            "Ostrowen",
            "https://www.ostrowen.example",
            "+1 555 0100",
            "",
            "Kelvarin is a native desktop application built on GTK that shows its examination "
            "form in an embedded WebKit HTML view.",
            "Includes the DOT/FMCSA medical examination workflow and bundled FMCSA reference "
            "forms.",
            "Driver data stays on this computer or a location selected by the user.",
        };
        // The whole text is compared line by line, blank lines included.
        EXPECT_EQ(lines, expected);
    });
}

}  // namespace
}  // namespace kelvarin::e2e
