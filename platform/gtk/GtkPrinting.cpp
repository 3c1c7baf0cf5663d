// The print dialog, printing a web view and printing a PDF file.
#include "platform/gtk/GtkPrinting.h"

#include <glib/gstdio.h>
#include <gtk/gtkunixprint.h>
#include <poppler.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "base/GLibPtr.h"
#include "platform/gtk/GtkPrintSupport.h"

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

// Calls done from the main loop once the PDF file at path is complete (true),
// or when it is not within seconds (false). Looks every 50 ms.
//
// Works around WebKit's "finished" coming before the PDF is whole: the engine
// emits it once its web process has drawn every page and handed the job on,
// while GTK's file printer still copies the spooled job into the output file
// piece by piece from the main loop, so the file can lack its end (the
// cross-reference table and %%EOF) at that moment. It can go when "finished"
// waits for the print job's completion on every engine version we build
// against: the print end-to-end tests, which read each PDF right after
// printing, then pass without it.
void WhenPdfComplete(std::string path, guint seconds, std::function<void(bool)> done) {
    struct Watch {
        std::string path;
        gint64 deadline;
        std::function<void(bool)> done;
    };
    auto* watch =
        new Watch{std::move(path), g_get_monotonic_time() + gint64{seconds} * G_USEC_PER_SEC,
                  std::move(done)};
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 50,
        [](gpointer data) -> gboolean {
            auto* watch = static_cast<Watch*>(data);
            const bool complete = PdfFileIsComplete(watch->path);
            if (!complete && g_get_monotonic_time() < watch->deadline)
                return G_SOURCE_CONTINUE;
            watch->done(complete);
            return G_SOURCE_REMOVE;
        },
        watch, [](gpointer data) { delete static_cast<Watch*>(data); });
}

// Hands a failure to done from the main loop, after the current call.
void FailLater(const char* what, std::string reason, PrintDone done) {
    print_support::Fail(what, reason, nullptr);
    struct Failure {
        std::string reason;
        PrintDone done;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* failure = static_cast<Failure*>(data);
            failure->done(false, failure->reason);
            return G_SOURCE_REMOVE;
        },
        new Failure{std::move(reason), std::move(done)},
        [](gpointer data) { delete static_cast<Failure*>(data); });
}

// A print job of the web engine, from its start until done has been called.
struct WebPrintJob {
    GRef<WebKitPrintOperation> operation;
    std::unique_ptr<print_support::BusyCursor> busy;
    std::string pdfFile;
    PrintDone done;
    guint timer = 0;
    bool failed = false;
    std::string error;

    // Ends the job: done runs with the outcome, and the job is gone.
    void End(bool ok, std::string reason) {
        // The engine may still hold the operation; the job must not be reached from it.
        g_signal_handlers_disconnect_by_data(operation.get(), this);
        if (timer != 0)
            g_source_remove(timer);
        const std::unique_ptr<WebPrintJob> self(this);
        busy.reset();
        if (!ok)
            print_support::Fail("Printing failed", reason, nullptr);
        done(ok, reason);
    }
};

void OnWebPrintFailed(WebKitPrintOperation*, GError* error, gpointer data) {
    auto* job = static_cast<WebPrintJob*>(data);
    job->failed = true;
    job->error = error && error->message ? error->message : "unknown error";
}

void OnWebPrintFinished(WebKitPrintOperation*, gpointer data) {
    auto* job = static_cast<WebPrintJob*>(data);
    g_signal_handlers_disconnect_by_data(job->operation.get(), job);
    if (job->timer != 0)
        g_source_remove(std::exchange(job->timer, 0));
    // The outcome goes on from the main loop, not from inside the engine's signal.
    if (job->failed || job->pdfFile.empty()) {
        g_idle_add(
            [](gpointer data) -> gboolean {
                auto* job = static_cast<WebPrintJob*>(data);
                job->End(!job->failed, job->error);
                return G_SOURCE_REMOVE;
            },
            job);
        return;
    }
    WhenPdfComplete(job->pdfFile, 10, [job](bool complete) {
        job->End(complete, complete
                               ? std::string()
                               : "The PDF file " + job->pdfFile + " was not written completely.");
    });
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

void PrintWebView(WebKitWebView* view, GtkWindow* parent, const PrintSetup& setup, PrintDone done) {
    constexpr char kWhat[] = "Printing failed";
    // A view that never loaded anything has no frame to print.
    if (!view || !webkit_web_view_get_uri(view))
        return FailLater(kWhat, "There is no page to print.", std::move(done));
    std::optional<PrintJobSettings> settings = DecodePrintSetup(setup);
    if (!settings)
        return FailLater(kWhat, "The print settings cannot be read.", std::move(done));

    auto* job = new WebPrintJob;
    job->busy = std::make_unique<print_support::BusyCursor>(parent);
    job->operation.reset(webkit_print_operation_new(view));
    job->pdfFile = setup.pdfFile;
    job->done = std::move(done);
    webkit_print_operation_set_print_settings(job->operation.get(), settings->settings.get());
    webkit_print_operation_set_page_setup(job->operation.get(), settings->pageSetup.get());
    g_signal_connect(job->operation.get(), "failed", G_CALLBACK(OnWebPrintFailed), job);
    g_signal_connect(job->operation.get(), "finished", G_CALLBACK(OnWebPrintFinished), job);
    job->timer = g_timeout_add_seconds(
        kPrintTimeoutSeconds,
        [](gpointer data) -> gboolean {
            auto* job = static_cast<WebPrintJob*>(data);
            job->timer = 0;
            job->End(false, "The printer did not finish within " +
                                std::to_string(kPrintTimeoutSeconds) + " seconds.");
            return G_SOURCE_REMOVE;
        },
        job);
    webkit_print_operation_print(job->operation.get());
}

namespace {

// A print job of a PDF file, from its start until done has been called.
struct PdfJob {
    GRef<PopplerDocument> document;
    PdfPrintJob drawing;
    GRef<GtkPrintOperation> operation;
    std::unique_ptr<print_support::BusyCursor> busy;
    PrintDone done;
    GErrorPtr startError;
    guint poll = 0;       // watches the printer lookup and the time bound
    guint finishing = 0;  // the idle that hands the outcome on
    bool found = false;   // the operation has found its printer
    gint64 lookupDeadline = 0;
    gint64 doneDeadline = 0;
    GtkPrintOperationResult result = GTK_PRINT_OPERATION_RESULT_ERROR;
    std::string failure;  // set when the job failed before the operation said

    ~PdfJob() {
        if (poll != 0)
            g_source_remove(poll);
        if (finishing != 0)
            g_source_remove(finishing);
        if (operation) {
            g_signal_handlers_disconnect_by_data(operation.get(), this);
            g_signal_handlers_disconnect_by_data(operation.get(), &drawing);
        }
    }

    // The outcome as the operation reported it.
    std::string Reason() const {
        if (!failure.empty())
            return failure;
        GError* operationError = nullptr;
        gtk_print_operation_get_error(operation.get(), &operationError);
        GErrorPtr jobError(operationError);
        if (result == GTK_PRINT_OPERATION_RESULT_ERROR || jobError)
            return jobError     ? jobError->message
                   : startError ? startError->message
                                : "The job failed.";
        if (result != GTK_PRINT_OPERATION_RESULT_APPLY)
            return "The printer was not found.";
        return {};
    }

    // Hands the outcome to done from the main loop; the job is gone after it.
    void Finish() {
        if (finishing != 0)
            return;
        if (poll != 0)
            g_source_remove(std::exchange(poll, 0));
        finishing = g_idle_add(
            [](gpointer data) -> gboolean {
                const std::unique_ptr<PdfJob> job(static_cast<PdfJob*>(data));
                job->finishing = 0;
                const std::string reason = job->Reason();
                if (!reason.empty())
                    print_support::Fail("Printing the PDF failed", reason, nullptr);
                job->busy.reset();
                job->done(reason.empty(), reason);
                return G_SOURCE_REMOVE;
            },
            this);
    }

    // Gives up: cancels the operation and fails with reason.
    void GiveUp(std::string reason) {
        failure = std::move(reason);
        g_signal_handlers_disconnect_by_data(operation.get(), this);
        gtk_print_operation_cancel(operation.get());
        Finish();
    }
};

void OnPdfPrintDone(GtkPrintOperation*, GtkPrintOperationResult result, gpointer data) {
    auto* job = static_cast<PdfJob*>(data);
    job->result = result;
    job->Finish();
}

// Writes the pages setup selects to the file printer's output file.
void ExportPdf(std::unique_ptr<PdfJob> job, const PrintJobSettings& settings, GtkWindow* parent) {
    constexpr char kWhat[] = "Printing the PDF failed";
    GtkPrintSettings* printSettings = settings.settings.get();
    const char* outputUri = gtk_print_settings_get(printSettings, GTK_PRINT_SETTINGS_OUTPUT_URI);
    GCharPtr outputPath(outputUri ? g_filename_from_uri(outputUri, nullptr, nullptr) : nullptr);
    if (!outputPath)
        return FailLater(kWhat, "The output file is not a local file.", std::move(job->done));
    const char* format =
        gtk_print_settings_get(printSettings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT);
    if (format && g_strcmp0(format, "pdf") != 0)
        return FailLater(kWhat, "Only PDF files can be written.", std::move(job->done));
    const int pageCount = poppler_document_get_n_pages(job->document.get());
    job->drawing.pages = SelectedPages(printSettings, pageCount);
    job->drawing.scale = gtk_print_settings_get_scale(printSettings) / 100.0;
    if (job->drawing.scale <= 0)
        job->drawing.scale = 1.0;
    if (job->drawing.pages.empty())
        return FailLater(kWhat, "The chosen pages are not in the document.", std::move(job->done));
    GtkPrintOperation* operation = job->operation.get();
    gtk_print_operation_set_n_pages(operation, static_cast<gint>(job->drawing.pages.size()));
    gtk_print_operation_set_export_filename(operation, outputPath.get());
    GError* rawError = nullptr;
    // An export draws every page within this call.
    const GtkPrintOperationResult result =
        gtk_print_operation_run(operation, GTK_PRINT_OPERATION_ACTION_EXPORT, parent, &rawError);
    GErrorPtr owned(rawError);
    if (result != GTK_PRINT_OPERATION_RESULT_APPLY)
        return FailLater(kWhat, owned ? owned->message : "The file could not be written.",
                         std::move(job->done));
    job->result = result;
    WhenPdfComplete(outputPath.get(), 10, [job = job.release()](bool complete) {
        if (!complete)
            job->failure = "The written PDF is incomplete.";
        job->Finish();
    });
}

}  // namespace

void PrintPdfFile(const std::string& pdfPath, GtkWindow* parent, const PrintSetup& setup,
                  PrintDone done) {
    constexpr char kWhat[] = "Printing the PDF failed";
    GError* rawError = nullptr;
    GCharPtr uri(g_filename_to_uri(pdfPath.c_str(), nullptr, &rawError));
    if (!uri) {
        GErrorPtr owned(rawError);
        return FailLater(kWhat, owned->message, std::move(done));
    }
    auto job = std::make_unique<PdfJob>();
    job->done = std::move(done);
    job->document.reset(poppler_document_new_from_file(uri.get(), nullptr, &rawError));
    if (!job->document) {
        GErrorPtr owned(rawError);
        return FailLater(kWhat, owned->message, std::move(job->done));
    }
    const int pageCount = poppler_document_get_n_pages(job->document.get());
    if (pageCount <= 0)
        return FailLater(kWhat, "The document has no pages.", std::move(job->done));
    std::optional<PrintJobSettings> settings = DecodePrintSetup(setup);
    if (!settings)
        return FailLater(kWhat, "The print settings cannot be read.", std::move(job->done));

    job->busy = std::make_unique<print_support::BusyCursor>(parent);
    job->operation.reset(gtk_print_operation_new());
    GtkPrintOperation* operation = job->operation.get();
    gtk_print_operation_set_print_settings(operation, settings->settings.get());
    gtk_print_operation_set_default_page_setup(operation, settings->pageSetup.get());
    // The PDF pages already carry their margins.
    gtk_print_operation_set_use_full_page(operation, TRUE);
    gtk_print_operation_set_unit(operation, GTK_UNIT_POINTS);
    const char* applicationName = g_get_application_name();
    gtk_print_operation_set_job_name(operation, applicationName ? applicationName : "Kelvarin");
    job->drawing = PdfPrintJob{job->document.get(), {}, 1.0};
    g_signal_connect(operation, "draw-page", G_CALLBACK(OnDrawPdfPage), &job->drawing);

    // The print operation does not look among virtual printers, so what goes
    // to the file printer is written as an export, choosing pages and scale
    // here; pages per sheet and copies have no meaning for one file.
    if (g_strcmp0(gtk_print_settings_get_printer(settings->settings.get()), FilePrinterName()) == 0)
        return ExportPdf(std::move(job), *settings, parent);

    // A printer: the operation runs on its own; a printer that never answers
    // is given up on after the time bounds.
    gtk_print_operation_set_n_pages(operation, pageCount);
    gtk_print_operation_set_allow_async(operation, TRUE);
    g_signal_connect(operation, "done", G_CALLBACK(OnPdfPrintDone), job.get());
    const GtkPrintOperationResult started =
        gtk_print_operation_run(operation, GTK_PRINT_OPERATION_ACTION_PRINT, parent, &rawError);
    job->startError.reset(rawError);
    PdfJob* running = job.release();  // ends itself in Finish
    if (started != GTK_PRINT_OPERATION_RESULT_IN_PROGRESS) {
        running->result = started;
        running->Finish();
        return;
    }
    const gint64 now = g_get_monotonic_time();
    running->lookupDeadline = now + gint64{g_printerLookupSeconds} * G_USEC_PER_SEC;
    running->doneDeadline = now + gint64{kPrintTimeoutSeconds} * G_USEC_PER_SEC;
    running->poll = g_timeout_add(
        100,
        [](gpointer data) -> gboolean {
            auto* job = static_cast<PdfJob*>(data);
            // The operation leaves its initial state once it has found the
            // printer; it never gives up looking for one that is not there.
            if (!job->found &&
                gtk_print_operation_get_status(job->operation.get()) != GTK_PRINT_STATUS_INITIAL)
                job->found = true;
            const gint64 now = g_get_monotonic_time();
            if (!job->found && now >= job->lookupDeadline) {
                job->poll = 0;
                job->GiveUp("The printer was not found.");
                return G_SOURCE_REMOVE;
            }
            if (now >= job->doneDeadline) {
                job->poll = 0;
                job->GiveUp("The printer did not answer.");
                return G_SOURCE_REMOVE;
            }
            return G_SOURCE_CONTINUE;
        },
        running);
}

}  // namespace kelvarin::platform::gtk
