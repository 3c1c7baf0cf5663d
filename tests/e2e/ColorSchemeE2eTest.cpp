// The window and the form follow the desktop's dark or light preference, at
// start and while running: the desktop portal's first, GNOME's setting where
// there is no portal. Paper stays black on white, and the Drivers window's
// warnings read on its list, light or dark.
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <poppler.h>

#include <cstdint>
#include <string>
#include <vector>

#include "e2e/Harness.h"
#include "e2e/ScratchFolderTest.h"
#include "platform/gtk/GtkBrowserControl.h"
#include "platform/gtk/GtkPrinting.h"

namespace kelvarin::e2e {
namespace {

constexpr char kPortalName[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kSettings[] = "org.freedesktop.portal.Settings";
constexpr char kPortalXml[] =
    "<node><interface name='org.freedesktop.portal.Settings'>"
    "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method>"
    "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
    "</interface></node>";

// Every test runs on a session bus of its own, so a stand-in portal is seen by
// this program alone, and with GSettings kept in a key file of its own.
class ColorSchemeE2e : public ScratchFolderTest {
  protected:
    void SetUp() override {
        ScratchFolderTest::SetUp();
        // Starting the bus unsets DISPLAY, which the window needs.
        const std::string display = g_getenv("DISPLAY") != nullptr ? g_getenv("DISPLAY") : "";
        m_bus = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(m_bus);
        g_setenv("DISPLAY", display.c_str(), TRUE);
        g_setenv("GSETTINGS_BACKEND", "keyfile", TRUE);
    }

    void TearDown() override {
        // The program's connection would end this process when its bus goes.
        if (GDBusConnection* own = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
            g_dbus_connection_set_exit_on_close(own, FALSE);
            g_object_unref(own);
        }
        if (m_portal != nullptr) {
            g_dbus_connection_unregister_object(m_portal, m_registration);
            g_dbus_connection_set_exit_on_close(m_portal, FALSE);
            g_object_unref(m_portal);
        }
        g_test_dbus_stop(m_bus);
        g_object_unref(m_bus);
        ScratchFolderTest::TearDown();
    }

    // Puts a stand-in for the portal's settings on the bus, stating scheme
    // (0 no preference, 1 dark, 2 light) as the first portals did: wrapped twice.
    void StartPortal(guint32 scheme) {
        m_scheme = scheme;
        GError* error = nullptr;
        m_portal = g_dbus_connection_new_for_address_sync(
            g_test_dbus_get_bus_address(m_bus),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        ASSERT_NE(m_portal, nullptr) << error->message;
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kPortalXml, nullptr);
        static const GDBusInterfaceVTable vtable = {&ColorSchemeE2e::OnRead, nullptr, nullptr, {}};
        m_registration = g_dbus_connection_register_object(
            m_portal, kPortalPath, node->interfaces[0], &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        ASSERT_NE(m_registration, 0u);
        GVariant* reply = g_dbus_connection_call_sync(
            m_portal, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", kPortalName, 4u), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        ASSERT_NE(reply, nullptr);
        guint32 owned = 0;
        g_variant_get(reply, "(u)", &owned);
        g_variant_unref(reply);
        ASSERT_EQ(owned, 1u) << "the stand-in does not own the portal's name";
    }

    // The desktop's preference changes to scheme: the portal says so.
    void ChangePortal(guint32 scheme) {
        m_scheme = scheme;
        g_dbus_connection_emit_signal(m_portal, nullptr, kPortalPath, kSettings, "SettingChanged",
                                      g_variant_new("(ssv)", "org.freedesktop.appearance",
                                                    "color-scheme", g_variant_new_uint32(scheme)),
                                      nullptr);
    }

    // GNOME's color-scheme, as the GSettings key file holds it.
    static void SetGnomeSetting(const std::string& value) {
        const std::string folder = ConfigHome() + "/glib-2.0/settings";
        g_mkdir_with_parents(folder.c_str(), 0700);
        const std::string text = "[org/gnome/desktop/interface]\ncolor-scheme='" + value + "'\n";
        ASSERT_TRUE(g_file_set_contents((folder + "/keyfile").c_str(), text.c_str(), -1, nullptr));
    }

    static void OnRead(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        const gchar* nameSpace = nullptr;
        const gchar* key = nullptr;
        g_variant_get(parameters, "(&s&s)", &nameSpace, &key);
        if (g_strcmp0(nameSpace, "org.freedesktop.appearance") != 0 ||
            g_strcmp0(key, "color-scheme") != 0) {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.portal.Error.NotFound", "Requested setting not found");
            return;
        }
        const guint32 scheme = static_cast<ColorSchemeE2e*>(data)->m_scheme;
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(scheme))));
    }

    GTestDBus* m_bus = nullptr;
    GDBusConnection* m_portal = nullptr;
    guint m_registration = 0;
    guint32 m_scheme = 0;
};

// What the page takes the preference for, and how dark its background is.
std::string PageScheme(AppRun& run) {
    return run.Eval(
        "(() => { const c = getComputedStyle(document.documentElement).backgroundColor"
        ".match(/[\\d.]+/g).map(Number); const l = (0.2126 * c[0] + 0.7152 * c[1] + "
        "0.0722 * c[2]) / 255; return (matchMedia('(prefers-color-scheme: dark)').matches ? "
        "'prefers dark' : 'prefers light') + (l < 0.3 ? ', dark' : l > 0.7 ? ', light' : "
        "', grey'); })()");
}

bool WindowPrefersDark() {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark != FALSE;
}

// Waits until the page and the window both show scheme ("dark" or "light").
bool Shows(AppRun& run, const std::string& scheme) {
    return RunUntil(
        [&] {
            return PageScheme(run) == "prefers " + scheme + ", " + scheme &&
                   WindowPrefersDark() == (scheme == "dark");
        },
        30);
}

// Writes the visible part of the page to test-output/<name>.png in the build
// folder, to be looked at.
void SavePage(AppRun& run, const std::string& name) {
    auto& browser = dynamic_cast<platform::gtk::GtkBrowserControl&>(run.Window().Browser());
    cairo_surface_t* shot = nullptr;
    bool done = false;
    struct Wait {
        cairo_surface_t** shot;
        bool* done;
    } wait{&shot, &done};
    webkit_web_view_get_snapshot(
        browser.View(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            auto* w = static_cast<Wait*>(data);
            *w->shot = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
            *w->done = true;
        },
        &wait);
    ASSERT_TRUE(RunUntil([&] { return done; }, 30));
    ASSERT_NE(shot, nullptr);
    const std::string output = std::string(KELVARIN_BUILD_DIR) + "/test-output";
    g_mkdir_with_parents(output.c_str(), 0755);
    cairo_surface_write_to_png(shot, (output + "/" + name + ".png").c_str());
    cairo_surface_destroy(shot);
}

// The brightness (0 to 1) of each text colour the Drivers window's list sets
// on its columns, its warnings; empty while the window is not open.
std::vector<double> RegisterWarningColours() {
    std::vector<double> colours;
    std::vector<GtkWidget*> widgets;
    GList* windows = gtk_window_list_toplevels();
    for (GList* each = windows; each != nullptr; each = each->next) {
        if (gtk_widget_get_name(GTK_WIDGET(each->data)) == std::string("register-window")) {
            widgets.push_back(GTK_WIDGET(each->data));
        }
    }
    g_list_free(windows);
    while (!widgets.empty()) {
        GtkWidget* widget = widgets.back();
        widgets.pop_back();
        if (GTK_IS_TREE_VIEW(widget)) {
            for (int i = 0;
                 GtkTreeViewColumn* column = gtk_tree_view_get_column(GTK_TREE_VIEW(widget), i);
                 ++i) {
                GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
                for (GList* cell = cells; cell != nullptr; cell = cell->next) {
                    GdkRGBA* c = nullptr;
                    g_object_get(cell->data, "foreground-rgba", &c, nullptr);
                    if (c != nullptr && c->red + c->green + c->blue > 0) {
                        colours.push_back(0.2126 * c->red + 0.7152 * c->green + 0.0722 * c->blue);
                    }
                    gdk_rgba_free(c);
                }
                g_list_free(cells);
            }
        } else if (GTK_IS_CONTAINER(widget)) {
            GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
            for (GList* child = children; child != nullptr; child = child->next) {
                widgets.push_back(GTK_WIDGET(child->data));
            }
            g_list_free(children);
        }
    }
    return colours;
}

// Whether the Drivers window's two warning colours are light (on a dark list)
// or dark (on a light one).
bool RegisterWarningsAre(const std::string& shade) {
    const std::vector<double> colours = RegisterWarningColours();
    if (colours.size() != 2) {
        return false;
    }
    for (double brightness : colours) {
        if (shade == "light" ? brightness < 0.5 : brightness > 0.4) {
            return false;
        }
    }
    return true;
}

// Text on screen that does not reach WCAG AA contrast; empty when all does.
std::string PoorContrast(AppRun& run) {
    return run.Eval(ReadBytes(KELVARIN_SOURCE_DIR "/tests/e2e/scripts/contrast.js"));
}

// Prints the packet to path and renders each of its pages onto white.
std::vector<std::vector<std::uint8_t>> PrintedPages(AppRun& run, const std::string& path) {
    std::vector<std::vector<std::uint8_t>> pages;
    run.shell.printAnswer = platform::gtk::MakePdfPrintSetup(path);
    EXPECT_TRUE(run.StartCommand("print"));
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    PopplerDocument* document = nullptr;
    RunUntil(
        [&] {
            document = poppler_document_new_from_file(uri, nullptr, nullptr);
            return document != nullptr;
        },
        60);
    g_free(uri);
    if (document == nullptr) {
        ADD_FAILURE() << "nothing printed to " << path;
        return pages;
    }
    for (int i = 0; i < poppler_document_get_n_pages(document); ++i) {
        PopplerPage* page = poppler_document_get_page(document, i);
        double width = 0;
        double height = 0;
        poppler_page_get_size(page, &width, &height);
        cairo_surface_t* surface = cairo_image_surface_create(
            CAIRO_FORMAT_RGB24, static_cast<int>(width), static_cast<int>(height));
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        poppler_page_render_for_printing(page, cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        const auto* data = cairo_image_surface_get_data(surface);
        pages.emplace_back(data, data + cairo_image_surface_get_stride(surface) *
                                            cairo_image_surface_get_height(surface));
        cairo_surface_destroy(surface);
        g_object_unref(page);
    }
    g_object_unref(document);
    return pages;
}

// The mean brightness of a rendered page, 0 (black) to 1 (white).
double Brightness(const std::vector<std::uint8_t>& page) {
    double sum = 0;
    for (std::size_t i = 0; i + 3 < page.size(); i += 4) {
        sum += 0.0722 * page[i] + 0.7152 * page[i + 1] + 0.2126 * page[i + 2];
    }
    return sum / (page.size() / 4.0) / 255.0;
}

TEST_F(ColorSchemeE2e, ThePortalsDarkPreferenceDarkensTheScreenButNotThePaper) {
    // The portal's answer comes before GNOME's setting.
    SetGnomeSetting("prefer-light");
    StartPortal(1);
    const Installation installation = Installation::Product();
    RunApplication(installation, {}, [&](AppRun& run) {
        ASSERT_TRUE(Shows(run, "dark")) << PageScheme(run);
        run.View().FillTestData();
        ASSERT_TRUE(run.StartCommand("validate"));
        ASSERT_TRUE(RunUntil([&] {
            return run.Eval("document.getElementById('validationPanel').hidden") == "false";
        }));
        EXPECT_EQ(PoorContrast(run), "");
        SavePage(run, "e2e-dark-page");
        run.Eval("document.getElementById('certificatePreview').scrollIntoView()");
        SavePage(run, "e2e-dark-certificate");
        const auto dark = PrintedPages(run, m_folder + "/dark.pdf");
        run.View().ShowDriverRegister();
        EXPECT_TRUE(RunUntil([&] { return RegisterWarningsAre("light"); }));

        // The desktop drops its preference while the form is open.
        ChangePortal(0);
        ASSERT_TRUE(Shows(run, "light")) << PageScheme(run);
        EXPECT_TRUE(RunUntil([&] { return RegisterWarningsAre("dark"); }));
        EXPECT_EQ(PoorContrast(run), "");
        const auto light = PrintedPages(run, m_folder + "/light.pdf");

        ASSERT_GE(dark.size(), 5u);
        ASSERT_EQ(dark.size(), light.size());
        for (std::size_t i = 0; i < dark.size(); ++i) {
            EXPECT_TRUE(dark[i] == light[i]) << "page " << i + 1 << " differs on paper";
            EXPECT_GT(Brightness(dark[i]), 0.8) << "page " << i + 1 << " is not white paper";
        }
    });
}

TEST_F(ColorSchemeE2e, WithoutAPortalGnomesSettingDecidesAndNoPreferenceStaysLight) {
    const Installation installation = Installation::Product();
    RunApplication(installation, {}, [&](AppRun& run) {
        EXPECT_TRUE(Shows(run, "light")) << PageScheme(run);
        SetGnomeSetting("prefer-dark");
        EXPECT_TRUE(Shows(run, "dark")) << PageScheme(run);
        SetGnomeSetting("default");
        EXPECT_TRUE(Shows(run, "light")) << PageScheme(run);
    });
}

}  // namespace
}  // namespace kelvarin::e2e
