// The browser control: the embedded web engine that shows the form page.
//
// Every call runs on the UI thread. Calls that wait for the engine (scripts and
// buffer transfers) iterate the main context while they wait, so other events
// (timers of the page, menu clicks) can be dispatched meanwhile; the caller is
// responsible for not starting a second command from them. The wait for the
// page's pending input (AfterPendingInput) returns at once and answers later.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Shell.h"

namespace kelvarin::platform {

// What started a navigation, as the engine tells it.
enum class NavigationKind {
    kLinkClicked,    // the user activated a link
    kFormSubmitted,  // a form was submitted or resubmitted
    kBackForward,    // a step through the history
    kReload,         // the document asked to be loaded again
    kOther,          // anything else: scripts, drops, the program's own loads
};

// A navigation the engine is about to perform.
struct Navigation {
    std::string url;        // the target URL as the engine reports it
    std::string sourceUrl;  // URL of the document shown in the view when it started ("" if none)
    NavigationKind kind = NavigationKind::kOther;
    bool newWindow = false;  // it asks for a new window rather than this view
};

// Events raised by the control, on the UI thread.
class IBrowserEvents {
  public:
    virtual ~IBrowserEvents() = default;
    // Raised before every navigation and new-window request. Writing true to
    // *cancel (when cancel is not null) stops it; the page stays as it is.
    // The handler must not run modal loops here; it may queue work.
    virtual void OnNavigationRequested(const Navigation& navigation, bool* cancel) = 0;
    // Raised when a new document has replaced the one shown (its load committed).
    virtual void OnDocumentCommitted(const std::string& url) = 0;
    // Raised each time a document has finished loading and its scripts can be called.
    virtual void OnDocumentComplete(const std::string& url) = 0;
    // Raised when the page posts a text to the host's message handler
    // "kelvarinForm". sourceUrl is the document shown in the view. The handler
    // must not run modal loops here; it may queue work.
    virtual void OnPageMessage(const std::string& sourceUrl, const std::string& message) = 0;
    // Raised when files or links from elsewhere were dropped onto the view
    // (absolute URIs, in order). The view itself shows none of them.
    virtual void OnUrisDropped(const std::vector<std::string>& uris) = 0;
    // Raised when the engine's process behind the view has ended (crashed,
    // killed, out of memory). The view shows nothing until the next Navigate.
    virtual void OnEngineTerminated() = 0;
};

// What the lookup of the exchange textarea found.
enum class BufferElement {
    kNoDocument,   // no document is loaded
    kNoInterface,  // the document is not an HTML document
    kNoElement,    // no element with the exchange id
    kNotTextArea,  // the element exists but is not a textarea
    kTextArea,     // the exchange textarea
};

class IBrowserControl {
  public:
    virtual ~IBrowserControl() = default;

    // Sets the receiver of the control's events; null stops delivery.
    virtual void SetEvents(IBrowserEvents* events) = 0;

    // Starts loading url; false when the request could not be made.
    virtual bool Navigate(const std::string& url) = 0;

    // True once a document has been committed to the view (and its engine still runs).
    virtual bool HasDocument() const = 0;

    // The URL of the document the view shows (its last committed load); "" for none.
    virtual std::string DocumentUrl() const = 0;

    // Ends every wait for the page at once, and fails every later exchange:
    // scripts, buffer transfers and printing return false. For closing the
    // window while a command still waits on the page.
    virtual void StopWaiting() = 0;

    // Calls then once the page has handled every input event the view was
    // given before this call (keys typed, clicks), so that what the page
    // holds and does includes them: the engine takes input in a queue of its
    // own, which scripts overtake. A command that reads the form starts here.
    // then runs later from the main loop, never from a nested one; it runs
    // within this call only when no document is shown. It also runs when the
    // engine ended, when waits are stopped, or when the page took no input
    // within the control's time bound (the form is then read as it stands).
    virtual void AfterPendingInput(std::function<void()> then) = 0;

    // How long the next scripts and buffer transfers may take, in seconds,
    // before they count as failed; 0 restores the control's usual bound.
    virtual void SetScriptTimeout(unsigned seconds) = 0;

    // Shows the page at zoom times its size (1 for its own size).
    virtual void SetZoom(double zoom) = 0;

    // Runs a complete script text in the page's main world and waits for it.
    // True when it ran to its end; false with no document, on a JavaScript
    // exception, or when it did not finish within the control's time bound.
    // On false, error (when not null) holds the reason: for an exception, the
    // message of what the script threw.
    virtual bool RunScript(const std::string& script, std::string* error = nullptr) = 0;

    // Runs script as RunScript does and then reads the exchange textarea as
    // ReadNativeBuffer does, in one evaluation: how the program asks the page
    // a question whose answer the script leaves in the textarea. On false,
    // text is empty and error (when not null) holds the reason.
    virtual bool RunScriptForBuffer(const std::string& script, std::string& text,
                                    std::string* error = nullptr) = 0;

    // Looks up the exchange textarea (id "nativeBuffer").
    virtual BufferElement FindNativeBuffer() = 0;

    // Writes the textarea's value. The text is passed as data, never as script
    // text. False when the textarea is not there or the write failed.
    virtual bool WriteNativeBuffer(const std::string& text) = 0;

    // Reads the textarea's value as well-formed UTF-8 (unpaired surrogates
    // become U+FFFD). On false, text is empty.
    virtual bool ReadNativeBuffer(std::string& text) = 0;

    // Prints the current page as setup says (a printer, or a PDF file) and
    // waits until the job has been handed over. False when it failed or there
    // is no document; error (when not null) then holds the reason.
    virtual bool Print(const PrintSetup& setup, std::string* error = nullptr) = 0;

    // Prints the current page to a private temporary PDF and shows it in the
    // print preview window, modal to the main window; its "Print..." button
    // asks shell for a print dialog, offering fileName for printing to a file,
    // and prints the same packet. Returns when the preview has closed, the
    // temporary file removed; false when the PDF could not be made (nothing is
    // shown then, and error, when not null, holds the reason).
    virtual bool PrintPreview(IShell& shell, const std::string& fileName,
                              std::string* error = nullptr) = 0;
};

}  // namespace kelvarin::platform
