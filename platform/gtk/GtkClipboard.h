// Text copied from the form for pasting elsewhere (a driver's name, licence
// number): it is patient data, so it is marked for clipboard managers as a
// secret (the "x-kde-passwordManagerHint" target, "secret", beside the text)
// and taken off the clipboard after a while. Runs on the UI thread.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace kelvarin::platform::gtk {

class SensitiveClipboard {
  public:
    // clipboard: the one the text goes on; lifetimeMs: how long it stays.
    SensitiveClipboard(GtkClipboard* clipboard, unsigned lifetimeMs);
    // Takes the text off the clipboard, unless the clipboard changed since.
    ~SensitiveClipboard();
    SensitiveClipboard(const SensitiveClipboard&) = delete;
    SensitiveClipboard& operator=(const SensitiveClipboard&) = delete;

    // Puts text on the clipboard, in place of what was there, for the lifetime.
    void Copy(const std::string& text);
    // Takes the text Copy put there off the clipboard now, unless something
    // else has been put there since (then that stays).
    void Clear();
    // Whether the clipboard still holds the text Copy put there.
    bool Holds() const { return m_holds; }

  private:
    static void Give(GtkClipboard* clipboard, GtkSelectionData* data, guint info, gpointer owner);
    static void Lost(GtkClipboard* clipboard, gpointer owner);
    void StopTimer();

    GtkClipboard* m_clipboard;
    unsigned m_lifetimeMs;
    GObject* m_owner;  // what the clipboard names as its owner while it holds the text
    std::string m_text;
    bool m_holds = false;
    guint m_timer = 0;
};

}  // namespace kelvarin::platform::gtk
