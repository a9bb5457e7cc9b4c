// The script editor: scripts in the interpreter's Pascal dialect are typed,
// opened, saved and run here. The window is made once at start-up with one
// interpreter that knows the program's classes, constants and the 64
// functions through which scripts reach the sheet, the numerical library,
// the script output window and the main menu. Close only hides it, and
// stops a script that runs.
#pragma once

#include <QPointer>
#include <QShortcut>
#include <QString>
#include <QWidget>
#include <memory>

#include "app/selection.h"
#include "platform/scriptengine.h"

class QPushButton;

namespace stelk {

class TscriptMemo;
class TDataGrid;

class TscriptForm : public QWidget {
    Q_OBJECT
public:
    explicit TscriptForm(QWidget* owner);
    ~TscriptForm() override;

    // ---- Controls ---------------------------------------------------------------
    TscriptMemo* TMSFNCMemo1 = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* runButton = nullptr;
    QPushButton* openButton = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* copyButton = nullptr;
    QPushButton* pasteButton = nullptr;
    QPushButton* undoButton = nullptr;
    QPushButton* redoButton = nullptr;
    QPushButton* closeButton = nullptr;
    // Enabled while a script runs.
    QPushButton* stopButton = nullptr;

    // ---- Fields -------------------------------------------------------------------
    std::unique_ptr<TscriptEngine> Scripter;
    // Zero-based editor line of the last error mark; -1 before the first.
    int lasterrorline = -1;
    // The sheet current when the run began: 1 or 2 (0 before the first run).
    int sheet = 0;
    // The current sheet's selection, fetched on the first demand of a run
    // and released at its end.
    TmyarrayP selectedarr;
    // The start-up script could not be read: it must not run.
    bool startupfailed = false;

    // ---- Window operations -----------------------------------------------------------
    void execute();
    // Runs the editor's text. Run is disabled while it runs, so that a run
    // cannot start inside another while the output functions let events in.
    void runscript();
    void compileError(QString& msg, int row, int col, bool& showException);
    void runtimeError(QString& msg, int row, int col, bool& showException);

    void runButtonClick() { runscript(); }
    // Stop, and Esc in the editor or the output window while a script runs:
    // the script ends before its next statement, with a message naming its
    // line.
    void stopButtonClick();
    void openButtonClick();
    void saveButtonClick();
    void copyButtonClick();
    void pasteButtonClick();
    void undoButtonClick();
    void redoButtonClick();
    // Hides the window; a running script stops as with Stop.
    void closeButtonClick() { close(); }

    // Reads a script file into the editor; false (after a message) when it
    // cannot be read, the editor then keeps its text.
    bool loadscript(const QString& filename);
    // Writes the editor's lines to the file, replacing it only once the new
    // text is complete; false after a message.
    bool savescript(const QString& filename);

    // ---- Script functions (the handlers of the registered functions) -------------------
    // Output (text, graphic, table).
    void textoutProc(TscriptCall& vm);
    void cleartextProc(TscriptCall& vm);
    void sleepProc(TscriptCall& vm);
    void cleargraphicProc(TscriptCall& vm);
    void redrawProc(TscriptCall& vm);
    void savegraphicProc(TscriptCall& vm);
    void setaxesProc(TscriptCall& vm);
    void drawlineProc(TscriptCall& vm);
    void drawpolylineProc(TscriptCall& vm);
    void drawtextProc(TscriptCall& vm);
    void drawpointsProc(TscriptCall& vm);
    void drawconvexhullProc(TscriptCall& vm);
    void drawsymbolsProc(TscriptCall& vm);
    void drawmatrixProc(TscriptCall& vm);
    void drawhistogramProc(TscriptCall& vm);
    void drawbarsProc(TscriptCall& vm);
    void drawboxplotProc(TscriptCall& vm);
    void drawroseProc(TscriptCall& vm);
    void drawellipseProc(TscriptCall& vm);
    void drawrectangleProc(TscriptCall& vm);
    void tablesizeProc(TscriptCall& vm);
    void tableoutProc(TscriptCall& vm);
    // Arrays and the sheet.
    void vectorProc(TscriptCall& vm);
    void arrayProc(TscriptCall& vm);
    void nrowsProc(TscriptCall& vm);
    void ncolsProc(TscriptCall& vm);
    void rowProc(TscriptCall& vm);
    void columnProc(TscriptCall& vm);
    void spreadsheetarrayProc(TscriptCall& vm);
    void spreadsheetgroupsProc(TscriptCall& vm);
    void spreadsheetsymbolsProc(TscriptCall& vm);
    void spreadsheetrowlabelsProc(TscriptCall& vm);
    void spreadsheetcolumnlabelsProc(TscriptCall& vm);
    void spreadsheetcolumnProc(TscriptCall& vm);
    void spreadsheetsetProc(TscriptCall& vm);
    // Numbers.
    void meanProc(TscriptCall& vm);
    void skewProc(TscriptCall& vm);
    void kurtosisProc(TscriptCall& vm);
    void medianProc(TscriptCall& vm);
    void arrabsProc(TscriptCall& vm);
    void arrcosProc(TscriptCall& vm);
    void arrsinProc(TscriptCall& vm);
    void arrtanProc(TscriptCall& vm);
    void arrsqrtProc(TscriptCall& vm);
    void arrlnProc(TscriptCall& vm);
    void arrexpProc(TscriptCall& vm);
    void invProc(TscriptCall& vm);
    void arrmultProc(TscriptCall& vm);
    void svdProc(TscriptCall& vm);
    void eigProc(TscriptCall& vm);
    void covProc(TscriptCall& vm);
    void tanProc(TscriptCall& vm);
    void arctan2Proc(TscriptCall& vm);
    void fresnelProc(TscriptCall& vm);
    void gaussProc(TscriptCall& vm);
    void gammaProc(TscriptCall& vm);
    void invnormProc(TscriptCall& vm);
    void cumulnormProc(TscriptCall& vm);
    void invchi2Proc(TscriptCall& vm);
    void linfitProc(TscriptCall& vm);
    void studentpProc(TscriptCall& vm);
    void pearsonrProc(TscriptCall& vm);
    void spearmanrsProc(TscriptCall& vm);
    // Menu commands.
    void clickmenuProc(TscriptCall& vm);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void FormCreate();
    void buildLayout();
    // Offers Stop and Esc while a script runs, Run otherwise.
    void showrunning(bool running);
    // The grid of the run's sheet.
    TDataGrid* rungrid() const;
    // selectedarr, fetched when the run has not done so yet; null after
    // getarray refused (it showed why).
    const Tmyarray* selection();

    QShortcut* escape_ = nullptr;
    QPointer<QShortcut> outputescape_;
};

// The one script editor (null before start-up made it).
extern TscriptForm* scriptForm;

// Start-up: the editor (which loads the script named second on the command
// line), then the output window, both owned by the main window.
void createscriptwindows(QWidget* owner);
// Runs the start-up script once, when one was named and could be read;
// called after the data file named first was opened.
void runstartupscript();

}  // namespace stelk
