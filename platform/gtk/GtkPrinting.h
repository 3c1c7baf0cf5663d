// Printing on GTK and WebKitGTK: the print dialog, printing a web view to a
// printer or a PDF, and the print preview window.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>

#include "platform/Shell.h"

namespace kelvarin::platform::gtk {

// Runs the print dialog modal to parent, starting from the settings chosen
// last during this run (kept in the process). Nothing when cancelled.
std::optional<PrintSetup> RunPrintDialog(GtkWindow* parent);

// Prints the web view's current page as setup says, without a dialog, and
// waits (iterating the main context) until the job has finished or failed.
bool PrintWebView(WebKitWebView* view, GtkWindow* parent, const PrintSetup& setup);

// Prints the page to a private temporary PDF, shows it in a modal preview
// window (pages rendered with poppler, page count and current page,
// previous/next, zoom fit width / 100 %, "Print..." and Close) and returns
// when the window has closed. runPrintDialog is asked when the user presses
// "Print...". The temporary file is removed on every path. False when the
// PDF could not be made; nothing is shown then.
bool ShowPrintPreview(WebKitWebView* view, GtkWindow* parent,
                      const std::function<std::optional<PrintSetup>()>& runPrintDialog);

}  // namespace kelvarin::platform::gtk
