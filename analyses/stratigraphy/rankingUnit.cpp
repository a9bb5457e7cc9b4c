#include "analyses/stratigraphy/rankingUnit.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>

#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "forms/graphplace.h"
#include "graph/grbuilders.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {

std::size_t z(int i) { return static_cast<std::size_t>(i); }
QString num(long long v) { return QString::number(v); }
QString fmt(double x) { return mainForm ? mainForm->myfloat(x, 4, 2) : QString::number(x, 'g', 4); }

constexpr TColor red = 0xFFFF0000u, blue = 0xFF0000FFu;
const QSize bitmapsize(424, 368);

// The event distribution's line: the number of events in each well of a,
// in descending order.
grobjectlist eventlines(const Tmyarray& a) {
    TarrayD counts(z(a.numrows) + 1, 0.0);
    for (int w = 1; w <= a.numrows; ++w)
        for (int c = 1; c <= a.numcolumns; ++c) {
            const double v = a.arr[z(w)][z(c)];
            if (v != 0 && v != MISSING) counts[z(w)] += 1;
        }
    std::sort(counts.storage().begin() + 1, counts.storage().end(), std::greater<double>());
    grcontext scratch;
    plotlines(scratch, counts, 1, red, dashstyle::Solid, false, -1);
    return std::move(scratch.grobjects);
}

// The variance plot's bars: a blue bar per well of its deviation dev.
grobjectlist variancebars(const Tranking& r, const TarrayD& dev) {
    grcontext scratch;
    plotbars(scratch, dev, 1, 1, 1, TarrayCol(z(r.M) + 1, blue), false);
    return std::move(scratch.grobjects);
}

QCheckBox* addcheck(QVBoxLayout* panel, const char* name, const char* text) {
    auto* c = new QCheckBox(text);
    c->setObjectName(name);
    panel->addWidget(c);
    return c;
}

QSpinBox* addspin(QVBoxLayout* panel, const char* name, const char* caption) {
    panel->addWidget(new QLabel(caption));
    auto* s = new QSpinBox;
    s->setObjectName(name);
    s->setRange(1, 1);
    s->setValue(1);
    panel->addWidget(s);
    return s;
}

// The 50 points of the line of correlation a from x0 to x1, shifted by
// offset.
void addloc(grcontext& g, const TarrayD& a, double x0, double x1, double offset, TColor colour) {
    TarrayD xs(51), ys(51);
    for (int i = 1; i <= 50; ++i) {
        xs[z(i)] = x0 + (i - 1) / 49.0 * (x1 - x0);
        ys[z(i)] = evalquad(a, xs[z(i)]) + offset;
    }
    addpolyline(g, xs, ys, 1, colour, dashstyle::Solid, false, -1);
}

}  // namespace

TrankingForm::TrankingForm(QWidget* owner) : TtabbedForm(owner, "Ranking-scaling", "rasc.html", QSize(584, 434)) {
    auto* control = new QWidget;
    auto* grid = new QGridLayout(control);
    goButton = new QPushButton("Compute");
    goButton->setObjectName("goButton");
    grid->addWidget(goButton, 0, 0);
    int row = 1;
    auto option = [&](const char* caption, QWidget* box) {
        grid->addWidget(new QLabel(caption), row, 0);
        grid->addWidget(box, row++, 1);
    };
    auto wholebox = [](const char* name, int lo, int hi) {
        auto* s = new QSpinBox;
        s->setObjectName(name);
        s->setRange(lo, hi);
        s->setValue(1);
        return s;
    };
    wellthreshNumber = wholebox("wellthreshNumber", 1, 1000000);
    option("Well threshold", wellthreshNumber);
    tolNumber = new QDoubleSpinBox;
    tolNumber->setObjectName("tolNumber");
    tolNumber->setRange(0, 1000);
    tolNumber->setDecimals(3);
    tolNumber->setValue(0);
    option("Tolerance", tolNumber);
    pairthreshNumber = wholebox("pairthreshNumber", 1, 1000);
    option("Pair threshold", pairthreshNumber);
    scalethreshNumber = wholebox("scalethreshNumber", 1, 1000);
    option("Scaling threshold", scalethreshNumber);
    auto result = [&](const char* caption, const char* name) {
        auto* value = new QLabel("0");
        value->setObjectName(name);
        option(caption, value);
        return value;
    };
    rankitLabel = result("Ranking iterations:", "rankitLabel");
    scaleitLabel = result("Scaling iterations:", "scaleitLabel");
    cyclesLabel = result("Number of cycles:", "cyclesLabel");
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(2, 1);
    addtab(control, "Control", nullptr);

    rankingGrid = addgridtab("Ranking", "rankingGrid");
    rankingGrid->horizontalHeader()->setDefaultSectionSize(120);
    setgridsize(rankingGrid, 3, 1);
    scalingGrid = addgridtab("Scaling", "scalingGrid");
    scalingGrid->horizontalHeader()->setDefaultSectionSize(75);
    setgridsize(scalingGrid, 7, 1);

    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Event distrib.", bitmapsize, "PaintBox1", &panel);
    panel->addStretch();
    addgraphsettings(panel, PaintBox1, "graphsetButton1");

    PaintBox2 = addgraphtab("Scattergrams", bitmapsize, "PaintBox2", &panel);
    wellSpin = addspin(panel, "wellSpin", "Well");
    wellLabel = new QLabel;
    wellLabel->setObjectName("wellLabel");
    panel->addWidget(wellLabel);
    rankdepthCheck = addcheck(panel, "rankdepthCheck", "Ranked depths");
    scaledoptseqCheck = addcheck(panel, "scaledoptseqCheck", "Scaled opt.seq.");
    LOCCheck = addcheck(panel, "LOCCheck", "Line of corr.");
    labelCheck = addcheck(panel, "labelCheck", "Event labels");
    panel->addStretch();
    addgraphsettings(panel, PaintBox2, "graphsetButton2");

    PaintBox3 = addgraphtab("Dendrogram", bitmapsize, "PaintBox3", &panel);
    panel->addStretch();
    addgraphsettings(panel, PaintBox3, "graphsetButton3");

    PaintBox4 = addgraphtab("Variance", bitmapsize, "PaintBox4", &panel);
    varianceSpin = addspin(panel, "varianceSpin", "Event");
    eventLabel = new QLabel;
    eventLabel->setObjectName("eventLabel");
    panel->addWidget(eventLabel);
    rankdepthvarCheck = addcheck(panel, "rankdepthvarCheck", "Ranked depths");
    scaledoptseqvarCheck = addcheck(panel, "scaledoptseqvarCheck", "Scaled opt.seq.");
    panel->addStretch();
    addgraphsettings(panel, PaintBox4, "graphsetButton4");

    connect(goButton, &QPushButton::clicked, this, &TrankingForm::goButtonClick);
    connect(wellSpin, &QSpinBox::valueChanged, this, [this] { plotscatter(); });
    for (QCheckBox* c : {rankdepthCheck, scaledoptseqCheck, LOCCheck, labelCheck})
        connect(c, &QCheckBox::toggled, this, [this] { plotscatter(); });
    connect(varianceSpin, &QSpinBox::valueChanged, this, [this] { plotvariance(); });
    for (QCheckBox* c : {rankdepthvarCheck, scaledoptseqvarCheck})
        connect(c, &QCheckBox::toggled, this, [this] { plotvariance(); });
}

TrankingForm::~TrankingForm() = default;

void TrankingForm::execute() {
    if (processing || !mainForm) return;
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    // A new data copy; the results of the earlier one stay on view until
    // the next Compute.
    arr = std::move(fresh);
    show();
}

void TrankingForm::goButtonClick() {
    if (!arr || processing) return;
    Trankingoptions o;
    o.kc = wellthreshNumber->value();
    o.tol = tolNumber->value();
    o.mc1 = pairthreshNumber->value();
    o.mc2 = scalethreshNumber->value();
    auto fresh = std::make_unique<Tranking>();
    const Tmyarray& a = *arr;
    QStringList names;
    grobjectlist lines, bars;
    // The column the variance plot will show once the spin takes the new
    // number of columns.
    const int column = std::min(varianceSpin->value(), std::max(1, a.numcolumns));
    const bool scaled = scaledoptseqvarCheck->isChecked(), ranked = rankdepthvarCheck->isChecked();
    // The graphs of hundreds of thousands of wells take their time too:
    // their parts are made here, each letting the window answer.
    const bool done = runbusy(
        [&](const BusyProgress& progress) {
            fresh->compute(a.arr, a.numrows, a.numcolumns, o, [&progress] { progress(50); });
            progress(-1);
            lines = eventlines(a);
            progress(-1);
            // Made once per result: every variance plot names all wells.
            names = qlist(a.rownames);
            progress(-1);
            const TarrayD dev = eventdeviations(*fresh, column, scaled, ranked);
            progress(-1);
            bars = variancebars(*fresh, dev);
        },
        {goButton});
    if (!done) return;
    res = std::move(fresh);
    resarr = arr;
    wellnames = std::move(names);
    // The limit messages stop the ranking, not the run.
    for (const std::string& m : res->messages) showError(QString::fromStdString(m));
    if (res->rankingdone) {
        rankitLabel->setText(num(res->exchanges));
        cyclesLabel->setText(num(res->cycles));
    }
    scaleitLabel->setText(num(res->scalingiterations));
    {
        const QSignalBlocker quiet1(wellSpin), quiet2(varianceSpin);
        wellSpin->setMaximum(std::max(1, res->M));
        varianceSpin->setMaximum(std::max(1, a.numcolumns));
    }
    fillranking();
    fillscaling();
    plotevdistrib(&lines);
    plotscatter();
    plotdendro();
    // Options changed while the run let the window answer: the bars made
    // for the earlier ones are not shown.
    const bool asmade = varianceSpin->value() == column && scaledoptseqvarCheck->isChecked() == scaled &&
                        rankdepthvarCheck->isChecked() == ranked;
    plotvariance(asmade ? &bars : nullptr);
}

QString TrankingForm::eventname(int kept) const {
    const int column = res->eventindices[z(kept)];
    return QString::fromStdString(resarr->colnames[z(column) - 1]);
}

// ---- Tables ---------------------------------------------------------------------------

void TrankingForm::fillranking() {
    const Tranking& r = *res;
    rankingGrid->clearContents();
    setgridsize(rankingGrid, 3, r.N + 1);
    rankingGrid->setColumnWidth(0, 60);
    rankingGrid->setColumnWidth(2, 200);
    setgridcell(rankingGrid, 0, 0, "Position");
    setgridcell(rankingGrid, 1, 0, "Range");
    setgridcell(rankingGrid, 2, 0, "Event");
    for (int p = 1; p <= r.N; ++p) {
        const int row = r.N + 1 - p;
        const int d = r.irange[z(p)][1] - p + 1, u = r.irange[z(p)][2] - p - 1;
        setgridcell(rankingGrid, 0, row, num(p));
        setgridcell(rankingGrid, 1, row, d == 0 && u == 0 ? QString() : num(d) + "-" + num(u));
        setgridcell(rankingGrid, 2, row, eventname(static_cast<int>(r.rank[z(p)])));
    }
}

void TrankingForm::fillscaling() {
    const Tranking& r = *res;
    scalingGrid->clearContents();
    setgridsize(scalingGrid, 7, r.N + 1);
    scalingGrid->setColumnWidth(0, 60);
    scalingGrid->setColumnWidth(1, 170);
    const char* headers[] = {"Position", "Event", "Distance", "Cum. Dist.", "Sample size", "Weight", "Stdev"};
    for (int c = 0; c < 7; ++c) setgridcell(scalingGrid, c, 0, headers[c]);
    for (int k = 1; k <= r.N; ++k) {
        const int row = r.N + 1 - k;
        setgridcell(scalingGrid, 0, row, num(k));
        setgridcell(scalingGrid, 1, row, eventname(r.ircode[z(k)]));
        if (k == r.N) continue;
        setgridcell(scalingGrid, 2, row, fmt(r.qdar[z(k) + 1] - r.qdar[z(k)]));
        setgridcell(scalingGrid, 3, row, fmt(r.qdar[z(k) + 1]));
        setgridcell(scalingGrid, 4, row, num(r.ssize[z(k)]));
        setgridcell(scalingGrid, 5, row, fmt(r.wgt[z(k)]));
        setgridcell(scalingGrid, 6, row, fmt(r.st[z(k)]));
    }
}

// ---- Graphs ---------------------------------------------------------------------------

void TrankingForm::plotevdistrib(grobjectlist* lines) {
    if (!res) return;
    const Tmyarray& a = *resarr;
    grcontext& g = PaintBox1->beginplot({});
    g.xlabeltext = "Wells";
    g.ylabeltext = "Events";
    setscale(g);
    g.grobjects = lines ? std::move(*lines) : eventlines(a);
    autoscale(g, true, true);
    // Wells and events are counted: both axes are numbered at whole
    // numbers, and the counts keep half an event (or a twentieth of their
    // spread) clear of the frame, where a drop to the fewest events would
    // run along it.
    g.wholex = g.wholey = true;
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (const grobject& o : g.grobjects)
        for (double v : {o.y1, o.y2})
            if (std::isfinite(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
    if (lo <= hi) {
        const double room = std::max(0.5, 0.05 * (hi - lo));
        fitrange(g, g.xscalestart, g.xscaleend, lo - room, hi + room);
    }
    endplotonview(PaintBox1);
}

void TrankingForm::plotscatter() {
    if (!res) return;
    const Tranking& r = *res;
    const int well = wellSpin->value();
    if (well >= 1 && well <= resarr->numrows)
        wellLabel->setText(QString::fromStdString(resarr->rownames[z(well) - 1]));
    bool fresh = false;
    grcontext& g = PaintBox2->beginplot({}, &fresh);
    if (fresh) {
        g.xlabeltext = "Optimal sequence";
        g.ylabeltext = "Depth in well";
    }
    setscale(g);
    const Trankingpoints pts = wellpoints(r, well, scaledoptseqCheck->isChecked(), rankdepthCheck->isChecked());
    plotxy(g, pts.x, pts.y, blue, false);
    for (int i = 1; i <= pts.n(); ++i)
        addtxt(g, pts.x[z(i)], pts.y[z(i)], 1, blue, eventname(pts.kept[z(i) - 1]), labelCheck->isChecked());
    TarrayD a(4, 0.0);
    if (LOCCheck->isChecked() && fitquad(pts.x, pts.y, a, pts.n())) {
        const double x0 = pts.x[1], x1 = pts.x[z(pts.n())];
        addloc(g, a, x0, x1, 0, red);
        TarrayD residuals(z(pts.n()) + 1);
        for (int i = 1; i <= pts.n(); ++i) residuals[z(i)] = pts.y[z(i)] - evalquad(a, pts.x[z(i)]);
        const double sd = stdevvec(residuals);
        addloc(g, a, x0, x1, 2 * sd, blue);
        addloc(g, a, x0, x1, -2 * sd, blue);
    }
    autoscale(g, true, true);
    g.xscaleend += 1;
    setscale(g);
    endplotonview(PaintBox2);
}

void TrankingForm::plotdendro() {
    if (!res) return;
    const Tranking& r = *res;
    const int N = r.N;
    bool fresh = false;
    grcontext& g = PaintBox3->beginplot({}, &fresh);
    if (fresh) g.xlabeltext = "Interevent distance";
    setscale(g);
    // Without a gap between two events there is nothing to join.
    if (N < 2) {
        endplotonview(PaintBox3);
        return;
    }
    std::vector<bool> active(z(N) + 1, true);
    auto anyactive = [&] {
        for (int k = 2; k <= N; ++k)
            if (active[z(k)]) return true;
        return false;
    };
    double f = 0;
    while (anyactive()) {
        double gap = 99;
        int best = 0;
        for (int l = 1; l <= N - 1; ++l) {
            const double d = r.qdar[z(l) + 1] - r.qdar[z(l)];
            if (active[z(l) + 1] && d < gap) {
                gap = d;
                best = l;
            }
        }
        // Gaps of 99 or more (never met on this scale) are joined in turn
        // rather than never.
        if (best == 0) {
            best = 1;
            while (!active[z(best) + 1]) ++best;
            gap = r.qdar[z(best) + 1] - r.qdar[z(best)];
        }
        const int i = best + 1;
        int j = best;
        while (j > 1 && !active[z(j)]) --j;
        active[z(i)] = false;
        addline(g, 0, i, gap, i, 1, blue, dashstyle::Solid, -1);
        addline(g, gap, i, gap, j, 1, blue, dashstyle::Solid, -1);
        f = gap;
    }
    autoscale(g, false, false);
    for (int m = 1; m <= N; ++m) {
        addtxt(g, f + 0.4, m + 0.2, 0, colBlack, eventname(r.ircode[z(m)]), true);
        if (m < N) addtxt(g, f + 0.05, m + 0.6, 0, colBlack, fmt(r.qdar[z(m) + 1] - r.qdar[z(m)]), true);
    }
    g.xscaleend = f + 0.8;
    g.yscalestart = 0;
    g.yscaleend = N + 1;
    // The events stand one to a whole row: the rows are numbered at them.
    g.wholey = true;
    setscale(g);
    endplotonview(PaintBox3);
}

void TrankingForm::plotvariance(grobjectlist* bars) {
    if (!res) return;
    const Tranking& r = *res;
    const int column = varianceSpin->value();
    if (column >= 1 && column <= resarr->numcolumns)
        eventLabel->setText(QString::fromStdString(resarr->colnames[z(column) - 1]));
    bool fresh = false;
    grcontext& g = PaintBox4->beginplot({}, &fresh);
    if (fresh) {
        g.axes = true;
        g.centerAx = true;
        g.xlabels = true;
        g.ylabeltext = "Deviation from LOC";
    }
    g.xlabelstringlist = wellnames;
    g.M = resarr->numrows;
    setscale(g);
    if (bars)
        g.grobjects = std::move(*bars);
    else
        g.grobjects = variancebars(
            r, eventdeviations(r, column, scaledoptseqvarCheck->isChecked(), rankdepthvarCheck->isChecked()));
    autoscale(g, false, true);
    g.xscalestart = 0;
    g.xscaleend = resarr->numrows + 1;
    setscale(g);
    // Every event keeps its name along the foot: a box too small for them
    // at the least text size keeps the size they need, and its place
    // scrolls.
    keepleastsize(PaintBox4, leastsizefornames({}, g.xlabelstringlist, {}, QSize(80, 80)));
    endplotonview(PaintBox4);
}

}  // namespace stelk
