// The main window: the two data sheets, the tool bar, the menu, and the
// document's bookkeeping. Every other window reaches the sheets, the
// selection access and the output helpers through `mainForm`.
//
// The class is implemented in several units, one per concern: mainUnit.cpp
// (start-up, closing, layout), mainSheet.cpp (sheet layout and cell
// attributes), mainUndo.cpp (undo and redo), and the units that later
// concerns add (selection access, edit commands, files).
#pragma once

#include <QMainWindow>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/selection.h"
#include "platform/sheetmodel.h"

class QCheckBox;
class QMimeData;
class QPainter;
class QRect;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolBar;

namespace stelk {

class TDataGrid;
struct treeT;
// Sheet display (mainDisplay.cpp): declared in platform/datagrid.h.
enum class TCellEditorKind : int;
struct TSortKey;

// One state of a sheet's undo history: the sheet after a command (or as a
// document began, the first state) or after a single edited cell. A state
// keeps what its change touched, which takes the sheet from the state
// before to this one and back.
struct undostateT {
    // A command's change (or the first state), not a single edited cell.
    bool wholegrid = true;
    // The first scrolling row and column in view.
    int cursrow = 0, curscol = 0;
    // Single-cell state: the cell and its text after the edit.
    int cellrow = 0, cellcol = 0;
    std::string cellstring;
    // The change from the state before; empty in the first state.
    TSheetChanges changes;
    // The order in which states were recorded over both sheets: when Undo's
    // memory runs short, the oldest go first.
    std::uint64_t serial = 0;
};
using undostateP = std::unique_ptr<undostateT>;

class TmainForm;

// The stratigraphic chart's share of the native data file. The chart window
// belongs to an analysis module, which the main window does not know: the
// program hands the window over through this interface when it makes it.
class Tstratchartlink {
public:
    // Applies the chart line and its panel lines of a file just read, whose
    // sheet is now the current sheet.
    virtual void readchartlines(const std::vector<std::string>& lines) = 0;
    // The chart line and panel lines to save; none while the chart has no
    // panel.
    virtual std::vector<std::string> writechartlines() const = 0;

protected:
    ~Tstratchartlink() = default;
};

// A value each sheet keeps for itself (its changed mark, its file), read
// and assigned like the plain value it stands for: that of the current
// sheet. values is the member of the main window that holds both sheets'.
template <class T, std::array<T, 2> TmainForm::*values>
class TSheetValue {
public:
    explicit TSheetValue(TmainForm& form) : form_(form) {}
    TSheetValue(const TSheetValue&) = delete;
    TSheetValue& operator=(const TSheetValue&) = delete;
    operator T() const { return (form_.*values)[slot()]; }
    TSheetValue& operator=(const T& value) {
        (form_.*values)[slot()] = value;
        return *this;
    }

private:
    std::size_t slot() const;  // the current sheet's, 0 or 1
    TmainForm& form_;
};

class TmainForm : public QMainWindow {
    Q_OBJECT
public:
    // args: the command line after the program name.
    explicit TmainForm(const QStringList& args = {}, QWidget* parent = nullptr);
    ~TmainForm() override;

    // ---- Controls -------------------------------------------------------
    QToolBar* ToolBar1 = nullptr;
    QGroupBox* gridGroupBox = nullptr;
    QCheckBox* rowAttribCheck = nullptr;
    QCheckBox* colAttribCheck = nullptr;
    QGroupBox* selGroup = nullptr;
    QRadioButton* selectRadio = nullptr;
    QRadioButton* dragRadio = nullptr;
    QGroupBox* editGroupBox = nullptr;
    QPushButton* copyButton = nullptr;
    QPushButton* pasteButton = nullptr;
    QPushButton* cutButton = nullptr;
    QPushButton* selectallButton = nullptr;
    QGroupBox* viewGroupBox = nullptr;
    QCheckBox* bandCheck = nullptr;
    QCheckBox* squareCheck = nullptr;
    QPushButton* recoverButton = nullptr;
    QTabWidget* TabControl1 = nullptr;
    TDataGrid* mainGrid = nullptr;
    TDataGrid* mainGrid2 = nullptr;

    // ---- Fields, in the order of their start values ----------------------
    // The files of sheet 1 and sheet 2: the one each was opened from or
    // last saved to whole (empty at start, "Untitled" after New), and
    // whether it was read or written as a native data file. Each sheet has
    // its own, so that Save writes a sheet only over its own file, never
    // over the file the other sheet came from.
    std::array<QString, 2> sheetpaths;
    std::array<bool, 2> sheetnative{};
    // The current sheet's file.
    TSheetValue<QString, &TmainForm::sheetpaths> PathName{*this};
    QString savedir;
    bool pasting = false;
    std::vector<undostateP> undostatelist1, undostatelist2;
    int undopt1 = 0, undopt2 = 0;
    // The next state's serial number.
    std::uint64_t undoserial = 0;
    // The user has been told that the oldest states had to go.
    bool undolimittold = false;
    int findstartcol = 4, findstartrow = 3;
    std::array<QString, 10000> translatenames;
    int dictionarynum = 0;
    int decimalsep = 0;     // 0 as the locale, 1 period, 2 comma
    int decimalsindex = -1; // -1 as typed, 0..4 fixed decimals
    std::array<QString, 3001> dictionarycode, dictionaryname;
    // The changed marks of sheet 1 and sheet 2, each set by the changes of
    // its own sheet, so that saving one sheet never hides the unsaved
    // changes of the other.
    std::array<bool, 2> sheetchanged{};
    // The current sheet's changed mark.
    TSheetValue<bool, &TmainForm::sheetchanged> dirtyflag{*this};
    bool doundo = true;
    bool getcolumns_silent = false;
    std::array<QPixmap, 9> symbitmaps;       // slots 1..8
    std::array<QString, 9> symbitmapnames;   // slots 1..8
    std::vector<std::vector<int>> landmarkpolygons;
    std::vector<std::shared_ptr<treeT>> mainForest;
    QString startup_scriptname;

    // ---- Sheets ------------------------------------------------------------
    // The sheet of the selected tab (0: mainGrid, 1: mainGrid2).
    TDataGrid* currentGrid() const;
    TSheet& currentSheet() const;
    // 1 is mainGrid, any other value mainGrid2.
    TDataGrid* gridOf(int sheet) const;
    // The sheet of the selected tab: 1 (mainGrid) or 2 (mainGrid2).
    int currentsheetno() const { return tabIndex() == 0 ? 1 : 2; }
    int tabIndex() const;
    void setTabIndex(int i);

    void initializeGrid(int sheet);
    void boundgrid(int sheet, int& maxrow, int& maxcol) const;
    void fixgrid();
    static std::string validsymbol(const std::string& s);
    static void changecommas(std::string& s);
    // The picture name of a column type ("Group" -> "g_blue.png"), empty for
    // "-" and for texts that are not a type.
    static std::string typePicture(const std::string& type);
    // Attaches or removes the type picture of column col from its type text.
    static void settypepicture(TSheet& sheet, int col, const std::string& type);
    // The five type pictures, drawn once.
    static const QPixmap& typePixmap(const std::string& name);

    // ---- Sheet display and in-cell editing (mainDisplay.cpp) -----------------
    // Connects both grids and the tool-bar controls of the sheets to the
    // handlers below; called once while the window is built.
    void connectsheethandlers();
    // The text a cell shows (names in the headers, fixed decimals).
    QString mainGridGetCellData(const TDataGrid* grid, int col, int row) const;
    // Row symbols in the row headers and the "Binary" squares.
    void mainGridCellAfterDraw(const TDataGrid* grid, QPainter& p, const QRect& rect, int col, int row) const;
    TCellEditorKind mainGridGetCellEditorType(const TDataGrid* grid, int col, int row) const;
    void mainGridGetCellEditorProperties(const TDataGrid* grid, int col, int row, QStringList& items) const;
    void mainGridCellEditDone(TDataGrid* grid, int col, int row);
    void mainGridCellsChanged(TDataGrid* grid);
    void mainGridCellClick(TDataGrid* grid, int col, int row);
    void mainGridFixedCellClick(TDataGrid* grid, int col, int row);
    void mainGridFixedCellDblClick(TDataGrid* grid, int col, int row);
    static bool mainGridCanDeleteRow(int row);
    static bool mainGridCanInsertRow(int row);
    static bool mainGridCanDragColumn(int col);
    static bool mainGridCanDragRow(int row);
    // The sort key of a cell text: the number it reads as (blanks around it
    // ignored, either decimal mark), or a text. A letter is a text: "A"
    // sorts among the words, not as a nucleotide's code.
    static TSortKey mainGridSortFormat(const std::string& text);
    // -1, 0 or 1: numbers before texts, numbers by value, texts by character
    // codes; empty cells after everything else.
    static int mainGridCustomCompare(const std::string& Value1, const std::string& Value2);
    static bool mainGridDragOver(const QMimeData* data);
    void mainGridDragDrop(TDataGrid* grid, const QStringList& files);
    void rowAttribCheckChange();
    void colAttribCheckChange();
    void bandCheckChange();
    void squareCheckChange();
    void selectRadioChange();
    void dragRadioChange();
    // Both sheets draw their cells again (the decimals or a view option
    // changed).
    void redrawgrids();
    // Draws a row symbol at the right edge of a row header cell.
    void drawrowsymbol(QPainter& p, const QRect& rect, const std::string& colour, const std::string& symbol) const;

    // ---- Undo ----------------------------------------------------------------
    // Records the change of the current sheet since its last state as one
    // state, and marks the sheet changed. Both sheets record every change of
    // their content as it is made, so a state keeps exactly what its change
    // touched, whatever the size of the sheet; bound (whether the change
    // stayed inside the used area) no longer matters.
    void undosave(bool bound);
    // The same for a named sheet (1: mainGrid, any other value mainGrid2):
    // the tool windows write into the sheet that was current when they
    // took their data, which need not be the one shown now.
    void undosave(bool bound, int sheet);
    // The current sheet's history starts again from what the sheet holds
    // now (a new document), without marking it changed.
    void resethistory();
    // Records the single-cell state after the user edited cell (col, row).
    void undosavecell(int col, int row);
    void undo();
    void redo();
    // The memory Undo may hold for both sheets together, in bytes: a tenth
    // of the machine's memory.
    std::size_t undobudget = physicalundobudget();
    static std::size_t physicalundobudget();
    // Before a change of sheet (1 or 2) whose record will take about bytes:
    // a change too large to be kept for Undo is made only when the user
    // agrees, and then ends the sheet's history (this change and those
    // before it cannot be undone). False when the user declined: the
    // command changes nothing.
    bool undoroom(int sheet, std::size_t bytes);
    // The memory the states of both sheets hold.
    std::size_t undobytes() const;
    void MenuItemUndoClick() { undo(); }
    void MenuItemRedoClick() { redo(); }

    // ---- Edit commands -----------------------------------------------------
    void MenuItemCopyClick();
    void copyButtonClick() { MenuItemCopyClick(); }
    void MenuItemCutClick();
    void cutButtonClick();
    void MenuItemPasteClick();
    void pasteButtonClick() { MenuItemPasteClick(); }
    // Writes tab-separated text with CR LF (or LF, or CR) line ends into the
    // current sheet from the top-left cell of the selection on, growing the
    // sheet where the text reaches beyond it.
    void pastetext(const std::string& text);
    // The same for the text fetch gives, which it may keep in held; fetching
    // is the start of the paste's work.
    void pastewith(const std::function<std::string_view(std::string&)>& fetch);
    void MenuItemSelallClick();
    void selectallButtonClick() { MenuItemSelallClick(); }
    void MenuItemFillClick();
    void MenuItemInsertrowsClick();
    void MenuItemInsertcolsClick();
    void MenuItemRemoveClick();
    void MenuItemFindClick();
    void MenuItemReplaceClick();
    struct FindOptions {
        bool caseSensitive = false;
        bool wholeWord = false;
    };
    // The find and replace actions of the two dialogs.
    bool findnext(const QString& text, FindOptions opts);
    void replaceall(const QString& text, const QString& replacement, FindOptions opts);
    // The data cells of the selection, up to its last filled row and
    // column, as tab-separated text with CR LF between rows.
    std::string selectiontext() const;
    // Delete and Backspace on the sheet: the selected data cells are
    // emptied as one step that can be undone.
    void clearselection();
    // The earlier search texts of the replace dialog ("empty" at start).
    QStringList replacehistory;

    // ---- Transform and Rearrange commands --------------------------------------
    // They change the current sheet in place through the write-back unit of
    // the tools, so they are defined there (tools/sheetTransforms.cpp,
    // tools/sheetRearrange.cpp), above the main window's own library.
    void MenuItemLogtransClick();
    void MenuItemSubtractmeanClick();
    void MenuItemRemovetrendClick();
    void MenuItemRankClick();
    void MenuItemRowpercClick();
    void MenuItemRownormalizeClick();
    void sortascMenuItemClick();
    void MenuItemSortdescClick();
    void MenuItemTransposeClick();
    void MenuItemGroupcolMultiClick();
    void MenuItemGrouprowMultivarClick();
    void MenuItemNomtoContingClick();
    void MenuItemStackGroupsClick();
    void MenuItemValuePairsClick();
    // Transform > Landmarks > "Bookstein fitting (2D)" (tools/booksteinUnit.cpp).
    void MenuItemBooksteinClick();

    // ---- Selection access (mainSelection.cpp) ---------------------------------
    // The selected cells of the current sheet as one numeric block. False
    // (arr null) after an error message. acceptempty: succeed also when no
    // data column holds a number.
    bool getarray(TmyarrayP& arr, bool acceptempty);
    // Releases the record (nothing when arr is null) and clears arr.
    void freearray(TmyarrayP& arr);
    // Sheet 1 is mainGrid, any other value mainGrid2. The number of columns
    // holding a non-empty selected data cell, and the bounds of those cells
    // (2147483647 / -2147483647 when there is none).
    int boundselected(int sheet, int& toprow, int& botrow, int& leftcol, int& rightcol) const;
    // The selected columns of the current sheet, each with its own length.
    // False (columns null) after an error message; true may still hold no
    // column when only group columns were selected.
    bool getcolumns(TcolumnsP& columns);
    // The same of sheet 1 (mainGrid) or 2 (mainGrid2), whichever is shown.
    bool getcolumns(TcolumnsP& columns, int sheet);
    void freecolumns(TcolumnsP& columns);
    // One column per group (group 1 by group 2) made from the first column of
    // srcols, which must be numeric. srcols is left as it is.
    void getgroups_ascolumns(const TcolumnsP& srcols, TcolumnsP& destcols);

    // ---- Result output (output.cpp) ------------------------------------------
    // x in the general format with the decimal mark of decimalsep.
    QString myfloat(double x, int precision, int digits) const;
    // Prints the window content as a picture, 60 % of the page wide.
    void printform(QWidget* layout);

    // ---- Files: documents, native file, plain-text import (mainFile.cpp) ----
    // Opens a data file into the current sheet; false when it was not opened
    // (or was handed to the plain-text import window).
    bool openfile(const QString& filename);
    // File > New, Open ..., Save, Save as ...
    void MenuNewClick();
    void MenuOpenClick();
    void MenuSaveClick();
    void MenuSaveAsClick();
    // Writes the native data file of the current sheet; 0 on success (the
    // changed mark cleared), 1 after the failure was shown.
    int writeStelk(const QString& filename);
    // Opens the plain-text import window on the file.
    void readtextfile(const QString& filename);
    // Fills a fresh copy of the current sheet, laid out as new, and puts it
    // in place only when fill returns true; when fill throws, its message is
    // shown and the sheet stays as it was. False when nothing changed.
    bool loadfreshsheet(const std::function<bool(TSheet&)>& fill);
    // The document became this file: attributes repaired, undo recording on,
    // one snapshot, the changed mark cleared, path and caption set.
    void documentloaded(const QString& filename, bool native);
    // The chart lines a native read starts from, and where those it read go.
    std::vector<std::string> chartlinesbeforeread() const;
    void chartlinesread(std::vector<std::string> lines);
    // The chart lines to save.
    std::vector<std::string> chartlinestowrite() const;
    // The stratigraphic chart window, once the program has made it: a file's
    // chart lines go to it and saving asks it for them.
    Tstratchartlink* stratchart = nullptr;
    // Without a chart window the chart's tag lines are kept as read and
    // written back on save.
    std::vector<std::string> stratchartlines;
    // PathName was read or written as a native data file; Save writes only
    // over native files and asks for a name otherwise.
    TSheetValue<bool, &TmainForm::sheetnative> pathisnative{*this};
    // The caption names the current sheet's file, or "Untitled".
    void showdocumentname();
    // A save wrote these files: a sheet that belonged to one of them (other
    // than keeper, the sheet whose file it now is; 0 for none) is held in
    // no file any more, so it becomes untitled and changed.
    void filesreplaced(const QStringList& files, int keeper);

    // ---- Exchange formats (mainExchange.cpp) ----------------------------------
    // The Save as writers of the exchange formats: 0 on success, 1 after the
    // failure was shown (or getarray refused the selection). They leave the
    // changed mark alone: Save as clears it only after a format that holds
    // the whole sheet.
    int writeText(const QString& filename);
    int writeExcel(const QString& filename);
    int writeNexus(const QString& filename);
    int writeTPS(const QString& filename);
    int writeNTSYS(const QString& filename);
    int writeFASTA(const QString& filename);
    int writeRTF(const QString& filename);
    // filename without extension: writes filename.dic, .dat and .dep.
    int writeRASC(const QString& filename);
    // Asks for the workbook layout and reads the workbook into the current
    // sheet: 0 read, 1 cancelled (the plain-text import takes over), 2 not
    // read (the reason was shown).
    // used hears how much of bytes the workbook reader has read for good;
    // notice receives what to tell once the document is in place (the
    // sheets left out), or nothing.
    int readexcel(const QString& filename, std::string_view bytes, QString& notice,
                  const std::function<void(std::size_t)>& used = {});
    // Writes the bytes to the file, replacing it only once they are all
    // written; false after the failure was shown.
    bool savebytes(const QString& filename, const std::string& bytes);

    // ---- Start-up and closing -------------------------------------------------
    // Opens the data file named on the command line; called once all
    // start-up windows exist.
    void openStartupFile();
    void recoverButtonClick();
    // Decides whether the window may close.
    void FormCloseQuery(bool& CanClose);
    // Ends the cell editing on both sheets, so that a text being typed
    // counts, and tells whether either sheet holds changes not saved.
    bool unsavedchanges();
    // Marks the sheet shown by grid as changed.
    void markchanged(const TDataGrid* grid);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void FormCreate();
    void buildLayout();
    QStringList args_;
};

template <class T, std::array<T, 2> TmainForm::*values>
std::size_t TSheetValue<T, values>::slot() const {
    return form_.tabIndex() == 1 ? 1 : 0;
}

// The one main window of the program (null before it is created).
extern TmainForm* mainForm;

// The 25 row symbol names in the order of the symbol choice list.
extern const std::array<const char*, 25> rowSymbolNames;
// The six column types.
extern const std::array<const char*, 6> columnTypeNames;

}  // namespace stelk
