// kelvarin: DOT driver medical examinations.
//
// This executable loads neither the toolkit nor the web engine, so that the
// command line that needs no window (--help, --version, --list) answers at
// once. For the window it becomes kelvarin-window, the program beside it,
// with the same arguments and the same process.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/AppSettings.h"
#include "app/CommandLine.h"
#include "records/StorageLocations.h"

int main(int argc, char** argv) {
    kelvarin::CCommandLineInfo info;
    if (const auto status =
            kelvarin::RunWithoutWindow(argc, argv, kelvarin::CAppSettings::DefaultPath(), info)) {
        return *status;
    }
    // Found beside this executable (never through PATH); argv[0] is kept, so
    // the window carries the program's own name.
    const std::string folder = kelvarin::GetExecutableFolder();
    const std::string window = (folder == "/" ? "" : folder) + "/kelvarin-window";
    if (!folder.empty()) {
        execv(window.c_str(), argv);
    }
    std::fprintf(stderr, "kelvarin: cannot start %s: %s\n", window.c_str(),
                 folder.empty() ? "the program's folder is unknown" : std::strerror(errno));
    return 1;
}
