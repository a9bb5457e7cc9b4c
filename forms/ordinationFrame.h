// The frame of the ordination windows (principal components and
// coordinates, non-metric scaling, correspondence analyses, discriminant
// analysis, PLS, factor analysis, RDA, UMAP, ISOMAP, seriation).
//
// What it gives a window, on top of TanalysisForm (Close, Copy, Print, Help,
// `processing`, the progress bar):
//
// * Tabs. `TabControl1` fills the window. addgridtab, addgraphtab and
//   addreporttab make the usual pages and record what Copy takes from each:
//   the grid as text, the graph's bitmap, the report as plain text. A page
//   added with addtab(..., nullptr) copies nothing.
//
// * The data copy `arr`, taken through the getarray intake of
//   TtabbedForm (fetchselection, refuse, adoptarray), or whole by
//   adoptselection() where any table of two rows and two columns will do.
//
// * Busy state. A long computation runs through runbusy or startbackground
//   of the analysis frame, which offer Stop and Esc. A short one that lets
//   the event loop run but cannot be stopped holds a BusyState for its
//   whole length: the window's compute button is disabled, the busy
//   indicator (the spinning `AniIndicator1` after useAniIndicator(), else
//   the progress bar) is shown and `processing` is set; all of it is undone
//   on every way out, exceptions included. Close stays enabled: the window
//   goes once the computation has unwound.
//
// * The score scatter plot. addscatterlayers() puts the layer boxes
//   ("95% ellipses", "Convex hulls", "Min. spanning tree", "Row labels",
//   "Group labels", "Group legend") on a graph tab's side panel and re-plots
//   when one changes. plotscorelayers() adds the objects of a score plot in
//   the usual order (symbols, row labels, ellipses, hulls, group labels,
//   group legend, spanning tree); windows that need another order call the
//   single-layer functions themselves. All of them read the row names,
//   symbols, colours and first group column of `arr`. The symbols and row
//   labels of many rows are made off the interface thread beforehand
//   (makescoremarks in a computation in the background, or
//   premakescoremarks before a plot is begun) and taken in one step.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "app/selection.h"
#include "forms/tabbedForm.h"
#include "numlib/arrays.h"

class QCheckBox;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace stelk {

class TreportView;
class grpaintbox;
struct grcontext;
struct Tscoremarks;

class TordinationForm : public TtabbedForm {
    Q_OBJECT
public:
    TordinationForm(QWidget* owner, const QString& caption, const QString& helppage, QSize size);
    ~TordinationForm() override;

    // The spinning busy indicator, after useAniIndicator().
    QProgressBar* AniIndicator1 = nullptr;
    // The layer boxes, after addscatterlayers().
    QCheckBox* ellipseCheck = nullptr;
    QCheckBox* convexCheck = nullptr;
    QCheckBox* mstCheck = nullptr;
    QCheckBox* labelsCheck = nullptr;
    QCheckBox* grouplabelsCheck = nullptr;
    QCheckBox* grouplegendCheck = nullptr;

    // ---- Intake ---------------------------------------------------------------
    // The selection as the data copy `arr` when it has at least 2 rows and 2
    // columns. False while a computation runs (its data is in use), without
    // a selection, or after the refusal "At least 2 rows and 2 columns
    // required" or that of a distance matrix of its rows beyond memory
    // (forms/matrixroom.h: the windows that take it compare every pair of
    // rows; `matrices`: how many of that size the window's computation
    // holds at once); the window keeps its earlier copy then.
    bool adoptselection(int matrices);

    // ---- Busy state ---------------------------------------------------------
    // Replaces the progress bar by the spinning indicator as busy sign.
    void useAniIndicator();
    class BusyState {
    public:
        // computeButton: the window's Compute or Recompute button (may be null).
        BusyState(TordinationForm& form, QPushButton* computeButton);
        ~BusyState();
        BusyState(const BusyState&) = delete;
        BusyState& operator=(const BusyState&) = delete;

    private:
        TordinationForm& form_;
        QPushButton* button_;
    };

    // ---- Score scatter plot ---------------------------------------------------
    // The six layer boxes (unchecked) at the end of panel, or those listed
    // (in the usual order); each change calls replot.
    enum class ScoreLayer { Ellipses, Hulls, Tree, RowLabels, GroupLabels, Legend };
    void addscatterlayers(QVBoxLayout* panel, std::function<void()> replot,
                          const std::vector<ScoreLayer>& layers = {ScoreLayer::Ellipses, ScoreLayer::Hulls,
                                                                   ScoreLayer::Tree, ScoreLayer::RowLabels,
                                                                   ScoreLayer::GroupLabels, ScoreLayer::Legend});
    // One more box of the same kind at the end of panel.
    QCheckBox* addlayerbox(QVBoxLayout* panel, const char* caption, const char* name, std::function<void()> replot);
    // x[1..M], y[1..M] are the rows' scores; a missing value leaves the row out.
    void plotscoresymbols(grcontext& g, const TarrayD& x, const TarrayD& y) const;
    // The same from the rows' symbols, names and colours given: it reads
    // nothing of the window, so a computation in the background can make
    // the symbols of hundreds of thousands of rows beforehand.
    static void plotscoresymbols(grcontext& g, const TarrayD& x, const TarrayD& y, const QStringList& symbols,
                                 const QStringList& names, const TarrayCol& colours);
    void plotscorelabels(grcontext& g, const TarrayD& x, const TarrayD& y) const;  // always added, shown while ticked
    void plotscoreellipses(grcontext& g, const TarrayD& x, const TarrayD& y) const;
    void plotscorehulls(grcontext& g, const TarrayD& x, const TarrayD& y) const;
    void plotscoregrouplabels(grcontext& g, const TarrayD& x, const TarrayD& y) const;
    void plotscorelegend(grcontext& g, const TarrayD& x, const TarrayD& y) const;
    // The minimal spanning tree over the window's own distances dist
    // [1..M][1..M] (not the plotted positions).
    void plotscoremst(grcontext& g, const TarrayD& x, const TarrayD& y, const TarrayDD& dist) const;
    // The ticked layers in the usual order; dist is needed only for the tree.
    // The symbols and labels kept by keepscoremarks for the same positions
    // are taken instead of made (once).
    void plotscorelayers(grcontext& g, const TarrayD& x, const TarrayD& y, const TarrayDD* dist);

    // ---- Score marks made beforehand (forms/scoremarks.h) -----------------
    // From this many rows, a score plot's symbols and labels are made on the
    // pool: making them takes the larger part of a second at 200,000 rows.
    static constexpr int pooledscorerows = 20000;
    // The symbols and row labels (shown when labels) of x, y as
    // plotscorelayers makes them; reads nothing of the window, so that a
    // computation in the background can make them with its results.
    static std::unique_ptr<Tscoremarks> makescoremarks(const TarrayD& x, const TarrayD& y, const QStringList& symbols,
                                                       const QStringList& names, const TarrayCol& colours,
                                                       bool labels);
    // Keeps marks for the next plotscorelayers (replacing any kept).
    void keepscoremarks(std::unique_ptr<Tscoremarks> marks);
    // Called before a score plot of x, y is begun (no grcontext held): with
    // pooledscorerows rows or more and no marks kept for these positions,
    // the marks are made on the pool while the window answers, with the
    // bar and Stop (controls disabled meanwhile). False when stopped: the
    // caller leaves its graph as it was.
    bool premakescoremarks(const TarrayD& x, const TarrayD& y, std::vector<QWidget*> controls = {});

    // The opening of a scree plot on box (replot its callback): "Component"
    // against "Eigenvalue %" with axes when the graph is new (the titles are
    // the user's after that), scaled. The caller draws and ends the plot.
    grcontext& beginscreeplot(grpaintbox* box, std::function<void()> replot) const;
    // Fits a scree plot of components 1..n to what it holds and scales it:
    // components from 0 to n + 1, one tick each up to 18 and whole numbers
    // beyond; shares of the variance from 0 and never past 100 % (a single
    // component carrying all of it is not fitted to an axis of its own).
    // logshares: the values are logarithms of shares, fitted as they are.
    static void fitscreeaxes(grcontext& g, int n, bool logshares);

    // A bar plot of loadings on box about a centred axis: bar i of h[1..n]
    // in colour, named below by names[i - 1]. ylabel, when given, is the
    // vertical axis's caption.
    void plotloadingbars(grpaintbox* box, const TarrayD& h, const QStringList& names, unsigned colour,
                         const QString& ylabel = QString()) const;

private:
    bool checked(const QCheckBox* c) const;
    // Kept marks match x, y and the labels box.
    bool keptfor(const TarrayD& x, const TarrayD& y) const;
    std::unique_ptr<Tscoremarks> kept_;
};

}  // namespace stelk
