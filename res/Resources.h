// The program's resources: command ids, the strings and the icon, as data.
// The menu bar with its accelerators is built from the command table
// (host/CommandTable.h).
#pragma once

#include <string>
#include <vector>

namespace kelvarin {

// Command ids of the command table's rows: the menu items and their
// accelerators. Only their being distinct matters; none is stored anywhere.
enum CommandId : int {
    ID_FILE_NEW = 1,
    ID_FILE_NEW_FROM_RECORD,
    ID_FILE_OPEN,
    ID_FILE_DRIVERS,
    ID_FILE_DRIVERS_REPORTING_DUE,
    ID_FILE_RECENT,
    ID_FILE_SAVE,
    ID_RECORD_SAVE_AS,
    ID_FILE_PRINT_PREVIEW,
    ID_FILE_PRINT,
    ID_FILE_PRINT_CERTIFICATE,
    ID_FILE_PREVIEW_CERTIFICATE,
    ID_APP_EXIT,
    ID_TOOLS_VALIDATE,
    ID_TOOLS_REGISTRY_RESULTS,
    ID_TOOLS_REGISTRY_COPY,
    ID_TOOLS_MARK_REPORTED,
    ID_TOOLS_APPLY_DEFAULTS,
    ID_TOOLS_SAVE_DEFAULTS,
    ID_TOOLS_FILL_TEST_DATA,
    ID_TOOLS_REFERENCE_FORMS,
    ID_HELP_ABOUT,
    ID_FILE_FINALIZE,
    ID_FILE_CLOSE,
    ID_VIEW_ZOOM_IN,
    ID_VIEW_ZOOM_OUT,
    ID_VIEW_ZOOM_RESET,
    ID_HELP_CONTENTS,
};

// The application name: caption of the message boxes, last element of the settings path.
inline constexpr const char kAppTitle[] = "Kelvarin";
// The version text shown by the About box and --version.
inline constexpr const char kVersionText[] = KELVARIN_VERSION_TEXT;
// The company name: the settings folder and the About box.
inline constexpr const char kCompanyName[] = "Ostrowen";

// The icon: theme name and the PNG renderings installed beside the executable
// (res/icons/kelvarin-<size>.png), largest first.
inline constexpr const char kIconName[] = "kelvarin";
std::vector<std::string> GetIconFiles(const std::string& executableFolder);

}  // namespace kelvarin
