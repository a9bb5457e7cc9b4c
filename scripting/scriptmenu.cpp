#include "scripting/scriptmenu.h"

#include "platform/dialogs.h"
#include "scripting/scriptUnit.h"

namespace stelk {

namespace {

TscriptMenuLookup& lookupslot() {
    static TscriptMenuLookup lookup;
    return lookup;
}

}  // namespace

TscriptMenuLookup setscriptmenulookup(TscriptMenuLookup lookup) {
    TscriptMenuLookup old = std::move(lookupslot());
    lookupslot() = std::move(lookup);
    return old;
}

TscriptMenuCommand scriptmenucommand(const QString& name) {
    return lookupslot() ? lookupslot()(name) : TscriptMenuCommand{};
}

// The name in capitals (the letters a to z only) is looked up among the
// menu's command names; an unknown name does nothing, a command whose
// window is not built yet says so and the script goes on.
void TscriptForm::clickmenuProc(TscriptCall& vm) {
    QString name = vm.argstring(0);
    for (QChar& c : name)
        if (c >= 'a' && c <= 'z') c = QChar(c.unicode() - 'a' + 'A');
    const TscriptMenuCommand cmd = scriptmenucommand(name);
    if (!cmd.known) return;
    if (!cmd.run) {
        showError(name + " is not available yet");
        return;
    }
    cmd.run();
}

}  // namespace stelk
