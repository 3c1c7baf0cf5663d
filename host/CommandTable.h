// The command table: every command of the program, one row each. A row gives
// the command id (res/Resources.h), the name the page asks for it by in a
// "kelvarin:" link (when the page has one), where it sits in the menu bar with
// its label and accelerator, and the view operation it runs. The menu bar,
// its accelerators, the menu dispatch and the page's dispatch are all read
// from this one table.
//
// Adding a command:
//   1. give it an id in CommandId (res/Resources.h);
//   2. add one row to kCommands in host/CommandTable.cpp, where it should
//      appear in its menu: rows of one menu are shown in table order, and
//      .separatorBefore draws a line above the item. Leave .menu empty for a
//      command only the page asks for, and .name empty for one it never does.
//
// Adding a submenu whose items change while the program runs (recent records):
//   1. add a row with .submenu set to a name of its own (e.g. "recent") and
//      .runItem instead of .run; it appears as the submenu's entry;
//   2. whenever the list changes, the view calls
//      m_shell.SetSubmenu("recent", items), with one platform::MenuItem per
//      entry: this row's commandId, the entry's index as argument, its label;
//   3. choosing an entry runs .runItem with that index.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/Task.h"
#include "platform/Menu.h"

namespace kelvarin {

class CKelvarinView;

inline constexpr std::string_view kCommandScheme = "kelvarin:";

struct CommandRow {
    int commandId = 0;
    std::string_view name = {};   // the command name after the scheme; "" when the page has none
    std::string_view menu = {};   // the menu it sits in, e.g. "_File"; "" when none
    std::string_view label = {};  // the menu label with its "_" mnemonic
    // e.g. "<Control>n"; several separated by spaces, the first shown; "" for none
    std::string_view accelerator = {};
    // The operation; its Task ends with the command's last step.
    Task<void> (*run)(CKelvarinView& view) = nullptr;
    bool separatorBefore = false;   // a separator line above the item
    std::string_view submenu = {};  // not empty: the item opens this dynamic submenu
    // For a submenu's row: runs with the argument of the chosen entry.
    Task<void> (*runItem)(CKelvarinView& view, int argument) = nullptr;
    // Runs at once, even while another command runs (it only asks for something).
    bool immediate = false;
};

// The rows, in menu order.
std::span<const CommandRow> GetCommandTable();

// The menu bar built from the table: the menus in the order their first row
// comes, each with its rows in table order.
std::vector<platform::Menu> BuildMainMenu();

// The row whose name equals the lower-cased name, compared whole; null when none.
const CommandRow* FindCommandByName(std::string_view name);

// The row of a menu command id; null when none.
const CommandRow* FindCommandById(int commandId);

// A copy with only the letters A to Z folded to lower case.
std::string LowerAscii(std::string_view text);

// Whether url starts with the command scheme, compared without regard to the case of A-Z.
bool HasCommandScheme(std::string_view url);

}  // namespace kelvarin
