// The screen the tests' windows open on: 1280 x 800 at 96 dots per inch, a
// usual desktop's. The offscreen platform's own screen is 800 pixels wide,
// which squeezes every window that would open wider than that: the checks
// of what a window shows would then see a window the user never sees, and
// could not tell a tab bar too narrow for its tabs from one the screen
// squeezed. The platform reads its screens from the file named in its
// options (STELK_TEST_SCREEN, tests/support/testscreen.json); a file it
// cannot find or read ends the program at once.
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace stelk::test {

// Called before the application object is made.
inline void usetestscreen() { qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + STELK_TEST_SCREEN); }

}  // namespace stelk::test
