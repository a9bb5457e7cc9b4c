// How scripts reach the main menu's commands by name without knowing the
// menu: the menu hands this unit a lookup function at start-up.
#pragma once

#include <QString>
#include <functional>

namespace stelk {

struct TscriptMenuCommand {
    // A command has this name.
    bool known = false;
    // What it does; empty while its window is not built yet.
    std::function<void()> run;
};

// Looks a name (already in capitals) up among the commands' script names.
using TscriptMenuLookup = std::function<TscriptMenuCommand(const QString& name)>;

// Installs the lookup and returns the previous one.
TscriptMenuLookup setscriptmenulookup(TscriptMenuLookup lookup);
// The command of a name; unknown when no lookup is installed.
TscriptMenuCommand scriptmenucommand(const QString& name);

}  // namespace stelk
