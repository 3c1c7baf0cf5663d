// The print preview window: the packet printed to a private PDF, shown page
// by page with poppler.
#include <fcntl.h>
#include <glib/gstdio.h>
#include <poppler.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "base/GLibPtr.h"
#include "platform/gtk/GtkPrintSupport.h"
#include "platform/gtk/GtkPrinting.h"

namespace kelvarin::platform::gtk {

namespace {

// 100 % shows the paper at its real size on a 96 dpi screen.
constexpr double kPixelsPerPoint = 96.0 / 72.0;
// Grey left around the page, in pixels.
constexpr int kPageGap = 24;
// Ids of the zoom choices; OnZoomChanged compares the active id with kZoomFitWidth.
constexpr const char* kZoomFitWidth = "fit-width";
constexpr const char* kZoomActualSize = "actual-size";

// Process-wide and empty unless SetPreviewShownHookForTesting sets it; Run calls it once the
// window has been drawn.
std::function<void(GtkWindow*, const PreviewInfo&)>& ShownHook() {
    static std::function<void(GtkWindow*, const PreviewInfo&)> hook;
    return hook;
}

struct SurfaceDestroy {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;

// The folder the preview folders are made in: private to the user, under
// the runtime folder, which the session empties when it ends.
std::string PreviewsFolder() {
    // Returns an empty string when the folder cannot be made, with errno from
    // g_mkdir_with_parents. The chmod sets 0700 also on a folder that already existed with another
    // mode.
    GCharPtr folder(g_build_filename(g_get_user_runtime_dir(), "kelvarin", nullptr));
    if (g_mkdir_with_parents(folder.get(), 0700) != 0)
        return {};
    g_chmod(folder.get(), 0700);
    return folder.get();
}

// Removes folder and the files in it.
void RemoveFolder(const std::string& folder) {
    // Removes only the folder's direct entries. If anything remains, g_rmdir fails and the folder
    // stays; errors are ignored.
    if (GDir* dir = g_dir_open(folder.c_str(), 0, nullptr)) {
        while (const char* name = g_dir_read_name(dir)) {
            GCharPtr entry(g_build_filename(folder.c_str(), name, nullptr));
            g_remove(entry.get());
        }
        g_dir_close(dir);
    }
    g_rmdir(folder.c_str());
}

// A private folder (mode 0700) holding the preview PDF. Removing it removes
// whatever the print backend left inside as well. While it exists the folder
// is locked, so the clean-up at another start leaves it alone.
class TempPdfFolder {
  public:
    TempPdfFolder() = default;
    TempPdfFolder(const TempPdfFolder&) = delete;
    TempPdfFolder& operator=(const TempPdfFolder&) = delete;

    // An object whose Create never succeeded has no folder and does nothing here. The folder is
    // removed before the lock is released, so another instance's clean-up cannot take the lock
    // while files remain.
    ~TempPdfFolder() {
        if (folder_.empty())
            return;
        RemoveFolder(folder_);
        if (lock_ >= 0)
            close(lock_);
    }

    // Makes a fresh folder under the previews folder; g_mkdtemp_full replaces the Xs in pattern in
    // place. Returns false, after a warning, when either folder cannot be made.
    bool Create() {
        const std::string base = PreviewsFolder();
        if (base.empty()) {
            g_warning("No folder for the print preview: %s", g_strerror(errno));
            return false;
        }
        GCharPtr pattern(g_build_filename(base.c_str(), "preview-XXXXXX", nullptr));
        if (!g_mkdtemp_full(pattern.get(), 0700)) {
            g_warning("No folder for the print preview: %s", g_strerror(errno));
            return false;
        }
        folder_ = pattern.get();
        // The lock lasts as long as this descriptor stays open. If open or flock fails the folder
        // stays unlocked, and a later start's clean-up may remove it.
        lock_ = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (lock_ >= 0)
            (void)flock(lock_, LOCK_EX);
        // Only a name: the PDF is written there later, by the printing.
        GCharPtr file(g_build_filename(folder_.c_str(), "packet.pdf", nullptr));
        path_ = file.get();
        return true;
    }

    const std::string& path() const { return path_; }

  private:
    std::string folder_;
    std::string path_;
    int lock_ = -1;
};

// Declared ahead because ForgetRecentFile connects it as a handler.
void RemoveForgottenRecentFiles(GtkRecentManager* manager, gpointer);

// URIs kept out of the recent files for the rest of the run.
std::vector<std::string>& ForgottenRecentFiles() {
    static std::vector<std::string> uris;
    return uris;
}

// Keeps uri out of the recent files: a preview is nothing the user saved.
//
// Works around GTK 3's file printer adding every file it writes to the recent
// files when its job completes, with no setting to stop it; the recent manager
// looks the file's type up asynchronously first, so the entry appears a moment
// after the job, hence the watch on "changed". It can go when the preview PDF
// no longer comes through the file printer, or when the toolkit's file printer
// can be told not to record its output.
void ForgetRecentFile(const std::string& uri) {
    GtkRecentManager* manager = gtk_recent_manager_get_default();
    // Connected only with the first URI, while the list is empty; the handler then stays for the
    // rest of the run, and the list only grows.
    if (ForgottenRecentFiles().empty())
        g_signal_connect(manager, "changed", G_CALLBACK(RemoveForgottenRecentFiles), nullptr);
    ForgottenRecentFiles().push_back(uri);
    // Removes the entry at once as well, in case it was recorded before the watch was connected.
    RemoveForgottenRecentFiles(manager, nullptr);
}

void RemoveForgottenRecentFiles(GtkRecentManager* manager, gpointer) {
    // Removing what is not there only reports so; asking first would warn
    // while the list has never been loaded.
    for (const std::string& uri : ForgottenRecentFiles())
        gtk_recent_manager_remove_item(manager, uri.c_str(), nullptr);
}

// A modal preview window with its own nested main loop: Run returns when Close quits it.
// destroyed_ records that the window was taken down from outside, for example with its parent, so
// later steps leave the widgets alone.
class PreviewWindow {
  public:
    PreviewWindow(GtkWindow* parent, PopplerDocument* document, std::string pdfPath,
                  const std::function<std::optional<PrintSetup>()>& runPrintDialog);
    ~PreviewWindow();
    PreviewWindow(const PreviewWindow&) = delete;
    PreviewWindow& operator=(const PreviewWindow&) = delete;

    // Shows the window and returns once it has been closed.
    void Run();

  private:
    // Every handler connected through here is recorded, so DisconnectAll can remove them all.
    template <class Handler>
    void Connect(gpointer instance, const char* signal, Handler handler) {
        gulong id = g_signal_connect(instance, signal, G_CALLBACK(handler), this);
        handlers_.push_back({G_OBJECT(instance), id});
    }
    void DisconnectAll();

    GtkWidget* BuildToolbar();
    void SetDefaultSize(GtkWindow* parent);
    void ShowPage(int index);
    void UpdateControls();
    void UpdateSizeRequest();
    void SetFitWidth(bool fitWidth);
    // Pixels per point at the current zoom and width.
    double Scale() const;
    void PageSize(double& width, double& height) const;
    cairo_surface_t* RenderedPage(double scale, int factor);
    void Draw(cairo_t* cr);
    void Print();
    void ShowPrintError(const std::string& reason);
    void Close();

    static gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
    static void OnDestroy(GtkWidget*, gpointer self);
    static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
    static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
    static void OnPageAreaAllocated(GtkWidget*, GdkRectangle*, gpointer self);
    static void OnPrevious(GtkButton*, gpointer self);
    static void OnNext(GtkButton*, gpointer self);
    static void OnPrintClicked(GtkButton*, gpointer self);
    static void OnCloseClicked(GtkButton*, gpointer self);
    static void OnZoomChanged(GtkComboBox* combo, gpointer self);

    PopplerDocument* document_;
    std::string pdfPath_;
    // A reference: the caller's function must outlive the window. ShowMadePdf passes the copy held
    // by its completion callback.
    const std::function<std::optional<PrintSetup>()>& runPrintDialog_;
    int pageCount_;
    int page_ = 0;
    bool fitWidth_ = true;
    // Set from the print dialog until the job ends; it makes Print ignore further requests and
    // greys out the Print button.
    bool printing_ = false;
    bool destroyed_ = false;
    // Expires with the window: a print job that ends later finds it gone.
    std::shared_ptr<char> alive_ = std::make_shared<char>();

    GtkWidget* window_ = nullptr;
    GtkWidget* printButton_ = nullptr;
    GtkWidget* previousButton_ = nullptr;
    GtkWidget* nextButton_ = nullptr;
    GtkWidget* pageLabel_ = nullptr;
    GtkWidget* zoomCombo_ = nullptr;
    GtkWidget* scrolled_ = nullptr;
    GtkWidget* pageArea_ = nullptr;

    // Made in the constructor; Run runs it and Close quits it.
    GMainLoop* loop_ = nullptr;
    // Ids of pending idle callbacks that use this object; 0 when none is pending. The destructor
    // and OnDestroy remove them.
    guint hookSource_ = 0;
    guint resizeSource_ = 0;
    struct Handler {
        GObject* instance;
        gulong id;
    };
    std::vector<Handler> handlers_;

    // The current page rendered at the zoom last drawn.
    SurfacePtr cache_;
    // -1 means nothing is cached yet.
    int cachePage_ = -1;
    double cacheScale_ = 0;
    int cacheFactor_ = 0;
};

PreviewWindow::PreviewWindow(GtkWindow* parent, PopplerDocument* document, std::string pdfPath,
                             const std::function<std::optional<PrintSetup>()>& runPrintDialog)
    : document_(document),
      pdfPath_(std::move(pdfPath)),
      runPrintDialog_(runPrintDialog),
      pageCount_(poppler_document_get_n_pages(document)) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // Held until the destructor, so the widget stays valid even when its
    // parent takes it down first.
    g_object_ref(window_);
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_set_title(window, "Print Preview - Kelvarin");
    gtk_window_set_modal(window, TRUE);
    gtk_window_set_transient_for(window, parent);
    // With this set, the window goes with its parent, which is how OnDestroy can come before the
    // destructor.
    gtk_window_set_destroy_with_parent(window, TRUE);
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_position(window, parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    SetDefaultSize(parent);

    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window_), content);
    gtk_box_pack_start(GTK_BOX(content), BuildToolbar(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(content), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE,
                       FALSE, 0);

    scrolled_ = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_widget_set_hexpand(scrolled_, TRUE);
    gtk_widget_set_vexpand(scrolled_, TRUE);
    pageArea_ = gtk_drawing_area_new();
    gtk_widget_set_name(pageArea_, "preview-page");
    gtk_widget_set_can_focus(pageArea_, TRUE);
    gtk_container_add(GTK_CONTAINER(scrolled_), pageArea_);
    gtk_box_pack_start(GTK_BOX(content), scrolled_, TRUE, TRUE, 0);

    // Handlers are connected only after the widgets exist, since several of them read the widgets.
    Connect(window_, "delete-event", OnDeleteEvent);
    Connect(window_, "destroy", OnDestroy);
    Connect(window_, "key-press-event", OnKeyPress);
    Connect(pageArea_, "draw", OnDraw);
    Connect(pageArea_, "size-allocate", OnPageAreaAllocated);

    // Matches the zoom combo's starting choice, fit width. ShowPage(0) sets the label and buttons,
    // and the nested loop is made last.
    SetFitWidth(true);
    ShowPage(0);
    loop_ = g_main_loop_new(nullptr, FALSE);
}

// Idle callbacks are removed first, so none runs with this object gone. If the window was
// destroyed from outside, its handlers are already gone and it is not destroyed twice. The
// reference taken in the constructor is dropped last.
PreviewWindow::~PreviewWindow() {
    if (hookSource_)
        g_source_remove(hookSource_);
    if (resizeSource_)
        g_source_remove(resizeSource_);
    if (!destroyed_) {
        DisconnectAll();
        gtk_widget_destroy(window_);
    }
    g_object_unref(window_);
    g_main_loop_unref(loop_);
}

void PreviewWindow::DisconnectAll() {
    for (const Handler& handler : handlers_)
        g_signal_handler_disconnect(handler.instance, handler.id);
    handlers_.clear();
}

GtkWidget* PreviewWindow::BuildToolbar() {
    GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_style_context_add_class(gtk_widget_get_style_context(bar), GTK_STYLE_CLASS_TOOLBAR);
    gtk_container_set_border_width(GTK_CONTAINER(bar), 6);

    printButton_ = gtk_button_new_with_mnemonic("_Print...");
    gtk_widget_set_name(printButton_, "print-button");
    gtk_button_set_image(
        GTK_BUTTON(printButton_),
        gtk_image_new_from_icon_name("document-print-symbolic", GTK_ICON_SIZE_BUTTON));
    gtk_button_set_always_show_image(GTK_BUTTON(printButton_), TRUE);
    gtk_widget_set_tooltip_text(printButton_, "Choose a printer and print these pages");
    gtk_box_pack_start(GTK_BOX(bar), printButton_, FALSE, FALSE, 0);

    gtk_box_pack_start(GTK_BOX(bar), gtk_separator_new(GTK_ORIENTATION_VERTICAL), FALSE, FALSE, 6);

    previousButton_ = gtk_button_new_from_icon_name("go-previous-symbolic", GTK_ICON_SIZE_BUTTON);
    gtk_widget_set_name(previousButton_, "previous-button");
    gtk_widget_set_tooltip_text(previousButton_, "Previous page (Page Up)");
    gtk_box_pack_start(GTK_BOX(bar), previousButton_, FALSE, FALSE, 0);

    pageLabel_ = gtk_label_new(nullptr);
    gtk_widget_set_name(pageLabel_, "page-label");
    gtk_label_set_width_chars(GTK_LABEL(pageLabel_), 14);
    gtk_box_pack_start(GTK_BOX(bar), pageLabel_, FALSE, FALSE, 0);

    nextButton_ = gtk_button_new_from_icon_name("go-next-symbolic", GTK_ICON_SIZE_BUTTON);
    gtk_widget_set_name(nextButton_, "next-button");
    gtk_widget_set_tooltip_text(nextButton_, "Next page (Page Down)");
    gtk_box_pack_start(GTK_BOX(bar), nextButton_, FALSE, FALSE, 0);

    gtk_box_pack_start(GTK_BOX(bar), gtk_separator_new(GTK_ORIENTATION_VERTICAL), FALSE, FALSE, 6);

    GtkWidget* zoomLabel = gtk_label_new_with_mnemonic("_Zoom:");
    gtk_box_pack_start(GTK_BOX(bar), zoomLabel, FALSE, FALSE, 0);
    zoomCombo_ = gtk_combo_box_text_new();
    gtk_widget_set_name(zoomCombo_, "zoom-combo");
    gtk_combo_box_text_append(GTK_COMBO_BOX_TEXT(zoomCombo_), kZoomFitWidth, "Fit Width");
    gtk_combo_box_text_append(GTK_COMBO_BOX_TEXT(zoomCombo_), kZoomActualSize, "100 %");
    gtk_combo_box_set_active_id(GTK_COMBO_BOX(zoomCombo_), kZoomFitWidth);
    gtk_label_set_mnemonic_widget(GTK_LABEL(zoomLabel), zoomCombo_);
    gtk_box_pack_start(GTK_BOX(bar), zoomCombo_, FALSE, FALSE, 0);

    GtkWidget* closeButton = gtk_button_new_with_mnemonic("_Close");
    gtk_widget_set_name(closeButton, "close-button");
    gtk_widget_set_tooltip_text(closeButton, "Close the preview (Escape)");
    gtk_box_pack_end(GTK_BOX(bar), closeButton, FALSE, FALSE, 0);

    Connect(printButton_, "clicked", OnPrintClicked);
    Connect(previousButton_, "clicked", OnPrevious);
    Connect(nextButton_, "clicked", OnNext);
    Connect(closeButton, "clicked", OnCloseClicked);
    Connect(zoomCombo_, "changed", OnZoomChanged);
    return bar;
}

// The monitor is taken from the realized parent, else the primary monitor, else the first one.
// Width is 90 % of the work area, at most 1000 pixels; height is 90 %. Example: a work area of
// 1920x1040 gives min(1000, 1728) = 1000 by 936. Without any monitor it stays 900x700.
void PreviewWindow::SetDefaultSize(GtkWindow* parent) {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = nullptr;
    if (parent && gtk_widget_get_realized(GTK_WIDGET(parent)))
        monitor =
            gdk_display_get_monitor_at_window(display, gtk_widget_get_window(GTK_WIDGET(parent)));
    if (!monitor)
        monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    int width = 900;
    int height = 700;
    if (monitor) {
        GdkRectangle area;
        gdk_monitor_get_workarea(monitor, &area);
        width = std::min(1000, area.width * 9 / 10);
        height = area.height * 9 / 10;
    }
    gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
}

// Registered as the active preview only while it runs. If the window was already destroyed while
// being shown, the loop is skipped and Run returns at once.
void PreviewWindow::Run() {
    gtk_widget_show_all(window_);
    gtk_widget_grab_focus(pageArea_);
    print_support::SetActivePreviewWindow(GTK_WINDOW(window_));
    if (ShownHook()) {
        // At idle priority the first frame has been laid out and drawn.
        hookSource_ = g_idle_add(
            [](gpointer data) -> gboolean {
                auto* self = static_cast<PreviewWindow*>(data);
                self->hookSource_ = 0;
                if (ShownHook() && !self->destroyed_)
                    ShownHook()(GTK_WINDOW(self->window_),
                                PreviewInfo{self->pageCount_, self->pdfPath_});
                return G_SOURCE_REMOVE;
            },
            this);
    }
    if (!destroyed_)
        g_main_loop_run(loop_);
    print_support::SetActivePreviewWindow(nullptr);
}

// The fallback size, in points, when the page cannot be loaded.
void PreviewWindow::PageSize(double& width, double& height) const {
    width = 612;
    height = 792;
    GRef<PopplerPage> page(poppler_document_get_page(document_, page_));
    if (page)
        poppler_page_get_size(page.get(), &width, &height);
}

// Fit width divides the width left between the two gaps by the page's width. Example: an area 864
// px wide leaves 816, and 816 / 612 ≈ 1.333 pixels per point. Before the area is allocated the
// difference can be negative, so the scale is kept at 0.05 or more.
double PreviewWindow::Scale() const {
    if (!fitWidth_)
        return kPixelsPerPoint;
    double width = 0;
    double height = 0;
    PageSize(width, height);
    double available = gtk_widget_get_allocated_width(pageArea_) - 2.0 * kPageGap;
    return std::max(0.05, available / width);
}

// With fit width the width request is -1, so the scrolled window decides the width and only the
// height follows the scale. Example: 792 pt × 1.333 ≈ 1056, plus 48 = 1104 px. The request is set
// only when it changes, so the allocate, idle and update cycle comes to rest.
void PreviewWindow::UpdateSizeRequest() {
    double width = 0;
    double height = 0;
    PageSize(width, height);
    double scale = Scale();
    int requestWidth = fitWidth_ ? -1 : static_cast<int>(std::ceil(width * scale)) + 2 * kPageGap;
    int requestHeight = static_cast<int>(std::ceil(height * scale)) + 2 * kPageGap;
    int currentWidth = 0;
    int currentHeight = 0;
    gtk_widget_get_size_request(pageArea_, &currentWidth, &currentHeight);
    if (currentWidth != requestWidth || currentHeight != requestHeight)
        gtk_widget_set_size_request(pageArea_, requestWidth, requestHeight);
}

void PreviewWindow::SetFitWidth(bool fitWidth) {
    fitWidth_ = fitWidth;
    // With fit width a permanent vertical scrollbar keeps the width, and so
    // the zoom, from changing as the scrollbar would come and go.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled_),
                                   fitWidth ? GTK_POLICY_NEVER : GTK_POLICY_AUTOMATIC,
                                   fitWidth ? GTK_POLICY_ALWAYS : GTK_POLICY_AUTOMATIC);
    UpdateSizeRequest();
    gtk_widget_queue_draw(pageArea_);
}

// An index out of range is ignored, so Page Up on the first page does nothing. A new page starts
// scrolled to its top.
void PreviewWindow::ShowPage(int index) {
    if (index < 0 || index >= pageCount_)
        return;
    page_ = index;
    UpdateControls();
    UpdateSizeRequest();
    gtk_adjustment_set_value(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled_)),
                             0);
    gtk_widget_queue_draw(pageArea_);
}

void PreviewWindow::UpdateControls() {
    GCharPtr text(g_strdup_printf("Page %d of %d", page_ + 1, pageCount_));
    gtk_label_set_text(GTK_LABEL(pageLabel_), text.get());
    gtk_widget_set_sensitive(previousButton_, page_ > 0);
    gtk_widget_set_sensitive(nextButton_, page_ + 1 < pageCount_);
    gtk_widget_set_sensitive(printButton_, !printing_);
}

// The cache is kept by page, scale and scale factor; the scale compares exactly because Scale
// computes it the same way for the same width. The surface's pixel size includes the factor, while
// device scale lets drawing use logical units. Example: 612 pt × 1.333 × 2 gives 1632 px. The old
// cache goes first, so a failed render returns null rather than a stale page.
cairo_surface_t* PreviewWindow::RenderedPage(double scale, int factor) {
    if (cache_ && cachePage_ == page_ && cacheScale_ == scale && cacheFactor_ == factor)
        return cache_.get();
    cache_.reset();
    GRef<PopplerPage> page(poppler_document_get_page(document_, page_));
    if (!page)
        return nullptr;
    double width = 0;
    double height = 0;
    poppler_page_get_size(page.get(), &width, &height);
    int pixelWidth = std::max(1, static_cast<int>(std::ceil(width * scale * factor)));
    int pixelHeight = std::max(1, static_cast<int>(std::ceil(height * scale * factor)));
    // RGB24 has no alpha, so the page is painted white before poppler draws on it.
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, pixelWidth, pixelHeight));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    cairo_surface_set_device_scale(surface.get(), factor, factor);
    cairo_t* cr = cairo_create(surface.get());
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, scale, scale);
    poppler_page_render(page.get(), cr);
    cairo_destroy(cr);
    cache_ = std::move(surface);
    cachePage_ = page_;
    cacheScale_ = scale;
    cacheFactor_ = factor;
    return cache_.get();
}

// The page is centred, but never closer than kPageGap to the left edge. Example: an area 864 wide
// and a page 816 wide give x = 24. When rendering fails, the white rectangle still shows where the
// page is.
void PreviewWindow::Draw(cairo_t* cr) {
    cairo_set_source_rgb(cr, 0.40, 0.42, 0.45);
    cairo_paint(cr);

    double width = 0;
    double height = 0;
    PageSize(width, height);
    double scale = Scale();
    double pageWidth = std::ceil(width * scale);
    double pageHeight = std::ceil(height * scale);
    double areaWidth = gtk_widget_get_allocated_width(pageArea_);
    double x = std::floor(std::max<double>(kPageGap, (areaWidth - pageWidth) / 2));
    double y = kPageGap;

    // A soft shadow: a few widening, fading rectangles below and right.
    for (int step = 4; step >= 1; --step) {
        // Step 4 is the widest and faintest, at 0.07, and step 1 the darkest, at 0.28.
        cairo_set_source_rgba(cr, 0, 0, 0, 0.07 * (5 - step));
        cairo_rectangle(cr, x + step, y + step + 1, pageWidth, pageHeight);
        cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, x, y, pageWidth, pageHeight);
    cairo_fill(cr);
    if (cairo_surface_t* rendered = RenderedPage(scale, gtk_widget_get_scale_factor(pageArea_))) {
        cairo_set_source_surface(cr, rendered, x, y);
        cairo_paint(cr);
    }
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_set_line_width(cr, 1);
    // Offset by half a pixel so the 1-pixel outline falls on whole pixels.
    cairo_rectangle(cr, x - 0.5, y - 0.5, pageWidth + 1, pageHeight + 1);
    cairo_stroke(cr);
}

// printing_ is set before the dialog, so a second click does nothing. The job callback checks
// alive first, because the weak pointer expires with this object when a job ends after the preview
// has closed. It checks destroyed_ again after the error dialog, which runs a nested loop of its
// own.
void PreviewWindow::Print() {
    if (printing_)
        return;
    printing_ = true;
    UpdateControls();
    std::optional<PrintSetup> setup = runPrintDialog_();
    // The window may have gone with its parent while the dialog ran.
    if (destroyed_)
        return;
    if (!setup) {
        printing_ = false;
        UpdateControls();
        return;
    }
    // The window stays usable while the job runs; it may close meanwhile.
    PrintPdfFile(pdfPath_, GTK_WINDOW(window_), *setup,
                 [this, alive = std::weak_ptr<char>(alive_)](bool ok, const std::string& reason) {
                     if (alive.expired() || destroyed_)
                         return;
                     if (!ok)
                         ShowPrintError(reason);
                     if (destroyed_)
                         return;
                     printing_ = false;
                     UpdateControls();
                 });
}

// Modal to the preview, and gone with it if the preview is destroyed.
void PreviewWindow::ShowPrintError(const std::string& reason) {
    GtkWidget* message = gtk_message_dialog_new(
        GTK_WINDOW(window_),
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "The pages could not be printed.");
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(message), "%s", reason.c_str());
    gtk_window_set_title(GTK_WINDOW(message), "Kelvarin");
    gtk_dialog_run(GTK_DIALOG(message));
    gtk_widget_destroy(message);
}

// Quits only a running loop, since both delete-event and destroy may call it.
void PreviewWindow::Close() {
    if (g_main_loop_is_running(loop_))
        g_main_loop_quit(loop_);
}

gboolean PreviewWindow::OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<PreviewWindow*>(self)->Close();
    // The destructor takes the window down.
    return TRUE;
}

// destroyed_ keeps the destructor from disconnecting or destroying a second time.
void PreviewWindow::OnDestroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<PreviewWindow*>(data);
    // Taken down from outside (with its parent): the children still exist
    // here, so the handlers can go now.
    self->destroyed_ = true;
    self->DisconnectAll();
    if (self->hookSource_)
        g_source_remove(std::exchange(self->hookSource_, 0));
    if (self->resizeSource_)
        g_source_remove(std::exchange(self->resizeSource_, 0));
    self->Close();
}

// Any modifier in GTK's default mask passes the key on unhandled. Escape closes through
// gtk_window_close, the same path as the Close button, which reaches OnDeleteEvent.
gboolean PreviewWindow::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<PreviewWindow*>(data);
    GdkModifierType modifiers =
        static_cast<GdkModifierType>(event->state & gtk_accelerator_get_default_mod_mask());
    if (modifiers != 0)
        return FALSE;
    switch (event->keyval) {
        case GDK_KEY_Escape:
            gtk_window_close(GTK_WINDOW(self->window_));
            return TRUE;
        case GDK_KEY_Page_Up:
        case GDK_KEY_KP_Page_Up:
            self->ShowPage(self->page_ - 1);
            return TRUE;
        case GDK_KEY_Page_Down:
        case GDK_KEY_KP_Page_Down:
            self->ShowPage(self->page_ + 1);
            return TRUE;
        case GDK_KEY_Home:
        case GDK_KEY_KP_Home:
            self->ShowPage(0);
            return TRUE;
        case GDK_KEY_End:
        case GDK_KEY_KP_End:
            self->ShowPage(self->pageCount_ - 1);
            return TRUE;
        default:
            return FALSE;
    }
}

gboolean PreviewWindow::OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
    static_cast<PreviewWindow*>(self)->Draw(cr);
    return TRUE;
}

void PreviewWindow::OnPageAreaAllocated(GtkWidget*, GdkRectangle*, gpointer data) {
    auto* self = static_cast<PreviewWindow*>(data);
    // With fit width the page's height follows the width just allocated;
    // asking for the new height from inside the allocation would nest layout
    // passes, so it is asked for once the allocation is done.
    if (!self->fitWidth_ || self->resizeSource_)
        return;
    // A smaller number is a higher priority in GLib, so this runs before the next redraw and the
    // frame is drawn at the new height. resizeSource_ keeps at most one update pending.
    self->resizeSource_ = g_idle_add_full(
        GDK_PRIORITY_REDRAW - 10,
        [](gpointer data) -> gboolean {
            auto* self = static_cast<PreviewWindow*>(data);
            self->resizeSource_ = 0;
            self->UpdateSizeRequest();
            return G_SOURCE_REMOVE;
        },
        self, nullptr);
}

void PreviewWindow::OnPrevious(GtkButton*, gpointer self) {
    auto* preview = static_cast<PreviewWindow*>(self);
    preview->ShowPage(preview->page_ - 1);
}

void PreviewWindow::OnNext(GtkButton*, gpointer self) {
    auto* preview = static_cast<PreviewWindow*>(self);
    preview->ShowPage(preview->page_ + 1);
}

void PreviewWindow::OnPrintClicked(GtkButton*, gpointer self) {
    static_cast<PreviewWindow*>(self)->Print();
}

void PreviewWindow::OnCloseClicked(GtkButton*, gpointer self) {
    auto* preview = static_cast<PreviewWindow*>(self);
    gtk_window_close(GTK_WINDOW(preview->window_));
}

// No active choice counts as fit width.
void PreviewWindow::OnZoomChanged(GtkComboBox* combo, gpointer self) {
    const char* id = gtk_combo_box_get_active_id(combo);
    static_cast<PreviewWindow*>(self)->SetFitWidth(!id || g_strcmp0(id, kZoomFitWidth) == 0);
}

}  // namespace

// Runs at start-up from Open. Only entries named "preview-" are considered. O_NOFOLLOW keeps the
// open from following a symbolic link. The non-blocking lock succeeds only when no process holds
// the folder, and only then is the folder removed.
void RemoveAbandonedPreviews() {
    const std::string base = PreviewsFolder();
    GDir* dir = base.empty() ? nullptr : g_dir_open(base.c_str(), 0, nullptr);
    if (!dir)
        return;
    while (const char* name = g_dir_read_name(dir)) {
        if (!g_str_has_prefix(name, "preview-"))
            continue;
        GCharPtr folder(g_build_filename(base.c_str(), name, nullptr));
        const int fd = open(folder.get(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A preview that is open in another running Kelvarin holds its lock.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            RemoveFolder(folder.get());
        close(fd);
    }
    g_dir_close(dir);
}

void SetPreviewShownHookForTesting(std::function<void(GtkWindow*, const PreviewInfo&)> hook) {
    ShownHook() = std::move(hook);
}

namespace {

// The caption for every failure reported from the preview.
constexpr char kPreviewFailed[] = "The print preview cannot be shown";

// Shows the preview of the PDF made in folder, modal, until it closes.
std::string ShowMadePdf(GtkWindow* parent, const TempPdfFolder& folder,
                        const std::function<std::optional<PrintSetup>()>& runPrintDialog) {
    GError* rawError = nullptr;
    // Poppler and the recent-files list both take a URI. On failure, the error's message becomes
    // the result.
    GCharPtr uri(g_filename_to_uri(folder.path().c_str(), nullptr, &rawError));
    if (!uri) {
        GErrorPtr owned(rawError);
        return owned->message;
    }
    ForgetRecentFile(uri.get());
    GRef<PopplerDocument> document(poppler_document_new_from_file(uri.get(), nullptr, &rawError));
    if (!document) {
        GErrorPtr owned(rawError);
        return owned->message;
    }
    // A PDF without pages fails with its own message rather than opening an empty window.
    if (poppler_document_get_n_pages(document.get()) <= 0)
        return "The printed packet has no pages.";
    {
        // Scoped so the window is destroyed before the second removal and before ShowMadePdf
        // returns. An empty result means the preview was shown.
        PreviewWindow window(parent, document.get(), folder.path(), runPrintDialog);
        window.Run();
    }
    // Usually recorded by now; should it come later, the watch removes it.
    RemoveForgottenRecentFiles(gtk_recent_manager_get_default(), nullptr);
    return {};
}

}  // namespace

// Checks for a page, makes the preview folder and prints the web view to a PDF there with the last
// chosen page setup. When the PDF is ready, the completion shows the preview modally, then calls
// done.
void ShowPrintPreview(WebKitWebView* view, GtkWindow* parent,
                      std::function<std::optional<PrintSetup>()> runPrintDialog, PrintDone done) {
    // Reports the failure through print_support::Fail, then posts done to the main loop, so done
    // never runs before ShowPrintPreview returns.
    auto fail = [](PrintDone& done, std::string reason) {
        print_support::Fail(kPreviewFailed, reason, nullptr);
        // From the main loop, after this call.
        auto* posted = new std::pair<PrintDone, std::string>(std::move(done), std::move(reason));
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto* failure = static_cast<std::pair<PrintDone, std::string>*>(data);
                failure->first(false, failure->second);
                return G_SOURCE_REMOVE;
            },
            posted,
            [](gpointer data) { delete static_cast<std::pair<PrintDone, std::string>*>(data); });
    };
    if (!view || !webkit_web_view_get_uri(view))
        return fail(done, "There is no page to preview.");
    // Shared with the completion callback, which keeps the folder until it has finished; the
    // folder and its PDF are removed only after the preview has closed.
    auto folder = std::make_shared<TempPdfFolder>();
    if (!folder->Create())
        return fail(done, "No temporary file could be made for it.");
    // Only the page setup of the last choice shapes the preview: copies,
    // ranges, scaling and the like belong to printing it.
    GRef<GtkPageSetup> pageSetup = print_support::LastChosenPageSetup();
    // The encoded page setup and the path of the PDF to be made.
    PrintSetup setup{EncodePrintSettings(nullptr, pageSetup.get()), folder->path()};
    // The window is shown once the PDF is made, from the main loop: like any
    // modal window it runs until it is closed, and then done runs.
    std::shared_ptr<GtkWindow> owner(parent ? GTK_WINDOW(g_object_ref(parent)) : nullptr,
                                     [](GtkWindow* window) {
                                         if (window)
                                             g_object_unref(window);
                                     });
    PrintWebView(view, parent, setup,
                 [folder, owner, runPrintDialog = std::move(runPrintDialog),
                  done = std::move(done)](bool made, const std::string& error) {
                     // When the PDF could not be made, done gets the printing's error; no preview
                     // failure is reported here.
                     if (!made) {
                         done(false, error);
                         return;
                     }
                     const std::string failure = ShowMadePdf(owner.get(), *folder, runPrintDialog);
                     if (!failure.empty())
                         print_support::Fail(kPreviewFailed, failure, nullptr);
                     // done reports success only when the preview was shown; otherwise it gets the
                     // same message that was just reported.
                     done(failure.empty(), failure);
                 });
}

}  // namespace kelvarin::platform::gtk
