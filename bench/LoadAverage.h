#pragma once

#include <glib.h>

#include <string>

// The machine's load averages over 1, 5 and 15 minutes as /proc/loadavg gives
// them ("1.52 1.60 1.71"), or "unknown"; printed beside every figure, since the
// times follow the load.
inline std::string LoadAverage() {
    gchar* text = nullptr;
    if (!g_file_get_contents("/proc/loadavg", &text, nullptr, nullptr)) {
        return "unknown";
    }
    std::string load(text);
    g_free(text);
    return load.substr(0, load.find(' ', load.find(' ', load.find(' ') + 1) + 1));
}
