// The host's small text tools: printf-style wording of messages, and the
// line lists the page hands back through the buffer.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

namespace kelvarin {

// printf into a string.
template <class... Args>
std::string Format(const char* format, Args... args) {
    gchar* text = g_strdup_printf(format, args...);
    std::string result(text);
    g_free(text);
    return result;
}

// text split at its line feeds; "" gives one empty line.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            return lines;
        }
        start = end + 1;
    }
}

}  // namespace kelvarin
