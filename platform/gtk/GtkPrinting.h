// Printing on GTK and WebKitGTK: the print dialog, printing a web view to a
// printer or a PDF, and the print preview window.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/Shell.h"

namespace kelvarin::platform::gtk {

// Runs the print dialog modal to parent, starting from the settings chosen
// last during this run (kept in the process). Nothing when cancelled.
//
// The setup carries the chosen printer, its options and the page setup; when
// the user chose "Print to File", the settings name the file printer and its
// output URI and pdfFile stays empty. While a print preview is open the
// dialog is placed over the preview instead of parent.
//
// Printing to a file offers fileName in the folder of the file last printed
// to (else the documents folder); an empty fileName keeps the last file.
std::optional<PrintSetup> RunPrintDialog(GtkWindow* parent, const std::string& fileName = {});

// How a print job ends: ok, or failed with the reason. Called once, from the
// main loop, after the call that started the job has returned.
using PrintDone = std::function<void(bool ok, const std::string& error)>;

// Prints the web view's current page as setup says, without a dialog, and
// returns at once; done runs once the job has finished or failed.
//
// With setup.pdfFile set the page goes to that PDF file, laid out on the page
// setup that setup.settings carries, or US Letter when it carries none; ok
// then means the file is complete and closed on disk. It fails when no page
// was ever loaded, setup.settings cannot be read, the job failed, or it did
// not finish within two minutes; the reason is the print operation's own
// message when it failed.
void PrintWebView(WebKitWebView* view, GtkWindow* parent, const PrintSetup& setup, PrintDone done);

// Prints the page to a private temporary PDF and, once it is made, shows it
// in a modal preview window (pages rendered with poppler, page count and
// current page, previous/next, zoom fit width / 100 %, "Print..." and Close);
// returns at once, and done runs once the window has closed. runPrintDialog
// is asked when the user presses "Print...". The temporary file is removed on
// every path. Fails when the PDF could not be made; nothing is shown then.
//
// "Print..." prints the previewed PDF itself, so the paper shows exactly
// what the preview showed. The preview is laid out on the page setup chosen
// last in the print dialog, or US Letter before the first choice.
// Removes the preview folders that a preview killed before it closed left in
// the private folder under the user's runtime folder.
void RemoveAbandonedPreviews();

void ShowPrintPreview(WebKitWebView* view, GtkWindow* parent,
                      std::function<std::optional<PrintSetup>()> runPrintDialog, PrintDone done);

// The setup that prints to the PDF file at path (a file name, not a URI) on
// US Letter, without a dialog.
PrintSetup MakePdfPrintSetup(const std::string& path);

// Serializes print settings and a page setup (either may be null) into the
// form PrintSetup::settings carries.
std::string EncodePrintSettings(GtkPrintSettings* settings, GtkPageSetup* pageSetup);

// Prints an existing PDF file as setup says, page for page, each page scaled
// down to the paper when it does not fit and centred. Returns at once; done
// runs once a printer has been handed the job, or the file printer has
// written its file; for a file, the chosen pages, page order and scale apply,
// pages per sheet and copies do not. Fails when the PDF cannot be read, the
// printer is not found within 20 seconds, or the job failed or did not finish
// within two minutes.
void PrintPdfFile(const std::string& pdfPath, GtkWindow* parent, const PrintSetup& setup,
                  PrintDone done);

// Testing hook: how many seconds PrintPdfFile waits for a printer to be
// found; 0 restores the default of 20.
void SetPrinterLookupSecondsForTesting(guint seconds);

// What the print preview shows, for tests.
struct PreviewInfo {
    int pageCount = 0;
    std::string pdfPath;  // the temporary PDF; removed once the window has closed
};

// Testing hook: called once each preview window is on screen, from its
// nested main loop; the receiver may close the window (gtk_window_close).
// An empty function removes the hook.
void SetPreviewShownHookForTesting(std::function<void(GtkWindow*, const PreviewInfo&)> hook);

// Testing hook: called once each print dialog is on screen, from its nested
// main loop; the receiver answers it with gtk_dialog_response. An empty
// function removes the hook.
void SetPrintDialogShownHookForTesting(std::function<void(GtkDialog*)> hook);

}  // namespace kelvarin::platform::gtk
