/*
 * Puts text on a GTK clipboard under a private GObject owner, offered both as text and under a
 * hint target, and takes it off again after a set time. Copy builds the target table, claims the
 * clipboard with Give and Lost as callbacks, then arms a one-shot timer that calls Clear. Give and
 * Lost find the instance through a pointer stored on the owner object, which the destructor unsets
 * first. m_holds records whether our text is still what the clipboard offers; Lost resets it when
 * another owner takes over.
 */
#include "platform/gtk/GtkClipboard.h"

#include <array>

namespace kelvarin::platform::gtk {
namespace {

// Info numbers GTK hands back to Give to tell which target is asked for; every text target shares
// kText.
enum Target : guint { kText = 1, kSecretHint = 2 };
constexpr char kSecretHintTarget[] = "x-kde-passwordManagerHint";
// Key under which the owner object keeps the instance pointer for the static callbacks.
constexpr char kSelf[] = "kelvarin-sensitive-clipboard";

}  // namespace

SensitiveClipboard::SensitiveClipboard(GtkClipboard* clipboard, unsigned lifetimeMs)
    : m_clipboard(clipboard),
      m_lifetimeMs(lifetimeMs),
      m_owner(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr))) {
    g_object_set_data(m_owner, kSelf, this);
}

SensitiveClipboard::~SensitiveClipboard() {
    Clear();
    StopTimer();
    // Unset before the unref, so a Give or Lost that still reaches the owner finds null and
    // returns.
    g_object_set_data(m_owner, kSelf, nullptr);
    g_object_unref(m_owner);
}

void SensitiveClipboard::Copy(const std::string& text) {
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_text_targets(list, kText);
    gtk_target_list_add(list, gdk_atom_intern_static_string(kSecretHintTarget), 0, kSecretHint);
    gint count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    gtk_target_list_unref(list);
    // Stopped before claiming, so the earlier copy's timeout cannot clear the new text.
    StopTimer();
    // Taking the clipboard over from an earlier copy of ours calls Lost first.
    const bool taken =
        gtk_clipboard_set_with_owner(m_clipboard, targets, static_cast<guint>(count),
                                     &SensitiveClipboard::Give, &SensitiveClipboard::Lost, m_owner);
    gtk_target_table_free(targets, count);
    // When the claim is refused, the new text is not stored and no timer runs.
    if (!taken) {
        return;
    }
    m_text = text;
    m_holds = true;
    // Never handed to a clipboard manager to keep after the program ends
    // (no gtk_clipboard_set_can_store).
    m_timer = g_timeout_add(
        m_lifetimeMs,
        [](gpointer self) {
            auto* clipboard = static_cast<SensitiveClipboard*>(self);
            // Zeroed before Clear, so StopTimer does not remove the source that is being
            // dispatched; returning G_SOURCE_REMOVE ends it.
            clipboard->m_timer = 0;
            clipboard->Clear();
            return G_SOURCE_REMOVE;
        },
        this);
}

void SensitiveClipboard::Clear() {
    StopTimer();
    // The owner check leaves alone whatever another program has put on the clipboard since.
    if (m_holds && gtk_clipboard_get_owner(m_clipboard) == m_owner) {
        gtk_clipboard_clear(m_clipboard);
    }
    m_holds = false;
    m_text.clear();
}

void SensitiveClipboard::StopTimer() {
    if (m_timer != 0) {
        g_source_remove(m_timer);
        m_timer = 0;
    }
}

void SensitiveClipboard::Give(GtkClipboard*, GtkSelectionData* data, guint info, gpointer owner) {
    const auto* self =
        static_cast<const SensitiveClipboard*>(g_object_get_data(G_OBJECT(owner), kSelf));
    if (self == nullptr) {
        return;
    }
    // The hint target gets fixed 8-bit bytes; any other info value gets the stored text, with its
    // length passed explicitly.
    if (info == kSecretHint) {
        static constexpr std::array<guchar, 6> kSecret{'s', 'e', 'c', 'r', 'e', 't'};
        gtk_selection_data_set(data, gdk_atom_intern_static_string(kSecretHintTarget), 8,
                               kSecret.data(), kSecret.size());
    } else {
        gtk_selection_data_set_text(data, self->m_text.c_str(),
                                    static_cast<gint>(self->m_text.size()));
    }
}

void SensitiveClipboard::Lost(GtkClipboard*, gpointer owner) {
    // Another owner took the clipboard, or it was cleared: nothing of ours is on it.
    if (auto* self = static_cast<SensitiveClipboard*>(g_object_get_data(G_OBJECT(owner), kSelf))) {
        self->m_holds = false;
        self->StopTimer();
    }
}

}  // namespace kelvarin::platform::gtk
