#include "plots/networkUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/mainUnit.h"
#include "forms/distanceindex.h"
#include "forms/matrixroom.h"
#include "forms/graphplace.h"
#include "forms/mixeddistForm.h"
#include "graph/grarcs.h"
#include "graph/grbuilders.h"
#include "graph/grfitrange.h"
#include "graph/grhandover.h"
#include "graph/grlines.h"
#include "graph/grmapping.h"
#include "graph/grpaintbox.h"
#include "graph/grrender.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

namespace {
constexpr TColor brown = 0xFFA52A2Au, blue = 0xFF0000FFu, grey = 0xFF808080u;

QCheckBox* check(QVBoxLayout* panel, const char* name, const char* caption) {
    auto* c = new QCheckBox(caption);
    c->setObjectName(name);
    c->setChecked(true);
    panel->addWidget(c);
    return c;
}

QString name(const TStringList& list, int i) {
    return i >= 1 && static_cast<std::size_t>(i) <= list.size() ? QString::fromStdString(list[static_cast<std::size_t>(i - 1)])
                                                                 : QString();
}

bool rowgraph(Tnetworkalgorithm a) {
    return a != Tnetworkalgorithm::BipartiteLinear && a != Tnetworkalgorithm::BipartiteFR;
}

// Between rows of edges: a stop asked for is heard.
void hear(const Tnetworkprogress& progress) {
    if (progress) progress(-1);
}

// The radius (pixels) of the ring of the window at its own size.
constexpr double ownringpixels = 180;

// The radius of a node of the circular layout (in radii of the circle) with
// this share of the largest degree. The least radius a node keeps (a
// hundredth of the circle's) makes the nodes of a ring of a hundred and
// more touch and merge into a band: all the radii are then scaled down
// together, so that on the ring of the window at its own size the largest
// node at the size of 100 % leaves a pixel between its circle (drawn a
// pixel and half a pen beyond its radius) and its neighbour's, or, on a
// ring of several hundred nodes, where no dots stand apart, reaches an
// eighth of the way to its neighbour's centre.
double ringnoderadius(const Tnetworkdrawing& p, int M, double share) {
    const double b = M < 20 ? 0.5 : 1.0;
    const double r = p.scalenodes ? b * p.nodesize / 100 * share / M + 0.01 : b * p.nodesize / 100 / M;
    const double largest = p.scalenodes ? b / M + 0.01 : b / M;
    const double apart = M >= 2 ? 2 * std::sin(std::numbers::pi / M) : 2.0;
    const double room = std::max((apart * ownringpixels - 4) / (2 * ownringpixels), apart / 8);
    return r * std::min(1.0, room / largest);
}

// Where the label of the circle's node at (x, y) starts: a tenth of the
// radius beyond it, outward.
QPointF ringlabelanchor(double x, double y) {
    const double d = 0.1 * std::cos(std::numbers::pi * y / 2);
    return {x < 0 ? x - d : x + d, y + 0.1 * std::sin(std::numbers::pi * y / 2)};
}

// The width of an edge at similarity s: -1 for the pen's own.
double edgewidth(const Tnetworkdrawing& p, double s) {
    // At a cut-off of 100 or more every edge drawn has the thinnest width.
    return !p.edgewidths ? -1.0 : p.cutoff < 100 ? (s - p.cutoff) * 2 / (100 - p.cutoff) + 0.1 : 0.1;
}

// The share of its width every edge keeps, for edges whose widths times
// their chords (in radii of the circle) sum to `ink`. Drawn at their own
// widths, the edges of a network of thousands of links (a cut-off of half
// the similarity scale links most pairs of rows) lay dozens of coats of
// ink on every pixel of the ring, which then reads as a black disk. The
// widths are scaled down together, as far as it takes for the ink of all
// edges to cover six tenths of the ring's disk on the ring of the window
// at its own size (a window made smaller shows them darker): they then
// build up tone where they are many, and their relative widths still show
// the similarities. A network of few edges keeps its widths.
double edgeinkshare(double ink) {
    constexpr double coats = 0.6;
    const double room = coats * std::numbers::pi * ownringpixels;
    return ink > room ? room / ink : 1.0;
}

// Algorithms 0 to 2: edges (arcs on the circle), nodes, labels.
void addrowgraph(grcontext& g, const Tnetworkdrawing& p, const Tnetwork& net, const Tmyarray& a,
                 const Tnetworkprogress& progress) {
    const int M = net.M;
    const double cutoff = p.cutoff;
    const bool circular = p.algo == Tnetworkalgorithm::Circular;
    const double T = p.nodesize;
    const TarrayD& x = net.Vposx;
    const TarrayD& y = net.Vposy;
    const double penwidth = std::max<double>(1, g.penwidth);
    // Room for every edge, node and label at once: a list of millions of
    // objects that doubled as it grew would move them all several times.
    std::size_t edges = 0;
    double ink = 0;
    for (int i = 2; i <= M; ++i) {
        if (i % 64 == 0) hear(progress);
        const double* row = net.carr[i].data();
        for (int j = 1; j < i; ++j)
            if (row[j] >= cutoff) {
                ++edges;
                const double w = edgewidth(p, row[j]);
                ink += std::hypot(x[i] - x[j], y[i] - y[j]) * (w < 0 ? penwidth : w);
            }
    }
    reserveobjects(g, edges + 2 * static_cast<std::size_t>(M));
    const double thin = edgeinkshare(ink);
    for (int i = 2; i <= M; ++i) {
        if (i % 64 == 0) hear(progress);
        for (int j = 1; j < i; ++j) {
            const double s = net.carr[i][j];
            if (s < cutoff) continue;
            double w = edgewidth(p, s);
            if (thin < 1) w = (w < 0 ? penwidth : w) * thin;
            const double D = x[i] * y[j] - y[i] * x[j];
            if (!circular || 2 * std::abs(i - j) == M || std::abs(D) < 1e-12) {
                addline(g, x[i], y[i], x[j], y[j], 0, colBlack, dashstyle::Solid, w);
                continue;
            }
            // The arc through both nodes of the circle that meets the unit
            // circle at right angles.
            const double cx = (y[j] - y[i]) / D, cy = (x[i] - x[j]) / D;
            const double r = std::sqrt(std::max(0.0, cx * cx + cy * cy - 1));
            auto turn = [](double v) { return v < 0 ? v + 2 * std::numbers::pi : v; };
            const double ai = turn(std::atan2(y[i] - cy, x[i] - cx)), aj = turn(std::atan2(y[j] - cy, x[j] - cx));
            double a1 = std::min(ai, aj), a2 = std::max(ai, aj);
            if (a2 - a1 > std::numbers::pi) {
                const double low = a2 - 2 * std::numbers::pi;
                a2 = a1;
                a1 = low;
            }
            addarc(g, cx, -cy, a1, a2, r, w, 0, colBlack, dashstyle::Solid);
        }
    }
    for (int i = 1; i <= M; ++i) {
        const double share = double(net.cardinality[i]) / net.maxcard;
        double r;
        if (circular) {
            r = ringnoderadius(p, M, share);
        } else {
            const double b = M < 20 ? 0.1 : 0.2;
            r = p.scalenodes ? b * T / 100 * (share + 0.05) / std::sqrt(double(M)) : b * T / 100 / std::sqrt(double(M));
        }
        addbubble(g, x[i], y[i], r, a.rowcolors[i], 0, false, 0, 1, false);
    }
    if (p.labels)
        for (int i = 1; i <= M; ++i) {
            const QString text = name(a.rownames, i);
            if (!circular) {
                addtxt(g, x[i], y[i], 2, a.rowcolors[i], text, true);
                continue;
            }
            // The place is sought from just outside the node, away from
            // the ring; the name reads as its node's, and where it is led
            // further its leader line runs to the node's edge.
            const QPointF at = ringlabelanchor(x[i], y[i]);
            addtxtlabelof(g, x[i], y[i], at.x(), at.y(), 2, a.rowcolors[i], text, true);
        }
}

// Algorithm 3: rows on the left, columns on the right, a curve per
// positive cell.
void addbipartite(grcontext& g, const Tnetworkdrawing& p, const Tnetwork& net, const Tmyarray& a,
                  const Tnetworkprogress& progress) {
    const int M = net.M, N = net.N, m = std::max(M, N);
    const double T = p.nodesize;
    auto yr = [&](int i) { return -(i - M / 2.0 - 0.5); };
    auto yc = [&](int j) { return -(j - N / 2.0 - 0.5); };
    reserveobjects(g, static_cast<std::size_t>(M) * static_cast<std::size_t>(N) + 2 * static_cast<std::size_t>(M + N));
    for (int i = 1; i <= M; ++i) {
        hear(progress);
        for (int j = 1; j <= N; ++j) {
            const double v = a.arr[i][j];
            if (v == MISSING || !(v > 0)) continue;
            TarrayD xs(102), ys(102);
            for (int k = 1; k <= 101; ++k) {
                const double t = (k - 1) / 100.0;
                xs[k] = t;
                ys[k] = yr(i) + (yc(j) - yr(i)) * (0.5 - 0.5 * std::cos(std::numbers::pi * t));
            }
            addpolyline(g, xs, ys, 1, brown, dashstyle::Solid, false, p.edgewidths ? v : -1);
        }
    }
    auto radius = [&](int card, int maxcard) {
        double r = 0.5 * T / 100 + 0.01;
        if (p.scalenodes) r *= double(card) / maxcard;
        return r / m;
    };
    for (int i = 1; i <= M; ++i) {
        addbubble(g, 0, yr(i), radius(net.cardinality[i], net.maxcard), a.rowcolors[i], 0, false, 0, 1, false);
        if (p.labels) addtxtright(g, -0.1, yr(i), 0, a.rowcolors[i], name(a.rownames, i), true);
    }
    for (int j = 1; j <= N; ++j) {
        addbubble(g, 1, yc(j), radius(net.cardinalitycol[j], net.maxcardcol), blue, 0, false, 0, 1, false);
        if (p.labels) addtxt(g, 1.1, yc(j), 0, colBlack, name(a.colnames, j), true);
    }
}

// Algorithm 4: rows and columns placed by the force layout, linked by
// positive cells.
void addbifrucht(grcontext& g, const Tnetworkdrawing& p, const Tnetwork& net, const Tmyarray& a,
                 const Tnetworkprogress& progress) {
    const int M = net.M, N = net.N;
    const double T = p.nodesize;
    const TarrayD& x = net.Vposx;
    const TarrayD& y = net.Vposy;
    auto radius = [&](int card, int maxcard, int count) {
        const double r = 0.5 * T / 100 + 0.01;
        return p.scalenodes ? r * (double(card) / maxcard + 0.05) / std::sqrt(double(count)) : r / std::sqrt(double(count));
    };
    reserveobjects(g, static_cast<std::size_t>(M) * static_cast<std::size_t>(N) + 2 * static_cast<std::size_t>(M + N));
    for (int i = 1; i <= M; ++i)
        addbubble(g, x[i], y[i], radius(net.cardinality[i], net.maxcard, M), a.rowcolors[i], 0, false, 0, 1, false);
    for (int j = 1; j <= N; ++j)
        addbubble(g, x[M + j], y[M + j], radius(net.cardinalitycol[j], net.maxcardcol, N) / 2, grey, 0, false, 0, 1,
                  false);
    for (int i = 1; i <= M; ++i) {
        hear(progress);
        for (int j = 1; j <= N; ++j) {
            const double v = a.arr[i][j];
            if (v == MISSING || !(v > 0)) continue;
            addline(g, x[i], y[i], x[M + j], y[M + j], 0, colBlack, dashstyle::Solid, p.edgewidths ? v : -1);
        }
    }
    if (p.labels) {
        for (int i = 1; i <= M; ++i) addtxt(g, x[i], y[i], 2, a.rowcolors[i], name(a.rownames, i), true);
        for (int j = 1; j <= N; ++j) addtxt(g, x[M + j], y[M + j], 2, grey, name(a.colnames, j), true);
    }
}

void addnetwork(grcontext& g, const Tnetworkdrawing& p, const Tnetwork& net, const Tmyarray& a,
                const Tnetworkprogress& progress) {
    if (rowgraph(p.algo))
        addrowgraph(g, p, net, a, progress);
    else if (p.algo == Tnetworkalgorithm::BipartiteLinear)
        addbipartite(g, p, net, a, progress);
    else
        addbifrucht(g, p, net, a, progress);
}

bool networkdrawnlater(const Tnetworkdrawing& d, const Tnetwork& net) {
    // The most objects the network can make: an edge for every pair of
    // rows, or for every cell (a curve of 101 points in the bipartite
    // linear drawing).
    const double M = net.M, N = net.N;
    const double most = rowgraph(d.algo)                              ? M * (M - 1) / 2
                        : d.algo == Tnetworkalgorithm::BipartiteLinear ? 101 * M * N
                                                                       : M * N;
    return most >= static_cast<double>(grpaintbox::backgroundfrom);
}

grobjectlist networkobjects(const Tnetworkdrawing& d, const Tnetwork& net, const Tmyarray& a,
                            const Tnetworkprogress& progress) {
    grcontext scratch;
    addnetwork(scratch, d, net, a, progress);
    return std::move(scratch.grobjects);
}

}  // namespace

TnetworkForm::TnetworkForm(QWidget* owner) : TtabbedForm(owner, "Network plot", "network.html", QSize(700, 560)) {
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Graph", QSize(450, 450), "PaintBox1", &panel);
    panel->addWidget(new QLabel("Similarity index"));
    corrCombo = new QComboBox;
    corrCombo->setObjectName("corrCombo");
    filldistcombo(corrCombo);
    panel->addWidget(corrCombo);
    panel->addWidget(new QLabel("Algorithm"));
    algoCombo = new QComboBox;
    algoCombo->setObjectName("algoCombo");
    algoCombo->addItems(
        {"Circular", "Fruchterman-Reingold", "Principal Coordinates", "Bipartite linear", "Bipartite Fruchterman-Reingold"});
    panel->addWidget(algoCombo);
    // The lists keep the options panel narrow, so that the square graph
    // beside it keeps its size when the window is made small.
    for (QComboBox* c : {corrCombo, algoCombo}) {
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(12);
    }
    panel->addWidget(new QLabel("Edge cutoff (%):"));
    cutoffNumberBox = new QDoubleSpinBox;
    cutoffNumberBox->setObjectName("cutoffNumberBox");
    cutoffNumberBox->setRange(-1000, 1000);
    cutoffNumberBox->setDecimals(2);
    cutoffNumberBox->setValue(50);
    // The network is recomputed once the number is typed, not per keystroke.
    cutoffNumberBox->setKeyboardTracking(false);
    panel->addWidget(cutoffNumberBox);
    redrawButton = new QPushButton("Redraw");
    redrawButton->setObjectName("redrawButton");
    panel->addWidget(redrawButton);
    labelsCheck = check(panel, "labelsCheck", "Labels");
    scalenodesCheck = check(panel, "scalenodesCheck", "Scale nodes by no. edges");
    edgelengthCheck = check(panel, "edgelengthCheck", "Scale edges by similarity");
    panel->addWidget(new QLabel("Node size (%)"));
    auto* row = new QHBoxLayout;
    TrackBar1 = new QSlider(Qt::Horizontal);
    TrackBar1->setObjectName("TrackBar1");
    TrackBar1->setRange(1, 200);
    TrackBar1->setValue(100);
    row->addWidget(TrackBar1, 1);
    Label4 = new QLabel("100");
    Label4->setObjectName("Label4");
    row->addWidget(Label4);
    panel->addLayout(row);
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    panel->addStretch();
    TMSFNCHTMLText1 = addreporttab("Statistics", "TMSFNCHTMLText1");
    // The paint box stays square inside its place, so that the arcs of the
    // circular layout, drawn in x units, meet their nodes.
    // A window made smaller than its ring with the names needs scrolls
    // from the top left, over names, rather than from the ring's middle.
    scrollfromtopleft(PaintBox1);
    placebyrule(PaintBox1, squareinplace);
    PaintBox1->installEventFilter(this);

    connect(corrCombo, &QComboBox::currentIndexChanged, this, [this] { recomputeandplot(); });
    connect(algoCombo, &QComboBox::currentIndexChanged, this, [this] {
        setbuttons();
        recomputeandplot();
    });
    connect(cutoffNumberBox, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        cutoff = v;
        recomputeandplot();
    });
    connect(redrawButton, &QPushButton::clicked, this, [this] { recomputeandplot(); });
    for (QCheckBox* c : {labelsCheck, scalenodesCheck, edgelengthCheck})
        connect(c, &QCheckBox::toggled, this, [this] { plotonly(); });
    connect(TrackBar1, &QSlider::valueChanged, this, [this](int v) {
        Label4->setText(QString::number(v));
        plotonly();
    });
}

Tnetworkalgorithm TnetworkForm::algorithm() const {
    return static_cast<Tnetworkalgorithm>(std::clamp(algoCombo->currentIndex(), 0, 4));
}

void TnetworkForm::setbuttons() {
    const auto a = algorithm();
    redrawButton->setEnabled(a == Tnetworkalgorithm::FruchtermanReingold || a == Tnetworkalgorithm::BipartiteFR);
    corrCombo->setEnabled(a != Tnetworkalgorithm::BipartiteLinear && a != Tnetworkalgorithm::BipartiteFR);
}

void TnetworkForm::execute() {
    if (processing) return;
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    // The similarities, those of the network on view until the new one is
    // complete, and the principal-coordinates layout's centred matrix,
    // eigenvectors and reflections' store (half a matrix, rounded up).
    const QString refusal = fresh->numrows < 2 || fresh->numcolumns < 2 ? QString("At least 2 rows and 2 columns required")
                                                                        : pairmatrixrefusal(fresh->numrows, "similarity matrix", 5);
    if (!refusal.isEmpty()) {
        showError(refusal);
        mainForm->freearray(fresh);
        return;
    }
    // Shown first, so that a long computation can be watched and stopped.
    show();
    setbuttons();
    start(std::move(fresh), 50);
}

void TnetworkForm::recomputeandplot() {
    if (!processing) {
        if (arr) start(nullptr, cutoff);
        return;
    }
    // An option changed while the network is computed: the computation
    // starts again with it, on the selection it was computing.
    restartbackground([this, taken = running_, cut = cutoff] { start(std::move(*taken), cut); });
}

void TnetworkForm::start(TmyarrayP fresh, double cut) {
    const Tnetworkalgorithm algo = algorithm();
    const bool rowgraph = algo == Tnetworkalgorithm::Circular || algo == Tnetworkalgorithm::FruchtermanReingold ||
                          algo == Tnetworkalgorithm::PrincipalCoordinates;
    const int item = corrCombo->currentIndex();
    // The selection the work reads: the window's own stays until the work
    // is done (no other computation starts meanwhile).
    auto taken = std::make_shared<TmyarrayP>(std::move(fresh));
    running_ = taken;
    const Tmyarray* source = *taken ? taken->get() : arr.get();
    auto mixed = std::make_shared<MixedOptions>();
    const bool ismixed = rowgraph && static_cast<DistIndex>(item) == DistIndex::Mixed;
    if (ismixed) {
        mixed->datatypes = source->datatypes;
        mixed->choices = choosemixedindices(source->datatypes, this);
    }
    struct Outcome {
        Tnetwork net;
        Tnetworkstats stats;
        QString message;
        bool ok = true;
        // The graph's objects, made with the network where they are many.
        Tnetworkdrawing drawing;
        bool drawn = false;
        grobjectlist objects;
    };
    auto out = std::make_shared<Outcome>();
    out->net.M = source->numrows;
    out->net.N = source->numcolumns;
    out->drawing = drawing();
    out->drawing.cutoff = cut;
    auto work = [out, taken, source, algo, rowgraph, item, mixed, ismixed, cut](const BusyProgress& progress) {
        Tnetwork& fresh = out->net;
        const Tnetworkprogress tick = [&](int percent) {
            if (progress) progress(percent);
        };
        if (rowgraph) {
            out->ok = networksimilarity(*source, item, ismixed ? mixed.get() : nullptr, fresh.carr, out->message);
            if (!out->ok) return;
            networkdegrees(fresh, cut);
            if (algo == Tnetworkalgorithm::Circular)
                circularlayout(fresh);
            else if (algo == Tnetworkalgorithm::FruchtermanReingold)
                frlayout(fresh, cut, tick);
            else
                pcolayout(fresh);
            out->stats = networkstatistics(fresh, cut, tick);
        } else {
            bipartitedegrees(fresh, source->arr);
            if (algo == Tnetworkalgorithm::BipartiteFR) bipartitefrlayout(fresh, source->arr, tick);
        }
        if (networkdrawnlater(out->drawing, fresh)) {
            out->objects = networkobjects(out->drawing, fresh, *source, tick);
            out->drawn = true;
        }
    };
    auto finish = [this, out, taken, rowgraph, cut] {
        if (*taken) {
            // The new selection is taken also when its index failed, so that
            // another index can be chosen for it.
            arr = std::move(*taken);
            net = Tnetwork();
        }
        // The box shows the cut-off of the network on view.
        cutoff = cut;
        {
            const QSignalBlocker block(cutoffNumberBox);
            cutoffNumberBox->setValue(cut);
        }
        if (!out->ok) {
            // The index failed: the graph and the statistics stay as they
            // were, drawn with the options changed meanwhile.
            if (!out->message.isEmpty()) showError(out->message);
            if (redrawwaits_) plotlater();
            return;
        }
        net = std::move(out->net);
        if (out->drawn)
            drawnetwork(out->drawing, &out->objects);
        else
            plotonly();
        if (rowgraph) {
            stats = networkreport(out->stats, [](double x) { return mainForm->myfloat(x, 5, 2); });
            TMSFNCHTMLText1->setReport(stats);
        }
    };
    // Many columns make the similarities (and the bipartite layout) long
    // as many rows do.
    if (out->net.M > busyrows || out->net.N > busyrows) {
        // The options stay offered: one that changes restarts the work,
        // one of the drawing draws the network on view.
        startbackground(work, finish);
        return;
    }
    {
        // A recompute started while this one runs (from a dialog's events)
        // returns at once.
        processing = true;
        struct reset {
            bool& flag;
            ~reset() { flag = false; }
        } guard{processing};
        work({});
    }
    finish();
}

bool TnetworkForm::drawable() const {
    if (!arr || net.M == 0) return false;
    switch (algorithm()) {
        case Tnetworkalgorithm::BipartiteLinear:
            return net.cardinalitycol.length() > 0;
        case Tnetworkalgorithm::BipartiteFR:
            return net.Vposx.length() == static_cast<std::size_t>(net.M + net.N) + 1;
        default:
            return net.Vposx.length() == static_cast<std::size_t>(net.M) + 1 && net.carr.length() > 0;
    }
}

void TnetworkForm::plotonly() {
    if (!drawable()) return;
    const Tnetworkdrawing d = drawing();
    if (!networkdrawnlater(d, net)) {
        drawnetwork(d);
        return;
    }
    // The objects of a large network are made on the pool. While a
    // computation runs, its end draws with the options as they are then.
    if (processing) {
        redrawwaits_ = true;
        return;
    }
    auto made = std::make_shared<grobjectlist>();
    // A recompute asked meanwhile starts on the selection on view.
    running_ = std::make_shared<TmyarrayP>();
    startbackground(
        [made, d, n = &net, a = arr.get()](const BusyProgress& progress) { *made = networkobjects(d, *n, *a, progress); },
        [this, made, d] { drawnetwork(d, made.get()); });
}

Tnetworkdrawing TnetworkForm::drawing() const {
    Tnetworkdrawing d;
    d.algo = algorithm();
    d.cutoff = cutoff;
    d.nodesize = TrackBar1->value();
    d.labels = labelsCheck->isChecked();
    d.scalenodes = scalenodesCheck->isChecked();
    d.edgewidths = edgelengthCheck->isChecked();
    return d;
}

void TnetworkForm::drawnetwork(const Tnetworkdrawing& d, grobjectlist* made) {
    Tprocedure replot = [this] { plotonly(); };
    bool fresh = false;
    grcontext& g = made ? beginplotwith(*PaintBox1, std::move(replot), std::move(*made), &fresh)
                        : PaintBox1->beginplot(std::move(replot), &fresh);
    if (fresh) {
        g.axes = false;
        g.filledpoly = true;
        g.frame = false;
    }
    // One scale across and up: the circle's arcs are sized in x units and
    // meet their nodes only so, and a layout's distances read true. A line
    // kept below for the note of labels not shown then narrows the plot as
    // it shortens it, rather than squash the circle under the arcs.
    g.keepaspect = true;
    setscale(g);
    if (!made) addnetwork(g, d, net, *arr, {});
    redrawwaits_ = false;
    // Every label is placed by the graph's label placement, clear of the
    // nodes, the edges and the other labels: the circle's labels start
    // from a point just outside their node and move away from it only as
    // far as they must. The bipartite linear drawing keeps the setting.
    if (d.algo != Tnetworkalgorithm::BipartiteLinear) g.fixedlabels = false;
    double x1 = -1.2, x2 = 1.2, y1 = -1.2, y2 = 1.2;
    const bool ring = d.algo == Tnetworkalgorithm::Circular && g.bitmap && net.M >= 1;
    // The longest name drawn beside a node (none with the labels off).
    double longest = 0;
    if (ring && d.labels) {
        const QFontMetricsF fm(grfont(g));
        for (int i = 1; i <= net.M; ++i) longest = std::max(longest, fm.horizontalAdvance(name(arr->rownames, i)));
    }
    const bool named = longest > 0;
    // The box the nodes take on the circle: three or five nodes leave part
    // of it empty, and the figure is fitted and centred on them.
    QRectF nodes(-1, -1, 2, 2);
    if (ring) {
        const auto [left, right] = std::minmax_element(&net.Vposx[1], &net.Vposx[1] + net.M);
        const auto [bottom, top] = std::minmax_element(&net.Vposy[1], &net.Vposy[1] + net.M);
        nodes = QRectF(QPointF(*left, *bottom), QPointF(*right, *top));
    }
    // The box of the nodes and of the points their names start from, which
    // stand further out as the ring grows: what the names take beyond it
    // is the same at every size.
    QRectF anchors = nodes;
    if (named)
        for (int i = 1; i <= net.M; ++i) {
            const QPointF at = ringlabelanchor(net.Vposx[i], net.Vposy[i]);
            anchors.setCoords(std::min(anchors.left(), at.x()), std::min(anchors.top(), at.y()),
                              std::max(anchors.right(), at.x()), std::max(anchors.bottom(), at.y()));
        }
    keeprangefitted(g, {});
    if (d.algo == Tnetworkalgorithm::BipartiteLinear) {
        const int m = std::max(net.M, net.N);
        x1 = -0.5, x2 = 1.5, y1 = -m / 2.0 - 1.5, y2 = m / 2.0 + 1.5;
    } else if (ring) {
        // The names stand outside the circle, which leaves the longest room.
        keepringfitted(g, longest, nodes, ringnoderadius(d, net.M, 0));
        x1 = g.xscalestart, x2 = g.xscaleend, y1 = g.yscalestart, y2 = g.yscaleend;
    }
    g.xscalestart = x1;
    g.xscaleend = x2;
    g.yscalestart = y1;
    g.yscaleend = y2;
    setscale(g);
    PaintBox1->endplot();
    ringfit_.reset();
    PaintBox1->afterpicture([this, d, ring, named, longest, nodes, anchors, node = ringnoderadius(d, net.M, 0)] {
        // Names the circle left out even in the least type find their room
        // in a larger box, sought with the ring fitted as before (a ring
        // that took the whole box would leave its names less room beside
        // it at every size, and ask for a box larger than a screen shows).
        grcontextP shown = PaintBox1->grc();
        if (ring && shown && shown->labelsleftout.empty() && (!named || std::min(nodes.width(), nodes.height()) < 1.95)) {
            // A few nodes leave part of the circle empty (a ring of many
            // stands centred as it is, its names all round it); a ring
            // without names is fitted to its nodes as drawn, the largest
            // of which stand further out than the fit reckoned.
            ringfit_ = {d, longest, anchors, node};
            fitringtonames(3);
        }
        // A network's node names are what it shows: where they find no
        // room, also in a window made smaller, the box keeps the size they
        // need and its place scrolls.
        keeproomforlabels(PaintBox1, true);
    });
    // Options changed while the objects were made: drawn again with them.
    if (made && drawing() != d) plotlater();
}

void TnetworkForm::fitringtonames(int tries) {
    grcontextP shown = PaintBox1->grc();
    if (!ringfit_ || !shown || !shown->bitmap || !shown->labelsleftout.empty() || tries <= 0) return;
    // The fit guessed the longest name on either side of the ring; the
    // label placement puts a few nodes' names where it finds room (above a
    // node, beside it), which leaves the figure off-centre and short of its
    // box. It is fitted again to where they stand, which can move them in
    // turn: a few times at most.
    const ringfit& f = *ringfit_;
    QRectF drawn;
    const QMarginsF stand = ringoverhang(*shown, f.drawing, f.anchors, drawn);
    const QRectF whole(QPointF(0, 0), QSizeF(shown->bitmap->size()));
    const QPointF off = drawn.center() - whole.center();
    const bool centred = std::abs(off.x()) <= 0.01 * whole.width() && std::abs(off.y()) <= 0.01 * whole.height();
    const bool fills = drawn.width() >= 0.88 * whole.width() || drawn.height() >= 0.88 * whole.height();
    if (centred && fills) return;
    keepringfitted(*shown, f.longest, f.anchors, f.node, false, &stand);
    PaintBox1->endplot();
    PaintBox1->afterpicture([this, tries] { fitringtonames(tries - 1); });
}

bool TnetworkForm::eventFilter(QObject* watched, QEvent* event) {
    // The names keep their size in pixels as the ring grows or shrinks with
    // the box: the ring is fitted to them again at the box's new size.
    if (watched == PaintBox1 && event->type() == QEvent::Resize && ringfit_)
        QMetaObject::invokeMethod(
            this, [this] { PaintBox1->afterpicture([this] { fitringtonames(3); }); }, Qt::QueuedConnection);
    return TtabbedForm::eventFilter(watched, event);
}

QMarginsF TnetworkForm::ringoverhang(const grcontext& g, const Tnetworkdrawing& d, const QRectF& nodes, QRectF& drawn) const {
    auto pixel = [&g](double x, double y) {
        topixel(g, x, y);
        return QPointF(x, y);
    };
    const QRectF centres = QRectF(pixel(nodes.left(), nodes.bottom()), pixel(nodes.right(), nodes.top())).normalized();
    drawn = centres;
    for (int i = 1; i <= net.M; ++i) {
        // A node's circle stands a pixel and half its pen beyond its radius.
        const double R = ringnoderadius(d, net.M, double(net.cardinality[i]) / net.maxcard) * g.scalex + 1 +
                         std::max(1, g.penwidth) / 2.0;
        const QPointF c = pixel(net.Vposx[i], net.Vposy[i]);
        drawn = drawn.united(QRectF(c.x() - R, c.y() - R, 2 * R, 2 * R));
    }
    for (const grtextbox& t : g.drawntexts)
        if (t.source >= 0) drawn = drawn.united(t.box);
    return QMarginsF(centres.left() - drawn.left(), centres.top() - drawn.top(), drawn.right() - centres.right(),
                     drawn.bottom() - centres.bottom());
}

void TnetworkForm::plotlater() {
    // Once what the events hold has run: a restart of the computation
    // asked for meanwhile comes first, and its end draws instead.
    QMetaObject::invokeMethod(this, [this] { plotonly(); }, Qt::QueuedConnection);
}

}  // namespace stelk
