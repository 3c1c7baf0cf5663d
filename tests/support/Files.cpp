#include "support/Files.h"

#include <glib.h>

namespace kelvarin::testing {

std::string ReadBytes(const std::string& path) {
    gchar* data = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &data, &length, nullptr)) {
        return "<missing>";
    }
    std::string bytes(data, length);
    g_free(data);
    return bytes;
}

}  // namespace kelvarin::testing
