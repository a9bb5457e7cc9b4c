#include "analyses/spatial/ripleyUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <memory>
#include <numbers>

#include "app/mainUnit.h"
#include "graph/grbuilders.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/cpustate.h"
#include "platform/numtext.h"

namespace stelk {

namespace {

constexpr double twopi = 2.0 * std::numbers::pi;

}  // namespace

// ---- Compute half ---------------------------------------------------------------

void computeripley(const TarrayD& x, const TarrayD& y, TarrayD& K, const TarrayD& dist, int N, double A,
                   const PatternRect& rect) {
    cleanvectorstate();
    const int bins = static_cast<int>(dist.length()) - 1;
    K.setlength(static_cast<std::size_t>(bins) + 1, 0.0);
    if (bins < 1) return;
    const double minx = rect.minx, maxx = rect.maxx, miny = rect.miny, maxy = rect.maxy;
    const double h = dist[bins];
    const double* d = dist.data();
    // acc[j]: the weights of the pairs whose distance first falls below d_j.
    std::vector<double> acc(static_cast<std::size_t>(bins) + 2, 0.0);
    for (int i = 1; i <= N; ++i) {
        const double px = x[i], py = y[i];
        const double a1 = std::atan((maxy - py) / (px - minx)), a2 = std::atan((py - miny) / (px - minx));
        const double a3 = std::atan((maxy - py) / (maxx - px)), a4 = std::atan((py - miny) / (maxx - px));
        const double a5 = std::atan((px - minx) / (py - miny)), a6 = std::atan((maxx - px) / (py - miny));
        const double a7 = std::atan((px - minx) / (maxy - py)), a8 = std::atan((maxx - px) / (maxy - py));
        for (int j = 1; j <= N; ++j) {
            if (j == i) continue;
            const double dx = px - x[j], dy = py - y[j];
            const double e = std::sqrt(dx * dx + dy * dy);
            if (!(e < h)) continue;
            double f = 0.0;
            if (minx > px - e) {
                const double g = std::acos((px - minx) / e), s = e * std::sin(g);
                f += (py + s > maxy ? a1 : g) + (py - s < miny ? a2 : g);
            }
            if (maxx < px + e) {
                const double g = std::acos((maxx - px) / e), s = e * std::sin(g);
                f += (py + s > maxy ? a3 : g) + (py - s < miny ? a4 : g);
            }
            if (miny > py - e) {
                const double g = std::acos((py - miny) / e), s = e * std::sin(g);
                f += (px - s < minx ? a5 : g) + (px + s > maxx ? a6 : g);
            }
            if (maxy < py + e) {
                const double g = std::acos((maxy - py) / e), s = e * std::sin(g);
                f += (px - s < minx ? a7 : g) + (px + s > maxx ? a8 : g);
            }
            const double w = twopi / (twopi - f);
            // The first distance strictly beyond e.
            int b = static_cast<int>(e / h * bins) + 1;
            if (b > bins) b = bins;
            while (b > 1 && d[b - 1] > e) --b;
            while (b <= bins && !(d[b] > e)) ++b;
            acc[static_cast<std::size_t>(b)] += w;
        }
    }
    double running = 0.0;
    const double scale = (N / A) * N;
    for (int j = 1; j <= bins; ++j) {
        running += acc[static_cast<std::size_t>(j)];
        K[j] = running / scale;
    }
}

// ---- Window half -------------------------------------------------------------------

TripleyForm::TripleyForm(QWidget* owner)
    : TpointpatternForm(owner, "Ripley's K", "ripley.html", QSize(459, 402), 90) {
    setObjectName("ripleyForm");
    plotCombo = addpanelcombo(panel, "Plot style", "plotCombo", {"Graph", "Points"}, 0);
    curveCombo = addpanelcombo(panel, "Plot function", "curveCombo", {"K(d)", "L(d)", "L(d) - d"}, 2);
    confCheck = addpanelcheck(panel, "95% confidence", "confCheck", true);
    areaEdit = addpaneledit(panel, "Area:", "areaEdit", QString());
    addcomputebutton([this] { compute(); });
    endpanel();
    TMSFNCGrid1->setColumnCount(8);
    for (QComboBox* c : {plotCombo, curveCombo})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { columnsplot(); });
    connect(confCheck, &QCheckBox::toggled, this, [this] { columnsplot(); });
}

void TripleyForm::execute() {
    if (processing) return;
    if (!takepoints(true)) return;
    areaEdit->setText(mainForm->myfloat(A, 6, 2));
    for (TarrayD* a : {&kd, &dist, &kdlo, &kdhi}) a->setlength(BINS + 1, 0.0);
    // Up to half the shorter side of the rectangle.
    const double h = std::min(rect.maxx - rect.minx, rect.maxy - rect.miny) / 2;
    for (int j = 1; j <= BINS; ++j) dist[j] = j * h / BINS;
    show();
    compute();
}

void TripleyForm::compute() {
    if (processing || N < 2) return;
    double typed = 0;
    // An area that is no number, or not positive, leaves the previous one.
    if (parseNumber(areaEdit->text().trimmed().toStdString(), typed) && typed > 0) A = typed;
    computeripley(vec1, vec2, kd, dist, N, A, rect);

    auto sim = std::make_shared<PatternSimulation>();
    const int S = 400, n = N;
    const double area = A;
    const PatternRect rc = rect;
    const TarrayD d = dist;
    startwork(
        [sim, S, n, area, rc, d](const Progress& progress) {
            *sim = simulatepatterns(
                S, n, BINS, rc,
                [&](const TarrayD& x, const TarrayD& y, TarrayD& row) {
                    computeripley(x, y, row, d, n, area, rc);
                    return 0.0;
                },
                progress);
        },
        [this, sim, S] {
            patternenvelopes(sim->all, S, BINS, 10, 390, kdlo, kdhi);
            columnsplot();
            filltable();
        });
}

void TripleyForm::columnsplot() {
    if (kd.length() < BINS + 1) return;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) {
        g.axes = true;
        g.filledpoly = true;
        g.xlabels = false;
        g.xlabeltext = "Distance";
    }
    const int curve = curveCombo->currentIndex();
    g.ylabeltext = curve == 0 ? "K(d)" : curve == 1 ? "L(d)" : "L(d)-d";
    setscale(g);
    auto transform = [&](const TarrayD& v) {
        TarrayD c(BINS + 1);
        for (int j = 1; j <= BINS; ++j) {
            c[j] = v[j];
            if (curve >= 1) c[j] = std::sqrt(c[j] / std::numbers::pi);
            if (curve == 2) c[j] -= dist[j];
        }
        return c;
    };
    const TarrayD c = transform(kd);
    if (plotCombo->currentIndex() == 0)
        addpolyline(g, dist, c, 2, colBlack, dashstyle::Solid, false, -1);
    else
        plotxy(g, dist, c, colBlack, false);
    if (confCheck->isChecked()) {
        const TarrayD lo = transform(kdlo), hi = transform(kdhi);
        if (g.filledpoly) {
            std::vector<double> px, py;
            for (int j = 1; j <= BINS; ++j) {
                px.push_back(dist[j]);
                py.push_back(lo[j]);
            }
            for (int j = BINS; j >= 1; --j) {
                px.push_back(dist[j]);
                py.push_back(hi[j]);
            }
            grobject o;
            o.otyp = otype::Polygon;
            o.tag = 1;
            o.Color = o.fillColor = 0xFFFF0000u;
            o.style = dashstyle::Solid;
            o.transparent = true;
            o.nostroke = true;
            o.pointlistx = makepointlist(std::move(px));
            o.pointlisty = makepointlist(std::move(py));
            g.grobjects.push_back(std::move(o));
        } else {
            addpolyline(g, dist, lo, 2, 0xFFFF0000u, dashstyle::Solid, false, -1);
            addpolyline(g, dist, hi, 2, 0xFFFF0000u, dashstyle::Solid, false, -1);
        }
    }
    autoscale(g, false, true);
    PaintBox1->endplot();
}

void TripleyForm::filltable() {
    TMSFNCGrid1->setUpdatesEnabled(false);
    setgridsize(TMSFNCGrid1, 8, BINS + 1);
    const char* headers[8] = {"d", "K(d)", "L(d)", "L(d)-d", "K(d) 2.5%", "K(d) 97.5%", "L(d) 2.5%", "L(d) 97.5%"};
    for (int c = 0; c < 8; ++c) setgridcell(TMSFNCGrid1, c, 0, headers[c]);
    const double pi = std::numbers::pi;
    for (int j = 1; j <= BINS; ++j) {
        const double L = std::sqrt(kd[j] / pi);
        const double values[8] = {dist[j], kd[j], L, L - dist[j], kdlo[j], kdhi[j], std::sqrt(kdlo[j] / pi),
                                  std::sqrt(kdhi[j] / pi)};
        for (int c = 0; c < 8; ++c) setgridcell(TMSFNCGrid1, c, j, mainForm->myfloat(values[c], 5, 2));
    }
    TMSFNCGrid1->setUpdatesEnabled(true);
}

}  // namespace stelk
