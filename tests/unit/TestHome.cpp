/*
 * Makes one temporary folder per test process during static initialisation and points
 * XDG_DATA_HOME and XDG_CONFIG_HOME into it. The accessors share that function-local static, which
 * removes the folder when the process exits.
 */
#include "TestHome.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdlib>
#include <filesystem>

namespace kelvarin::testing {
namespace {

struct Home {
    std::string path;
    Home() {
        gchar* dir = g_dir_make_tmp("kelvarin-unit-XXXXXX", nullptr);
        path = dir != nullptr ? dir : ".";
        g_free(dir);
        setenv("XDG_DATA_HOME", (path + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (path + "/config").c_str(), 1);
    }
    ~Home() { RemoveTree(path); }
};

Home& TheHome() {
    static Home home;
    return home;
}

// Made during static initialisation, before any test touches GLib.
[[maybe_unused]] const bool kHomeReady = !TheHome().path.empty();

}  // namespace

const std::string& TestHome() {
    return TheHome().path;
}

std::string TestDataHome() {
    return TestHome() + "/data";
}

void RemoveTree(const std::string& path) {
    std::error_code ignored;
    // Adding owner read, write and search first lets remove_all enter and empty folders a test
    // left closed; every error is ignored.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path, ignored);
}

}  // namespace kelvarin::testing
