// What the engine needs of a graph's preferences window. The window itself
// (controls, handlers, settings files, export) derives from grprefwindow and
// installs its factory with setprefwindowfactory at start-up; until then a
// context has no preferences window and the engine does without it.
#pragma once

#include <QWidget>
#include <functional>

namespace stelk {

struct grcontext;

class grprefwindow : public QWidget {
public:
    using QWidget::QWidget;
    // Copies the context into the controls (before the window is shown).
    virtual void init() = 0;
    // Shows the world range in the range edits without feeding it back
    // (called by setscale).
    virtual void showrange() = 0;
};

// Makes the preferences window of a context, owned by the window `owner`.
using prefwindowfactory = std::function<grprefwindow*(grcontext& g, QWidget* owner)>;
// Installs the factory and returns the previous one.
prefwindowfactory setprefwindowfactory(prefwindowfactory factory);
const prefwindowfactory& prefwindowfactoryhook();

}  // namespace stelk
