// The command table: every command the page can ask for by a "kelvarin:" link
// and every menu command, with the one view operation each runs.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kelvarin {

class CKelvarinView;

inline constexpr std::string_view kCommandScheme = "kelvarin:";

struct CommandRow {
    std::string_view name;  // the command name after the scheme
    int commandId;          // the menu command that reaches the same operation
    void (*run)(CKelvarinView& view);
};

// The rows in the order names are compared.
std::span<const CommandRow> GetCommandTable();

// The row whose name equals the lower-cased name, compared whole; null when none.
const CommandRow* FindCommandByName(std::string_view name);

// The row of a menu command id; null when none.
const CommandRow* FindCommandById(int commandId);

// A copy with only the letters A to Z folded to lower case.
std::string LowerAscii(std::string_view text);

// Whether url starts with the command scheme, compared without regard to the case of A-Z.
bool HasCommandScheme(std::string_view url);

}  // namespace kelvarin
