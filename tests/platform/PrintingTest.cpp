// Printing with a real web view: to PDF files, through the print dialog and
// through the print preview window.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <poppler.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/gtk/GtkPrinting.h"

namespace {

namespace kp = kelvarin::platform;
namespace kg = kelvarin::platform::gtk;

// Letter paper in PDF points at 72 per inch: 8.5 in × 72 = 612 wide and 11 in × 72 = 792 tall.
// Page sizes read back through Poppler are compared with these within half a point.
constexpr double kLetterWidth = 612;
constexpr double kLetterHeight = 792;

// Runs the main context until done() holds or seconds have passed.
bool IterateUntil(const std::function<bool()>& done, int seconds) {
    // The deadline is on the monotonic clock in microseconds, so a wall-clock change cannot
    // shorten or stretch the wait. For example, seconds = 60 gives now + 60,000,000.
    gint64 deadline = g_get_monotonic_time() + gint64{seconds} * G_USEC_PER_SEC;
    // done() is checked before the first iteration, so a condition that already holds returns true
    // without touching the main context.
    while (!done()) {
        if (g_get_monotonic_time() > deadline)
            return false;
        // This call does not block: it dispatches whatever is ready (signals, timeouts, WebKit
        // replies) and returns. The 1 ms sleep after it keeps the loop from spinning while nothing
        // is pending.
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

// Starts a print call and waits for its end: ok, with the reason in error
// (when not null) otherwise. The end never comes within the call itself.
bool AwaitPrint(const std::function<void(kg::PrintDone)>& start, std::string* error = nullptr) {
    // Holds the outcome of one print call. ended turns true when the completion callback runs, and
    // ok and reason keep what that callback was given.
    struct End {
        bool ended = false;
        bool ok = false;
        std::string reason;
    };
    // The callback captures the shared_ptr by value. That keeps the state alive even if the
    // completion arrives after AwaitPrint has given up and returned.
    auto end = std::make_shared<End>();
    start([end](bool ok, const std::string& reason) { *end = End{true, ok, reason}; });
    // A completion run synchronously inside start would already have set ended here. The print
    // functions must report only from a later main-loop turn.
    EXPECT_FALSE(end->ended) << "the print call ended within the call";
    // 300 seconds bounds the whole job. This includes WebKit rendering and, for the preview,
    // everything the shown-hook does while the window is up.
    if (!IterateUntil([&] { return end->ended; }, 300)) {
        ADD_FAILURE() << "the print call did not end";
        return false;
    }
    // reason is copied whether the call succeeded or not; callers only read it on failure.
    if (error)
        *error = end->reason;
    return end->ok;
}

// The lambda captures view, parent and setup by reference. That is sound because AwaitPrint
// invokes start before this frame returns.
bool PrintWebView(WebKitWebView* view, GtkWindow* parent, const kp::PrintSetup& setup,
                  std::string* error = nullptr) {
    return AwaitPrint(
        [&](kg::PrintDone done) { kg::PrintWebView(view, parent, setup, std::move(done)); }, error);
}

// Same pattern as PrintWebView, for printing an existing PDF file rather than the web view's page.
bool PrintPdfFile(const std::string& pdf, GtkWindow* parent, const kp::PrintSetup& setup,
                  std::string* error = nullptr) {
    return AwaitPrint(
        [&](kg::PrintDone done) { kg::PrintPdfFile(pdf, parent, setup, std::move(done)); }, error);
}

// runPrintDialog is what the preview calls when its print button is pressed; returning nullopt
// stands for a cancelled dialog.
bool ShowPrintPreview(WebKitWebView* view, GtkWindow* parent,
                      std::function<std::optional<kp::PrintSetup>()> runPrintDialog,
                      std::string* error = nullptr) {
    return AwaitPrint(
        [&](kg::PrintDone done) {
            kg::ShowPrintPreview(view, parent, runPrintDialog, std::move(done));
        },
        error);
}

// g_filename_to_uri needs an absolute path. On failure it returns null and this yields an empty
// string, so the Poppler open that follows fails instead of reading a wrong file.
std::string FileUri(const std::string& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string result = uri ? uri : "";
    g_free(uri);
    return result;
}

// Poppler opens by URI, not by path. It returns null for a missing or unreadable file, and each
// reader below turns that into its own empty answer.
PopplerDocument* OpenPdf(const std::string& path) {
    return poppler_document_new_from_file(FileUri(path).c_str(), nullptr, nullptr);
}

// Pages in the PDF at path; -1 when it cannot be read.
int PdfPageCount(const std::string& path) {
    PopplerDocument* document = OpenPdf(path);
    if (!document)
        return -1;
    int count = poppler_document_get_n_pages(document);
    g_object_unref(document);
    return count;
}

// Sizes are in PDF points. Zero in both fields means the file or page could not be read, which
// makes every EXPECT_NEAR against a real paper size fail.
struct PageSize {
    double width = 0;
    double height = 0;
};

PageSize PdfPageSize(const std::string& path, int index) {
    PageSize size;
    PopplerDocument* document = OpenPdf(path);
    if (!document)
        return size;
    // poppler_document_get_page gives null for an index out of range, leaving the size at zero.
    if (PopplerPage* page = poppler_document_get_page(document, index)) {
        poppler_page_get_size(page, &size.width, &size.height);
        g_object_unref(page);
    }
    g_object_unref(document);
    return size;
}

// Text as Poppler extracts it from one page. Tests only search it for the fixture's page headings,
// so line breaks and spacing do not matter.
std::string PdfPageText(const std::string& path, int index) {
    std::string text;
    PopplerDocument* document = OpenPdf(path);
    if (!document)
        return text;
    if (PopplerPage* page = poppler_document_get_page(document, index)) {
        gchar* raw = poppler_page_get_text(page);
        text = raw ? raw : "";
        g_free(raw);
        g_object_unref(page);
    }
    g_object_unref(document);
    return text;
}

// G_FILE_TEST_EXISTS matches any kind of entry, which is why this also checks that the preview's
// folder is gone.
bool Exists(const std::string& path) {
    return g_file_test(path.c_str(), G_FILE_TEST_EXISTS);
}

// Preview folders left in the temporary folder.
int PreviewFoldersLeft() {
    int count = 0;
    std::error_code error;
    // The error_code form does not throw: an unreadable temporary folder leaves the loop with
    // nothing visited and the count at zero.
    for (const auto& entry : std::filesystem::directory_iterator(g_get_tmp_dir(), error)) {
        // rfind with start position 0 can only match at index 0, so this is a starts-with test on
        // the entry name.
        if (entry.path().filename().string().rfind("kelvarin-preview-", 0) == 0)
            ++count;
    }
    return count;
}

// Depth-first search by widget name, checking root before its children. It returns the first match
// in child order, or null when none matches or root is not a container.
GtkWidget* FindWidget(GtkWidget* root, const char* name) {
    if (g_strcmp0(gtk_widget_get_name(root), name) == 0)
        return root;
    if (!GTK_IS_CONTAINER(root))
        return nullptr;
    struct Search {
        const char* name;
        GtkWidget* found;
    } search{name, nullptr};
    // gtk_container_forall also visits a container's internal children, unlike
    // gtk_container_foreach. The captureless callback gets the search through the user-data
    // pointer, and once found is set the remaining siblings are skipped.
    gtk_container_forall(
        GTK_CONTAINER(root),
        [](GtkWidget* child, gpointer data) {
            auto* search = static_cast<Search*>(data);
            if (!search->found)
                search->found = FindWidget(child, search->name);
        },
        &search);
    return search.found;
}

// Empty when no widget named page-label exists, so a check like "Page 1 of 3" fails instead of
// dereferencing null.
std::string LabelText(GtkWindow* window) {
    GtkWidget* label = FindWidget(GTK_WIDGET(window), "page-label");
    return label ? gtk_label_get_text(GTK_LABEL(label)) : "";
}

// A widget that cannot be found counts as not sensitive.
bool IsSensitive(GtkWindow* window, const char* name) {
    GtkWidget* widget = FindWidget(GTK_WIDGET(window), name);
    return widget && gtk_widget_get_sensitive(widget);
}

void Click(GtkWindow* window, const char* name) {
    GtkWidget* button = FindWidget(GTK_WIDGET(window), name);
    // In a void helper an ASSERT only returns from this helper. The test goes on, marked failed,
    // without the click.
    ASSERT_NE(button, nullptr) << name;
    gtk_button_clicked(GTK_BUTTON(button));
}

// Delivers a key press to window as the main loop would.
void PressKey(GtkWindow* window, guint keyval) {
    // A synthetic key press needs a GdkWindow, referenced here because gdk_event_free releases it,
    // and a keyboard device before GTK will route it. gtk_main_do_event dispatches at once, so the
    // label can be checked right after the call returns.
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
    gtk_main_do_event(event);
    gdk_event_free(event);
}

// The name GTK's file backend gives its printer.
const char* FilePrinterName() {
    // Looked up in GTK's own translation domain so it matches the file backend's printer name
    // under whatever locale the tests run in.
    return g_dgettext("gtk30", "Print to File");
}

// g_object_get hands back a new reference to the printer and a newly allocated name, and both are
// released here. The result is empty while the dialog has no printer selected, for example before
// the backends have listed theirs.
std::string SelectedPrinterName(GtkDialog* dialog) {
    GObject* printer = nullptr;
    g_object_get(dialog, "selected-printer", &printer, nullptr);
    if (!printer)
        return "";
    gchar* name = nullptr;
    g_object_get(printer, "name", &name, nullptr);
    std::string result = name ? name : "";
    g_free(name);
    g_object_unref(printer);
    return result;
}

// Reads one key from the dialog's current print settings, releasing the reference g_object_get
// returned; empty when the key or the settings are absent.
std::string DialogSetting(GtkDialog* dialog, const char* key) {
    GtkPrintSettings* settings = nullptr;
    g_object_get(dialog, "print-settings", &settings, nullptr);
    if (!settings)
        return "";
    const char* value = gtk_print_settings_get(settings, key);
    std::string result = value ? value : "";
    g_object_unref(settings);
    return result;
}

// Settings that send the job to the file printer, writing a PDF to path.
GtkPrintSettings* FilePrinterSettings(const std::string& path) {
    // The printer name, output file format and output URI together tell GTK's file backend to
    // write a PDF at path. The caller owns the returned settings and must unref them.
    GtkPrintSettings* settings = gtk_print_settings_new();
    gtk_print_settings_set_printer(settings, FilePrinterName());
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, FileUri(path).c_str());
    return settings;
}

// gtk_paper_size_new takes a standard paper name such as GTK_PAPER_NAME_A4, and margins come from
// that paper's defaults. The caller owns the returned page setup.
GtkPageSetup* PageSetupFor(const char* paperName, GtkPageOrientation orientation) {
    GtkPageSetup* pageSetup = gtk_page_setup_new();
    GtkPaperSize* paper = gtk_paper_size_new(paperName);
    gtk_page_setup_set_paper_size_and_default_margins(pageSetup, paper);
    gtk_paper_size_free(paper);
    gtk_page_setup_set_orientation(pageSetup, orientation);
    return pageSetup;
}

// Each test gets its own temporary folder and a shown top-level window holding a fresh web view
// with nothing loaded. LoadFixture has to run before printing from the view can succeed.
class PrintingTest : public testing::Test {
  protected:
    void SetUp() override {
        // The folder name does not start with the preview prefix, so it is never counted by
        // PreviewFoldersLeft.
        gchar* folder = g_dir_make_tmp("kelvarin-print-test-XXXXXX", nullptr);
        ASSERT_NE(folder, nullptr);
        folder_ = folder;
        g_free(folder);

        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window_), "Printing test");
        gtk_window_set_default_size(GTK_WINDOW(window_), 900, 700);
        view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        // Showing the window gives dialogs and previews a mapped parent to be transient for.
        gtk_widget_show_all(window_);
    }

    void TearDown() override {
        // The hooks and the printer lookup wait are process-wide. Clearing them stops one test's
        // lambdas, which capture its locals by reference, from running in a later test.
        kg::SetPreviewShownHookForTesting({});
        kg::SetPrintDialogShownHookForTesting({});
        kg::SetPrinterLookupSecondsForTesting(0);
        // window_ is null here when the test already called DestroyWindow.
        if (window_)
            gtk_widget_destroy(window_);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // Loads the three-page fixture and waits until it has finished loading.
    void LoadFixture() {
        // KELVARIN_PLATFORM_FIXTURES is a folder path the build defines for the tests.
        std::string path = std::string(KELVARIN_PLATFORM_FIXTURES) + "/three-pages.html";
        bool finished = false;
        // The unary + turns the captureless lambda into a plain function pointer that G_CALLBACK
        // can cast. finished is reached through the user-data pointer.
        gulong handler =
            g_signal_connect(view_, "load-changed",
                             G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                                 if (event == WEBKIT_LOAD_FINISHED)
                                     *static_cast<bool*>(data) = true;
                             }),
                             &finished);
        webkit_web_view_load_uri(view_, FileUri(path).c_str());
        bool loaded = IterateUntil([&] { return finished; }, 60);
        // The handler is disconnected before the assertion, so it never outlives the local
        // finished, even when loading timed out.
        g_signal_handler_disconnect(view_, handler);
        ASSERT_TRUE(loaded) << "the fixture did not load";
    }

    // Takes the main window (and the view) down before the test ends.
    void DestroyWindow() {
        // exchange nulls window_ first so TearDown does not destroy the window a second time.
        // Destroying the window also takes the view inside it, hence view_ is cleared.
        gtk_widget_destroy(std::exchange(window_, nullptr));
        view_ = nullptr;
    }

    std::string TempPath(const char* name) const { return folder_ + "/" + name; }
    GtkWindow* window() const { return GTK_WINDOW(window_); }
    WebKitWebView* view() const { return view_; }

  private:
    std::string folder_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
};

// The result must be complete as soon as the print call ends: 3 pages in fixture order on Letter
// paper, the default when no page setup is given.
TEST_F(PrintingTest, PrintsThePageToACompleteLetterPdf) {
    LoadFixture();
    std::string out = TempPath("packet.pdf");

    ASSERT_TRUE(PrintWebView(view(), window(), kg::MakePdfPrintSetup(out)));

    // Complete the moment the call returns: readable, with its trailer.
    ASSERT_EQ(PdfPageCount(out), 3);
    std::string data;
    {
        gchar* contents = nullptr;
        gsize length = 0;
        ASSERT_TRUE(g_file_get_contents(out.c_str(), &contents, &length, nullptr));
        data.assign(contents, length);
        g_free(contents);
    }
    // %%EOF is sought only in the last 32 bytes, or from the start of a shorter file, so the
    // trailer has to end the file and not merely appear in it.
    EXPECT_NE(data.find("%%EOF", data.size() > 32 ? data.size() - 32 : 0), std::string::npos);
    PageSize size = PdfPageSize(out, 0);
    EXPECT_NEAR(size.width, kLetterWidth, 0.5);
    EXPECT_NEAR(size.height, kLetterHeight, 0.5);
    EXPECT_NE(PdfPageText(out, 0).find("First page"), std::string::npos);
    EXPECT_NE(PdfPageText(out, 1).find("Second page"), std::string::npos);
    EXPECT_NE(PdfPageText(out, 2).find("Third page"), std::string::npos);
}

TEST_F(PrintingTest, PrintsAgainOverTheSameFileAndToAnother) {
    LoadFixture();
    std::string first = TempPath("first.pdf");
    std::string second = TempPath("second.pdf");

    ASSERT_TRUE(PrintWebView(view(), window(), kg::MakePdfPrintSetup(first)));
    // The second print to the same path must replace the first file rather than fail, and the
    // third to another path must not disturb either.
    ASSERT_TRUE(PrintWebView(view(), window(), kg::MakePdfPrintSetup(first)));
    ASSERT_TRUE(PrintWebView(view(), window(), kg::MakePdfPrintSetup(second)));

    EXPECT_EQ(PdfPageCount(first), 3);
    EXPECT_EQ(PdfPageCount(second), 3);
}

TEST_F(PrintingTest, PageSetupCarriedInTheSetupShapesThePdf) {
    LoadFixture();
    std::string out = TempPath("landscape.pdf");
    GtkPageSetup* landscape = PageSetupFor(GTK_PAPER_NAME_A4, GTK_PAGE_ORIENTATION_LANDSCAPE);
    // With no GtkPrintSettings the encoding carries only the page setup, and the second field
    // names the PDF to write. A4 landscape in points is 841.9 × 595.3.
    kp::PrintSetup setup{kg::EncodePrintSettings(nullptr, landscape), out};
    g_object_unref(landscape);

    ASSERT_TRUE(PrintWebView(view(), window(), setup));

    EXPECT_EQ(PdfPageCount(out), 3);
    PageSize size = PdfPageSize(out, 0);
    EXPECT_NEAR(size.width, 841.9, 0.5);
    EXPECT_NEAR(size.height, 595.3, 0.5);
}

TEST_F(PrintingTest, SettingsNamingTheFilePrinterPrintWhereTheySay) {
    LoadFixture();
    std::string out = TempPath("legal.pdf");
    GtkPrintSettings* settings = FilePrinterSettings(out);
    GtkPageSetup* legal = PageSetupFor(GTK_PAPER_NAME_LEGAL, GTK_PAGE_ORIENTATION_PORTRAIT);
    // An empty PDF file name leaves the destination to the encoded settings, here the file
    // printer's output URI. US Legal is 8.5 × 14 in, giving 612 × 1008 points.
    kp::PrintSetup setup{kg::EncodePrintSettings(settings, legal), ""};
    g_object_unref(settings);
    g_object_unref(legal);

    ASSERT_TRUE(PrintWebView(view(), window(), setup));

    EXPECT_EQ(PdfPageCount(out), 3);
    PageSize size = PdfPageSize(out, 0);
    EXPECT_NEAR(size.width, 612, 0.5);
    EXPECT_NEAR(size.height, 1008, 0.5);
}

TEST_F(PrintingTest, PrintingFailsWithoutAPageOrAWritableOutputOrReadableSettings) {
    std::string out = TempPath("nothing.pdf");
    // Before any page is loaded, printing reports failure and creates no file.
    EXPECT_FALSE(PrintWebView(view(), window(), kg::MakePdfPrintSetup(out)));
    EXPECT_FALSE(Exists(out));

    LoadFixture();
    std::string unwritable = TempPath("missing-folder/packet.pdf");
    EXPECT_FALSE(PrintWebView(view(), window(), kg::MakePdfPrintSetup(unwritable)));
    EXPECT_FALSE(Exists(unwritable));

    // Text that is not a valid key file, with its group header unclosed, has to fail without
    // writing the output.
    EXPECT_FALSE(
        PrintWebView(view(), window(), kp::PrintSetup{"[Print Settings\nnot a key file", out}));
    EXPECT_FALSE(Exists(out));

    // The view still prints after the failures.
    EXPECT_TRUE(PrintWebView(view(), window(), kg::MakePdfPrintSetup(out)));
    EXPECT_EQ(PdfPageCount(out), 3);
}

TEST_F(PrintingTest, PdfGoesToTheFilePrinterWithTheChosenPagesAndPaper) {
    LoadFixture();
    std::string packet = TempPath("packet.pdf");
    ASSERT_TRUE(PrintWebView(view(), window(), kg::MakePdfPrintSetup(packet)));

    // Pages 2 and 3, last first, on A4.
    std::string out = TempPath("chosen.pdf");
    GtkPrintSettings* settings = FilePrinterSettings(out);
    gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_RANGES);
    // GtkPageRange is zero-based and inclusive, so {1, 2} selects the second and third pages. With
    // reverse set, the third comes out first.
    GtkPageRange range{1, 2};
    gtk_print_settings_set_page_ranges(settings, &range, 1);
    gtk_print_settings_set_reverse(settings, TRUE);
    GtkPageSetup* a4 = PageSetupFor(GTK_PAPER_NAME_A4, GTK_PAGE_ORIENTATION_PORTRAIT);
    kp::PrintSetup chosen{kg::EncodePrintSettings(settings, a4), ""};

    std::string error;
    ASSERT_TRUE(PrintPdfFile(packet, window(), chosen, &error)) << error;
    ASSERT_EQ(PdfPageCount(out), 2);
    EXPECT_NE(PdfPageText(out, 0).find("Third page"), std::string::npos);
    EXPECT_NE(PdfPageText(out, 1).find("Second page"), std::string::npos);
    PageSize size = PdfPageSize(out, 0);
    EXPECT_NEAR(size.width, 595.3, 0.5);
    EXPECT_NEAR(size.height, 841.9, 0.5);

    // Odd pages of all: the first and the third.
    gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_ALL);
    gtk_print_settings_set_reverse(settings, FALSE);
    gtk_print_settings_set_page_set(settings, GTK_PAGE_SET_ODD);
    // Re-encoded because a PrintSetup holds the settings as encoded text, not the live object. The
    // new job overwrites the file at out, so its page count is 2 again.
    kp::PrintSetup odd{kg::EncodePrintSettings(settings, a4), ""};
    ASSERT_TRUE(PrintPdfFile(packet, window(), odd, &error)) << error;
    ASSERT_EQ(PdfPageCount(out), 2);
    EXPECT_NE(PdfPageText(out, 0).find("First page"), std::string::npos);
    EXPECT_NE(PdfPageText(out, 1).find("Third page"), std::string::npos);
    g_object_unref(settings);
    g_object_unref(a4);
}

TEST_F(PrintingTest, PdfPrintingFailsOnAMissingFileOrPrinter) {
    std::string error;
    // A missing source PDF fails with a non-empty reason and never creates the output.
    EXPECT_FALSE(PrintPdfFile(TempPath("absent.pdf"), window(),
                              kg::MakePdfPrintSetup(TempPath("out.pdf")), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(Exists(TempPath("out.pdf")));

    LoadFixture();
    std::string packet = TempPath("packet.pdf");
    ASSERT_TRUE(PrintWebView(view(), window(), kg::MakePdfPrintSetup(packet)));
    GtkPrintSettings* settings = gtk_print_settings_new();
    gtk_print_settings_set_printer(settings, "No Such Printer");
    kp::PrintSetup missing{kg::EncodePrintSettings(settings, nullptr), ""};
    g_object_unref(settings);
    error.clear();
    // Cuts the wait for the named printer to appear to one second. The elapsed check below allows
    // up to 10 seconds, and TearDown sets it back to 0.
    kg::SetPrinterLookupSecondsForTesting(1);
    const gint64 start = g_get_monotonic_time();
    EXPECT_FALSE(PrintPdfFile(packet, window(), missing, &error));
    EXPECT_LT(g_get_monotonic_time() - start, 10 * G_USEC_PER_SEC);  // not the default wait
    EXPECT_EQ(error, "The printer was not found.");
}

TEST_F(PrintingTest, PreviewShowsThePagesAndRemovesItsFileOnClose) {
    LoadFixture();
    int shown = 0;
    std::string pdfPath;
    // The hook runs while the preview is up, inside ShowPrintPreview. It checks the temporary PDF
    // and its owner-only folder, then walks the pages. Escape at the end closes the preview, which
    // is what lets the print call end.
    kg::SetPreviewShownHookForTesting([&](GtkWindow* preview, const kg::PreviewInfo& info) {
        ++shown;
        pdfPath = info.pdfPath;
        EXPECT_EQ(info.pageCount, 3);
        EXPECT_EQ(PdfPageCount(info.pdfPath), 3);
        std::string folder = std::filesystem::path(info.pdfPath).parent_path().string();
        GStatBuf status;
        ASSERT_EQ(g_stat(folder.c_str(), &status), 0);
        // Only the permission bits are compared: 0700 means read, write and search for the owner
        // alone.
        EXPECT_EQ(status.st_mode & 0777, 0700u);

        EXPECT_STREQ(gtk_window_get_title(preview), "Print Preview - Kelvarin");
        EXPECT_TRUE(gtk_window_get_modal(preview));
        EXPECT_EQ(gtk_window_get_transient_for(preview), window());
        EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(preview)));

        EXPECT_EQ(LabelText(preview), "Page 1 of 3");
        EXPECT_FALSE(IsSensitive(preview, "previous-button"));
        EXPECT_TRUE(IsSensitive(preview, "next-button"));
        Click(preview, "next-button");
        EXPECT_EQ(LabelText(preview), "Page 2 of 3");
        EXPECT_TRUE(IsSensitive(preview, "previous-button"));
        // Page Down and Page Up move one page and stop at the ends without wrapping: Page Down on
        // page 3 leaves it on page 3, and Page Up on page 1 leaves it on page 1.
        PressKey(preview, GDK_KEY_Page_Down);
        EXPECT_EQ(LabelText(preview), "Page 3 of 3");
        EXPECT_FALSE(IsSensitive(preview, "next-button"));
        PressKey(preview, GDK_KEY_Page_Down);
        EXPECT_EQ(LabelText(preview), "Page 3 of 3");
        PressKey(preview, GDK_KEY_Page_Up);
        EXPECT_EQ(LabelText(preview), "Page 2 of 3");
        Click(preview, "previous-button");
        EXPECT_EQ(LabelText(preview), "Page 1 of 3");
        PressKey(preview, GDK_KEY_Page_Up);
        EXPECT_EQ(LabelText(preview), "Page 1 of 3");

        PressKey(preview, GDK_KEY_Escape);
    });

    // The file printer records the PDF it wrote in the recent files a moment
    // after the job, and the recent files announce each change once it is made.
    GtkRecentManager* recent = gtk_recent_manager_get_default();
    int changes = 0;
    // Counts every change signal, so the wait below can tell whether the recent files ever
    // reported anything.
    const gulong changed = g_signal_connect(
        recent, "changed",
        G_CALLBACK(+[](GtkRecentManager*, gpointer count) { ++*static_cast<int*>(count); }),
        &changes);

    EXPECT_TRUE(ShowPrintPreview(view(), window(), [] { return std::nullopt; }));

    EXPECT_EQ(shown, 1);
    ASSERT_FALSE(pdfPath.empty());
    // By the time ShowPrintPreview has ended, both the temporary PDF and its folder have been
    // removed.
    EXPECT_FALSE(Exists(pdfPath));
    EXPECT_FALSE(Exists(std::filesystem::path(pdfPath).parent_path().string()));
    EXPECT_EQ(PreviewFoldersLeft(), 0);
    // The preview's PDF is nothing the user saved: it is not among them once
    // the recording has been announced.
    const std::string uri = FileUri(pdfPath);
    // Waits up to 10 seconds for at least one change and for the URI to be absent. The message
    // says which of the two conditions was not met.
    EXPECT_TRUE(IterateUntil(
        [&] { return changes > 0 && !gtk_recent_manager_has_item(recent, uri.c_str()); }, 10))
        << (changes > 0 ? "the preview's PDF is in the recent files" : "no change was announced");
    g_signal_handler_disconnect(recent, changed);
}

TEST_F(PrintingTest, PreviewZoomsToFitTheWidthOrToActualSize) {
    LoadFixture();
    bool shown = false;
    kg::SetPreviewShownHookForTesting([&](GtkWindow* preview, const kg::PreviewInfo&) {
        shown = true;
        GtkWidget* page = FindWidget(GTK_WIDGET(preview), "preview-page");
        GtkWidget* zoom = FindWidget(GTK_WIDGET(preview), "zoom-combo");
        ASSERT_NE(page, nullptr);
        ASSERT_NE(zoom, nullptr);
        EXPECT_STREQ(gtk_combo_box_get_active_id(GTK_COMBO_BOX(zoom)), "fit-width");

        // Fit width: the page fills the width less its grey border and is as
        // tall as its proportions say.
        auto fitsWidth = [page] {
            int width = gtk_widget_get_allocated_width(page);
            // The page widget is the drawn page plus 48 pixels of border, so scale = (width − 48)
            // / 612. For example, width 660 gives scale 1.0 and an expected height of 792 + 48 =
            // 840, accepted within 2 pixels.
            double scale = (width - 48.0) / kLetterWidth;
            int height = gtk_widget_get_allocated_height(page);
            // width > 100 rules out a widget that has not been given its real allocation yet.
            return width > 100 && std::abs(height - (kLetterHeight * scale + 48)) <= 2;
        };
        EXPECT_TRUE(IterateUntil(fitsWidth, 10));
        gtk_window_resize(preview, 700, 600);
        EXPECT_TRUE(IterateUntil(
            [&] {
                // The window has to take the new width of 700 before the refit is checked, or the
                // old fit would pass on its own.
                return gtk_widget_get_allocated_width(GTK_WIDGET(preview)) == 700 && fitsWidth();
            },
            10));

        // 100 %: real size on a 96 dpi screen.
        gtk_combo_box_set_active_id(GTK_COMBO_BOX(zoom), "actual-size");
        EXPECT_TRUE(IterateUntil(
            [page] {
                // At 96 pixels per inch, Letter is 8.5 × 96 = 816 by 11 × 96 = 1056 pixels, plus
                // the same 48-pixel border.
                return gtk_widget_get_allocated_width(page) == 816 + 48 &&
                       gtk_widget_get_allocated_height(page) == 1056 + 48;
            },
            10));
        gtk_combo_box_set_active_id(GTK_COMBO_BOX(zoom), "fit-width");
        EXPECT_TRUE(IterateUntil(fitsWidth, 10));
        gtk_window_close(preview);
    });

    EXPECT_TRUE(ShowPrintPreview(view(), window(), [] { return std::nullopt; }));
    EXPECT_TRUE(shown);
}

TEST_F(PrintingTest, PreviewPrintsThePreviewedPdfWhereTheDialogSays) {
    LoadFixture();
    std::string out = TempPath("from-preview.pdf");
    int asked = 0;
    // The first press of the preview's print button gets a PDF setup; the second gets nullopt,
    // which stands for a cancelled dialog.
    auto runPrintDialog = [&]() -> std::optional<kp::PrintSetup> {
        ++asked;
        if (asked == 1)
            return kg::MakePdfPrintSetup(out);
        return std::nullopt;
    };
    kg::SetPreviewShownHookForTesting([&](GtkWindow* preview, const kg::PreviewInfo&) {
        Click(preview, "print-button");
        // The job runs on while the preview stays usable; its button comes back at the end.
        ASSERT_TRUE(IterateUntil([&] { return IsSensitive(preview, "print-button"); }, 120));
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(PdfPageCount(out), 3);
        EXPECT_NE(PdfPageText(out, 1).find("Second page"), std::string::npos);
        PageSize size = PdfPageSize(out, 0);
        EXPECT_NEAR(size.width, kLetterWidth, 0.5);
        EXPECT_NEAR(size.height, kLetterHeight, 0.5);
        EXPECT_TRUE(IsSensitive(preview, "print-button"));

        // Cancelled: nothing is printed and the preview stays.
        ASSERT_EQ(g_remove(out.c_str()), 0);
        Click(preview, "print-button");
        // The cancelled second dialog is counted, yet no file appears and the preview stays
        // visible.
        EXPECT_EQ(asked, 2);
        EXPECT_FALSE(Exists(out));
        EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(preview)));
        Click(preview, "close-button");
    });

    EXPECT_TRUE(ShowPrintPreview(view(), window(), runPrintDialog));
    EXPECT_EQ(asked, 2);
}

TEST_F(PrintingTest, PreviewReportsAFailedPrintAndStaysOpen) {
    LoadFixture();
    std::string unwritable = TempPath("missing-folder/packet.pdf");
    std::string reported;
    kg::SetPreviewShownHookForTesting([&](GtkWindow* preview, const kg::PreviewInfo&) {
        // The error message is modal; answer it once it is up.
        guint watch = g_timeout_add(
            50,
            [](gpointer data) -> gboolean {
                GList* windows = gtk_window_list_toplevels();
                for (GList* item = windows; item; item = item->next) {
                    if (GTK_IS_MESSAGE_DIALOG(item->data) &&
                        gtk_widget_get_visible(GTK_WIDGET(item->data))) {
                        gchar* text = nullptr;
                        g_object_get(item->data, "text", &text, nullptr);
                        *static_cast<std::string*>(data) = text ? text : "";
                        g_free(text);
                        gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_OK);
                    }
                }
                g_list_free(windows);
                return G_SOURCE_CONTINUE;
            },
            &reported);
        Click(preview, "print-button");
        // Both the report and the print button coming back are needed. The button alone could be
        // sensitive again before the message has been answered.
        EXPECT_TRUE(IterateUntil(
            [&] { return !reported.empty() && IsSensitive(preview, "print-button"); }, 120));
        g_source_remove(watch);
        EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(preview)));
        gtk_window_close(preview);
    });

    EXPECT_TRUE(
        ShowPrintPreview(view(), window(), [&] { return kg::MakePdfPrintSetup(unwritable); }));
    EXPECT_EQ(reported, "The pages could not be printed.");
    EXPECT_FALSE(Exists(unwritable));
    EXPECT_EQ(PreviewFoldersLeft(), 0);
}

TEST_F(PrintingTest, PreviewGoesWithItsParent) {
    LoadFixture();
    std::string pdfPath;
    kg::SetPreviewShownHookForTesting([&](GtkWindow*, const kg::PreviewInfo& info) {
        pdfPath = info.pdfPath;
        // Destroying the main window while its preview is up must still end the print call as ok
        // and remove the preview's PDF and folder.
        DestroyWindow();
    });

    EXPECT_TRUE(ShowPrintPreview(view(), window(), [] { return std::nullopt; }));

    ASSERT_FALSE(pdfPath.empty());
    EXPECT_FALSE(Exists(pdfPath));
    EXPECT_EQ(PreviewFoldersLeft(), 0);
}

// Without a loaded page the call reports failure, never shows a preview and leaves no folder
// behind.
TEST_F(PrintingTest, PreviewShowsNothingWithoutAPage) {
    bool shown = false;
    kg::SetPreviewShownHookForTesting([&](GtkWindow* preview, const kg::PreviewInfo&) {
        shown = true;
        gtk_window_close(preview);
    });

    EXPECT_FALSE(ShowPrintPreview(view(), window(), [] { return std::nullopt; }));

    EXPECT_FALSE(shown);
    EXPECT_EQ(PreviewFoldersLeft(), 0);
}

TEST_F(PrintingTest, PrintDialogChoiceIsKeptAndShapesPrintingAndThePreview) {
    LoadFixture();
    std::string out = TempPath("from-dialog.pdf");
    int shown = 0;
    kg::SetPrintDialogShownHookForTesting([&](GtkDialog* dialog) {
        ++shown;
        EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), window());
        EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
        // US Letter before anything was chosen.
        GtkPageSetup* start = nullptr;
        g_object_get(dialog, "page-setup", &start, nullptr);
        ASSERT_NE(start, nullptr);
        EXPECT_STREQ(gtk_paper_size_get_name(gtk_page_setup_get_paper_size(start)),
                     GTK_PAPER_NAME_LETTER);
        g_object_unref(start);

        GtkPrintSettings* settings = FilePrinterSettings(out);
        g_object_set(dialog, "print-settings", settings, nullptr);
        g_object_unref(settings);
        GtkPageSetup* landscape = PageSetupFor(GTK_PAPER_NAME_A4, GTK_PAGE_ORIENTATION_LANDSCAPE);
        g_object_set(dialog, "page-setup", landscape, nullptr);
        g_object_unref(landscape);
        // The file printer is only selected once the dialog's printer list includes it. Answering
        // OK earlier could return a setup without it.
        EXPECT_TRUE(IterateUntil(
            [dialog] { return SelectedPrinterName(dialog) == FilePrinterName(); }, 60));
        gtk_dialog_response(dialog, GTK_RESPONSE_OK);
    });

    std::optional<kp::PrintSetup> setup = kg::RunPrintDialog(window());

    EXPECT_EQ(shown, 1);
    ASSERT_TRUE(setup.has_value());
    // A setup from the dialog leaves the PDF file name empty; the destination travels in the
    // encoded settings.
    EXPECT_TRUE(setup->pdfFile.empty());
    ASSERT_TRUE(PrintWebView(view(), window(), *setup));
    EXPECT_EQ(PdfPageCount(out), 3);
    PageSize size = PdfPageSize(out, 0);
    EXPECT_NEAR(size.width, 841.9, 0.5);
    EXPECT_NEAR(size.height, 595.3, 0.5);

    // The next dialog starts from that choice; cancelling it returns nothing
    // and keeps the choice.
    std::string startUri;
    kg::SetPrintDialogShownHookForTesting([&](GtkDialog* dialog) {
        ++shown;
        EXPECT_TRUE(IterateUntil(
            [dialog] { return SelectedPrinterName(dialog) == FilePrinterName(); }, 60));
        // Records the output URI the reopened dialog starts with, before cancelling it.
        startUri = DialogSetting(dialog, GTK_PRINT_SETTINGS_OUTPUT_URI);
        gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
    });

    EXPECT_FALSE(kg::RunPrintDialog(window()).has_value());
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(startUri, FileUri(out));

    // A proposed name is offered in the folder printed to last.
    EXPECT_FALSE(kg::RunPrintDialog(window(), "Mu\u00f1oz Ana 2026-12-17.pdf").has_value());
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(startUri, FileUri(TempPath("Mu\u00f1oz Ana 2026-12-17.pdf")));

    // The preview is laid out on the paper chosen.
    PageSize previewSize;
    // The preview is rendered with the page setup kept from the first dialog, so its PDF is A4
    // landscape too.
    kg::SetPreviewShownHookForTesting([&](GtkWindow* preview, const kg::PreviewInfo& info) {
        previewSize = PdfPageSize(info.pdfPath, 0);
        gtk_window_close(preview);
    });
    EXPECT_TRUE(ShowPrintPreview(view(), window(), [] { return std::nullopt; }));
    EXPECT_NEAR(previewSize.width, 841.9, 0.5);
    EXPECT_NEAR(previewSize.height, 595.3, 0.5);
}

TEST_F(PrintingTest, PrintDialogOpensOverAnOpenPreview) {
    LoadFixture();
    GtkWindow* previewWindow = nullptr;
    GtkWindow* dialogOwner = nullptr;
    kg::SetPrintDialogShownHookForTesting([&](GtkDialog* dialog) {
        dialogOwner = gtk_window_get_transient_for(GTK_WINDOW(dialog));
        gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
    });
    kg::SetPreviewShownHookForTesting([&](GtkWindow* preview, const kg::PreviewInfo&) {
        previewWindow = preview;
        Click(preview, "print-button");
        gtk_window_close(preview);
    });

    // runPrintDialog passes the main window, yet while the preview is open the dialog must end up
    // transient for the preview window.
    EXPECT_TRUE(ShowPrintPreview(view(), window(), [&] { return kg::RunPrintDialog(window()); }));

    ASSERT_NE(previewWindow, nullptr);
    EXPECT_EQ(dialogOwner, previewWindow);
}

}  // namespace
