// Waiting on the UI thread for something the main loop will bring.
#pragma once

#include <glib.h>

namespace kelvarin::platform::gtk {

// Set once the program is closing while a command still waits: every wait,
// now and later, ends at once.
inline bool g_waitsStopped = false;

// Iterates the default main context until done() holds, seconds have passed
// or waits are stopped; true when done() holds. Other events are dispatched
// meanwhile.
template <class Predicate>
bool IterateUntil(Predicate done, guint seconds) {
    bool timedOut = false;
    const guint timer = g_timeout_add_seconds(
        seconds,
        [](gpointer data) -> gboolean {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        &timedOut);
    while (!done() && !timedOut && !g_waitsStopped) {
        g_main_context_iteration(nullptr, TRUE);
    }
    if (!timedOut) {
        g_source_remove(timer);
    }
    return done();
}

}  // namespace kelvarin::platform::gtk
