#include "analyses/stratigraphy/grainsizeUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "app/mainUnit.h"
#include "forms/graphFrame.h"
#include "graph/grbuilders.h"
#include "graph/grcolors.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "graph/grsymbols.h"
#include "graph/grtexts.h"
#include "numlib/ternarygrid.h"
#include "platform/dialogs.h"
#include "platform/graphtype.h"
#include "platform/numtext.h"

namespace stelk {

namespace {

std::size_t z(int i) { return static_cast<std::size_t>(i); }
constexpr TColor grey = 0xFF808080u;

QCheckBox* addcheck(QVBoxLayout* panel, const char* name, const char* text, bool checked) {
    auto* c = new QCheckBox(text);
    c->setObjectName(name);
    c->setChecked(checked);
    panel->addWidget(c);
    return c;
}

// A table number with the decimal mark of the settings.
// What a band's name keeps clear of: the cumulative curves (their points
// in world units) and the bars (left, right and height).
struct bandobstacles {
    std::vector<std::vector<QPointF>> curves;
    std::vector<QRectF> bars;
};

// How far a name's box, `halfw` to each side of x = at and `halfh` above
// and below y, stays off the curves and bars (world units of y; negative
// where something runs through it), tried at nine places across its width.
double bandclearance(const bandobstacles& o, double at, double y, double halfw, double halfh) {
    double least = std::numeric_limits<double>::infinity();
    for (int k = 0; k <= 8; ++k) {
        const double x = at - halfw + halfw * k / 4;
        for (const std::vector<QPointF>& c : o.curves)
            for (std::size_t i = 1; i < c.size(); ++i) {
                const QPointF p = c[i - 1], q = c[i];
                if (x < std::min(p.x(), q.x()) || x > std::max(p.x(), q.x())) continue;
                const bool upright = q.x() == p.x();
                const double lo = upright ? std::min(p.y(), q.y()) : p.y() + (x - p.x()) / (q.x() - p.x()) * (q.y() - p.y());
                const double hi = upright ? std::max(p.y(), q.y()) : lo;
                least = std::min(least, y < lo ? lo - y - halfh : y > hi ? y - hi - halfh : -halfh);
            }
        for (const QRectF& b : o.bars)
            if (x >= b.left() && x <= b.right()) least = std::min(least, y - halfh - b.height());
    }
    return least;
}

// The height of a band's name: as high as the band's top lets it stand
// (0.95 of the top, as the name stood before), else the highest height
// lower down where no curve or bar runs through it, else where the most
// room is. With many samples the curves cross the band's top near its
// middle, and a name over them cannot be read.
double bandnameheight(const bandobstacles& o, double at, double halfw, double halfh, double bottom, double top) {
    const double first = std::min(0.95 * top, top - halfh), step = (top - bottom) / 40;
    double best = first, room = -std::numeric_limits<double>::infinity();
    for (double y = first; y >= bottom + halfh; y -= step) {
        const double c = bandclearance(o, at, y, halfw, halfh);
        if (c >= 0) return y;
        if (c > room) room = c, best = y;
    }
    return best;
}

QString tablenumber(double x, int decimals) {
    QString s = QString::fromStdString(graintablenumber(x, decimals));
    const int sep = mainForm ? mainForm->decimalsep : 0;
    if (sep == 2 || (sep == 0 && localeDecimalSeparator() == ',')) s.replace('.', ',');
    return s;
}

}  // namespace

TgrainsizeForm::TgrainsizeForm(QWidget* owner)
    : TtabbedForm(owner, "Grain size analysis", "grainsize.html", QSize(660, 500)) {
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Plots", QSize(470, 414), "PaintBox1", &panel);
    panel->addWidget(new QLabel("Sample"));
    sampleCombo = new QComboBox;
    sampleCombo->setObjectName("sampleCombo");
    panel->addWidget(sampleCombo);
    auto* plot = new QGroupBox("Plot");
    auto* plotbox = new QVBoxLayout(plot);
    cumulRadio = new QRadioButton("Cumulative");
    cumulRadio->setObjectName("cumulRadio");
    cumulRadio->setChecked(true);
    histoRadio = new QRadioButton("Bar chart");
    histoRadio->setObjectName("histoRadio");
    plotbox->addWidget(cumulRadio);
    plotbox->addWidget(histoRadio);
    panel->addWidget(plot);
    pointsCheck = addcheck(panel, "pointsCheck", "Points", true);
    reverseCheck = addcheck(panel, "reverseCheck", "Reverse phi", true);
    backgroundCheck = addcheck(panel, "backgroundCheck", "Background", true);
    scaleCheck = addcheck(panel, "scaleCheck", "Scale bars to width", false);
    panel->addStretch();
    addgraphsettings(panel, PaintBox1, "graphsetButton1");

    grainGrid = addgridtab("Table", "grainGrid");
    grainGrid->horizontalHeader()->setDefaultSectionSize(150);
    setgridsize(grainGrid, 2, 14);

    PaintBox2 = addgraphtab("Ternary plot", QSize(459, 414), "PaintBox2", &panel);
    labelsCheck = addcheck(panel, "labelsCheck", "Labels", false);
    finegridCheck = addcheck(panel, "finegridCheck", "Fine grid", false);
    densityCheck = addcheck(panel, "densityCheck", "Density map", false);
    panel->addStretch();
    addgraphsettings(panel, PaintBox2, "graphsetButton2");

    connect(sampleCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (ready) columnsplot();
    });
    // One re-plot per switch, from the button that becomes selected.
    for (QRadioButton* r : {cumulRadio, histoRadio})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on) columnsplot();
        });
    for (QCheckBox* c : {pointsCheck, reverseCheck, backgroundCheck, scaleCheck})
        connect(c, &QCheckBox::toggled, this, [this] { columnsplot(); });
    for (QCheckBox* c : {labelsCheck, finegridCheck, densityCheck})
        connect(c, &QCheckBox::toggled, this, [this] { columnsplot2(); });
}

QString grainlastrowmessage(const Tmyarray& a) {
    QStringList samples;
    for (int c = 2; c <= a.numcolumns; ++c) {
        const double w = a.arr[z(a.numrows)][z(c)];
        if (w != MISSING && w != 0) samples << QString::fromStdString(a.colnames[z(c) - 1]);
    }
    if (samples.isEmpty()) return {};
    return QString("The weights in the last row (row %1) are not used: its mesh size is the upper limit of the "
                   "coarsest class. Weights not counted: %2 %3")
        .arg(QString::fromStdString(a.rownames[z(a.numrows) - 1]), samples.size() == 1 ? "sample" : "samples",
             samples.join(", "));
}

void TgrainsizeForm::execute() {
    if (!mainForm) return;
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    const Tmyarray& a = *fresh;
    QString refusal;
    auto rowname = [&](int r) { return QString::fromStdString(a.rownames[z(r) - 1]); };
    auto samplename = [&](int c) { return QString::fromStdString(a.colnames[z(c) - 1]); };
    if (a.numrows < 3) {
        refusal = "Need at least three rows";
    } else if (a.numcolumns < 2) {
        refusal = "Need at least two columns (mesh sizes + weights)";
    } else {
        // Empty cells, sizes that do not grow and samples without weight
        // would all end in numbers that are not numbers.
        TarrayD mesh(z(a.numrows) + 1, 0.0);
        for (int r = 1; r <= a.numrows && refusal.isEmpty(); ++r) {
            mesh[z(r)] = a.arr[z(r)][1];
            if (mesh[z(r)] == MISSING) refusal = "Missing mesh size in row " + rowname(r);
            for (int c = 2; c <= a.numcolumns && refusal.isEmpty() && r < a.numrows; ++c)
                if (a.arr[z(r)][z(c)] == MISSING)
                    refusal = "Missing weight of sample " + samplename(c) + " in row " + rowname(r);
        }
        if (refusal.isEmpty()) {
            const TarrayD L = grainphi(mesh);
            for (int r = 2; r <= a.numrows && refusal.isEmpty(); ++r)
                if (!(L[z(r)] > L[z(r) - 1])) refusal = "Mesh sizes must increase from row to row (row " + rowname(r) + ")";
        }
        for (int c = 2; c <= a.numcolumns && refusal.isEmpty(); ++c) {
            double S = 0;
            for (int r = 1; r < a.numrows; ++r) S += a.arr[z(r)][z(c)];
            if (S == 0) refusal = "Sample " + samplename(c) + " has a total weight of 0";
        }
    }
    if (!refusal.isEmpty()) {
        showError(refusal);
        return;
    }
    // The last row's mesh size only closes the coarsest class; a weight
    // typed there would otherwise drop out of every share unseen.
    const QString unused = grainlastrowmessage(a);
    if (!unused.isEmpty()) showError(unused);
    arr = std::move(fresh);
    TarrayD mesh(z(arr->numrows) + 1, 0.0);
    for (int r = 1; r <= arr->numrows; ++r) mesh[z(r)] = arr->arr[z(r)][1];
    phi = grainphi(mesh);
    ready = false;
    sampleCombo->clear();
    sampleCombo->addItem("All");
    for (int c = 2; c <= arr->numcolumns; ++c) sampleCombo->addItem(QString::fromStdString(arr->colnames[z(c) - 1]));
    sampleCombo->setCurrentIndex(0);
    ready = true;
    compute();
    computed = true;
    columnsplot();
    columnsplot2();
    show();
}

TarrayD TgrainsizeForm::weights(int sample) const {
    TarrayD w(z(arr->numrows) + 1, 0.0);
    for (int r = 1; r <= arr->numrows; ++r) w[z(r)] = arr->arr[z(r)][z(sample) + 1];
    return w;
}

void TgrainsizeForm::compute() {
    const int K = arr->numcolumns - 1, n = arr->numrows;
    gravels = sands = muds = TarrayD(z(K) + 1, 0.0);
    grainGrid->setUpdatesEnabled(false);
    grainGrid->clearContents();
    setgridsize(grainGrid, arr->numcolumns, 14);
    const char* labels[13] = {"Textural group", "Gravel %",       "Sand %",       "Mud %",         "Mean phi, MOM",
                              "Mean phi, F&W",  "Mean mm, MOM",   "Mean mm, F&W", "Sorting, MOM",  "Sorting, F&W",
                              "Sorting class",  "Skewness, F&W",  "Skewness class"};
    for (int r = 1; r <= 13; ++r) setgridcell(grainGrid, 0, r, labels[r - 1]);
    for (int c = 1; c <= K; ++c) {
        const Tgrainsample s = grainsample(phi, weights(c), n);
        gravels[z(c)] = s.gravel;
        sands[z(c)] = s.sand;
        muds[z(c)] = s.mud;
        const QString cells[13] = {QString::fromStdString(s.texture),
                                   tablenumber(s.gravel, 2),
                                   tablenumber(s.sand, 2),
                                   tablenumber(s.mud, 2),
                                   tablenumber(s.meanphimom, 3),
                                   tablenumber(s.meanphifw, 3),
                                   tablenumber(s.meanmmmom, 3),
                                   tablenumber(s.meanmmfw, 3),
                                   tablenumber(s.sortingmom, 3),
                                   tablenumber(s.sortingfw, 3),
                                   QString::fromStdString(s.sortingclass),
                                   tablenumber(s.skewnessfw, 3),
                                   QString::fromStdString(s.skewnessclass)};
        setgridcell(grainGrid, c, 0, QString::fromStdString(arr->colnames[z(c)]));
        for (int r = 1; r <= 13; ++r) setgridcell(grainGrid, c, r, cells[r - 1]);
    }
    grainGrid->setUpdatesEnabled(true);
}

void TgrainsizeForm::columnsplot() {
    if (!arr) return;
    const int K = arr->numcolumns - 1, n = arr->numrows;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) {
        g.axes = true;
        g.xlabeltext = "phi";
        g.ylabeltext = "%";
    }
    g.reversex = reverseCheck->isChecked();
    const int selected = sampleCombo->currentIndex();
    const bool all = selected <= 0;
    TarrayI rounds;
    const TarrayCol palette = linecolours(K, g.discretecolorscheme, &rounds);
    g.legend = all;
    if (all) g.legendcolors = TarrayCol(z(K) + 1, 0);
    const int B = K == 1 || !all ? 1 : K;
    const bool cumulative = cumulRadio->isChecked();
    setscale(g);
    bandobstacles obstacles;
    int k = 0;
    for (int c = 1; c <= K; ++c) {
        if (!all && c != selected) continue;
        TColor colour = grey;
        if (all) {
            colour = palette[z(c)];
            g.legendstringlist << QString::fromStdString(arr->colnames[z(c)]);
            g.legendcolors[z(c)] = colour;
        }
        const TarrayD w = weights(c);
        double S = 0;
        for (int i = 1; i <= n - 1; ++i) S += w[z(i)];
        if (cumulative) {
            TarrayD x(z(n), 0.0), y(z(n), 0.0);
            double run = 0;
            for (int i = 1; i <= n - 1; ++i) {
                run += w[z(i)];
                x[z(i)] = -phi[z(i) + 1];
                y[z(i)] = 100 * run / S;
            }
            addpolyline(g, x, y, 2, colour, seriesdash(all ? rounds[z(c)] : 0), false, -1);
            // The curve as drawn (its points kept by the polyline).
            const grobject& drawn = g.grobjects.back();
            std::vector<QPointF>& curve = obstacles.curves.emplace_back();
            for (std::size_t i = 0; i < drawn.pointcount(); ++i)
                curve.emplace_back((*drawn.pointlistx)[i], (*drawn.pointlisty)[i]);
            if (pointsCheck->isChecked()) plotxy(g, x, y, colour, false);
        } else {
            for (int i = 1; i <= n - 1; ++i) {
                const double D = phi[z(i) + 1] - phi[z(i)];
                double h = 100 * w[z(i)] / S;
                if (scaleCheck->isChecked()) h /= D;
                // Later samples start further into the class, so that every
                // sample shows.
                const double from = -phi[z(i) + 1] + 0.5 * D * k / B, to = -phi[z(i)];
                addrec(g, from, 0, to, h, 2, colour, false, false);
                obstacles.bars.emplace_back(QPointF(std::min(from, to), 0), QPointF(std::max(from, to), h));
            }
        }
        ++k;
    }
    autoscale(g, true, true);
    // The percentages run from 0 (to 100 for the cumulative curves); the
    // render widens that range as it widens a fitted one, so that the
    // points at 0 and 100 % show whole inside the frame.
    fitrange(g, g.autofit[0], g.autofit[1], 0, cumulative ? 100 : g.autofit[3]);
    // The bands below end at that range: the render keeps it as it is
    // (the plot is built again at each new size) rather than widen it
    // past their ends.
    g.autoscaled = false;
    if (backgroundCheck->isChecked()) {
        // Added after the range was set, so they do not widen it; each
        // band shows as far as it lies in that range, a band beyond it not
        // at all, and its name where its place is in the range.
        const double left = g.xscalestart, right = g.xscaleend;
        const double bottom = g.yscalestart, top = g.yscaleend;
        // The names' boxes in world units, from the graph's size now (the
        // plot is built again at each new size), taking the plot area a
        // little smaller than the box, so that the boxes err on the large
        // side.
        QFont font = graphfont(g.font);
        if (g.fontsize > 0) font.setPointSizeF(g.fontsize);
        const QFontMetricsF metrics(font);
        const double xper = (right - left) / std::max(50, PaintBox1->width() - 70);
        const double yper = (top - bottom) / std::max(50, PaintBox1->height() - 110);
        const double halfh = (metrics.height() / 2 + 2) * yper;
        auto band = [&](double x1, double x2, TColor colour, const char* text, double at) {
            const double a = std::max(std::min(x1, x2), left), b = std::min(std::max(x1, x2), right);
            if (!(b > a)) return;
            addrec(g, a, bottom, b, top, 1, colour, true, true);
            if (at < a || at > b) return;
            // A band cut by the range's end keeps its name whole inside
            // what shows of it, where that is wide enough.
            const double halfw = (metrics.horizontalAdvance(QString::fromLatin1(text)) / 2 + 3) * xper;
            if (b - a >= 2 * halfw) at = std::clamp(at, a + halfw, b - halfw);
            addtxtcenter(g, at, bandnameheight(obstacles, at, halfw, halfh, bottom, top), 3, colBlack, text, true);
        };
        const double finest = -phi[1], coarsest = -phi[z(n)];
        if (finest > 8) band(8, finest, 0xFFDDA0DDu, "Mud", (8 + finest) / 2);
        band(4, 8, 0xFFADD8E6u, "Silt", 6);
        band(-1, 4, 0xFFFFFF00u, "Sand", 1.5);
        if (coarsest < -1) band(coarsest, -1, 0xFFFFA500u, "Gravel", (-1 + coarsest) / 2);
    }
    PaintBox1->endplot();
}

void TgrainsizeForm::columnsplot2() {
    if (!computed) return;
    const int K = arr->numcolumns - 1;
    bool fresh = false;
    grcontext& g = PaintBox2->beginplot([this] { columnsplot2(); }, &fresh);
    if (fresh) {
        startternary(g);
        g.colorscaletitle = "Density";
    }
    g.colorscale = densityCheck->isChecked();
    setscale(g);
    g.ternarylabel1 = "Gravel";
    g.ternarylabel2 = "Mud";
    g.ternarylabel3 = "Sand";
    addternaryframe(g, finegridCheck->isChecked());
    TarrayD X(1), Y(1);
    for (int c = 1; c <= K; ++c) {
        const double G = gravels[z(c)], M = muds[z(c)], A = sands[z(c)];
        if (G == MISSING || M == MISSING || A == MISSING) continue;
        if (G == 0 && M == 0 && A == 0) {
            showError("A row contains all zeros");
            return;
        }
        double x, y;
        if (!ternarypoint(G, M, A, x, y)) continue;
        X.storage().push_back(x);
        Y.storage().push_back(y);
        adddot(g, x, y, 2, colBlack);
        addtxt(g, x, y, 2, colBlack, QString::fromStdString(arr->colnames[z(c)]), labelsCheck->isChecked());
    }
    if (densityCheck->isChecked()) tridensity(g, X, Y, densitycache);
    setternaryrange(g);
    setscale(g);
    PaintBox2->endplot();
}

}  // namespace stelk
