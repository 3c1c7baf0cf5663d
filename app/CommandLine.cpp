/*
 * Parses the command line with GLib's option parser into a CCommandLineInfo, and answers the cases
 * that need no window. ParseCommandLine registers the options, parses a copy of argv, then checks
 * the option combinations in a fixed order and reports the first one that fails. RunWithoutWindow
 * prints usage errors with status 2, prints the version, or runs the register listing with the
 * folders read from the settings file. It returns nothing only when the caller should go on to
 * open the window.
 */
#include "app/CommandLine.h"

#include <glib.h>

#include <cstdio>

#include "app/AppSettings.h"
#include "base/GLibPtr.h"
#include "register/RegisterIndex.h"
#include "res/Resources.h"
#include "text/Utf8.h"

namespace kelvarin {

std::optional<CCommandLineInfo> ParseCommandLine(int argc, char** argv, std::string& error) {
    CCommandLineInfo info;
    gboolean version = FALSE;
    gboolean list = FALSE;
    gchar* search = nullptr;
    // G_MININT stands for "not given": GLib leaves the variable untouched when the option is
    // absent, so a given 0 is told apart from no option.
    gint expiringWithin = G_MININT;
    gboolean unreported = FALSE;
    gchar* status = nullptr;
    gboolean csv = FALSE;
    gboolean checkEveryFile = FALSE;
    // The table ends with an entry whose long name is null.
    GOptionEntry entries[] = {
        {"version", 'v', 0, G_OPTION_ARG_NONE, &version, "Show the version and exit", nullptr},
        {"list", 0, 0, G_OPTION_ARG_NONE, &list,
         "Print the driver register (tab-separated: driver, date of birth, licence, state, "
         "exam date, determination, certificate expiry, National Registry, status, file) and exit",
         nullptr},
        {"search", 0, 0, G_OPTION_ARG_FILENAME, &search,
         "With --list: only drivers matching TEXT (name, licence, date of birth, file name)",
         "TEXT"},
        {"expiring-within", 0, 0, G_OPTION_ARG_INT, &expiringWithin,
         "With --list: only certificates expiring from today through today + DAYS", "DAYS"},
        {"unreported", 0, 0, G_OPTION_ARG_NONE, &unreported,
         "With --list: only exams not yet reported to the National Registry", nullptr},
        {"status", 0, 0, G_OPTION_ARG_STRING, &status,
         "With --list: only records of STATUS: draft, pending, finalized or changed (changed "
         "after finalizing)",
         "STATUS"},
        {"csv", 0, 0, G_OPTION_ARG_NONE, &csv, "With --list: print CSV with a header row", nullptr},
        {"check-every-file", 0, 0, G_OPTION_ARG_NONE, &checkEveryFile,
         "With --list: look at every file, to see files changed in place too (without it only "
         "folders where a file was added, removed, renamed or saved are read again)",
         nullptr},
        {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
    };
    GOptionContextPtr context(g_option_context_new("[RECORD-FILE]"));
    g_option_context_set_summary(
        context.get(),
        "Kelvarin: DOT driver medical examinations.\n\n"
        "RECORD-FILE is a driver record (*.kelvarin) to open into the form.");
    // Built at run time because it includes the index wait in seconds.
    const std::string listStatus =
        "With --list the exit status is 0; 1 when the list cannot be made or written; 2 when a "
        "folder cannot be read (the other folders are listed); 3 when the register's index "
        "cannot be read or written, or another Kelvarin holds it for more than " +
        std::to_string(reg::kIndexWaitSeconds) +
        " seconds: the list is then made from the files alone, complete but slower.";
    g_option_context_set_description(context.get(), listStatus.c_str());
    g_option_context_add_main_entries(context.get(), entries, nullptr);
    // Parsing takes the argument vector apart, so it works on a copy.
    gchar** args = g_new0(gchar*, argc + 1);
    for (int i = 0; i < argc; ++i) {
        args[i] = g_strdup(argv[i]);
    }
    GError* parseError = nullptr;
    const bool parsed = g_option_context_parse_strv(context.get(), &args, &parseError);
    // Owners are taken right after parsing, so the vector (which the parser may have replaced),
    // the error and the option strings are freed on every path, while search and status stay
    // readable until the return.
    const GStrvPtr arguments(args);
    const GErrorPtr failure(parseError);
    const GCharPtr searchText(search);
    const GCharPtr statusText(status);
    RecordState state = RecordState::kDraft;
    // The count includes the program name: 2 means one file was given.
    const guint count = g_strv_length(args);
    std::optional<CCommandLineInfo> result;
    // The checks run in order and the first failure wins: "--list a.kelvarin" passes the count
    // check and fails at the --list-with-file check.
    if (!parsed) {
        error = failure->message;
    } else if (count > 2) {
        error = "only one record file can be opened";
    } else if (!list && (search != nullptr || expiringWithin != G_MININT || unreported ||
                         status != nullptr || csv || checkEveryFile)) {
        error =
            "--search, --expiring-within, --unreported, --status, --csv and --check-every-file "
            "go with --list";
    } else if (list && count == 2) {
        error = "--list takes no record file";
    } else if (list && expiringWithin != G_MININT && expiringWithin < 0) {
        error = "--expiring-within needs a number of days, 0 or more";
    } else if (status != nullptr && !StatusFromName(status, state)) {
        error = "--status takes draft, pending, finalized or changed";
    } else {
        info.showVersion = version;
        if (list) {
            reg::ListOptions options;
            // Taken as given (a file-name argument is never converted), read as UTF-8.
            options.search = DecodeUtf8Lossy(search != nullptr ? search : "");
            if (expiringWithin != G_MININT) {
                options.expiringWithinDays = expiringWithin;
            }
            options.unreported = unreported;
            if (status != nullptr) {
                options.status = state;
            }
            options.csv = csv;
            options.checkEveryFile = checkEveryFile;
            info.list = options;
        }
        if (count == 2) {
            // Canonicalized against the current folder, giving the absolute path that fileName
            // promises.
            info.fileName = GCharPtr(g_canonicalize_filename(args[1], nullptr)).get();
        }
        result = info;
    }
    return result;
}

std::optional<int> RunWithoutWindow(int argc, char** argv, const std::string& settingsPath,
                                    CCommandLineInfo& info) {
    std::string error;
    const auto parsed = ParseCommandLine(argc, argv, error);
    if (!parsed) {
        std::fprintf(stderr, "kelvarin: %s\nTry \"kelvarin --help\".\n", error.c_str());
        // Usage errors exit with 2, before anything else runs.
        return 2;
    }
    // Copied out before any return, so the caller sees the file name when a window is wanted.
    info = *parsed;
    if (info.showVersion) {
        std::printf("%s %s\n", kAppTitle, kVersionText);
        return 0;
    }
    // The register's listing needs neither the display nor the toolkit.
    if (info.list) {
        // Only the folders are read, without Load, so listing never creates or renames the
        // settings file.
        return reg::RunListCommand(
            *info.list, reg::RegisterFolders(CAppSettings::ReadRegisterFolders(settingsPath)),
            reg::DefaultIndexPath(), stdout, stderr);
    }
    return std::nullopt;
}

}  // namespace kelvarin
