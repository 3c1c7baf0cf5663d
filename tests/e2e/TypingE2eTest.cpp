// Keys typed as fast as a barcode scanner types them, with real key events
// through the X server, and a command right behind them: the command sees
// every key typed before it, whichever way it was asked for.
#include <glib.h>
#include <gtk/gtk.h>
#include <poppler.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include "e2e/Harness.h"
#include "e2e/RealInput.h"
#include "e2e/ScratchFolderTest.h"
#include "platform/gtk/GtkPrinting.h"

namespace kelvarin::e2e {
namespace {

constexpr unsigned kMsPerKey = 5;
constexpr int kRounds = 20;
constexpr char kField[] = "record.medicalRecordNumber";

// The text of round: different each round, letters and digits only.
std::string ScanText(int round, std::size_t length) {
    std::string text = "scan" + std::to_string(round) + "x";
    for (std::size_t i = 0; text.size() < length; ++i) {
        text +=
            "0123456789abcdefghijklmnopqrstuvwxyz"[(i * 7 + static_cast<std::size_t>(round)) % 36];
    }
    return text;
}

// The value of the field in saved record text; "<none>" when it is not there.
std::string SavedValue(const std::string& record) {
    const std::string key = std::string("\"") + kField + "\"";
    const auto at = record.find(key);
    const auto open = at == std::string::npos ? at : record.find('"', at + key.size());
    const auto close = open == std::string::npos ? open : record.find('"', open + 1);
    return close == std::string::npos ? "<none>" : record.substr(open + 1, close - open - 1);
}

// Empties the field with the page's own input handling, and gives it the focus.
bool StartRound(AppRun& run) {
    run.Type(kField, "");
    return run.FocusField(kField);
}

std::string WindowTitle(AppRun& run) {
    return run.shell.WindowTitle();
}

class TypingE2e : public ScratchFolderTest {};

TEST_F(TypingE2e, CtrlSRightAfterFastTypingSavesEveryKey) {
    const Installation installation = Installation::Product();
    RunApplication(installation, {}, [&](AppRun& run) {
        testing::RealInput input;
        ASSERT_TRUE(input.Ok()) << "no display with XTest";
        const std::string path = m_folder + "/scanned.kelvarin";
        run.shell.fileAnswers.push_back(path);
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            ASSERT_TRUE(StartRound(run));
            const std::string before = ReadBytes(path);
            const std::string text = ScanText(round, 60);
            input.Type(text, kMsPerKey);
            input.Chord({"Control_L", "s"});
            input.Flush();
            ASSERT_TRUE(RunUntil([&] { return ReadBytes(path) != before; }, 60)) << "no save";
            ASSERT_TRUE(run.WaitForIdle());
            EXPECT_EQ(SavedValue(ReadBytes(path)), text);
            // Nothing was typed after the save.
            EXPECT_EQ(WindowTitle(run), "Kelvarin - scanned.kelvarin");
        }
        EXPECT_EQ(run.shell.fileDialogs.size(), 1u);
    });
}

// The text of every page of the PDF at path, without white space.
std::string PdfText(const std::string& path) {
    std::string text;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    PopplerDocument* document = poppler_document_new_from_file(uri, nullptr, nullptr);
    g_free(uri);
    if (document == nullptr) {
        return text;
    }
    for (int i = 0; i < poppler_document_get_n_pages(document); ++i) {
        PopplerPage* page = poppler_document_get_page(document, i);
        gchar* pageText = poppler_page_get_text(page);
        text += pageText != nullptr ? pageText : "";
        g_free(pageText);
        g_object_unref(page);
    }
    g_object_unref(document);
    text.erase(std::remove_if(text.begin(), text.end(),
                              [](unsigned char c) { return std::isspace(c) != 0; }),
               text.end());
    return text;
}

TEST_F(TypingE2e, PrintPreviewFromTheMenuRightAfterFastTypingShowsEveryKey) {
    const Installation installation = Installation::Product();
    RunApplication(installation, {}, [&](AppRun& run) {
        testing::RealInput input;
        ASSERT_TRUE(input.Ok()) << "no display with XTest";
        int previews = 0;
        std::string shown;
        platform::gtk::SetPreviewShownHookForTesting(
            [&](GtkWindow* window, const platform::gtk::PreviewInfo& info) {
                ++previews;
                shown = PdfText(info.pdfPath);
                gtk_window_close(window);
            });
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            ASSERT_TRUE(StartRound(run));
            // Should the packet's checks ask, the examiner prints anyway.
            run.shell.questionAnswers.assign({1});
            const std::string text = ScanText(round, 30);
            input.Type(text, kMsPerKey);
            // File > Print Preview by the menu's mnemonics, at once.
            input.Chord({"Alt_L", "f"});
            input.Chord({"v"});
            input.Flush();
            ASSERT_TRUE(RunUntil([&] { return previews == round + 1; }, 60)) << "no preview";
            ASSERT_TRUE(run.WaitForIdle());
            const auto at = shown.find(text.substr(0, 6));
            EXPECT_NE(shown.find(text), std::string::npos)
                << "the preview shows "
                << (at == std::string::npos ? "none of it" : shown.substr(at, text.size()));
        }
    });
}

TEST_F(TypingE2e, ThePagesSaveButtonRightAfterFastTypingSavesEveryKey) {
    const Installation installation = Installation::Product();
    RunApplication(installation, {}, [&](AppRun& run) {
        testing::RealInput input;
        ASSERT_TRUE(input.Ok()) << "no display with XTest";
        const std::string path = m_folder + "/clicked.kelvarin";
        run.shell.fileAnswers.push_back(path);
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            ASSERT_TRUE(StartRound(run));
            int x = 0;
            int y = 0;
            ASSERT_TRUE(run.ScreenPoint("a[href=\"kelvarin:save\"]", x, y));
            const std::string before = ReadBytes(path);
            const std::string text = ScanText(round, 60);
            input.Type(text, kMsPerKey);
            input.Click(x, y);
            input.Flush();
            ASSERT_TRUE(RunUntil([&] { return ReadBytes(path) != before; }, 60)) << "no save";
            ASSERT_TRUE(run.WaitForIdle());
            EXPECT_EQ(SavedValue(ReadBytes(path)), text);
            EXPECT_EQ(WindowTitle(run), "Kelvarin - clicked.kelvarin");
        }
    });
}

}  // namespace
}  // namespace kelvarin::e2e
