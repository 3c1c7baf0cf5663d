// The host's small text tools: the wording of messages, and the line lists
// the page hands back through the buffer.
#pragma once

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

namespace kelvarin {

// The message with each {} replaced by the next argument ("{:.1f}" and the
// other fmt specifications work too). The format is checked against the
// arguments' types when compiling: a number for a text field does not build.
template <class... Args>
std::string Format(fmt::format_string<Args...> format, Args&&... args) {
    return fmt::format(format, std::forward<Args>(args)...);
}

// A message on a failure that concerns a file: what failed, the file, and why.
inline std::string FileFailure(const char* what, const std::string& path, const std::string& why) {
    return std::string(what) + "\n\n" + path + "\n\n" + why;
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
