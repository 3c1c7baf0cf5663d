// The menu bar as data: what the program asks the platform to show.
#pragma once

#include <string>
#include <vector>

namespace kelvarin::platform {

// One entry of a drop-down menu or of a submenu. Choosing it, or pressing its
// accelerator, reaches IFrameEvents::OnCommand(commandId, argument).
struct MenuItem {
    int commandId = 0;       // 0 with no submenu: a separator
    int argument = 0;        // passed along with commandId, e.g. which entry of a list
    std::string label = {};  // with "_" mnemonics, e.g. "_Save"
    // In the toolkit's syntax, e.g. "<Control>s"; several separated by
    // spaces, the first shown in the menu; "" for none.
    std::string accelerator = {};
    // Not empty: the entry opens the submenu of this name, whose items are set,
    // and set again whenever they change, through IShell::SetSubmenu.
    std::string submenu = {};
};

// One drop-down menu of the menu bar.
struct Menu {
    std::string label = {};  // e.g. "_File"
    std::vector<MenuItem> items;
};

}  // namespace kelvarin::platform
