// The main menu as one constant table: a row for each of the 221 commands,
// in menu order, plus the one entry that is shown disabled and never runs.
// The menu bar is built from it, scripts run commands by name through it,
// and tests walk it. To find a window's code, look its caption up here.
#pragma once

#include <span>

namespace stelk {

// What a command does when chosen. Null while its window is not built yet;
// the entry is then shown disabled.
using TmenuHandler = void (*)();

struct TmenuRow {
    // The top menu and the submenus, separated by " > ".
    const char* path;
    // As shown in the menu.
    const char* caption;
    // Key sequence in QKeySequence's portable text ("Ctrl+O"), or empty.
    const char* shortcut;
    // Upper-case name by which scripts run the command, or empty when
    // scripts cannot run it.
    const char* name;
    // The window class (or main-window handler) behind the command.
    const char* target;
    TmenuHandler run;
    // False only for the disabled entry that is not a command.
    bool command = true;
};

// Every row in menu order.
std::span<const TmenuRow> menuTable();

inline constexpr int menuCommandCount = 221;

}  // namespace stelk
