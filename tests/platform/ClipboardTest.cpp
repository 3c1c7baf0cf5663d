// Text copied from the form on the real clipboard of the display: marked as
// a secret for clipboard managers, and taken off again unless it changed.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "platform/gtk/GtkClipboard.h"

namespace kelvarin::platform::gtk {
namespace {

GtkClipboard* Clipboard() {
    return gtk_clipboard_get_for_display(gdk_display_get_default(), GDK_SELECTION_CLIPBOARD);
}

// What Ctrl+V would paste now; "(none)" when the clipboard holds no text.
std::string Pasted() {
    gchar* text = gtk_clipboard_wait_for_text(Clipboard());
    std::string result = text != nullptr ? text : "(none)";
    g_free(text);
    return result;
}

std::string Hint() {
    GtkSelectionData* data = gtk_clipboard_wait_for_contents(
        Clipboard(), gdk_atom_intern_static_string("x-kde-passwordManagerHint"));
    if (data == nullptr) {
        return "(none)";
    }
    gint length = 0;
    const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
    std::string result(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    gtk_selection_data_free(data);
    return result;
}

bool RunUntil(const std::function<bool()>& done, double seconds) {
    const gint64 end = g_get_monotonic_time() + static_cast<gint64>(seconds * G_USEC_PER_SEC);
    while (!done()) {
        if (g_get_monotonic_time() > end) {
            return false;
        }
        g_main_context_iteration(nullptr, FALSE);
    }
    return true;
}

TEST(ClipboardTest, CopiedTextIsMarkedSecretAndClearedUnlessTheClipboardChanged) {
    SensitiveClipboard copied(Clipboard(), 600000);
    copied.Copy("Muñoz, José");
    EXPECT_EQ(Pasted(), "Muñoz, José");
    EXPECT_EQ(Hint(), "secret");
    EXPECT_TRUE(copied.Holds());
    copied.Clear();
    EXPECT_FALSE(copied.Holds());
    EXPECT_EQ(Pasted(), "(none)");

    // Something else copied since stays.
    copied.Copy("D1234567");
    gtk_clipboard_set_text(Clipboard(), "mine", -1);
    EXPECT_FALSE(copied.Holds());
    copied.Clear();
    EXPECT_EQ(Pasted(), "mine");
    EXPECT_EQ(Hint(), "(none)");

    // A later copy replaces the earlier one; the holder's end takes it off.
    {
        SensitiveClipboard scoped(Clipboard(), 600000);
        scoped.Copy("first");
        scoped.Copy("second");
        EXPECT_EQ(Pasted(), "second");
    }
    EXPECT_EQ(Pasted(), "(none)");
}

TEST(ClipboardTest, CopiedTextLeavesAfterItsLifetime) {
    SensitiveClipboard copied(Clipboard(), 1000);
    copied.Copy("Doe, John");
    ASSERT_EQ(Pasted(), "Doe, John");
    EXPECT_TRUE(RunUntil([&] { return !copied.Holds(); }, 30));
    EXPECT_EQ(Pasted(), "(none)");
}

}  // namespace
}  // namespace kelvarin::platform::gtk
