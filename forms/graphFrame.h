// The frame every Plot window shares: a graph shown in a paint box, the
// option panel on the right with "Graph settings" at its foot, and the
// Close/Copy/Print(/Help) buttons at the bottom.
//
// How a plot window uses it:
//   class TxForm : public TgraphFrame {
//       TxForm(QWidget* owner)
//           : TgraphFrame(owner, "Caption", "" /* help page or empty */,
//                         QSize(540, 400), QSize(392, 360)) {
//           fooCheck = addoption("fooCheck", "Foo", false);   // re-plots on change
//           finishpanel();                                     // Graph settings at the foot
//       }
//       void execute() {
//           startexecute();                 // frees the old graph and data copies
//           if (!mainForm->getcolumns(columns)) return;
//           ... checks (showError + return) ...
//           columnsplot();
//           show();
//       }
//       void columnsplot() override {
//           bool fresh;
//           grcontext& g = beginplot(&fresh);   // axes on, plotcallback bound
//           if (fresh) { ... first-time settings ... }
//           g.flipaxes = ...; setscale(g); ... objects ...; autoscale(g, ...);
//           endplot();                          // renders and repaints
//       }
//   };
// The data copies `columns` and `arr` are released by the frame; windows
// with further copies extend releasedata() (call the base). Option handlers
// that switch another box off use setchecksilently so that one user action
// gives one re-plot.
//
// Departures a window may ask for: startexecute(true) keeps the graph and
// its settings across runs; beginplot(&fresh, false) makes the graph without
// a re-plot callback; addnumberstab() puts the graph on a tab beside a
// "Numbers" grid; boxfollowswindow() lets the paint box's height (or width)
// follow the window's width.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "app/selection.h"
#include "forms/analysisForm.h"
#include "forms/analysiscommon.h"
#include "graph/grpaintbox.h"

class QCheckBox;
class QRadioButton;
class QVBoxLayout;
class QHBoxLayout;
class QTabWidget;
class QTableWidget;

namespace stelk {

class TgraphFrame : public TanalysisForm {
    Q_OBJECT
public:
    // clientsize: the window's start size; bitmapsize: the graph bitmap's
    // start size (a fixed value of each window). An empty helppage hides Help.
    TgraphFrame(QWidget* owner, const QString& caption, const QString& helppage, QSize clientsize,
                QSize bitmapsize);
    ~TgraphFrame() override;

    // The paint box and the option panel side by side; windows with tabs
    // move it onto their graph tab.
    QWidget* graphPage = nullptr;
    grpaintbox* PaintBox1 = nullptr;
    // The option panel: at least 148 wide, and as wide as its controls
    // need (forms/optioncolumn.h).
    QWidget* Panel2 = nullptr;
    QPushButton* graphsetButton = nullptr;

    // The graph, or nullptr before the first plot of a run.
    grcontextP grc() const { return PaintBox1->grc(); }

    // Copies of the selection, from execute to destruction: the columns,
    // and the block where a window draws one.
    TcolumnsP columns;
    TmyarrayP arr;

    // With addnumberstab: the tabs, the graph's tab (graphPage) and the
    // "Numbers" tab with its grid; nullptr otherwise.
    QTabWidget* TabControl1 = nullptr;
    QWidget* TabItem1 = nullptr;
    QWidget* TabItem2 = nullptr;
    QTableWidget* TMSFNCGrid1 = nullptr;

    // Rebuilds the graph from the kept data and the options, renders and
    // repaints; also the graph's re-plot callback.
    virtual void columnsplot() = 0;

    void graphsetButtonClick();
    // Copy: a virtual grid on the Numbers tab as text, else as the frame does.
    void copyButtonClick() override;

protected:
    // A check box on the option panel (or in `box`'s layout when given),
    // whose change re-plots.
    QCheckBox* addoption(const char* name, const char* text, bool checked, QVBoxLayout* box = nullptr);
    // A radio button in box's layout (box being the group's widget) that
    // re-plots when it becomes selected, so that a switch re-plots once.
    QRadioButton* addradio(const char* name, const char* text, bool checked, QWidget* box);
    QVBoxLayout* panellayout() const { return panel_; }
    // Ends the option panel with the Graph settings button (call once, after
    // the options). With onbottom the button goes onto the bottom panel.
    void finishpanel(bool onbottom = false);
    // Sets a box without running its change handler.
    static void setchecksilently(QCheckBox* box, bool checked);

    // First step of execute: the earlier run's data copies go and, unless
    // keepgraph, its graph too, so that the run starts with a new graph with
    // the default settings. A kept graph keeps the settings the user made.
    void startexecute(bool keepgraph = false);
    // Releases the data copies (columns and arr here; windows with more
    // extend it).
    virtual void releasedata();
    // A figure that draws a shape for each row (a slice, a polygon, a
    // tile) cannot tell more than `most` of them apart, and would hold the
    // window for a long time drawing them: with more than `most`, shows
    // "<count> <shapes> cannot be drawn; select at most <most> <units>",
    // releases the data copies and returns true.
    bool toomanyshapes(long long count, long long most, const QString& shapes, const QString& units);

    // The frame's steps of a plot: clears the graph, or makes it (axes on,
    // plotcallback bound to columnsplot unless withcallback is false);
    // *fresh tells whether it is new.
    grcontext& beginplot(bool* fresh = nullptr, bool withcallback = true);
    // Renders the graph and repaints.
    void endplot();
    // A plot of hundreds of thousands of objects, made on a pool thread with
    // the bar and Stop (controls disabled meanwhile): build appends the
    // objects to the graph it gets (a list of its own: it touches nothing of
    // the window) and reports progress; once they are complete, show gets
    // the window's graph, begun and holding them, sets the rest and ends the
    // plot. The window shows its earlier graph until then; a stopped build,
    // or one a later plot has overtaken, shows nothing.
    void buildinbackground(std::function<void(grcontext&, const BusyProgress&)> build,
                           std::function<void(grcontext& g, bool fresh)> show, std::vector<QWidget*> controls = {});
    // A plot of `objects` objects: begun gets the window's graph first (made
    // now where there is none, fresh telling so) to set up a new graph and
    // read what the build needs of it; a plot of fewer than backgroundfrom
    // objects is then built on that graph at once (build without progress)
    // and shown, a larger one built in the background (buildinbackground).
    static constexpr std::size_t backgroundfrom = 100000;
    void makeplot(std::size_t objects, const std::function<void(grcontext& g, bool fresh)>& begun,
                  std::function<void(grcontext&, const BusyProgress*)> build, std::function<void(grcontext&)> show,
                  std::vector<QWidget*> controls = {});

    // Puts the graph page (paint box and option panel) on a tab captioned
    // graphcaption, beside a "Numbers" tab holding the item grid
    // TMSFNCGrid1, or `grid` when given (a virtual grid, for tables too large
    // for an item per cell; TMSFNCGrid1 then stays empty). Copy then takes
    // the grid as text while that tab shows.
    void addnumberstab(const QString& graphcaption, QWidget* grid = nullptr);

    // The paint box's height (boxheight) or width (boxwidth) follows the
    // window: on every resize of the window or of the box's place, rule gets
    // the window's width and the width of the box's place and returns the
    // box's height (or width); a negative result leaves the box filling its
    // place. The box never grows past its place (placebyrule,
    // forms/graphplace.h), and the graph follows it on the box's own resize.
    enum class boxrule { boxheight, boxwidth };
    void boxfollowswindow(boxrule which, std::function<int(int windowwidth, int placewidth)> rule);
    // Applies the rule now (after what it depends on changed).
    void fitbox();

    QWidget* currentOutput() const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QVBoxLayout* panel_ = nullptr;
    QWidget* numbers_ = nullptr;  // the grid on the Numbers tab
    // The plots begun so far: a background build is shown only while no
    // later plot has been begun.
    int plotsbegun_ = 0;
    // The graph's settings changed while a plot was built in the background:
    // plotted again once that build has ended.
    bool replotwanted_ = false;
};

// "<count> <shapes> cannot be drawn; select at most <most> <units>" where
// count exceeds most, else empty: the refusal of a figure that would draw
// more shapes than can be told apart (TgraphFrame::toomanyshapes).
QString toomanyshapesmessage(long long count, long long most, const QString& shapes, const QString& units);

// The block row (1..numrows of the record) of the i-th entry (from 1) of a
// sheet column of the record, from the column's first grid row; 0 when the
// entry lies outside the record. The row names, symbols, colours and group
// codes of that entry are those of this block row. Split columns
// (getgroups_ascolumns) are not sheet columns: their entries skip rows.
int blockrow(const Tcolumns& c, const Tcolumn& col, int i);

// A column's values 1..nall (missing included); all missing for a text column.
TarrayD columnseries(const Tcolumn& col);

// The present values of a numeric column from its entry `from` on, in
// entry order (none for a text column).
TarrayD presentvalues(const Tcolumn& col, int from = 1);
// The same, and rows[i] the block row of value i (blockrow; 0 for a split
// column, whose entries carry no row of their own).
TarrayD presentvalues(const Tcolumns& c, const Tcolumn& col, TarrayI& rows, int from = 1);

// Row i (from 1) as the sheet shows it: its name, or where its name cell
// is empty its number in the sheet's row header (grid row 3 is row 1), so
// that a message or a key always says which row. gridrows[i] is the grid
// row of names[i - 1].
std::string sheetrowname(const TStringList& names, const TarrayI& gridrows, int i);
// Names every row whose name cell is empty by its number (sheetrowname):
// a key of the rows (a pie's or a radar's legend) then never shows a
// swatch without a name.
void numberunnamedrows(TStringList& names, const TarrayI& gridrows);

// The colours of n series drawn as filled shapes (bars, slices, tiles),
// as a 1-based colour array: each clearly different from the others
// (filledseries, grcolors.h).
TarrayCol palettecolours(int n, int scheme);
// The colours of n series drawn as lines, outlines or symbols, as a
// 1-based colour array, none too pale to see; rounds[i] (when asked for)
// is above 0 for a series that takes an earlier series' colour again and
// must differ from it by a dash (seriesdash) or a symbol.
TarrayCol linecolours(int n, int scheme, TarrayI* rounds = nullptr);

// "Log Y": log10 of positive values; the others (no logarithm) become missing.
void logseries(TarrayD& v);
// "3-point average": every present value becomes the mean of itself and its
// two neighbours (the value itself standing in at the ends and for a missing
// neighbour); missing stays missing.
void average3(TarrayD& v);

}  // namespace stelk
