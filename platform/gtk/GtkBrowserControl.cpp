#include "platform/gtk/GtkBrowserControl.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gtk/GtkPrinting.h"
#include "text/Utf8.h"

namespace kelvarin::platform::gtk {
namespace {

// Looks up the exchange textarea; the numbers index kBufferElements.
constexpr char kFindBufferScript[] = R"js((() => {
  if (!(document instanceof HTMLDocument)) return 1;
  const e = document.getElementById('nativeBuffer');
  if (e === null) return 2;
  if (!(e instanceof HTMLTextAreaElement)) return 3;
  return 4;
})())js";
constexpr BufferElement kBufferElements[] = {BufferElement::kNoDocument,
                                             BufferElement::kNoInterface, BufferElement::kNoElement,
                                             BufferElement::kNotTextArea, BufferElement::kTextArea};

// The text arrives as the argument "text", never as part of the script.
constexpr char kWriteBufferBody[] = R"js(
  const e = document.getElementById('nativeBuffer');
  if (!(e instanceof HTMLTextAreaElement)) throw new Error('no exchange textarea');
  e.value = text;
  return true;)js";

// Unpaired surrogates would make the engine's UTF-8 conversion cut the text
// short; toWellFormed() turns them into U+FFFD first.
constexpr char kReadBufferScript[] = R"js((() => {
  const e = document.getElementById('nativeBuffer');
  if (!(e instanceof HTMLTextAreaElement)) throw new Error('no exchange textarea');
  return e.value.toWellFormed();
})())js";

// A textarea's value setter turns CR LF and CR into LF. The exchange textarea
// must carry text exactly, so its value becomes a plain property of the
// element; the textarea itself is only the place the page and host agree on.
constexpr char kExactBufferScript[] = R"js((() => {
  const e = document.getElementById('nativeBuffer');
  if (!(e instanceof HTMLTextAreaElement) || Object.prototype.hasOwnProperty.call(e, 'value')) {
    return;
  }
  let text = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').get.call(e);
  Object.defineProperty(e, 'value', {
    configurable: true,
    enumerable: true,
    get() { return text; },
    set(v) { text = v === null ? '' : String(v); },
  });
})();)js";

// What the engine's answer to a call finds its call by: the control, while
// it lives, and the call's number. The engine may answer after the call has
// ended (timed out, stopped) or the control has gone.
struct CallTicket {
    std::weak_ptr<char> alive;
    GtkBrowserControl* control;
    guint64 id;
};

// A script's name in the log: its first line, shortened. The program's
// scripts are fixed texts; data reaches the page only as a call's argument.
std::string ScriptName(const std::string& script) {
    constexpr std::size_t kLongest = 72;
    std::string name = script.substr(0, script.find('\n'));
    if (name.size() > kLongest) {
        name = name.substr(0, kLongest) + "...";
    }
    return name;
}

constexpr char kNoDocumentReason[] = "No page is loaded.";

PageReply Failed(std::string reason) {
    return PageReply{false, {}, std::move(reason)};
}

// Logs why a script did not run to its end, with the engine's message.
void LogScriptFailure(const std::string& name, const GError* error) {
    g_warning("The script \"%s\" failed: %s", name.c_str(),
              error != nullptr && error->message != nullptr ? error->message : "no reason given");
}

// Whether a drag carries a list of URIs from another program: files from a
// file manager, links from a browser. Drags inside the page are the engine's.
bool IsForeignUriDrag(GdkDragContext* context) {
    if (gtk_drag_get_source_widget(context) != nullptr) {
        return false;
    }
    const GdkAtom uriList = gdk_atom_intern_static_string("text/uri-list");
    for (GList* target = gdk_drag_context_list_targets(context); target != nullptr;
         target = target->next) {
        if (GDK_POINTER_TO_ATOM(target->data) == uriList) {
            return true;
        }
    }
    return false;
}

NavigationKind KindOf(WebKitNavigationType type) {
    switch (type) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
            return NavigationKind::kLinkClicked;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
            return NavigationKind::kFormSubmitted;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
            return NavigationKind::kBackForward;
        case WEBKIT_NAVIGATION_TYPE_RELOAD:
            return NavigationKind::kReload;
        case WEBKIT_NAVIGATION_TYPE_OTHER:
            break;
    }
    return NavigationKind::kOther;
}

// The marker key sent behind the input a command waits for: a key no
// keyboard has, handed to the view by the program (send_event), its number in
// the time field. The page does nothing with it and reports it unhandled, so
// the engine gives it back to the window once every key before it was handled.
constexpr guint kMarkerKeyval = GDK_KEY_F35;

bool IsMarker(const GdkEventKey* event) {
    return event->type == GDK_KEY_PRESS && event->keyval == kMarkerKeyval && event->send_event &&
           event->hardware_keycode == 0;
}

bool IsButtonPress(const GdkEvent* event) {
    return event->type == GDK_BUTTON_PRESS || event->type == GDK_2BUTTON_PRESS ||
           event->type == GDK_3BUTTON_PRESS;
}

}  // namespace

GtkBrowserControl::GtkBrowserControl(WebKitWebView* view, GtkWindow* parent)
    : m_ownView(WEBKIT_WEB_VIEW(g_object_ref(view))),
      m_view(view),
      m_parent(parent),
      m_offer(view) {
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(&GtkBrowserControl::OnDecidePolicy), this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(&GtkBrowserControl::OnLoadChanged), this);
    g_signal_connect(m_view, "print", G_CALLBACK(&GtkBrowserControl::OnPrintRequested), this);
    g_signal_connect(m_view, "web-process-terminated",
                     G_CALLBACK(&GtkBrowserControl::OnWebProcessTerminated), this);
    // Drops from other programs are taken before the engine sees them: the
    // engine would show a dropped file or page in place of the form.
    g_signal_connect(m_view, "drag-motion", G_CALLBACK(&GtkBrowserControl::OnDragMotion), this);
    g_signal_connect(m_view, "drag-leave", G_CALLBACK(&GtkBrowserControl::OnDragLeave), this);
    g_signal_connect(m_view, "drag-drop", G_CALLBACK(&GtkBrowserControl::OnDragDrop), this);
    g_signal_connect(m_view, "drag-data-received",
                     G_CALLBACK(&GtkBrowserControl::OnDragDataReceived), this);
    // A click must not reach the page before the keys typed ahead of it:
    // the engine sends clicks and keys to the page in separate queues.
    for (const char* signal :
         {"button-press-event", "button-release-event", "motion-notify-event"}) {
        g_signal_connect(m_view, signal, G_CALLBACK(&GtkBrowserControl::OnViewPointerEvent), this);
    }
    if (m_parent != nullptr) {
        g_signal_connect(m_parent, "key-press-event",
                         G_CALLBACK(&GtkBrowserControl::OnWindowKeyPress), this);
    }
    WebKitUserScript* exact =
        webkit_user_script_new(kExactBufferScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(m_view);
    webkit_user_content_manager_add_script(content, exact);
    webkit_user_script_unref(exact);
    g_signal_connect(content, "script-message-received::kelvarinForm",
                     G_CALLBACK(&GtkBrowserControl::OnScriptMessage), this);
    webkit_user_content_manager_register_script_message_handler(content, "kelvarinForm");
}

GtkBrowserControl::~GtkBrowserControl() {
    for (InputWait& wait : m_inputWaits) {
        g_source_remove(wait.timer);
    }
    // Calls still waiting are dropped: nothing is left to hand their answers to.
    for (auto& [id, call] : m_calls) {
        g_source_remove(call.timer);
    }
    if (m_parent != nullptr) {
        g_signal_handlers_disconnect_by_data(m_parent, this);
    }
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(m_view);
    g_signal_handlers_disconnect_by_data(content, this);
    webkit_user_content_manager_unregister_script_message_handler(content, "kelvarinForm");
    g_signal_handlers_disconnect_by_data(m_view, this);
}

void GtkBrowserControl::SetEvents(IBrowserEvents* events) {
    m_events = events;
}

bool GtkBrowserControl::Navigate(const std::string& url) {
    webkit_web_view_load_uri(m_view, url.c_str());
    return true;
}

bool GtkBrowserControl::HasDocument() const {
    return !m_documentUri.empty() && !m_waitsStopped;
}

void GtkBrowserControl::StopWaiting() {
    m_waitsStopped = true;
    FinishInputWaits(0);
    std::vector<guint64> ids;
    for (const auto& [id, call] : m_calls) {
        ids.push_back(id);
    }
    for (guint64 id : ids) {
        Post([this, id] { EndCall(id, Failed("Waiting for the page was stopped.")); });
    }
}

void GtkBrowserControl::Post(std::function<void()> work) {
    struct Posted {
        std::weak_ptr<char> alive;
        std::function<void()> work;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* posted = static_cast<Posted*>(data);
            if (!posted->alive.expired()) {
                posted->work();
            }
            return G_SOURCE_REMOVE;
        },
        new Posted{m_alive, std::move(work)},
        [](gpointer data) { delete static_cast<Posted*>(data); });
}

void GtkBrowserControl::AfterPendingInput(std::function<void()> then) {
    // No loop of its own: then runs from the main loop once the marker is back.
    WhenInputHandled(std::move(then));
}

void GtkBrowserControl::WhenInputHandled(std::function<void()> then) {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(m_view));
    if (!HasDocument() || window == nullptr) {
        then();
        return;
    }
    const guint32 marker = ++m_lastMarker;
    InputWait wait;
    wait.marker = marker;
    wait.then = std::move(then);
    struct Bound {
        GtkBrowserControl* self;
        guint32 marker;
    };
    wait.timer = g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, m_scriptTimeout,
        [](gpointer data) -> gboolean {
            const auto* bound = static_cast<Bound*>(data);
            GtkBrowserControl* self = bound->self;
            g_warning("The page did not take its input within %u s", self->m_scriptTimeout);
            for (InputWait& wait : self->m_inputWaits) {
                if (wait.marker == bound->marker) {
                    wait.timer = 0;  // this source ends on its own
                }
            }
            self->FinishInputWaits(bound->marker);
            return G_SOURCE_REMOVE;
        },
        new Bound{this, marker}, [](gpointer data) { delete static_cast<Bound*>(data); });
    m_inputWaits.push_back(std::move(wait));

    // The marker goes the way of a typed key, behind every key before it.
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.send_event = TRUE;
    event->key.time = marker;
    event->key.keyval = kMarkerKeyval;
    event->key.string = g_strdup("");
    if (GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window))) {
        gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
    }
    gtk_widget_event(GTK_WIDGET(m_view), event);
    gdk_event_free(event);
}

void GtkBrowserControl::FinishInputWaits(guint32 marker) {
    std::vector<std::function<void()>> done;
    while (!m_inputWaits.empty() && (marker == 0 || m_inputWaits.front().marker <= marker)) {
        if (m_inputWaits.front().timer != 0) {
            g_source_remove(m_inputWaits.front().timer);
        }
        done.push_back(std::move(m_inputWaits.front().then));
        m_inputWaits.pop_front();
    }
    if (done.empty()) {
        return;
    }
    // What waited runs after the event that ended the wait, never inside it.
    auto* posted = new std::vector<std::function<void()>>(std::move(done));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            for (auto& then : *static_cast<std::vector<std::function<void()>>*>(data)) {
                then();
            }
            return G_SOURCE_REMOVE;
        },
        posted,
        [](gpointer data) { delete static_cast<std::vector<std::function<void()>>*>(data); });
}

gboolean GtkBrowserControl::OnWindowKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
    if (!IsMarker(event)) {
        return FALSE;
    }
    auto* self = static_cast<GtkBrowserControl*>(data);
    const bool waited =
        std::any_of(self->m_inputWaits.begin(), self->m_inputWaits.end(),
                    [event](const InputWait& w) { return w.marker == event->time; });
    if (waited) {
        // The engine gave the marker back unhandled: every key before it has
        // been handled by the page. The view takes it once more, which ends
        // the engine's passing it on; nothing else sees it.
        gtk_widget_event(GTK_WIDGET(self->m_view), reinterpret_cast<GdkEvent*>(event));
        self->FinishInputWaits(event->time);
    }
    return TRUE;
}

gboolean GtkBrowserControl::OnViewPointerEvent(GtkWidget*, GdkEvent* event, gpointer data) {
    auto* self = static_cast<GtkBrowserControl*>(data);
    if (self->m_replaying || !self->HasDocument() ||
        (!IsButtonPress(event) && self->m_heldPointerEvents.empty())) {
        return FALSE;
    }
    // Held, with what follows it, until the page has handled the keys before it.
    const bool first = self->m_heldPointerEvents.empty();
    self->m_heldPointerEvents.emplace_back(gdk_event_copy(event));
    if (first) {
        self->WhenInputHandled([self, alive = std::weak_ptr<char>(self->m_alive)] {
            if (!alive.expired()) {
                self->ReleaseHeldPointerEvents();
            }
        });
    }
    return TRUE;
}

void GtkBrowserControl::ReleaseHeldPointerEvents() {
    auto held = std::move(m_heldPointerEvents);
    m_heldPointerEvents.clear();
    m_replaying = true;
    for (const auto& event : held) {
        gtk_widget_event(GTK_WIDGET(m_view), event.get());
    }
    m_replaying = false;
}

std::string GtkBrowserControl::DocumentUrl() const {
    // The committed document, not the view's address, which moves as soon as
    // any load starts, even one that is then refused.
    return m_documentUri;
}

void GtkBrowserControl::SetZoom(double zoom) {
    webkit_web_view_set_zoom_level(m_view, zoom);
}

void GtkBrowserControl::SetScriptTimeout(unsigned seconds) {
    m_scriptTimeout = seconds != 0 ? seconds : kScriptTimeoutSeconds;
}

gboolean GtkBrowserControl::OnDecidePolicy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<GtkBrowserControl*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    if (self->m_events == nullptr) {
        // Nobody decides: nothing new is shown.
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    Navigation navigation{uri != nullptr ? uri : "", self->m_documentUri,
                          KindOf(webkit_navigation_action_get_navigation_type(action)),
                          type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION};
    bool cancel = false;
    self->m_events->OnNavigationRequested(navigation, &cancel);
    if (cancel) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

void GtkBrowserControl::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<GtkBrowserControl*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    if (event == WEBKIT_LOAD_COMMITTED) {
        self->m_documentUri = uri != nullptr ? uri : "";
        if (self->m_events != nullptr) {
            self->m_events->OnDocumentCommitted(self->m_documentUri);
        }
    } else if (event == WEBKIT_LOAD_FINISHED && self->m_events != nullptr) {
        self->m_events->OnDocumentComplete(uri != nullptr ? uri : "");
    }
}

void GtkBrowserControl::OnScriptMessage(WebKitUserContentManager* /*manager*/,
                                        WebKitJavascriptResult* message, gpointer data) {
    auto* self = static_cast<GtkBrowserControl*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(message);
    if (self->m_events == nullptr || !jsc_value_is_string(value)) {
        return;
    }
    gchar* text = jsc_value_to_string(value);
    self->m_events->OnPageMessage(self->m_documentUri, text != nullptr ? text : "");
    g_free(text);
}

gboolean GtkBrowserControl::OnPrintRequested(WebKitWebView*, WebKitPrintOperation*, gpointer) {
    // The page never prints by itself: printing is the program's command.
    return TRUE;
}

void GtkBrowserControl::OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                               gpointer data) {
    auto* self = static_cast<GtkBrowserControl*>(data);
    self->m_documentUri.clear();
    // Input nobody will handle any more is waited for no longer.
    self->FinishInputWaits(0);
    if (self->m_events != nullptr) {
        self->m_events->OnEngineTerminated();
    }
}

gboolean GtkBrowserControl::OnDragMotion(GtkWidget*, GdkDragContext* context, gint, gint,
                                         guint time, gpointer) {
    if (!IsForeignUriDrag(context)) {
        return FALSE;
    }
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
}

void GtkBrowserControl::OnDragLeave(GtkWidget* widget, GdkDragContext* context, guint, gpointer) {
    if (IsForeignUriDrag(context)) {
        g_signal_stop_emission_by_name(widget, "drag-leave");
    }
}

gboolean GtkBrowserControl::OnDragDrop(GtkWidget* widget, GdkDragContext* context, gint, gint,
                                       guint time, gpointer data) {
    if (!IsForeignUriDrag(context)) {
        return FALSE;
    }
    static_cast<GtkBrowserControl*>(data)->m_dropPending = true;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
    return TRUE;
}

void GtkBrowserControl::OnDragDataReceived(GtkWidget* widget, GdkDragContext* context, gint, gint,
                                           GtkSelectionData* selection, guint, guint time,
                                           gpointer data) {
    auto* self = static_cast<GtkBrowserControl*>(data);
    if (!self->m_dropPending || !IsForeignUriDrag(context)) {
        return;
    }
    self->m_dropPending = false;
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    std::vector<std::string> uris;
    if (gchar** list = gtk_selection_data_get_uris(selection)) {
        for (gchar** uri = list; *uri != nullptr; ++uri) {
            uris.emplace_back(*uri);
        }
        g_strfreev(list);
    }
    gtk_drag_finish(context, !uris.empty(), FALSE, time);
    self->DeliverDroppedUris(uris);
}

void GtkBrowserControl::DeliverDroppedUris(const std::vector<std::string>& uris) {
    if (m_events != nullptr && !uris.empty()) {
        m_events->OnUrisDropped(uris);
    }
}

void GtkBrowserControl::Call(std::string name, const Start& start, Finish finish, Completion done) {
    const guint64 id = ++m_lastCall;
    PendingCall& call = m_calls[id];
    call.name = std::move(name);
    call.finish = std::move(finish);
    call.done = std::move(done);
    if (!HasDocument()) {
        Post([this, id] { EndCall(id, Failed(kNoDocumentReason)); });
        return;
    }
    struct Bound {
        GtkBrowserControl* self;
        guint64 id;
    };
    call.timer = g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, m_scriptTimeout,
        [](gpointer data) -> gboolean {
            const auto* bound = static_cast<Bound*>(data);
            GtkBrowserControl* self = bound->self;
            if (auto call = self->m_calls.find(bound->id); call != self->m_calls.end()) {
                g_warning("\"%s\" did not finish within %u s", call->second.name.c_str(),
                          self->m_scriptTimeout);
                call->second.timer = 0;  // this source ends on its own
            }
            self->EndCall(bound->id, Failed(kPageTimeoutReason));
            return G_SOURCE_REMOVE;
        },
        new Bound{this, id}, [](gpointer data) { delete static_cast<Bound*>(data); });
    start(&GtkBrowserControl::OnCallFinished, new CallTicket{m_alive, this, id});
}

void GtkBrowserControl::OnCallFinished(GObject* /*source*/, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<CallTicket> ticket(static_cast<CallTicket*>(data));
    if (ticket->alive.expired()) {
        return;
    }
    GtkBrowserControl* self = ticket->control;
    auto call = self->m_calls.find(ticket->id);
    if (call == self->m_calls.end()) {
        return;  // ended already: it timed out, or waits were stopped
    }
    GRef<JSCValue> value;
    PageReply reply = call->second.finish(result, &value);
    self->EndCall(ticket->id, std::move(reply), std::move(value));
}

void GtkBrowserControl::EndCall(guint64 id, PageReply reply, GRef<JSCValue> value) {
    auto call = m_calls.find(id);
    if (call == m_calls.end()) {
        return;
    }
    if (call->second.timer != 0) {
        g_source_remove(call->second.timer);
    }
    Completion done = std::move(call->second.done);
    m_calls.erase(call);
    done(std::move(reply), std::move(value));
}

void GtkBrowserControl::Evaluate(const std::string& script, Completion done) {
    const std::string name = ScriptName(script);
    Call(
        name,
        [this, &script](GAsyncReadyCallback callback, gpointer ticket) {
            webkit_web_view_evaluate_javascript(m_view, script.c_str(),
                                                static_cast<gssize>(script.size()), nullptr,
                                                nullptr, nullptr, callback, ticket);
        },
        [this, name](GAsyncResult* result, GRef<JSCValue>* value) {
            GError* error = nullptr;
            value->reset(webkit_web_view_evaluate_javascript_finish(m_view, result, &error));
            if (*value == nullptr) {
                LogScriptFailure(name, error);
                PageReply reply =
                    Failed(error != nullptr && error->message != nullptr ? error->message : "");
                g_clear_error(&error);
                return reply;
            }
            return PageReply{true, {}, {}};
        },
        std::move(done));
}

void GtkBrowserControl::RunScript(const std::string& script, PageCompletion done) {
    // The completion value is not wanted: make it undefined so a large value
    // (a whole record written into the buffer) is not carried back.
    Evaluate(script + "\n;void 0;",
             [done = std::move(done)](PageReply reply, GRef<JSCValue>) { done(std::move(reply)); });
}

void GtkBrowserControl::FindNativeBuffer(std::function<void(BufferElement)> done) {
    Evaluate(kFindBufferScript, [this, done = std::move(done)](PageReply reply,
                                                               GRef<JSCValue> value) {
        if (!reply.ok) {
            done(HasDocument() ? BufferElement::kNoInterface : BufferElement::kNoDocument);
            return;
        }
        const gint32 index = jsc_value_is_number(value.get()) ? jsc_value_to_int32(value.get()) : 1;
        done(index >= 0 && index <= 4 ? kBufferElements[index] : BufferElement::kNoInterface);
    });
}

void GtkBrowserControl::CallFunction(std::string name, const char* body, GVariant* arguments,
                                     PageCompletion done) {
    // The engine does not release the arguments it is given floating, and
    // keeps the block it serializes them into: they are held here and let go
    // once the call has them.
    GVariantPtr held(g_variant_ref_sink(arguments));
    Call(
        name,
        [this, body, &held](GAsyncReadyCallback callback, gpointer ticket) {
            webkit_web_view_call_async_javascript_function(m_view, body, -1, held.get(), nullptr,
                                                           nullptr, nullptr, callback, ticket);
            held.reset();
        },
        [this, name](GAsyncResult* result, GRef<JSCValue>*) {
            GError* error = nullptr;
            GRef<JSCValue> value(
                webkit_web_view_call_async_javascript_function_finish(m_view, result, &error));
            if (value == nullptr) {
                LogScriptFailure(name, error);
                PageReply reply =
                    Failed(error != nullptr && error->message != nullptr ? error->message : "");
                g_clear_error(&error);
                return reply;
            }
            return PageReply{true, {}, {}};
        },
        [done = std::move(done)](PageReply reply, GRef<JSCValue>) { done(std::move(reply)); });
}

void GtkBrowserControl::WriteNativeBuffer(std::string text, PageCompletion done) {
    if (const auto nul = text.find('\0'); nul != std::string::npos) {
        text.resize(nul);
    }
    // A GVariant string is valid UTF-8 ending in its one NUL; made so here
    // (one copy, repaired only when it needs it), it is handed over without
    // another copy or check.
    auto* valid = new std::string(IsWellFormedUtf8(text) ? std::move(text) : DecodeUtf8Lossy(text));
    GVariant* value = g_variant_new_from_data(
        G_VARIANT_TYPE_STRING, valid->c_str(), valid->size() + 1, TRUE,
        [](gpointer data) { delete static_cast<std::string*>(data); }, valid);
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert_value(&args, "text", value);
    CallFunction("writing the exchange buffer", kWriteBufferBody, g_variant_dict_end(&args),
                 std::move(done));
}

void GtkBrowserControl::RunScriptOnText(std::shared_ptr<const std::string> text,
                                        const std::string& script, PageCompletion done) {
    const std::string address = m_offer.Offer(std::move(text));
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert(&args, "url", "s", address.c_str());
    CallFunction(ScriptName(script), script.c_str(), g_variant_dict_end(&args),
                 [this, address, done = std::move(done)](PageReply reply) {
                     m_offer.Withdraw(address);
                     done(std::move(reply));
                 });
}

void GtkBrowserControl::ReadNativeBuffer(PageCompletion done) {
    EvaluateToText(kReadBufferScript, std::move(done));
}

void GtkBrowserControl::RunScriptForBuffer(const std::string& script, PageCompletion done) {
    // The completion value of the whole text is the read's, the last statement's.
    EvaluateToText(script + "\n;" + kReadBufferScript, std::move(done));
}

void GtkBrowserControl::EvaluateToText(const std::string& script, PageCompletion done) {
    Evaluate(script, [done = std::move(done)](PageReply reply, GRef<JSCValue> value) {
        if (reply.ok && !jsc_value_is_string(value.get())) {
            reply = Failed("The page's answer is not a text.");
        }
        if (reply.ok) {
            GBytesPtr bytes(jsc_value_to_string_as_bytes(value.get()));
            gsize size = 0;
            const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
            reply.text.assign(data != nullptr ? data : "", size);
        }
        done(std::move(reply));
    });
}

void GtkBrowserControl::Print(const PrintSetup& setup, PageCompletion done) {
    if (!HasDocument()) {
        Post([done = std::move(done)] { done(Failed(kNoDocumentReason)); });
        return;
    }
    PrintWebView(m_view, m_parent, setup, ToPageCompletion(std::move(done)));
}

void GtkBrowserControl::PrintPreview(IShell& shell, const std::string& fileName,
                                     PageCompletion done) {
    if (!HasDocument()) {
        Post([done = std::move(done)] { done(Failed(kNoDocumentReason)); });
        return;
    }
    ShowPrintPreview(
        m_view, m_parent, [&shell, fileName] { return shell.RunPrintDialog(fileName); },
        ToPageCompletion(std::move(done)));
}

PrintDone GtkBrowserControl::ToPageCompletion(PageCompletion done) {
    // A job still running when waits are stopped ends as failed for the
    // program; the job itself is left to finish.
    return [this, alive = std::weak_ptr<char>(m_alive), done = std::move(done)](
               bool ok, const std::string& error) {
        if (!alive.expired() && m_waitsStopped) {
            done(Failed("Waiting for the page was stopped."));
            return;
        }
        done(PageReply{ok, {}, error});
    };
}

}  // namespace kelvarin::platform::gtk
