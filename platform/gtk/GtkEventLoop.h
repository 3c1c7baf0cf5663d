// The main loop on GLib: the default main context and GIO's file monitors.
#pragma once

#include "platform/EventLoop.h"

namespace kelvarin::platform::gtk {

// The loop of the default main context, which GTK runs.
IEventLoop& DefaultEventLoop();

}  // namespace kelvarin::platform::gtk
