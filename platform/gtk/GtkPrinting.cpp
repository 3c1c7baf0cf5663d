// The print dialog, printing a web view and printing a PDF file.
#include "platform/gtk/GtkPrinting.h"

#include <glib/gstdio.h>
#include <gtk/gtkunixprint.h>
#include <poppler.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "base/GLibPtr.h"
#include "platform/gtk/GtkPrintSupport.h"
#include "platform/gtk/MainLoop.h"

namespace kelvarin::platform::gtk {

using print_support::DecodePrintSetup;
using print_support::PrintJobSettings;

namespace {

// How long a print job may take before it counts as failed.
constexpr guint kPrintTimeoutSeconds = 120;
// How long looking up a printer by name may take.
constexpr guint kPrinterLookupSeconds = 20;
guint g_printerLookupSeconds = kPrinterLookupSeconds;

constexpr const char* kSettingsGroup = "Print Settings";
constexpr const char* kPageSetupGroup = "Page Setup";

// The choice the print dialog returned last; both null before the first.
struct LastChoice {
    GtkPrintSettings* settings = nullptr;
    GtkPageSetup* pageSetup = nullptr;
};

LastChoice& Last() {
    static LastChoice last;
    return last;
}

GtkWindow* g_activePreview = nullptr;

std::function<void(GtkDialog*)>& DialogHook() {
    static std::function<void(GtkDialog*)> hook;
    return hook;
}

// The name GTK's file backend gives its printer; it is translated, so it is
// looked up in GTK's own catalogue rather than spelled out.
const char* FilePrinterName() {
    return g_dgettext("gtk30", "Print to File");
}

GRef<GtkPrintSettings> NewDefaultSettings() {
    GRef<GtkPrintSettings> settings(gtk_print_settings_new());
    GtkPaperSize* letter = gtk_paper_size_new(GTK_PAPER_NAME_LETTER);
    gtk_print_settings_set_paper_size(settings.get(), letter);
    gtk_paper_size_free(letter);
    return settings;
}

// Points "Print to File" at fileName, beside the file printed to last when
// that folder still exists, else in the documents folder.
void OfferOutputFile(GtkPrintSettings* settings, const std::string& fileName) {
    std::string folder;
    if (const char* last = gtk_print_settings_get(settings, GTK_PRINT_SETTINGS_OUTPUT_URI)) {
        if (GCharPtr path{g_filename_from_uri(last, nullptr, nullptr)})
            folder = GCharPtr(g_path_get_dirname(path.get())).get();
    }
    if (folder.empty() || !g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) {
        const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
        folder =
            documents && g_file_test(documents, G_FILE_TEST_IS_DIR) ? documents : g_get_home_dir();
    }
    GCharPtr path(g_build_filename(folder.c_str(), fileName.c_str(), nullptr));
    if (GCharPtr uri{g_filename_to_uri(path.get(), nullptr, nullptr)}) {
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    }
}

// True when the file at path ends with a PDF trailer, i.e. its writer has
// finished it.
bool PdfFileIsComplete(const std::string& path) {
    FILE* file = g_fopen(path.c_str(), "rb");
    if (!file)
        return false;
    char tail[64] = {};
    size_t length = 0;
    if (std::fseek(file, -static_cast<long>(sizeof tail), SEEK_END) != 0)
        std::fseek(file, 0, SEEK_SET);
    length = std::fread(tail, 1, sizeof tail, file);
    std::fclose(file);
    std::string text(tail, length);
    return text.find("%%EOF") != std::string::npos;
}

// Waits, iterating the main context, until the PDF file at path is complete;
// false when it is not within seconds.
//
// Works around WebKit's "finished" coming before the PDF is whole: the engine
// emits it once its web process has drawn every page and handed the job on,
// while GTK's file printer still copies the spooled job into the output file
// piece by piece from a main loop, so the file can lack its end (the
// cross-reference table and %%EOF) at that moment. It can go when "finished"
// waits for the print job's completion on every engine version we build
// against: the print end-to-end tests, which read each PDF right after
// printing, then pass without it.
bool WaitForCompletePdf(const std::string& path, guint seconds) {
    gint64 deadline = g_get_monotonic_time() + gint64{seconds} * G_USEC_PER_SEC;
    while (!PdfFileIsComplete(path)) {
        if (g_get_monotonic_time() >= deadline)
            return false;
        bool tick = false;
        g_timeout_add(
            50,
            [](gpointer data) -> gboolean {
                *static_cast<bool*>(data) = true;
                return G_SOURCE_REMOVE;
            },
            &tick);
        while (!tick)
            g_main_context_iteration(nullptr, TRUE);
    }
    return true;
}

struct WebPrintOutcome {
    bool finished = false;
    bool failed = false;
    std::string error;
};

void OnWebPrintFailed(WebKitPrintOperation*, GError* error, gpointer data) {
    auto* outcome = static_cast<WebPrintOutcome*>(data);
    outcome->failed = true;
    outcome->error = error && error->message ? error->message : "unknown error";
}

void OnWebPrintFinished(WebKitPrintOperation*, gpointer data) {
    static_cast<WebPrintOutcome*>(data)->finished = true;
}

// What the draw-page handler of a PDF print job works from.
struct PdfPrintJob {
    PopplerDocument* document = nullptr;
    // The PDF page drawn for each page of the job; empty when they are the
    // same (the print operation then picks pages itself).
    std::vector<int> pages;
    // The user's scale factor, applied only when the operation does not.
    double scale = 1.0;
};

// Draws one page of the PDF at its own size, scaled down to the paper when
// it does not fit, and centred.
void OnDrawPdfPage(GtkPrintOperation*, GtkPrintContext* context, gint pageNumber, gpointer data) {
    auto* job = static_cast<PdfPrintJob*>(data);
    if (!job->pages.empty()) {
        if (pageNumber < 0 || static_cast<size_t>(pageNumber) >= job->pages.size())
            return;
        pageNumber = job->pages[static_cast<size_t>(pageNumber)];
    }
    GRef<PopplerPage> page(poppler_document_get_page(job->document, pageNumber));
    if (!page)
        return;
    double pageWidth = 0;
    double pageHeight = 0;
    poppler_page_get_size(page.get(), &pageWidth, &pageHeight);
    if (pageWidth <= 0 || pageHeight <= 0)
        return;
    double paperWidth = gtk_print_context_get_width(context);
    double paperHeight = gtk_print_context_get_height(context);
    double scale = std::min({1.0, paperWidth / pageWidth, paperHeight / pageHeight}) * job->scale;
    cairo_t* cr = gtk_print_context_get_cairo_context(context);
    cairo_save(cr);
    cairo_translate(cr, std::max(0.0, (paperWidth - pageWidth * scale) / 2),
                    std::max(0.0, (paperHeight - pageHeight * scale) / 2));
    cairo_scale(cr, scale, scale);
    poppler_page_render_for_printing(page.get(), cr);
    cairo_restore(cr);
}

// The pages of a pageCount-page document that settings select, in the
// order they print: the page ranges, then even or odd ones, then reversed.
std::vector<int> SelectedPages(GtkPrintSettings* settings, int pageCount) {
    std::vector<int> pages;
    if (gtk_print_settings_get_print_pages(settings) == GTK_PRINT_PAGES_RANGES) {
        gint rangeCount = 0;
        GtkPageRange* ranges = gtk_print_settings_get_page_ranges(settings, &rangeCount);
        for (gint i = 0; i < rangeCount; ++i) {
            int first = std::max(0, ranges[i].start);
            int last = std::min(pageCount - 1, ranges[i].end);
            for (int page = first; page <= last; ++page)
                pages.push_back(page);
        }
        g_free(ranges);
    } else {
        for (int page = 0; page < pageCount; ++page)
            pages.push_back(page);
    }
    GtkPageSet pageSet = gtk_print_settings_get_page_set(settings);
    if (pageSet != GTK_PAGE_SET_ALL) {
        std::vector<int> kept;
        for (size_t i = 0; i < pages.size(); ++i) {
            // Even and odd count the pages being printed, from one.
            bool even = (i + 1) % 2 == 0;
            if (even == (pageSet == GTK_PAGE_SET_EVEN))
                kept.push_back(pages[i]);
        }
        pages = std::move(kept);
    }
    if (gtk_print_settings_get_reverse(settings))
        std::reverse(pages.begin(), pages.end());
    return pages;
}

struct PrintOperationOutcome {
    bool done = false;
    GtkPrintOperationResult result = GTK_PRINT_OPERATION_RESULT_ERROR;
};

void OnPrintOperationDone(GtkPrintOperation*, GtkPrintOperationResult result, gpointer data) {
    auto* outcome = static_cast<PrintOperationOutcome*>(data);
    outcome->done = true;
    outcome->result = result;
}

}  // namespace

namespace print_support {

GRef<GtkPageSetup> NewLetterPageSetup() {
    GRef<GtkPageSetup> pageSetup(gtk_page_setup_new());
    GtkPaperSize* letter = gtk_paper_size_new(GTK_PAPER_NAME_LETTER);
    gtk_page_setup_set_paper_size_and_default_margins(pageSetup.get(), letter);
    gtk_paper_size_free(letter);
    return pageSetup;
}

std::optional<PrintJobSettings> DecodePrintSetup(const PrintSetup& setup) {
    PrintJobSettings job;
    if (!setup.settings.empty()) {
        GKeyFilePtr file(g_key_file_new());
        GError* error = nullptr;
        if (!g_key_file_load_from_data(file.get(), setup.settings.data(), setup.settings.size(),
                                       G_KEY_FILE_NONE, &error)) {
            g_warning("Print settings cannot be read: %s", error->message);
            g_error_free(error);
            return std::nullopt;
        }
        if (g_key_file_has_group(file.get(), kSettingsGroup)) {
            job.settings.reset(gtk_print_settings_new_from_key_file(file.get(), nullptr, &error));
            if (!job.settings) {
                g_warning("Print settings cannot be read: %s", error->message);
                g_error_free(error);
                return std::nullopt;
            }
        }
        if (g_key_file_has_group(file.get(), kPageSetupGroup)) {
            job.pageSetup.reset(gtk_page_setup_new_from_key_file(file.get(), nullptr, &error));
            if (!job.pageSetup) {
                g_warning("Page setup cannot be read: %s", error->message);
                g_error_free(error);
                return std::nullopt;
            }
        }
    }
    if (!job.settings)
        job.settings = NewDefaultSettings();
    if (!job.pageSetup)
        job.pageSetup = NewLetterPageSetup();

    if (!setup.pdfFile.empty()) {
        GError* error = nullptr;
        GCharPtr uri(g_filename_to_uri(setup.pdfFile.c_str(), nullptr, &error));
        if (!uri) {
            g_warning("PDF path cannot be used: %s", error->message);
            g_error_free(error);
            return std::nullopt;
        }
        gtk_print_settings_set_printer(job.settings.get(), FilePrinterName());
        gtk_print_settings_set(job.settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
        gtk_print_settings_set(job.settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());
    }
    return job;
}

GRef<GtkPageSetup> LastChosenPageSetup() {
    if (Last().pageSetup)
        return GRef<GtkPageSetup>(gtk_page_setup_copy(Last().pageSetup));
    return NewLetterPageSetup();
}

GtkWindow* ActivePreviewWindow() {
    return g_activePreview;
}

void SetActivePreviewWindow(GtkWindow* window) {
    g_activePreview = window;
}

BusyCursor::BusyCursor(GtkWindow* window) {
    if (!window || !gtk_widget_get_realized(GTK_WIDGET(window)))
        return;
    GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
    GRef<GdkCursor> cursor(gdk_cursor_new_from_name(gdk_window_get_display(gdkWindow), "wait"));
    gdk_window_set_cursor(gdkWindow, cursor.get());
    window_.reset(GDK_WINDOW(g_object_ref(gdkWindow)));
}

BusyCursor::~BusyCursor() {
    if (window_ && !gdk_window_is_destroyed(window_.get()))
        gdk_window_set_cursor(window_.get(), nullptr);
}

bool Fail(const char* what, std::string reason, std::string* error) {
    g_warning("%s: %s", what, reason.c_str());
    if (error)
        *error = std::move(reason);
    return false;
}

}  // namespace print_support

std::string EncodePrintSettings(GtkPrintSettings* settings, GtkPageSetup* pageSetup) {
    GKeyFilePtr file(g_key_file_new());
    if (settings)
        gtk_print_settings_to_key_file(settings, file.get(), kSettingsGroup);
    if (pageSetup)
        gtk_page_setup_to_key_file(pageSetup, file.get(), kPageSetupGroup);
    gsize length = 0;
    GCharPtr data(g_key_file_to_data(file.get(), &length, nullptr));
    return data ? std::string(data.get(), length) : std::string();
}

PrintSetup MakePdfPrintSetup(const std::string& path) {
    PrintSetup setup;
    setup.pdfFile = path;
    return setup;
}

void SetPrintDialogShownHookForTesting(std::function<void(GtkDialog*)> hook) {
    DialogHook() = std::move(hook);
}

void SetPrinterLookupSecondsForTesting(guint seconds) {
    g_printerLookupSeconds = seconds != 0 ? seconds : kPrinterLookupSeconds;
}

std::optional<PrintSetup> RunPrintDialog(GtkWindow* parent, const std::string& fileName) {
    LastChoice& last = Last();
    GRef<GtkPrintSettings> startSettings(last.settings ? gtk_print_settings_copy(last.settings)
                                                       : NewDefaultSettings().release());
    if (!fileName.empty())
        OfferOutputFile(startSettings.get(), fileName);
    GRef<GtkPageSetup> startPageSetup = print_support::LastChosenPageSetup();

    GtkWindow* owner = g_activePreview ? g_activePreview : parent;
    GtkWidget* dialog = gtk_print_unix_dialog_new(g_dgettext("gtk30", "Print"), owner);
    g_object_ref_sink(dialog);
    GtkPrintUnixDialog* printDialog = GTK_PRINT_UNIX_DIALOG(dialog);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    // Pages per sheet, copies, scaling and the like are done by whoever
    // draws the pages (the web engine or the preview); only PDF is offered for
    // "Print to File" since that is what both produce.
    gtk_print_unix_dialog_set_manual_capabilities(
        printDialog, static_cast<GtkPrintCapabilities>(
                         GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_COPIES |
                         GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_REVERSE |
                         GTK_PRINT_CAPABILITY_SCALE | GTK_PRINT_CAPABILITY_GENERATE_PDF |
                         GTK_PRINT_CAPABILITY_NUMBER_UP | GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT));
    gtk_print_unix_dialog_set_embed_page_setup(printDialog, TRUE);
    gtk_print_unix_dialog_set_support_selection(printDialog, FALSE);
    gtk_print_unix_dialog_set_has_selection(printDialog, FALSE);
    gtk_print_unix_dialog_set_settings(printDialog, startSettings.get());
    gtk_print_unix_dialog_set_page_setup(printDialog, startPageSetup.get());

    guint hookSource = 0;
    if (DialogHook()) {
        hookSource = g_idle_add(
            [](gpointer data) -> gboolean {
                if (DialogHook())
                    DialogHook()(GTK_DIALOG(data));
                return G_SOURCE_REMOVE;
            },
            dialog);
    }
    gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    // The hook's idle is gone once it ran; it may not have when the dialog
    // was answered at once.
    if (hookSource && g_main_context_find_source_by_id(nullptr, hookSource))
        g_source_remove(hookSource);

    std::optional<PrintSetup> result;
    if (response == GTK_RESPONSE_OK) {
        GRef<GtkPrintSettings> settingsRef(gtk_print_unix_dialog_get_settings(printDialog));
        GRef<GtkPageSetup> pageSetupRef;
        if (GtkPageSetup* chosen = gtk_print_unix_dialog_get_page_setup(printDialog))
            pageSetupRef = GRef<GtkPageSetup>(gtk_page_setup_copy(chosen));
        if (settingsRef) {
            if (!pageSetupRef)
                pageSetupRef = print_support::LastChosenPageSetup();
            if (last.settings)
                g_object_unref(last.settings);
            if (last.pageSetup)
                g_object_unref(last.pageSetup);
            last.settings = gtk_print_settings_copy(settingsRef.get());
            last.pageSetup = gtk_page_setup_copy(pageSetupRef.get());
            result = PrintSetup{EncodePrintSettings(settingsRef.get(), pageSetupRef.get()), ""};
        }
    }
    gtk_widget_destroy(dialog);
    g_object_unref(dialog);
    return result;
}

bool PrintWebView(WebKitWebView* view, GtkWindow* parent, const PrintSetup& setup,
                  std::string* error) {
    auto fail = [error](std::string reason) {
        return print_support::Fail("Printing failed", std::move(reason), error);
    };
    // A view that never loaded anything has no frame to print.
    if (!view || !webkit_web_view_get_uri(view))
        return fail("There is no page to print.");
    std::optional<PrintJobSettings> job = DecodePrintSetup(setup);
    if (!job)
        return fail("The print settings cannot be read.");

    print_support::BusyCursor busy(parent);
    GRef<WebKitPrintOperation> operation(webkit_print_operation_new(view));
    webkit_print_operation_set_print_settings(operation.get(), job->settings.get());
    webkit_print_operation_set_page_setup(operation.get(), job->pageSetup.get());
    WebPrintOutcome outcome;
    g_signal_connect(operation.get(), "failed", G_CALLBACK(OnWebPrintFailed), &outcome);
    g_signal_connect(operation.get(), "finished", G_CALLBACK(OnWebPrintFinished), &outcome);
    webkit_print_operation_print(operation.get());
    bool finished = IterateUntil([&outcome] { return outcome.finished; }, kPrintTimeoutSeconds);
    // The engine may still hold the operation after a timeout; outcome must
    // not be reached from it then.
    g_signal_handlers_disconnect_by_data(operation.get(), &outcome);

    if (!finished)
        return fail("The printer did not finish within " + std::to_string(kPrintTimeoutSeconds) +
                    " seconds.");
    if (outcome.failed)
        return fail(outcome.error);
    if (!setup.pdfFile.empty() && !WaitForCompletePdf(setup.pdfFile, 10))
        return fail("The PDF file " + setup.pdfFile + " was not written completely.");
    return true;
}

bool PrintPdfFile(const std::string& pdfPath, GtkWindow* parent, const PrintSetup& setup,
                  std::string* error) {
    auto fail = [error](std::string reason) {
        return print_support::Fail("Printing the PDF failed", std::move(reason), error);
    };
    GError* rawError = nullptr;
    GCharPtr uri(g_filename_to_uri(pdfPath.c_str(), nullptr, &rawError));
    if (!uri) {
        GErrorPtr owned(rawError);
        return fail(owned->message);
    }
    GRef<PopplerDocument> document(poppler_document_new_from_file(uri.get(), nullptr, &rawError));
    if (!document) {
        GErrorPtr owned(rawError);
        return fail(owned->message);
    }
    int pageCount = poppler_document_get_n_pages(document.get());
    if (pageCount <= 0)
        return fail("The document has no pages.");
    std::optional<PrintJobSettings> job = DecodePrintSetup(setup);
    if (!job)
        return fail("The print settings cannot be read.");

    print_support::BusyCursor busy(parent);
    GRef<GtkPrintOperation> operation(gtk_print_operation_new());
    gtk_print_operation_set_print_settings(operation.get(), job->settings.get());
    gtk_print_operation_set_default_page_setup(operation.get(), job->pageSetup.get());
    // The PDF pages already carry their margins.
    gtk_print_operation_set_use_full_page(operation.get(), TRUE);
    gtk_print_operation_set_unit(operation.get(), GTK_UNIT_POINTS);
    const char* applicationName = g_get_application_name();
    gtk_print_operation_set_job_name(operation.get(),
                                     applicationName ? applicationName : "Kelvarin");
    PdfPrintJob drawing{document.get(), {}, 1.0};
    g_signal_connect(operation.get(), "draw-page", G_CALLBACK(OnDrawPdfPage), &drawing);

    // The print operation does not look among virtual printers, so what goes
    // to the file printer is written as an export, choosing pages and scale
    // here; pages per sheet and copies have no meaning for one file.
    if (g_strcmp0(gtk_print_settings_get_printer(job->settings.get()), FilePrinterName()) == 0) {
        const char* outputUri =
            gtk_print_settings_get(job->settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI);
        GCharPtr outputPath(outputUri ? g_filename_from_uri(outputUri, nullptr, nullptr) : nullptr);
        if (!outputPath) {
            g_signal_handlers_disconnect_by_data(operation.get(), &drawing);
            return fail("The output file is not a local file.");
        }
        const char* format =
            gtk_print_settings_get(job->settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT);
        if (format && g_strcmp0(format, "pdf") != 0) {
            g_signal_handlers_disconnect_by_data(operation.get(), &drawing);
            return fail("Only PDF files can be written.");
        }
        drawing.pages = SelectedPages(job->settings.get(), pageCount);
        drawing.scale = gtk_print_settings_get_scale(job->settings.get()) / 100.0;
        if (drawing.scale <= 0)
            drawing.scale = 1.0;
        if (drawing.pages.empty()) {
            g_signal_handlers_disconnect_by_data(operation.get(), &drawing);
            return fail("The chosen pages are not in the document.");
        }
        gtk_print_operation_set_n_pages(operation.get(), static_cast<gint>(drawing.pages.size()));
        gtk_print_operation_set_export_filename(operation.get(), outputPath.get());
        GtkPrintOperationResult result = gtk_print_operation_run(
            operation.get(), GTK_PRINT_OPERATION_ACTION_EXPORT, parent, &rawError);
        g_signal_handlers_disconnect_by_data(operation.get(), &drawing);
        GErrorPtr owned(rawError);
        if (result != GTK_PRINT_OPERATION_RESULT_APPLY)
            return fail(owned ? owned->message : "The file could not be written.");
        if (!WaitForCompletePdf(outputPath.get(), 10))
            return fail("The written PDF is incomplete.");
        return true;
    }

    // A printer: the operation runs on its own while the main context is
    // iterated here, so a printer that never answers cannot hang the program.
    gtk_print_operation_set_n_pages(operation.get(), pageCount);
    gtk_print_operation_set_allow_async(operation.get(), TRUE);
    PrintOperationOutcome outcome;
    g_signal_connect(operation.get(), "done", G_CALLBACK(OnPrintOperationDone), &outcome);
    GtkPrintOperationResult started = gtk_print_operation_run(
        operation.get(), GTK_PRINT_OPERATION_ACTION_PRINT, parent, &rawError);
    GErrorPtr startError(rawError);
    bool found = true;
    if (started == GTK_PRINT_OPERATION_RESULT_IN_PROGRESS) {
        // The operation leaves its initial state once it has found the
        // printer; it never gives up looking for one that is not there.
        found = IterateUntil(
            [&] {
                return outcome.done ||
                       gtk_print_operation_get_status(operation.get()) != GTK_PRINT_STATUS_INITIAL;
            },
            g_printerLookupSeconds);
        if (!found || !IterateUntil([&outcome] { return outcome.done; }, kPrintTimeoutSeconds))
            gtk_print_operation_cancel(operation.get());
    } else {
        outcome.done = true;
        outcome.result = started;
    }
    g_signal_handlers_disconnect_by_data(operation.get(), &outcome);
    g_signal_handlers_disconnect_by_data(operation.get(), &drawing);
    if (!found)
        return fail("The printer was not found.");
    if (!outcome.done)
        return fail("The printer did not answer.");
    GError* operationError = nullptr;
    gtk_print_operation_get_error(operation.get(), &operationError);
    GErrorPtr jobError(operationError);
    if (outcome.result == GTK_PRINT_OPERATION_RESULT_ERROR || jobError)
        return fail(jobError     ? jobError->message
                    : startError ? startError->message
                                 : "The job failed.");
    if (outcome.result != GTK_PRINT_OPERATION_RESULT_APPLY)
        return fail("The printer was not found.");
    return true;
}

}  // namespace kelvarin::platform::gtk
