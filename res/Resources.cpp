#include "res/Resources.h"

namespace kelvarin {

const DocTemplateStrings& GetDocTemplateStrings() {
    static const DocTemplateStrings strings{
        "DOT Driver Medical Records",
        "Kelvarin",
        "Kelvarin",
        "DOT Driver Medical Records (*.kelvarin)",
        ".kelvarin",
        "Kelvarin.Document",
        "DOT Driver Medical Record",
    };
    return strings;
}

const std::vector<platform::MenuSpec>& GetMainMenu() {
    static const std::vector<platform::MenuSpec> menu{
        {"_File",
         {
             {ID_FILE_NEW, "_New Driver / Record", "<Control>n"},
             {ID_FILE_OPEN, "_Open Driver Record...", "<Control>o"},
             {ID_FILE_SAVE, "_Save", "<Control>s"},
             {ID_RECORD_SAVE_AS, "Save _As...", ""},
             {0, "", ""},
             {ID_FILE_PRINT_PREVIEW, "Print Pre_view", ""},
             {ID_FILE_PRINT, "_Print...", "<Control>p"},
             {0, "", ""},
             {ID_APP_EXIT, "E_xit", ""},
         }},
        {"_Tools",
         {
             {ID_TOOLS_VALIDATE, "_Validate Completeness", ""},
             {ID_TOOLS_APPLY_DEFAULTS, "Apply Medical Examiner Defaults", ""},
             {ID_TOOLS_SAVE_DEFAULTS, "Save Medical Examiner Defaults", ""},
             {ID_TOOLS_FILL_TEST_DATA, "Fill Test Data", ""},
             {0, "", ""},
             {ID_TOOLS_REFERENCE_FORMS, "Open Included FMCSA Forms", ""},
         }},
        {"_Help",
         {
             {ID_HELP_ABOUT, "About Kelvarin", ""},
         }},
    };
    return menu;
}

std::vector<std::string> GetIconFiles(const std::string& executableFolder) {
    std::vector<std::string> files;
    for (int size : {256, 128, 64, 48, 32, 24, 16}) {
        files.push_back(executableFolder + "/icons/kelvarin-" + std::to_string(size) + ".png");
    }
    return files;
}

}  // namespace kelvarin
