#include "host/CommandTable.h"

#include <array>

#include "host/KelvarinView.h"
#include "res/Resources.h"

namespace kelvarin {
namespace {

constexpr std::array kCommands{
    CommandRow{"new", ID_FILE_NEW, [](CKelvarinView& v) { v.NewRecord(); }},
    CommandRow{"open", ID_FILE_OPEN, [](CKelvarinView& v) { v.OpenRecord(); }},
    CommandRow{"save", ID_FILE_SAVE, [](CKelvarinView& v) { v.SaveRecord(false); }},
    CommandRow{"save-as", ID_RECORD_SAVE_AS, [](CKelvarinView& v) { v.SaveRecord(true); }},
    CommandRow{"preview", ID_FILE_PRINT_PREVIEW, [](CKelvarinView& v) { v.PrintPreview(); }},
    CommandRow{"print", ID_FILE_PRINT, [](CKelvarinView& v) { v.Print(); }},
    CommandRow{"defaults-save", ID_TOOLS_SAVE_DEFAULTS,
               [](CKelvarinView& v) { v.SaveExaminerDefaults(); }},
    CommandRow{"defaults-apply", ID_TOOLS_APPLY_DEFAULTS,
               [](CKelvarinView& v) { v.ApplyExaminerDefaults(true); }},
    CommandRow{"fake", ID_TOOLS_FILL_TEST_DATA, [](CKelvarinView& v) { v.FillTestData(); }},
    CommandRow{"validate", ID_TOOLS_VALIDATE, [](CKelvarinView& v) { v.ValidateForm(); }},
    CommandRow{"reference", ID_TOOLS_REFERENCE_FORMS,
               [](CKelvarinView& v) { v.OpenReferenceForms(); }},
    CommandRow{"about", ID_HELP_ABOUT, [](CKelvarinView& v) { v.ShowAboutBox(); }},
    CommandRow{"exit", ID_APP_EXIT, [](CKelvarinView& v) { v.Exit(); }},
};

}  // namespace

std::span<const CommandRow> GetCommandTable() {
    return kCommands;
}

std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

bool HasCommandScheme(std::string_view url) {
    return LowerAscii(url.substr(0, kCommandScheme.size())) == kCommandScheme;
}

const CommandRow* FindCommandByName(std::string_view name) {
    const std::string lower = LowerAscii(name);
    for (const CommandRow& row : kCommands) {
        if (row.name == lower) {
            return &row;
        }
    }
    return nullptr;
}

const CommandRow* FindCommandById(int commandId) {
    for (const CommandRow& row : kCommands) {
        if (row.commandId == commandId) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace kelvarin
