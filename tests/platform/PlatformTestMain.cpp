// Runs the platform tests on the display in DISPLAY, with a temporary folder
// of their own so each test can see what was left behind in it, and the
// user's data folders out of reach.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Test discovery runs at build time, without a display.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    // GLib reads TMPDIR once, so it is set before anything asks for it.
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base && *base ? base : P_tmpdir) + "/kelvarin-platform-tests-XXXXXX";
    if (!g_mkdtemp_full(pattern.data(), 0700)) {
        std::fprintf(stderr, "cannot make a temporary folder under %s\n", pattern.c_str());
        return 1;
    }
    g_setenv("TMPDIR", pattern.c_str(), TRUE);
    // Recent files, caches and the engine's data stay out of the user's home.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        std::string folder = pattern + "/" + name;
        g_mkdir_with_parents(folder.c_str(), 0700);
        g_setenv(name, folder.c_str(), TRUE);
    }

    int result = 1;
    if (gtk_init_check(&argc, &argv))
        result = RUN_ALL_TESTS();
    else
        std::fprintf(stderr, "cannot open the display; run the tests under Xvfb\n");

    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    return result;
}
