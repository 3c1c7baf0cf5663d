// The program's resources: command ids, the strings and the icon, as data.
// The menu bar with its accelerators is built from the command table
// (host/CommandTable.h).
#pragma once

#include <string>
#include <vector>

namespace kelvarin {

// Command ids of the command table's rows: the menu items and their accelerators.
enum CommandId : int {
    ID_HELP_ABOUT = 32773,
    ID_RECORD_SAVE_AS = 32774,
    ID_TOOLS_SAVE_DEFAULTS = 32775,
    ID_TOOLS_APPLY_DEFAULTS = 32776,
    ID_TOOLS_FILL_TEST_DATA = 32777,
    ID_TOOLS_VALIDATE = 32778,
    ID_TOOLS_REFERENCE_FORMS = 32779,
    ID_FILE_PRINT_CERTIFICATE = 32780,
    ID_FILE_PREVIEW_CERTIFICATE = 32781,
    ID_FILE_DRIVERS = 32790,
    ID_FILE_RECENT = 32791,
    ID_FILE_NEW_FROM_RECORD = 32792,
    ID_TOOLS_REGISTRY_RESULTS = 32793,
    ID_TOOLS_REGISTRY_COPY = 32794,
    ID_TOOLS_MARK_REPORTED = 32795,
    ID_FILE_DRIVERS_REPORTING_DUE = 32796,
    ID_FILE_FINALIZE = 32810,
    ID_FILE_CLOSE = 32797,
    ID_VIEW_ZOOM_IN = 32798,
    ID_VIEW_ZOOM_OUT = 32799,
    ID_VIEW_ZOOM_RESET = 32800,
    ID_HELP_CONTENTS = 32801,
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_APP_EXIT = 57665,
};

// The application name: caption of the message boxes, last element of the settings path.
inline constexpr const char kAppTitle[] = "Kelvarin";
// The version text shown by the About box and --version.
inline constexpr const char kVersionText[] = KELVARIN_VERSION_TEXT;
// The company name: the settings folder and the About box.
inline constexpr const char kCompanyName[] = "Ostrowen";

// The main window's title and the name of a document not yet saved. (The
// file dialogs' filter is in Strings.h; the file type in the MIME package.)
struct DocTemplateStrings {
    const char* windowTitle;
    const char* docName;
};
const DocTemplateStrings& GetDocTemplateStrings();

// The icon: theme name and the PNG renderings installed beside the executable
// (res/icons/kelvarin-<size>.png), largest first.
inline constexpr const char kIconName[] = "kelvarin";
std::vector<std::string> GetIconFiles(const std::string& executableFolder);

}  // namespace kelvarin
