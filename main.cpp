// Program entry: the application object, the main window with its two
// sheets and its menu, then the data file named on the command line.
#include <QStringList>
#include <QTimer>

#include "analyses/stratigraphy/stratchartUnit.h"
#include "app/mainUnit.h"
#include "menu/mainMenu.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"
#include "platform/graphtype.h"
#include "scripting/scriptUnit.h"
#include "tools/expressionUnit.h"

int main(int argc, char** argv) {
    stelk::TApplication app(argc, argv);
    stelk::installLibraryMessageSink();
    // Graphs are drawn in the program's own type, not in what the machine
    // substitutes for the font they name.
    stelk::registergraphtype();

    QStringList args = QCoreApplication::arguments();
    args.removeFirst();

    stelk::TmainForm form(args);
    // The expression evaluator lives from start-up to the end, so that its
    // formula and history stay while it is hidden.
    new stelk::TexpressionForm(&form);
    // The stratigraphic chart lives as long as the main window; the native
    // data file restores it and saves it through the main window.
    stelk::createstratchartForm(form);
    // The menu knows every window, so it is attached here rather than by
    // the main window itself.
    stelk::buildMainMenu(form);
    stelk::createscriptwindows(&form);
    form.show();
    // The file is opened once every start-up window exists, so that what the
    // file carries for them finds its window; the script named with it runs
    // on it.
    form.openStartupFile();
    // The script runs from the message loop: a program whose main window is
    // closed while the script runs (File > Exit) ends only when that loop
    // runs, as a quit asked before it starts is lost.
    QTimer::singleShot(0, &form, &stelk::runstartupscript);
    const int code = app.exec();
    // Closing the main window asked the computations to stop and gave them a
    // moment; one still running is waited for here, while the windows and
    // the application object still exist.
    stelk::endbackgroundwork();
    return code;
}
