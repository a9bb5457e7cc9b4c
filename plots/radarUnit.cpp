#include "plots/radarUnit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/mainUnit.h"
#include "graph/graxes.h"
#include "graph/grbuilders.h"
#include "graph/grellipse.h"
#include "graph/grformat.h"
#include "graph/grlines.h"
#include "graph/grrecord.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {
constexpr TColor grey = 0xFF505050u, blue = 0xFF0000FFu;

QGroupBox* group(QWidget* panel, QVBoxLayout* layout, const char* name, const char* caption) {
    auto* g = new QGroupBox(caption, panel);
    g->setObjectName(name);
    new QVBoxLayout(g);
    layout->addWidget(g);
    return g;
}
}  // namespace

TradarForm::TradarForm(QWidget* owner)
    : TgraphFrame(owner, "Radar chart", "radar.html", QSize(550, 420), QSize(390, 380)) {
    typeGroup = group(Panel2, panellayout(), "typeGroup", "Grid type");
    typeNonebutton = addradio("typeNonebutton", "None", false, typeGroup);
    typeRadarbutton = addradio("typeRadarbutton", "Radar", true, typeGroup);
    typePolarbutton = addradio("typePolarbutton", "Polar", false, typeGroup);
    densityGroup = group(Panel2, panellayout(), "densityGroup", "Grid density");
    densityCoarsebutton = addradio("densityCoarsebutton", "Coarse", true, densityGroup);
    densityFinebutton = addradio("densityFinebutton", "Fine", false, densityGroup);
    pointsCheck = addoption("pointsCheck", "Show points", false);
    finishpanel();
}

void TradarForm::execute() {
    startexecute();
    if (!mainForm->getarray(arr, true)) return;
    if (arr->numcolumns == 2) {
        showError("Either one, or at least three, columns must be given");
        mainForm->freearray(arr);
        return;
    }
    // Shown first, so that the chart is drawn once, at the size it is shown
    // at: drawing many translucent polygons is what takes long here.
    show();
    columnsplot();
}

void TradarForm::columnsplot() {
    if (!arr || arr->numcolumns == 0) return;
    bool fresh;
    grcontext& g = beginplot(&fresh);
    if (fresh) {
        g.axes = false;
        g.frame = false;
        g.filledpoly = true;
        // Spokes at their true angles whatever the box's shape.
        g.keepaspect = true;
    }
    setscale(g);
    const Tmyarray& a = *arr;
    const int M = a.numrows, N = a.numcolumns;
    g.legend = M > 1 && N > 1;
    g.legendstringlist = QStringList();

    double c = -2147483647.0;
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= N; ++j)
            if (a.arr[i][j] != MISSING) c = std::max(c, a.arr[i][j]);
    // Without a positive value the chart keeps a unit range.
    if (!(c > 0)) c = 1;

    const int K = N == 1 ? M : N;
    std::vector<double> angle(static_cast<std::size_t>(K) + 1);
    for (int j = 1; j <= K; ++j) {
        const double aj = (j - 1) * 2 * std::numbers::pi / K;
        angle[static_cast<std::size_t>(j)] = aj;
        const double x = 1.2 * c * std::cos(aj), y = 1.2 * c * std::sin(aj);
        // The spokes are the chart's axes.
        const std::size_t spoke = g.grobjects.size();
        addline(g, 0, 0, x, y, 1, colBlack, dashstyle::Solid, -1);
        markguides(g, spoke);
        const QString name = QString::fromStdString(N == 1 ? a.rownames[static_cast<std::size_t>(j - 1)]
                                                           : a.colnames[static_cast<std::size_t>(j - 1)]);
        if (aj > std::numbers::pi / 2 && aj < 3 * std::numbers::pi / 2)
            addtxtright(g, x, y, 1, blue, name, true);
        else
            addtxt(g, x, y, 1, blue, name, true);
    }

    const int series = N == 1 ? 1 : M;
    g.legendcolors = TarrayCol(static_cast<std::size_t>(series) + 1);
    for (int i = 1; i <= series; ++i) {
        const TColor colour = a.rowcolors[i];
        const QString rowname = QString::fromStdString(a.rownames[static_cast<std::size_t>(i - 1)]);
        const QString symbol = QString::fromStdString(a.rowsymbols[static_cast<std::size_t>(i - 1)]);
        g.legendstringlist << rowname;
        g.legendcolors[i] = colour;
        std::vector<double> px, py;
        for (int j = 1; j <= K; ++j) {
            double v = N == 1 ? a.arr[j][1] : a.arr[i][j];
            if (v == MISSING) v = 0;
            px.push_back(v * std::cos(angle[static_cast<std::size_t>(j)]));
            py.push_back(v * std::sin(angle[static_cast<std::size_t>(j)]));
        }
        grobject o;
        o.otyp = otype::Polygon;
        o.tag = 0;
        o.Color = colour;
        o.fillColor = 0;
        o.style = dashstyle::Solid;
        o.colormapped = false;
        o.transparent = false;
        o.nostroke = false;
        o.force_nofill = false;
        o.pointlistx = makepointlist(px);
        o.pointlisty = makepointlist(py);
        g.grobjects.push_back(std::move(o));
        if (pointsCheck->isChecked())
            for (std::size_t k = 0; k < px.size(); ++k) addsymbol(g, px[k], py[k], 1, symbol, rowname, colour);
    }

    const std::size_t grid = g.grobjects.size();
    if (!typeNonebutton->isChecked()) {
        const tickrow ticks = niceticks(0, c, densityFinebutton->isChecked() ? 9 : 5);
        const double step = ticks.step;
        double t = ticks.first == 0 ? step : ticks.first;
        for (; step > 0 && t < 1.15 * c; t += step) {
            if (typeRadarbutton->isChecked()) {
                for (int j = 1; j <= K; ++j) {
                    const double a1 = angle[static_cast<std::size_t>(j)];
                    const double a2 = angle[static_cast<std::size_t>(j % K + 1)];
                    addline(g, t * std::cos(a1), t * std::sin(a1), t * std::cos(a2), t * std::sin(a2), 0, grey,
                            dashstyle::Solid, -1);
                }
            } else {
                addellipse(g, 0, 0, t, t, 0, 0, grey, dashstyle::Solid, 0, false, true);
            }
            addtxtcenter(g, t, -c / 16, 1, colBlack, generalformat(t), true);
        }
    }
    markguides(g, grid);

    g.xscalestart = -1.4 * c;
    g.xscaleend = 1.4 * c;
    g.yscalestart = -1.3 * c;
    g.yscaleend = 1.3 * c;
    setscale(g);
    endplot();
}

}  // namespace stelk
