#include "host/CommandTable.h"

#include <algorithm>
#include <array>

#include "host/KelvarinView.h"
#include "register/RegisterController.h"
#include "res/Resources.h"

namespace kelvarin {
namespace {

constexpr std::string_view kFile = "_File";
constexpr std::string_view kView = "_View";
constexpr std::string_view kTools = "_Tools";
constexpr std::string_view kHelp = "_Help";

using V = CKelvarinView;

// The commands a locked record refuses, saying why.
Task<void> SaveUnlessLocked(V& v) {
    const bool locked = co_await v.TellIfLocked();
    if (!locked) {
        co_await v.SaveRecord(false);
    }
}

Task<void> ApplyDefaultsUnlessLocked(V& v) {
    const bool locked = co_await v.TellIfLocked();
    if (!locked) {
        co_await v.ApplyExaminerDefaults(true);
    }
}

Task<void> FillTestDataUnlessLocked(V& v) {
    const bool locked = co_await v.TellIfLocked();
    if (!locked) {
        co_await v.FillTestData();
    }
}

constexpr std::array kCommands{
    // File
    CommandRow{.commandId = ID_FILE_NEW,
               .name = "new",
               .menu = kFile,
               .label = "_New Driver / Record",
               .accelerator = "<Control>n",
               .run = [](V& v) { return v.NewRecord(); }},
    CommandRow{.commandId = ID_FILE_NEW_FROM_RECORD,
               .name = "new-from-record",
               .menu = kFile,
               .label = "New _Examination from This Record",
               .run = [](V& v) { return Discard(v.NewExaminationFromThisRecord()); }},
    CommandRow{.commandId = ID_FILE_OPEN,
               .name = "open",
               .menu = kFile,
               .label = "_Open Driver Record...",
               .accelerator = "<Control>o",
               .run = [](V& v) { return v.OpenRecord(); }},
    CommandRow{.commandId = ID_FILE_DRIVERS,
               .name = "drivers",
               .menu = kFile,
               .label = "_Drivers...",
               .accelerator = "<Control>d",
               .run =
                   [](V& v) {
                       v.ShowDriverRegister();
                       return Ready();
                   }},
    CommandRow{.commandId = ID_FILE_RECENT,
               .menu = kFile,
               .label = "Recent _Records",
               .submenu = "recent",
               .runItem = [](V& v, int index) { return v.OpenRecentRecord(index); }},
    CommandRow{.commandId = ID_FILE_SAVE,
               .name = "save",
               .menu = kFile,
               .label = "_Save",
               .accelerator = "<Control>s",
               .run = SaveUnlessLocked},
    CommandRow{.commandId = ID_RECORD_SAVE_AS,
               .name = "save-as",
               .menu = kFile,
               .label = "Save _As...",
               .run = [](V& v) { return Discard(v.SaveRecord(true)); }},
    CommandRow{.commandId = ID_FILE_FINALIZE,
               .name = "finalize",
               .menu = kFile,
               .label = "_Finalize Examination...",
               .run = [](V& v) { return v.FinalizeExamination(); }},
    CommandRow{.commandId = ID_FILE_PRINT_PREVIEW,
               .name = "preview",
               .menu = kFile,
               .label = "Print Pre_view",
               .run = [](V& v) { return v.PrintPreview(); },
               .separatorBefore = true},
    CommandRow{.commandId = ID_FILE_PRINT,
               .name = "print",
               .menu = kFile,
               .label = "_Print...",
               .accelerator = "<Control>p",
               .run = [](V& v) { return v.Print(); }},
    CommandRow{.commandId = ID_FILE_PRINT_CERTIFICATE,
               .name = "print-certificate",
               .menu = kFile,
               .label = "Print _Certificate...",
               .run = [](V& v) { return v.Print(V::PrintPart::kCertificate); }},
    CommandRow{.commandId = ID_FILE_PREVIEW_CERTIFICATE,
               .name = "preview-certificate",
               .menu = kFile,
               .label = "Certificate P_review",
               .run = [](V& v) { return v.PrintPreview(V::PrintPart::kCertificate); }},
    // Close and Exit close the one window (asking about unsaved work first).
    CommandRow{.commandId = ID_FILE_CLOSE,
               .menu = kFile,
               .label = "_Close",
               .accelerator = "<Control>w",
               .run =
                   [](V& v) {
                       v.Exit();
                       return Ready();
                   },
               .separatorBefore = true,
               .immediate = true},
    CommandRow{.commandId = ID_APP_EXIT,
               .name = "exit",
               .menu = kFile,
               .label = "E_xit",
               .accelerator = "<Control>q",
               .run =
                   [](V& v) {
                       v.Exit();
                       return Ready();
                   },
               .immediate = true},
    // View: the form's zoom, kept in the settings.
    CommandRow{.commandId = ID_VIEW_ZOOM_IN,
               .menu = kView,
               .label = "Zoom _In",
               .accelerator = "<Control>plus <Control>equal <Control>KP_Add",
               .run =
                   [](V& v) {
                       v.Zoom(1);
                       return Ready();
                   }},
    CommandRow{.commandId = ID_VIEW_ZOOM_OUT,
               .menu = kView,
               .label = "Zoom _Out",
               .accelerator = "<Control>minus <Control>KP_Subtract",
               .run =
                   [](V& v) {
                       v.Zoom(-1);
                       return Ready();
                   }},
    CommandRow{.commandId = ID_VIEW_ZOOM_RESET,
               .menu = kView,
               .label = "_Normal Size",
               .accelerator = "<Control>0 <Control>KP_0",
               .run =
                   [](V& v) {
                       v.Zoom(0);
                       return Ready();
                   }},
    // Tools
    CommandRow{.commandId = ID_TOOLS_VALIDATE,
               .name = "validate",
               .menu = kTools,
               .label = "_Validate Completeness",
               .run = [](V& v) { return v.ValidateForm(); }},
    CommandRow{.commandId = ID_TOOLS_REGISTRY_RESULTS,
               .name = "registry-results",
               .menu = kTools,
               .label = "National _Registry Results...",
               .run = [](V& v) { return v.ShowRegistryResults(); }},
    // The results dialog's copy links and Mark Reported.
    CommandRow{.commandId = ID_TOOLS_REGISTRY_COPY,
               .name = "registry-copy",
               .run = [](V& v) { return v.CopyRegistryValue(); }},
    CommandRow{.commandId = ID_TOOLS_MARK_REPORTED,
               .name = "mark-reported",
               .run = [](V& v) { return v.MarkReported(); }},
    // The start-up reminder's link: the register with the results that are due.
    CommandRow{.commandId = ID_FILE_DRIVERS_REPORTING_DUE,
               .name = "drivers-reporting-due",
               .run =
                   [](V& v) {
                       v.ShowDriverRegister(reg::kFilterReportingDue);
                       return Ready();
                   }},
    CommandRow{.commandId = ID_TOOLS_APPLY_DEFAULTS,
               .name = "defaults-apply",
               .menu = kTools,
               .label = "Apply Medical Examiner Defaults",
               .run = ApplyDefaultsUnlessLocked},
    CommandRow{.commandId = ID_TOOLS_SAVE_DEFAULTS,
               .name = "defaults-save",
               .menu = kTools,
               .label = "Save Medical Examiner Defaults",
               .run = [](V& v) { return v.SaveExaminerDefaults(); }},
    CommandRow{.commandId = ID_TOOLS_FILL_TEST_DATA,
               .name = "fill-test-data",
               .menu = kTools,
               .label = "Fill Test Data",
               .run = FillTestDataUnlessLocked},
    CommandRow{.commandId = ID_TOOLS_REFERENCE_FORMS,
               .name = "reference",
               .menu = kTools,
               .label = "Open Included FMCSA Forms",
               .run =
                   [](V& v) {
                       v.OpenReferenceForms();
                       return Ready();
                   },
               .separatorBefore = true},
    // Help
    CommandRow{.commandId = ID_HELP_CONTENTS,
               .menu = kHelp,
               .label = "_Contents",
               .accelerator = "F1",
               .run =
                   [](V& v) {
                       v.ShowHelp();
                       return Ready();
                   },
               .immediate = true},
    CommandRow{.commandId = ID_HELP_ABOUT,
               .name = "about",
               .menu = kHelp,
               .label = "About Kelvarin",
               .run =
                   [](V& v) {
                       v.ShowAboutBox();
                       return Ready();
                   }},
};

}  // namespace

std::span<const CommandRow> GetCommandTable() {
    return kCommands;
}

std::vector<platform::Menu> BuildMainMenu() {
    std::vector<platform::Menu> menus;
    for (const CommandRow& row : kCommands) {
        if (row.menu.empty()) {
            continue;
        }
        auto menu = std::find_if(menus.begin(), menus.end(),
                                 [&](const platform::Menu& m) { return m.label == row.menu; });
        if (menu == menus.end()) {
            menu = menus.insert(menus.end(), platform::Menu{std::string(row.menu), {}});
        }
        if (row.separatorBefore) {
            menu->items.emplace_back();
        }
        menu->items.push_back({.commandId = row.commandId,
                               .label = std::string(row.label),
                               .accelerator = std::string(row.accelerator),
                               .submenu = std::string(row.submenu)});
    }
    return menus;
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
        if (!row.name.empty() && row.name == lower) {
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
