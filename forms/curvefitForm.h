// The frame of the curve-fitting windows: the graph beside a panel of
// options (on the "Plot" page of a tab control when the window has more
// pages), the Graph settings button that closes the panel, the start of
// their graph and the band of a bootstrap around the fitted curve; and, for
// the windows that fit one column against another, the pairs they fit with
// their ranges.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "forms/analysisForm.h"
// The row names, symbols and colours the fitting windows plot their points
// with.
#include "forms/columnrows.h"
#include "numlib/arrays.h"

class QTabWidget;

namespace stelk {

class grpaintbox;
class TvirtualGrid;
struct grcontext;
struct Tcolumns;

// A number of a fitting window's tables as its shortest text, with the
// decimal mark of the locale.
QString floattostr(double v);

class TcurvefitForm : public TanalysisForm {
    Q_OBJECT
public:
    // plotsize: the graph's start size; panelwidth: the options panel's
    // least width (it widens to what its controls need). tabbed: the graph and panel stand on the "Plot" page of
    // TabControl1, which the window's other pages join; else they fill the
    // window.
    TcurvefitForm(QWidget* owner, const QString& caption, const QString& helppage, QSize size, QSize plotsize,
                  int panelwidth, bool tabbed);
    ~TcurvefitForm() override;

    QTabWidget* TabControl1 = nullptr;  // none in a window of one page
    grpaintbox* PaintBox1 = nullptr;
    QPushButton* graphsetButton = nullptr;

    // Draws the graph; the graph calls it again when its settings change.
    virtual void columnsplot() = 0;

protected:
    template <class W>
    static W* named(W* w, const char* name) {
        w->setObjectName(name);
        return w;
    }
    // Where the window puts its options, top to bottom.
    QVBoxLayout* panel() const { return panel_; }
    // Ends the panel: the Graph settings button last, free room below.
    void endpanel();
    // Begins the graph: a fresh one gets axes (and, with filled, bands
    // drawn as filled areas); the axes are titled xname and yname, exchanged
    // when flip. The caller sets its own settings, then setscale.
    grcontext& beginfitplot(const QString& xname, const QString& yname, bool flip, bool filled = true);
    // Ends the graph: renders it, and keeps the box at least as large as a
    // fit needs to be read (its curve, both axes' numbers and titles, and a
    // title above it clear of the vertical axis' numbers); a window made
    // smaller than that scrolls the graph rather than squeezing it.
    void endfitplot();
    // The band between lo and hi over x[1..n]: a transparent red area when
    // the graph fills bands, else two blue lines of the given width.
    static void addband(grcontext& g, const TarrayD& x, const TarrayD& lo, const TarrayD& hi, int n, bool flip,
                        int linewidth);

private:
    QVBoxLayout* panel_ = nullptr;
};

// A window that fits the second of two selected columns against the first.
class TxyfitForm : public TcurvefitForm {
    Q_OBJECT
public:
    using TcurvefitForm::TcurvefitForm;
    ~TxyfitForm() override;

    std::unique_ptr<Tcolumns> columns;
    int N = 0;
    TarrayD vec1, vec2;  // x and y, paired by sheet row
    double minx = 0, maxx = 0, miny = 0, maxy = 0;

protected:
    // Takes the pairs of the selection (xypairs), refusing x values that
    // are all the same ("All x values are identical"). False after the
    // message, with the previous pairs kept.
    bool takepairs(int minpairs);
    // The table of residuals: under the four heads, each pair's x and y
    // (written by data), the fitted value f(x) and the residual (written by
    // fitted). The grid formats only the rows it shows, so that a fit of
    // hundreds of thousands of pairs shows its table at once.
    void fillresiduals(TvirtualGrid* grid, const QStringList& heads, const std::function<double(double x)>& f,
                       const std::function<QString(double)>& data, const std::function<QString(double)>& fitted);
};

}  // namespace stelk
