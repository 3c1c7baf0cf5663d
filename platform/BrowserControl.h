// The browser control: the embedded web engine that shows the form page.
//
// Every call runs on the UI thread and returns at once. A call that needs the
// engine (scripts, buffer transfers, printing) hands its outcome to a
// completion, once, from the main loop after the call has returned; nothing
// is iterated while the engine works. Each has the control's time bound: a
// page that never answers completes as failed, "The page did not answer in
// time.".
#pragma once

#include <functional>
#include <memory>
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

// The outcome of an exchange with the page.
struct PageReply {
    bool ok = false;
    std::string text;   // the exchange textarea's text, for the calls that read it
    std::string error;  // why it failed (may be ""): for an exception, what the script threw
};
using PageCompletion = std::function<void(PageReply reply)>;

// The reason of an exchange the page did not answer within the time bound.
inline constexpr char kPageTimeoutReason[] = "The page did not answer in time.";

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

    // Ends every wait for the page at once: every pending exchange completes
    // as failed, and every later one fails too (scripts, buffer transfers and
    // printing). For closing the window while a command still waits on the page.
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

    // How long the exchanges started from now on may take, in seconds, before
    // they complete as failed; 0 restores the control's usual bound.
    virtual void SetScriptTimeout(unsigned seconds) = 0;

    // Shows the page at zoom times its size (1 for its own size).
    virtual void SetZoom(double zoom) = 0;

    // Runs a complete script text in the page's main world. ok when it ran to
    // its end; failed with no document, on a JavaScript exception (error is
    // the message of what the script threw), or when it did not finish within
    // the time bound.
    virtual void RunScript(const std::string& script, PageCompletion done) = 0;

    // Runs script as RunScript does and then reads the exchange textarea as
    // ReadNativeBuffer does, in one evaluation: how the program asks the page
    // a question whose answer the script leaves in the textarea.
    virtual void RunScriptForBuffer(const std::string& script, PageCompletion done) = 0;

    // Runs script, the body of an async function, in the page's main world
    // with one argument, url: a private address from which the page can
    // fetch text (its UTF-8 bytes) once, while the call lasts. A record of
    // tens of megabytes reaches the page so without ever being one script
    // string, which the engine would keep until its collector next ran. ok
    // when the function's promise was fulfilled; failed as RunScript fails,
    // and when it was rejected (error says with what).
    virtual void RunScriptOnText(std::shared_ptr<const std::string> text, const std::string& script,
                                 PageCompletion done) = 0;

    // Looks up the exchange textarea (id "nativeBuffer").
    virtual void FindNativeBuffer(std::function<void(BufferElement)> done) = 0;

    // Writes the textarea's value (up to text's first NUL). The text is passed
    // as data, never as script text. Fails when the textarea is not there or
    // the write failed.
    virtual void WriteNativeBuffer(std::string text, PageCompletion done) = 0;

    // Reads the textarea's value into reply.text as well-formed UTF-8
    // (unpaired surrogates become U+FFFD).
    virtual void ReadNativeBuffer(PageCompletion done) = 0;

    // Prints the current page as setup says (a printer, or a PDF file) and
    // completes once the job has been handed over; fails with the reason when
    // it failed or there is no document.
    virtual void Print(const PrintSetup& setup, PageCompletion done) = 0;

    // Prints the current page to a private temporary PDF and shows it in the
    // print preview window, modal to the main window; its "Print..." button
    // asks shell for a print dialog, offering fileName for printing to a file,
    // and prints the same packet. Completes when the preview has closed, the
    // temporary file removed; fails when the PDF could not be made (nothing
    // is shown then).
    virtual void PrintPreview(IShell& shell, const std::string& fileName, PageCompletion done) = 0;
};

}  // namespace kelvarin::platform
