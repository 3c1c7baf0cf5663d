// The browser control on WebKitGTK.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "base/GLibPtr.h"
#include "platform/BrowserControl.h"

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
    void SetScriptTimeout(unsigned seconds) override;
    bool RunScript(const std::string& script, std::string* error = nullptr) override;
    BufferElement FindNativeBuffer() override;
    bool WriteNativeBuffer(const std::string& text) override;
    bool ReadNativeBuffer(std::string& text) override;
    bool Print(const PrintSetup& setup, std::string* error = nullptr) override;
    bool PrintPreview(IShell& shell, const std::string& fileName,
                      std::string* error = nullptr) override;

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

    // Evaluates script and waits for it; the value (may be null) on success,
    // the reason in error (when not null) on failure.
    bool Evaluate(const std::string& script, GRef<JSCValue>* value, std::string* error = nullptr);

    GRef<WebKitWebView> m_ownView;  // our reference, held until our handlers are gone
    WebKitWebView* m_view;
    GtkWindow* m_parent;
    IBrowserEvents* m_events = nullptr;
    std::string m_documentUri;
    guint m_scriptTimeout = kScriptTimeoutSeconds;
    bool m_dropPending = false;
};

}  // namespace kelvarin::platform::gtk
