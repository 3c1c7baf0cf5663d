// Owning holders for GLib objects and memory, for the parts of the program
// that call GLib directly (app/, platform/gtk). Each frees its object with
// the function GLib documents for it when it goes out of scope.
#pragma once

#include <glib-object.h>

#include <memory>

namespace kelvarin {

struct GLibFree {
    void operator()(GObject* object) const { g_object_unref(object); }
    void operator()(char* text) const { g_free(text); }
    void operator()(GKeyFile* file) const { g_key_file_unref(file); }
    void operator()(GError* error) const { g_error_free(error); }
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
    void operator()(char** strings) const { g_strfreev(strings); }
    void operator()(GOptionContext* context) const { g_option_context_free(context); }
    void operator()(GVariant* value) const { g_variant_unref(value); }
    // Any other type is taken for a GObject (GtkWidget, GMenu, JSCValue...):
    // one reference dropped. Boxed types need an overload above.
    template <class T>
    void operator()(T* object) const {
        g_object_unref(object);
    }
};

// Owns one reference to a GObject of type T (or the one GObject pointer T,
// such as a GtkPrintSettings).
template <class T>
using GRef = std::unique_ptr<T, GLibFree>;

// A string GLib allocated (g_strdup, g_path_get_basename...): g_free.
using GCharPtr = std::unique_ptr<char, GLibFree>;

// A key file: g_key_file_unref.
using GKeyFilePtr = std::unique_ptr<GKeyFile, GLibFree>;

// An error a GLib call reported: g_error_free.
using GErrorPtr = std::unique_ptr<GError, GLibFree>;

// A byte buffer: g_bytes_unref.
using GBytesPtr = std::unique_ptr<GBytes, GLibFree>;

// A NULL-ended array of strings GLib allocated (GStrv): g_strfreev.
using GStrvPtr = std::unique_ptr<char*, GLibFree>;

// A command-line parser: g_option_context_free.
using GOptionContextPtr = std::unique_ptr<GOptionContext, GLibFree>;

// A variant, not floating (taken with g_variant_ref_sink, or returned
// owned): g_variant_unref.
using GVariantPtr = std::unique_ptr<GVariant, GLibFree>;

}  // namespace kelvarin
