/*
 * Builds a window around a text editor and an interpreter, and carries a script from file to
 * editor to run. Construction lays out the controls first and then sets up the interpreter, which
 * binds every entry of one registration table to a member function of the form. A run takes the
 * editor's text as it stands, keeps the window in its running state until the interpreter returns,
 * and then releases the sheet selection that handlers may have fetched meanwhile. Errors come back
 * through callbacks that mark the line in the editor, and the next run removes that mark. The
 * start-up script is loaded during construction but run later by a separate call.
 */
#include "scripting/scriptUnit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/formats/textcodec.h"
#include "app/mainUnit.h"
#include "app/output.h"
#include "graph/grexportdialog.h"
#include "platform/datagrid.h"
#include "platform/dialogs.h"
#include "scripting/scriptmemo.h"
#include "scripting/scriptoutputUnit.h"

namespace stelk {

// Set only once the constructor has returned, so code that runs during construction must use this
// instead. The destructor sets it back to null.
TscriptForm* scriptForm = nullptr;

namespace {

// Numbers become text as results do: general format, 15 digits, the
// locale's decimal mark.
QString scriptnumber(double x) { return myfloat(x, 15, 0, 0); }

// One row of the table below: the name scripts call, the number of arguments, the kind of result
// and the member that does the work. FormCreate turns each row into one definefunction call.
struct Registration {
    const char* name;
    int argc;
    TscriptResult result;
    // A pointer to member needs an object to be called on; FormCreate supplies it by capturing
    // this in the lambda it registers.
    void (TscriptForm::*handler)(TscriptCall&);
};

using R = TscriptResult;
using F = TscriptForm;

// The 64 functions in the order of registration.
const Registration registrations[] = {
    {"textout", 1, R::String, &F::textoutProc},
    {"cleartext", 0, R::None, &F::cleartextProc},
    {"sleep", 1, R::None, &F::sleepProc},
    {"cleargraphic", 0, R::None, &F::cleargraphicProc},
    {"redraw", 0, R::None, &F::redrawProc},
    {"savegraphic", 1, R::None, &F::savegraphicProc},
    {"setaxes", 4, R::None, &F::setaxesProc},
    {"drawline", 5, R::None, &F::drawlineProc},
    {"drawpolyline", 3, R::None, &F::drawpolylineProc},
    {"drawtext", 4, R::None, &F::drawtextProc},
    {"drawpoints", 3, R::None, &F::drawpointsProc},
    {"drawconvexhull", 3, R::None, &F::drawconvexhullProc},
    {"drawsymbols", 4, R::None, &F::drawsymbolsProc},
    {"drawmatrix", 2, R::None, &F::drawmatrixProc},
    {"drawhistogram", 4, R::None, &F::drawhistogramProc},
    {"drawbars", 2, R::None, &F::drawbarsProc},
    {"drawboxplot", 3, R::None, &F::drawboxplotProc},
    {"drawrose", 4, R::None, &F::drawroseProc},
    {"drawellipse", 6, R::None, &F::drawellipseProc},
    {"drawrectangle", 5, R::None, &F::drawrectangleProc},
    {"tablesize", 2, R::None, &F::tablesizeProc},
    {"tableout", 3, R::None, &F::tableoutProc},
    {"vector", 1, R::Value, &F::vectorProc},
    {"array", 2, R::Value, &F::arrayProc},
    {"nrows", 1, R::Integer, &F::nrowsProc},
    {"ncols", 1, R::Integer, &F::ncolsProc},
    {"row", 2, R::Value, &F::rowProc},
    {"column", 2, R::Value, &F::columnProc},
    {"mean", 1, R::Real, &F::meanProc},
    {"skew", 1, R::Real, &F::skewProc},
    {"kurtosis", 1, R::Real, &F::kurtosisProc},
    {"median", 1, R::Real, &F::medianProc},
    {"spreadsheet_array", 0, R::Value, &F::spreadsheetarrayProc},
    {"spreadsheet_groups", 1, R::Value, &F::spreadsheetgroupsProc},
    {"spreadsheet_symbols", 0, R::Value, &F::spreadsheetsymbolsProc},
    {"spreadsheet_rowlabels", 0, R::Value, &F::spreadsheetrowlabelsProc},
    {"spreadsheet_columnlabels", 0, R::Value, &F::spreadsheetcolumnlabelsProc},
    {"spreadsheet_column", 1, R::Value, &F::spreadsheetcolumnProc},
    {"spreadsheet_set", 3, R::None, &F::spreadsheetsetProc},
    {"arrabs", 1, R::Value, &F::arrabsProc},
    {"arrcos", 1, R::Value, &F::arrcosProc},
    {"arrsin", 1, R::Value, &F::arrsinProc},
    {"arrtan", 1, R::Value, &F::arrtanProc},
    {"arrsqrt", 1, R::Value, &F::arrsqrtProc},
    {"arrln", 1, R::Value, &F::arrlnProc},
    {"arrexp", 1, R::Value, &F::arrexpProc},
    {"inv", 1, R::Value, &F::invProc},
    {"arrmult", 2, R::Value, &F::arrmultProc},
    {"svd", 1, R::Value, &F::svdProc},
    {"eig", 1, R::Value, &F::eigProc},
    {"cov", 1, R::Value, &F::covProc},
    {"tan", 1, R::Real, &F::tanProc},
    {"arctan2", 2, R::Real, &F::arctan2Proc},
    {"fresnel", 1, R::Value, &F::fresnelProc},
    {"normal", 2, R::Real, &F::gaussProc},
    {"gamma", 1, R::Real, &F::gammaProc},
    {"invnorm", 1, R::Real, &F::invnormProc},
    {"cumulnorm", 2, R::Real, &F::cumulnormProc},
    {"invchi2", 2, R::Real, &F::invchi2Proc},
    {"linfit", 2, R::Value, &F::linfitProc},
    {"studentp", 2, R::Real, &F::studentpProc},
    {"pearsonr", 2, R::Real, &F::pearsonrProc},
    {"spearmanrs", 2, R::Real, &F::spearmanrsProc},
    {"clickmenu", 1, R::String, &F::clickmenuProc},
};
// The array takes its size from its rows, so a row added or dropped by accident stops the build
// here. A deliberate change must alter this number too.
static_assert(std::size(registrations) == 64);

// A button of the panel's grid: at least 74 pixels wide, wider where its
// caption asks for more.
QPushButton* button(const char* name, const QString& caption, QWidget* parent) {
    // The parent owns the button, so the form's button pointers are never deleted by hand.
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setMinimumWidth(74);
    // Fixed in both directions, so that spare width goes to the stretching gap columns of the grid
    // and not into the buttons.
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}

}  // namespace

// Qt::Window makes this a window of its own although it has an owner, which still deletes it.
// buildLayout must come before FormCreate, because FormCreate may load the start-up script into
// the memo.
TscriptForm::TscriptForm(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName("scriptForm");
    setWindowTitle("Scripting");
    buildLayout();
    FormCreate();
}

TscriptForm::~TscriptForm() {
    // The selection is given back through mainForm, which may already be gone when the program
    // ends; hence the test.
    if (mainForm) mainForm->freearray(selectedarr);
    // Clears the global only when it points to this object, so that destroying another instance
    // would leave it alone.
    if (scriptForm == this) scriptForm = nullptr;
}

void TscriptForm::buildLayout() {
    resize(586, 440);
    TMSFNCMemo1 = new TscriptMemo(this);
    TMSFNCMemo1->setObjectName("TMSFNCMemo1");
    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    runButton = button("runButton", "Run", Panel1);
    openButton = button("openButton", "Open", Panel1);
    saveButton = button("saveButton", "Save", Panel1);
    copyButton = button("copyButton", "Copy", Panel1);
    pasteButton = button("pasteButton", "Paste", Panel1);
    undoButton = button("undoButton", "Undo", Panel1);
    redoButton = button("redoButton", "Redo", Panel1);
    closeButton = button("closeButton", "Close", Panel1);
    stopButton = button("stopButton", "Stop", Panel1);
    // No script runs yet; from here on showrunning switches this button together with Run and the
    // Esc shortcuts.
    stopButton->setEnabled(false);
    // Five columns of two buttons, spread over the panel's width with at
    // least a small gap between them, so that the window is never narrower
    // than its buttons.
    auto* buttons = new QGridLayout(Panel1);
    buttons->setContentsMargins(24, 12, 24, 10);
    buttons->setVerticalSpacing(6);
    QPushButton* const grid[2][5] = {{runButton, openButton, copyButton, undoButton, closeButton},
                                     {stopButton, saveButton, pasteButton, redoButton, nullptr}};
    // Buttons take the even grid columns 0, 2, 4, 6 and 8, so the fifth button of a row (col 4)
    // lands in column 8. The empty place under Close is null and is skipped.
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 5; ++col)
            if (grid[row][col]) buttons->addWidget(grid[row][col], row, 2 * col);
    // The odd columns 1, 3, 5 and 7 hold no widget and share the spare width equally.
    for (int gap = 1; gap < 9; gap += 2) buttons->setColumnStretch(gap, 1);
    // Esc acts as Stop only during a run. The shortcut stays disabled otherwise, so that it does
    // not take the key from the window when there is nothing to stop.
    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape_->setContext(Qt::WindowShortcut);
    escape_->setEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch factor of 1 gives the memo all the extra height; the panel keeps the height its
    // buttons need.
    layout->addWidget(TMSFNCMemo1, 1);
    layout->addWidget(Panel1);

    connect(runButton, &QPushButton::clicked, this, &TscriptForm::runButtonClick);
    connect(openButton, &QPushButton::clicked, this, &TscriptForm::openButtonClick);
    connect(saveButton, &QPushButton::clicked, this, &TscriptForm::saveButtonClick);
    connect(copyButton, &QPushButton::clicked, this, &TscriptForm::copyButtonClick);
    connect(pasteButton, &QPushButton::clicked, this, &TscriptForm::pasteButtonClick);
    connect(undoButton, &QPushButton::clicked, this, &TscriptForm::undoButtonClick);
    connect(redoButton, &QPushButton::clicked, this, &TscriptForm::redoButtonClick);
    connect(closeButton, &QPushButton::clicked, this, &TscriptForm::closeButtonClick);
    connect(stopButton, &QPushButton::clicked, this, &TscriptForm::stopButtonClick);
    connect(escape_, &QShortcut::activated, this, &TscriptForm::stopButtonClick);
}

// Called with true just before the interpreter starts and with false when it has ended, whichever
// way it ended. Run and Stop are always switched to opposite states.
void TscriptForm::showrunning(bool running) {
    runButton->setEnabled(!running);
    stopButton->setEnabled(running);
    escape_->setEnabled(running);
    // The output window is in front while a script draws there.
    if (scriptoutputForm && !outputescape_) {
        // Made here and not in buildLayout because createscriptwindows makes the output window
        // after this form. The output window owns the shortcut, and outputescape_ is a QPointer,
        // so it turns null by itself if that window is deleted first.
        outputescape_ = new QShortcut(QKeySequence(Qt::Key_Escape), scriptoutputForm);
        outputescape_->setContext(Qt::WindowShortcut);
        connect(outputescape_, &QShortcut::activated, this, &TscriptForm::stopButtonClick);
    }
    if (outputescape_) outputescape_->setEnabled(running);
}

// Comes in while runscript is still on the stack, when events are processed during a run. It only
// asks the interpreter to stop; the clean-up is left to runscript.
void TscriptForm::stopButtonClick() { Scripter->stop(); }

// Sets up everything a script can refer to before any script text is loaded. It runs once, from
// the constructor, and needs the memo to exist.
void TscriptForm::FormCreate() {
    Scripter = std::make_unique<TscriptEngine>();
    setscriptfloattext(&scriptnumber);

    // Windows a script makes without an owner belong to the editor, so that
    // they go with the program rather than live on unowned.
    Scripter->defineclass("TscriptForm", [this](QWidget* owner) { return new QWidget(owner ? owner : this, Qt::Window); });
    Scripter->defineclass("TButton", [](QWidget* owner) { return new QPushButton(owner); });
    Scripter->defineclass("TEdit", [](QWidget* owner) { return new QLineEdit(owner); });
    Scripter->defineclass("TLabel", [](QWidget* owner) { return new QLabel(owner); });
    Scripter->defineclass("TCheckBox", [](QWidget* owner) { return new QCheckBox(owner); });

    Scripter->defineconstant("mrOk", TscriptValue(1));
    Scripter->defineconstant("mrCancel", TscriptValue(2));

    // The callbacks capture this, which holds because the form owns the interpreter and so
    // outlives it.
    Scripter->oncompileerror = [this](QString& msg, int row, int col, bool& show) { compileError(msg, row, col, show); };
    Scripter->onruntimeerror = [this](QString& msg, int row, int col, bool& show) { runtimeError(msg, row, col, show); };
    // Undeclared names are variables. Scripts get no way to call native
    // libraries: the interpreter has none to offer.
    Scripter->optionexplicit = false;

    const char* colours[] = {"black", "red", "blue", "green", "purple", "yellow", "gray", "brown"};
    // A colour's value is its place in the list: black is 0, red 1 and brown 7. Reordering the
    // names would change the numbers that scripts pass on.
    for (int i = 0; i < 8; ++i) Scripter->defineconstant(colours[i], TscriptValue(i));
    Scripter->defineconstant("pi", TscriptValue(3.141592653589793));

    for (const Registration& r : registrations) {
        const auto handler = r.handler;
        // The handler is copied into the lambda and called on this form, so each script function
        // can reach the form's sheet and selection.
        Scripter->definefunction(r.name, r.argc, r.result, [this, handler](TscriptCall& vm) { (this->*handler)(vm); });
    }

    lasterrorline = -1;
    // Works only if mainForm is set before this form is made; otherwise the start-up script is not
    // loaded and the editor stays empty.
    if (mainForm && !mainForm->startup_scriptname.isEmpty()) {
        TMSFNCMemo1->setUpdatesEnabled(false);
        // Only remembers the outcome. runstartupscript reads it later, so that a file that could
        // not be read does not lead to a run of an empty editor.
        startupfailed = !loadscript(mainForm->startup_scriptname);
        TMSFNCMemo1->setUpdatesEnabled(true);
    }
}

// show alone would leave an already visible window behind others, so it is also raised and given
// the focus.
void TscriptForm::execute() {
    show();
    raise();
    activateWindow();
}

// Prepares the state of a run, hands the text to the interpreter and stays here until the script
// has ended. The clean-up sits in a local object so that no way out can skip it.
void TscriptForm::runscript() {
    // Events are processed during a run, so this can be entered again by a route other than the
    // disabled Run button. The second call is dropped without a message.
    if (Scripter->running()) return;
    // Fixed for the whole run, so that rungrid gives the same sheet even if the user changes tabs
    // meanwhile. Tab 0 gives 1, any other tab gives 2, and without a main form it is 1.
    sheet = mainForm && mainForm->tabIndex() != 0 ? 2 : 1;
    // Takes away the mark of the previous error. The field keeps its old value, which does no
    // harm, since clearbreakpoint ignores a line that is not marked.
    if (lasterrorline >= 0) TMSFNCMemo1->clearbreakpoint(lasterrorline);
    // The interpreter gets the text as it is now; typing in the editor during the run does not
    // alter the script being run.
    Scripter->setsource(TMSFNCMemo1->toPlainText());
    if (scriptoutputForm) {
        scriptoutputForm->show();
        scriptoutputForm->raise();
    }
    // Drops any selection still held, so that the first call of selection() in this run fetches
    // the cells selected now. The reset also makes the pointer null when there is no main form.
    if (mainForm) mainForm->freearray(selectedarr);
    selectedarr.reset();

    showrunning(true);
    // Its destructor runs when runscript returns and also when an exception passes through it, so
    // the buttons cannot stay in the running state. It redraws the output and then releases the
    // selection, which must stay valid until the script has ended.
    struct Finish {
        TscriptForm& f;
        ~Finish() {
            f.showrunning(false);
            if (scriptoutputForm) scriptoutputForm->redrawgraphic();
            if (mainForm) mainForm->freearray(f.selectedarr);
            f.selectedarr.reset();
        }
    } finish{*this};
    Scripter->execute();
}

void TscriptForm::compileError(QString& msg, int row, int, bool& showException) {
    showError(msg + "; Line " + QString::number(row));
    TMSFNCMemo1->setbreakpoint(row - 1);
    lasterrorline = row - 1;
    showException = false;
}

void TscriptForm::runtimeError(QString& msg, int row, int col, bool& showException) {
    compileError(msg, row, col, showException);
}

bool TscriptForm::loadscript(const QString& filename) {
    QByteArray bytes;
    if (!readwhole(filename, bytes)) return false;
    // The bytes pass through the decoder with their length, so a zero byte does not cut the text
    // short.
    QString text = QString::fromStdString(formats::decodeText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
    // The pairs must be replaced before the single carriage returns. In the other order each
    // "\r\n" would become two line feeds and every line would be followed by an empty one.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    TMSFNCMemo1->setPlainText(text);
    return true;
}

bool TscriptForm::savescript(const QString& filename) {
    QString text = TMSFNCMemo1->toPlainText();
    // The editor separates lines with a bare line feed; the file gets carriage return and line
    // feed. loadscript undoes this, so saving and reopening keeps the line count.
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    const std::string bytes = formats::encodeText(text.toStdString());
    return writewhole(filename, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

void TscriptForm::openButtonClick() {
    // An empty name means that no file was chosen, and the editor keeps its text.
    const QString name = getOpenFileName("Open", QString());
    if (!name.isEmpty()) loadscript(name);
}

void TscriptForm::saveButtonClick() {
    const QString name = getSaveFileName("Save", QString());
    if (!name.isEmpty()) savescript(name);
}

void TscriptForm::copyButtonClick() { TMSFNCMemo1->copy(); }
void TscriptForm::pasteButtonClick() { TMSFNCMemo1->paste(); }
void TscriptForm::undoButtonClick() { TMSFNCMemo1->undo(); }
void TscriptForm::redoButtonClick() { TMSFNCMemo1->redo(); }

void TscriptForm::closeEvent(QCloseEvent* e) {
    // A script must not run on unseen with its Stop out of reach: closing
    // stops it, and the run ends with the message Stop gives. The close is
    // accepted, which only hides this window (it is never deleted on close):
    // a refused close would make the program's end give up when the
    // application closes its windows, leaving it running without its main
    // window.
    if (Scripter && Scripter->running()) Scripter->stop();
    e->accept();
}

// Null without a main form, so callers must test the result. The sheet number is the one runscript
// stored.
TDataGrid* TscriptForm::rungrid() const { return mainForm ? mainForm->gridOf(sheet) : nullptr; }

const Tmyarray* TscriptForm::selection() {
    // Fetches at most once while it succeeds: later calls in the same run get the stored array. If
    // the fetch leaves the pointer null, the next call tries again. The form keeps ownership, and
    // the returned pointer is good only until the run ends.
    if (!selectedarr && mainForm) mainForm->getarray(selectedarr, false);
    return selectedarr.get();
}

void createscriptwindows(QWidget* owner) {
    // The editor comes first; its constructor does not need the output window, and showrunning
    // connects to that window at the first run.
    scriptForm = new TscriptForm(owner);
    scriptoutputForm = new TscriptoutputForm(owner);
}

void runstartupscript() {
    // Does nothing unless both windows exist, a script was named and its file was read.
    if (!scriptForm || !mainForm || mainForm->startup_scriptname.isEmpty() || scriptForm->startupfailed) return;
    scriptForm->runscript();
}

}  // namespace stelk
