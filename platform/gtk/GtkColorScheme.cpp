/*
 * Decides whether GTK uses its dark theme variant, combining the desktop portal's appearance
 * color-scheme, the GNOME interface setting and the dark preference GTK had at start. The
 * constructor records the starting preference, watches the GNOME setting when its schema has the
 * key, applies once, then asks for the session bus; OnBus subscribes to portal changes and reads
 * the current value. Each new value is stored and passed through Apply, which writes
 * gtk-application-prefer-dark-theme only when it differs. Cancelling m_cancel in the destructor
 * ends the outstanding bus requests. With GTK_THEME set or no default settings, nothing is
 * watched.
 */
#include "platform/gtk/GtkColorScheme.h"

#include <cstring>
#include <memory>

namespace kelvarin::platform::gtk {
namespace {

constexpr char kPortalName[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kPortalSettings[] = "org.freedesktop.portal.Settings";
constexpr char kAppearance[] = "org.freedesktop.appearance";
constexpr char kColorScheme[] = "color-scheme";
constexpr char kInterfaceSchema[] = "org.gnome.desktop.interface";
constexpr char kPreferDark[] = "gtk-application-prefer-dark-theme";

// The portal's value with its wrapping taken off: the first versions of
// Read wrap it twice, and a value arrives in a variant of its own.
std::optional<ColorPreference> PortalValue(GVariant* value) {
    // An own reference lets the loop swap inner for its contents, one variant layer per step; for
    // example v(v(u 1)) becomes u 1, which maps to kDark.
    GVariantPtr inner(g_variant_ref(value));
    while (g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_VARIANT)) {
        inner.reset(g_variant_get_variant(inner.get()));
    }
    // Any other type yields nullopt, so callers keep the previous m_portal.
    if (!g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_UINT32)) {
        return std::nullopt;
    }
    return PortalColorPreference(g_variant_get_uint32(inner.get()));
}

}  // namespace

// 1 maps to dark, 2 to light; 0 and every other number mean no preference.
ColorPreference PortalColorPreference(guint32 value) {
    switch (value) {
        case 1:
            return ColorPreference::kDark;
        case 2:
            return ColorPreference::kLight;
        default:
            return ColorPreference::kNone;
    }
}

// Only these exact strings count; null or any other value, such as "default", gives kNone.
ColorPreference SettingColorPreference(const char* value) {
    if (value != nullptr && std::strcmp(value, "prefer-dark") == 0) {
        return ColorPreference::kDark;
    }
    if (value != nullptr && std::strcmp(value, "prefer-light") == 0) {
        return ColorPreference::kLight;
    }
    return ColorPreference::kNone;
}

bool PrefersDark(std::optional<ColorPreference> portal, std::optional<ColorPreference> setting,
                 bool startedDark) {
    // The portal wins once it has answered, even with kNone: with portal kNone and setting kDark,
    // stated is kNone and the result is startedDark.
    const std::optional<ColorPreference> stated = portal.has_value() ? portal : setting;
    if (stated == ColorPreference::kDark) {
        return true;
    }
    if (stated == ColorPreference::kLight) {
        return false;
    }
    return startedDark;
}

DesktopColorScheme::DesktopColorScheme() : m_cancel(g_cancellable_new()) {
    m_gtkSettings = gtk_settings_get_default();
    if (m_gtkSettings == nullptr || g_getenv("GTK_THEME") != nullptr) {
        return;
    }
    gboolean startedDark = FALSE;
    // Read before Apply can change it, so it stays the fallback for when nothing states a
    // preference.
    g_object_get(m_gtkSettings, kPreferDark, &startedDark, nullptr);
    m_startedDark = startedDark != FALSE;

    // GNOME's setting answers at once, so the window starts in the variant
    // the portal (which on GNOME reports the same setting) is likely to confirm.
    if (GSettingsSchemaSource* source = g_settings_schema_source_get_default()) {
        // Looking the schema up first (recursively, through parent sources) means a missing schema
        // or key just leaves m_interface null instead of failing in g_settings_new.
        GSettingsSchema* schema = g_settings_schema_source_lookup(source, kInterfaceSchema, TRUE);
        if (schema != nullptr) {
            if (g_settings_schema_has_key(schema, kColorScheme)) {
                m_interface.reset(g_settings_new_full(schema, nullptr, nullptr));
                g_signal_connect(m_interface.get(), "changed::color-scheme",
                                 G_CALLBACK(&DesktopColorScheme::OnSettingChanged), this);
            }
            g_settings_schema_unref(schema);
        }
    }
    // Applied before the bus answers, so the window starts from the GNOME setting or the starting
    // preference.
    Apply();
    g_bus_get(G_BUS_TYPE_SESSION, m_cancel.get(), &DesktopColorScheme::OnBus, this);
}

DesktopColorScheme::~DesktopColorScheme() {
    // Cancelled requests end in OnBus or OnPortalRead with an error and return before using this.
    g_cancellable_cancel(m_cancel.get());
    if (m_subscription != 0) {
        g_dbus_connection_signal_unsubscribe(m_bus.get(), m_subscription);
    }
    if (m_interface != nullptr) {
        g_signal_handlers_disconnect_by_data(m_interface.get(), this);
    }
}

void DesktopColorScheme::Apply() {
    std::optional<ColorPreference> setting;
    if (m_interface != nullptr) {
        GCharPtr value(g_settings_get_string(m_interface.get(), kColorScheme));
        setting = SettingColorPreference(value.get());
    }
    const gboolean dark = PrefersDark(m_portal, setting, m_startedDark) ? TRUE : FALSE;
    gboolean current = FALSE;
    g_object_get(m_gtkSettings, kPreferDark, &current, nullptr);
    // The property is written only when the computed value differs from the current one.
    if ((current != FALSE) != (dark != FALSE)) {
        g_object_set(m_gtkSettings, kPreferDark, dark, nullptr);
    }
}

void DesktopColorScheme::OnBus(GObject* /*source*/, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (bus == nullptr) {
        // Cancelled, or no session bus: GNOME's setting, if any, is all there is.
        g_error_free(error);
        return;
    }
    // A cancelled request ends above, so the follower still exists here.
    auto* self = static_cast<DesktopColorScheme*>(data);
    // m_bus keeps the reference g_bus_get_finish returned, for the unsubscribe in the destructor.
    self->m_bus.reset(bus);
    // Subscribed before reading, so no change made meanwhile is missed.
    self->m_subscription = g_dbus_connection_signal_subscribe(
        bus, kPortalName, kPortalSettings, "SettingChanged", kPortalPath, kAppearance,
        G_DBUS_SIGNAL_FLAGS_NONE, &DesktopColorScheme::OnPortalChanged, self, nullptr);
    // Read rather than ReadOne: every version of the portal has it.
    g_dbus_connection_call(bus, kPortalName, kPortalPath, kPortalSettings, "Read",
                           g_variant_new("(ss)", kAppearance, kColorScheme), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, self->m_cancel.get(),
                           &DesktopColorScheme::OnPortalRead, self);
}

void DesktopColorScheme::OnPortalRead(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply == nullptr) {
        // Cancelled, or no portal or one without the key: the fallback stays in charge.
        g_error_free(error);
        return;
    }
    GVariantPtr owned(reply);
    // Child 0 of the (v) reply is the variant PortalValue unwraps.
    GVariantPtr value(g_variant_get_child_value(reply, 0));
    auto* self = static_cast<DesktopColorScheme*>(data);
    if (const std::optional<ColorPreference> preference = PortalValue(value.get())) {
        self->m_portal = preference;
        self->Apply();
    }
}

void DesktopColorScheme::OnPortalChanged(GDBusConnection* /*bus*/, const gchar* /*sender*/,
                                         const gchar* /*path*/, const gchar* /*interface*/,
                                         const gchar* /*signal*/, GVariant* parameters,
                                         gpointer data) {
    // g_variant_get below expects exactly this shape, so anything else is dropped first.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) {
        return;
    }
    const gchar* nameSpace = nullptr;
    const gchar* key = nullptr;
    GVariant* raw = nullptr;
    // The two strings are borrowed from parameters; the v comes as a new reference that value
    // takes over.
    g_variant_get(parameters, "(&s&sv)", &nameSpace, &key, &raw);
    GVariantPtr value(raw);
    // Drops other keys of the appearance namespace and anything from another namespace.
    if (std::strcmp(nameSpace, kAppearance) != 0 || std::strcmp(key, kColorScheme) != 0) {
        return;
    }
    auto* self = static_cast<DesktopColorScheme*>(data);
    if (const std::optional<ColorPreference> preference = PortalValue(value.get())) {
        self->m_portal = preference;
        self->Apply();
    }
}

void DesktopColorScheme::OnSettingChanged(GSettings* /*settings*/, const gchar* /*key*/,
                                          gpointer data) {
    // Apply re-reads the setting itself, so the key and settings arguments are not needed.
    static_cast<DesktopColorScheme*>(data)->Apply();
}

}  // namespace kelvarin::platform::gtk
