// The network plot window: the rows of the selected block as the nodes of
// a graph, linked where their similarity (one of 25 indices, rescaled to
// 0..100) reaches the edge cut-off, placed by a circular, force-directed
// or principal coordinates layout, with network statistics on a second
// tab; or the bipartite graph of rows and columns linked by positive
// cells.
#pragma once

#include <QMargins>
#include <QRectF>
#include <optional>

#include "app/selection.h"
#include "graph/grcontext.h"
#include "forms/tabbedForm.h"
#include "plots/networkCompute.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSlider;

namespace stelk {

class grpaintbox;

// What the graph of a network is drawn with beside the network itself.
struct Tnetworkdrawing {
    Tnetworkalgorithm algo = Tnetworkalgorithm::Circular;
    double cutoff = 50;
    double nodesize = 100;  // TrackBar1, percent
    bool labels = true, scalenodes = true, edgewidths = true;
    bool operator==(const Tnetworkdrawing&) const = default;
};

class TnetworkForm : public TtabbedForm {
    Q_OBJECT
public:
    explicit TnetworkForm(QWidget* owner);

    grpaintbox* PaintBox1 = nullptr;
    QComboBox* corrCombo = nullptr;
    QComboBox* algoCombo = nullptr;
    QDoubleSpinBox* cutoffNumberBox = nullptr;
    QPushButton* redrawButton = nullptr;
    QCheckBox* labelsCheck = nullptr;
    QCheckBox* scalenodesCheck = nullptr;
    QCheckBox* edgelengthCheck = nullptr;
    QSlider* TrackBar1 = nullptr;
    QLabel* Label4 = nullptr;
    QPushButton* graphsetButton = nullptr;
    TreportView* TMSFNCHTMLText1 = nullptr;

    TmyarrayP arr;
    double cutoff = 50;
    Tnetwork net;
    QString stats;

    void execute();
    // Recompute and plot for the chosen algorithm (while a computation
    // runs: start it again with the options as they are now); plot only
    // redraws the nodes where they are.
    void recomputeandplot();
    void plotonly();
    void setbuttons();

    // Rows or columns above which the recompute runs in the background
    // (progress, controls disabled, Stop and Esc); below it a recompute
    // takes a tenth of a second at most, above it up to minutes.
    int busyrows = 250;

private:
    // Recomputes at cut-off `cut` for the fresh selection (null: the shown
    // one), which the results adopt.
    void start(TmyarrayP fresh, double cut);
    // The new selection of the computation under way (empty for the shown
    // one; empty too once its results took it).
    std::shared_ptr<TmyarrayP> running_;
    Tnetworkalgorithm algorithm() const;
    // The drawing the controls ask for now.
    Tnetworkdrawing drawing() const;
    // Draws the network on view: with the objects made (on the pool) for
    // `d`, or, without them, making them now.
    void drawnetwork(const Tnetworkdrawing& d, grobjectlist* made = nullptr);
    // How far (pixels) the nodes and their names stand beyond the box of
    // the nodes' centres (`nodes`, world units) in g's last picture, and
    // the box they and the names take (`drawn`, pixels).
    QMarginsF ringoverhang(const grcontext& g, const Tnetworkdrawing& d, const QRectF& nodes, QRectF& drawn) const;
    // The ring on view with its names, as fitted to them.
    struct ringfit {
        Tnetworkdrawing drawing;
        double longest = 0;
        QRectF anchors;  // nodes and the points their names start from
        double node = 0;
    };
    std::optional<ringfit> ringfit_;
    // Fits the ring again where its names left it off-centre or short of
    // its box, at most `tries` times.
    void fitringtonames(int tries);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // plotonly once the events have run.
    void plotlater();
    // An option of the drawing changed while a computation ran, and the
    // large network on view was not drawn again for it.
    bool redrawwaits_ = false;
    // The network on view can be drawn by the algorithm chosen (its layout
    // was made for it).
    bool drawable() const;
};

}  // namespace stelk
