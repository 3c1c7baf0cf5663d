// The driver register window on GTK.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "platform/RegisterWindow.h"

namespace kelvarin::platform::gtk {

// A register window kept above parent (which may be null), hidden until presented.
std::unique_ptr<IRegisterWindow> CreateRegisterWindow(GtkWindow* parent,
                                                      const RegisterWindowDescription& description,
                                                      IRegisterEvents& events);

}  // namespace kelvarin::platform::gtk
