// The browser control on WebKitGTK.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/GLibPtr.h"
#include "platform/BrowserControl.h"
#include "platform/gtk/GtkPrinting.h"
#include "platform/gtk/GtkTextOffer.h"

namespace kelvarin::platform::gtk {

class GtkBrowserControl final : public IBrowserControl {
  public:
    // Takes a reference on view; parent is the window dialogs are modal to.
    GtkBrowserControl(WebKitWebView* view, GtkWindow* parent);
    ~GtkBrowserControl() override;
    GtkBrowserControl(const GtkBrowserControl&) = delete;
    GtkBrowserControl& operator=(const GtkBrowserControl&) = delete;

    void SetEvents(IBrowserEvents* events) override;
    bool Navigate(const std::string& url) override;
    bool HasDocument() const override;
    void StopWaiting() override;
    std::string DocumentUrl() const override;
    void AfterPendingInput(std::function<void()> then) override;
    void SetScriptTimeout(unsigned seconds) override;
    void SetZoom(double zoom) override;
    void RunScript(const std::string& script, PageCompletion done) override;
    void RunScriptForBuffer(const std::string& script, PageCompletion done) override;
    void RunScriptOnText(std::shared_ptr<const std::string> text, const std::string& script,
                         PageCompletion done) override;
    void FindNativeBuffer(std::function<void(BufferElement)> done) override;
    void WriteNativeBuffer(std::string text, PageCompletion done) override;
    void ReadNativeBuffer(PageCompletion done) override;
    void Print(const PrintSetup& setup, PageCompletion done) override;
    void PrintPreview(IShell& shell, const std::string& fileName, PageCompletion done) override;

    WebKitWebView* View() const { return m_view; }

    // Hands URIs dropped onto the view to the events, as a drop from another
    // program does once its data has arrived.
    void DeliverDroppedUris(const std::vector<std::string>& uris);

    // How long a script may run before the call counts as failed, unless the
    // caller asked for another bound.
    static constexpr guint kScriptTimeoutSeconds = 30;

  private:
    static gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
    static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static gboolean OnPrintRequested(WebKitWebView* view, WebKitPrintOperation* op, gpointer self);
    static void OnScriptMessage(WebKitUserContentManager* manager, WebKitJavascriptResult* message,
                                gpointer self);
    static void OnWebProcessTerminated(WebKitWebView* view,
                                       WebKitWebProcessTerminationReason reason, gpointer self);
    static gboolean OnDragMotion(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                 guint time, gpointer self);
    static void OnDragLeave(GtkWidget* widget, GdkDragContext* context, guint time, gpointer self);
    static gboolean OnDragDrop(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                               guint time, gpointer self);
    static void OnDragDataReceived(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                   GtkSelectionData* data, guint info, guint time, gpointer self);

    static gboolean OnWindowKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer self);
    static gboolean OnViewPointerEvent(GtkWidget* widget, GdkEvent* event, gpointer self);

    // Sends a marker key behind the input given so far and runs then from the
    // main loop once the page has handled it (or the wait ended otherwise).
    void WhenInputHandled(std::function<void()> then);
    // Runs the waits of WhenInputHandled up to and including the one of
    // marker (all of them for 0), from the main loop.
    void FinishInputWaits(guint32 marker);
    // Hands the clicks held back to the view, in the order they came.
    void ReleaseHeldPointerEvents();

    // Reads the engine's answer to a call: the reply, and the value (may be
    // null) on success.
    using Finish = std::function<PageReply(GAsyncResult* result, GRef<JSCValue>* value)>;
    // Starts a call into the engine, which answers through OnCallFinished with
    // the ticket it is given; done runs with what finish reads from the
    // answer, or fails when the time bound passes first, waits are stopped or
    // there is no document. name is what the log calls it.
    using Start = std::function<void(GAsyncReadyCallback callback, gpointer ticket)>;
    using Completion = std::function<void(PageReply reply, GRef<JSCValue> value)>;
    void Call(std::string name, const Start& start, Finish finish, Completion done);
    // Evaluates script; done gets the reply and the value (may be null).
    void Evaluate(const std::string& script, Completion done);
    // Evaluates script, whose value is a string, into the reply's text.
    void EvaluateToText(const std::string& script, PageCompletion done);
    // Calls body as an async function with arguments, given floating or held.
    void CallFunction(std::string name, const char* body, GVariant* arguments, PageCompletion done);
    static void OnCallFinished(GObject* source, GAsyncResult* result, gpointer ticket);
    // Ends the call id with reply, from the main loop (it may already have ended).
    void EndCall(guint64 id, PageReply reply, GRef<JSCValue> value = {});
    // The end of a print job or preview as the completion of an exchange.
    PrintDone ToPageCompletion(PageCompletion done);
    // Runs work from the main loop after the current event, while the control lives.
    void Post(std::function<void()> work);

    GRef<WebKitWebView> m_ownView;  // our reference, held until our handlers are gone
    WebKitWebView* m_view;
    GtkWindow* m_parent;
    IBrowserEvents* m_events = nullptr;
    TextOffer m_offer;  // the texts RunScriptOnText hands over
    std::string m_documentUri;
    guint m_scriptTimeout = kScriptTimeoutSeconds;
    bool m_waitsStopped = false;  // StopWaiting was called
    // The calls into the engine that have not ended, by number.
    struct PendingCall {
        std::string name;
        guint timer = 0;  // ends the call when the engine takes too long
        Finish finish;
        Completion done;
    };
    std::map<guint64, PendingCall> m_calls;
    guint64 m_lastCall = 0;
    bool m_dropPending = false;

    // Waits for the page to handle the input given before them, in the order
    // asked; each sent a marker key behind that input.
    struct InputWait {
        guint32 marker = 0;
        guint timer = 0;  // ends the wait when the page takes too long
        std::function<void()> then;
    };
    std::deque<InputWait> m_inputWaits;
    guint32 m_lastMarker = 0;
    struct GdkEventFree {
        void operator()(GdkEvent* event) const { gdk_event_free(event); }
    };
    // Clicks (and the pointer events after them) held back until the page has
    // handled the keys typed before them; replaying marks their way back in.
    std::vector<std::unique_ptr<GdkEvent, GdkEventFree>> m_heldPointerEvents;
    bool m_replaying = false;
    std::shared_ptr<char> m_alive = std::make_shared<char>();  // for work posted to the main loop
};

}  // namespace kelvarin::platform::gtk
