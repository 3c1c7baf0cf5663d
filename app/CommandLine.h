// The program's command line, and what it can do without a window: usage
// errors, --help, --version and the driver register's --list. Plain GLib, so
// the small kelvarin executable that answers these never loads the toolkit or
// the web engine.
#pragma once

#include <optional>
#include <string>

#include "register/ListCommand.h"

namespace kelvarin {

// What the command line asks for.
struct CCommandLineInfo {
    std::string fileName;  // absolute path of a record to open, "" for a new one
    bool showVersion = false;
    std::optional<reg::ListOptions> list;  // "--list": print the driver register, no window
};

// Parses argv: "--help", "--version", "--list" with its options, and at most
// one file. On failure error
// holds a message for standard error and the result is empty.
std::optional<CCommandLineInfo> ParseCommandLine(int argc, char** argv, std::string& error);

// Parses argv into info and answers what needs no window: a usage error
// (status 2), --version, or --list with the register folders kept in the
// settings file at settingsPath. Returns the exit status then; nothing when
// the window is wanted.
std::optional<int> RunWithoutWindow(int argc, char** argv, const std::string& settingsPath,
                                    CCommandLineInfo& info);

}  // namespace kelvarin
