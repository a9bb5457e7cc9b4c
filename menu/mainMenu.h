// The main window's menu bar, built from the menu table, and the one way to
// run a command by name (scripts use it).
#pragma once

#include <QString>

namespace stelk {

class TmainForm;

// Fills the menu bar of the main window: thirteen top menus with their
// submenus and commands, commands without a function shown disabled.
void buildMainMenu(TmainForm& form);

// Runs the command whose script name equals name with its letters a to z in
// capitals. False when no command has that name or its window is not built;
// then nothing happens.
bool runMenuCommand(const QString& name);

}  // namespace stelk
