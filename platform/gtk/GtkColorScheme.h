// The desktop's dark or light preference, followed while the program runs.
//
// GTK 3 does not read the preference by itself: the program sets GTK's
// gtk-application-prefer-dark-theme from it, which gives the window and its
// dialogs the theme's dark variant, and from which the web engine answers the
// form page's `prefers-color-scheme`. Everything runs on the UI thread.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <optional>

#include "base/GLibPtr.h"

namespace kelvarin::platform::gtk {

// A preference as a source of the desktop states it.
enum class ColorPreference { kNone, kDark, kLight };

// The desktop portal's "color-scheme" (0 no preference, 1 dark, 2 light;
// another value counts as no preference).
ColorPreference PortalColorPreference(guint32 value);
// GNOME's color-scheme setting ("default", "prefer-dark", "prefer-light").
ColorPreference SettingColorPreference(const char* value);

// Whether the program takes the dark variant: the first source that answered,
// the portal before GNOME's setting, decides when it states a preference;
// otherwise GTK's own setting as it stood at start (settings.ini) does.
bool PrefersDark(std::optional<ColorPreference> portal, std::optional<ColorPreference> setting,
                 bool startedDark);

// Follows the preference from creation (after GTK is initialised) until it is
// destroyed. A theme forced with GTK_THEME is the user's choice for this
// program and is left as it is; a theme whose name ends in "-dark" needs
// nothing, as GTK and the engine both take it as dark. Without a portal or
// GNOME's schema on the machine nothing changes.
class DesktopColorScheme {
  public:
    DesktopColorScheme();
    ~DesktopColorScheme();
    DesktopColorScheme(const DesktopColorScheme&) = delete;
    DesktopColorScheme& operator=(const DesktopColorScheme&) = delete;

  private:
    void Apply();
    static void OnBus(GObject* source, GAsyncResult* result, gpointer data);
    static void OnPortalRead(GObject* source, GAsyncResult* result, gpointer data);
    static void OnPortalChanged(GDBusConnection* bus, const gchar* sender, const gchar* path,
                                const gchar* interface, const gchar* signal, GVariant* parameters,
                                gpointer data);
    static void OnSettingChanged(GSettings* settings, const gchar* key, gpointer data);

    GtkSettings* m_gtkSettings = nullptr;
    bool m_startedDark = false;
    GRef<GSettings> m_interface;  // GNOME's interface settings; null without the schema's key
    GRef<GCancellable> m_cancel;
    GRef<GDBusConnection> m_bus;
    guint m_subscription = 0;
    std::optional<ColorPreference> m_portal;  // empty until (unless) the portal answers
};

}  // namespace kelvarin::platform::gtk
