#include "analyses/diversity/rarefactUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <tuple>

#include "analyses/diversity/divformhelpers.h"
#include "app/mainUnit.h"
#include "forms/graphplace.h"
#include "forms/analysiscommon.h"
#include "forms/valuerange.h"
#include "graph/grbounds.h"
#include "graph/grbuilders.h"
#include "graph/grcolors.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"
#include "numlib/nlmessage.h"
#include "numlib/specfunc.h"
#include "platform/dialogs.h"

namespace stelk {

double LnPermute(int n, int r) { return loggamma2(n + 1.0) - loggamma2(n - r + 1.0); }

double bico(double n, double k) { return loggamma2(n + 1) - loggamma2(k + 1) - loggamma2(n - k + 1); }

namespace {

// A hypergeometric term this far below its law's largest one adds nothing
// a double can hold to the sums: the terms beyond it fall further still.
constexpr double negligibleterm = 1e-18;

int truncatedcount(double v) {
    if (ismissing(v) || !(v > 0)) return 0;  // negative counts are taken as absences
    return static_cast<int>(std::trunc(v));
}

}  // namespace

std::string rarefactionrefusal(const TarrayDD& counts, int countsn, int M) {
    bool specimen = false;
    for (int i = 1; i <= M; ++i) {
        double total = 0;
        for (int t = 1; t <= countsn; ++t) total += truncatedcount(counts[t][i]);
        if (!(total <= largestcounttotal)) return toolargetext;
        specimen = specimen || total > 0;
    }
    if (!specimen) return "No specimens to rarefy: every count is below 1 (zero and negative values count as absent)";
    return {};
}

RarefactionResult computerarefaction(const TarrayDD& counts, int countsn, int M, bool stepbyone,
                                     const std::function<void(int)>& progress) {
    RarefactionResult r;
    std::vector<std::vector<int>> x(M + 1);
    for (int i = 1; i <= M; ++i) {
        double total = 0;
        for (int t = 1; t <= countsn; ++t) {
            const double v = counts[t][i];
            // The curves take ln k! for every k up to the largest sample.
            if (!ismissing(v) && v > 0) total += std::trunc(v);
            if (!(total <= largestcounttotal)) throw StelkError(toolargetext);
            const int c = truncatedcount(v);
            if (c > 0) x[i].push_back(c);
        }
        r.maxN = std::max(r.maxN, static_cast<int>(total));
    }
    Tworkticker ticker(progress);
    const int maxN = r.maxN;
    int step = 1;
    if (maxN > 1000000)
        step = 10000;
    else if (maxN > 100000)
        step = 1000;
    else if (maxN > 10000)
        step = 100;
    else if (maxN > 1000)
        step = 10;
    if (stepbyone) step = 1;
    r.step = step;
    const int points = maxN / step;
    for (TarrayDD* m : {&r.rfv, &r.sdv, &r.sdvopen, &r.hrfv, &r.drfv}) *m = TarrayDD(points + 2, M + 1);
    r.nv = TarrayI(points + 1);
    r.veclens = TarrayI(M + 1);
    r.curvelens = TarrayI(M + 1);
    r.totals = TarrayI(M + 1);
    for (int k = 1; k <= points; ++k) r.nv[k] = (k - 1) * step + 1;

    // ln k! for k = 0..maxN, the same loggamma2 values that LnPermute and
    // bico would compute, looked up instead of recomputed in the inner loops.
    // Ten million of them for the largest totals: the bar moves meanwhile.
    std::vector<double> lnfact(maxN + 1);
    for (int k = 0; k <= maxN; ++k) {
        if (k % 65536 == 65535) ticker.tick(65536 * 32.0);
        lnfact[k] = loggamma2(k + 1.0);
    }
    auto lnperm = [&](int n, int s) { return lnfact[n] - lnfact[n - s]; };
    auto lnbico = [&](int n, int s) { return lnfact[n] - lnfact[s] - lnfact[n - s]; };

    for (int i = 1; i <= M; ++i) {
        // Every sum over taxa depends on a taxon only through its count, and
        // the variance's sum over pairs of taxa only through their two
        // counts: the sums run over the distinct counts, each weighted by
        // how many taxa have it. A column of 200,000 taxa has at most a few
        // hundred distinct counts, and its pairs took hours taxon by taxon.
        std::vector<int> sorted = x[i];
        std::sort(sorted.begin(), sorted.end());
        std::vector<int> xs;        // the distinct counts
        std::vector<double> many;   // how many taxa have each
        for (int c : sorted) {
            if (xs.empty() || xs.back() != c) {
                xs.push_back(c);
                many.push_back(0);
            }
            many.back() += 1;
        }
        const int S = static_cast<int>(sorted.size()), D = static_cast<int>(xs.size());
        int N = 0, F1 = 0, F2 = 0;
        for (int c : sorted) {
            N += c;
            F1 += c == 1;
            F2 += c == 2;
        }
        const int xmax = D > 0 ? xs.back() : 0;
        r.veclens[i] = N / step;
        r.totals[i] = N;
        const bool between = N > 0 && (r.veclens[i] == 0 || r.nv[r.veclens[i]] != N);
        r.curvelens[i] = r.veclens[i] + (between ? 1 : 0);
        const double f0 = F2 > 0 ? double(F1) * F1 / (2.0 * F2) : F1 * (F1 - 1) / 2.0;
        std::vector<double> q(D), hweight(std::min(N, xmax) + 1), dweight(std::min(N, xmax) + 1);
        for (int k = 1; k <= r.curvelens[i]; ++k) {
            const int n = rarefactsize(r, k, i);
            ticker.tick(static_cast<double>(D) * (D + std::min(n, xmax)));
            const double L = lnperm(N, n);
            double es = 0;
            for (int j = 0; j < D; ++j) {
                q[j] = N - xs[j] >= n ? std::exp(lnperm(N - xs[j], n) - L) : 0.0;
                es += many[j] * (1 - q[j]);
            }
            r.rfv[k][i] = es;

            // The expected number of taxa with s specimens in the subsample
            // weighs -p ln p and p^2 (p = s / n) into exp(H) and 1/D. A
            // taxon's s follows the hypergeometric law, whose terms fall off
            // steeply on both sides of its mode: they are walked outward
            // from the mode by the ratio of neighbouring terms, and the
            // walk ends where they no longer count, rather than taking a
            // logarithm and an exponential for every s up to the largest
            // count.
            const int top = std::min(n, xmax);
            for (int s = 1; s <= top; ++s) {
                const double p = double(s) / n;
                hweight[s] = -p * std::log(p);
                dweight[s] = p * p;
            }
            double H = 0, Dsum = 0;
            const double lnNn = lnbico(N, n);
            for (int j = 0; j < D; ++j) {
                const int x = xs[j], lo = std::max(0, n - (N - x)), hi = std::min(x, n);
                const int mode = std::clamp(static_cast<int>((double(n) + 1) * (x + 1) / (N + 2.0)), lo, hi);
                const double peak = std::exp(lnbico(x, mode) + lnbico(N - x, n - mode) - lnNn);
                const double least = peak * negligibleterm;
                double h = 0, d = 0;
                auto add = [&](int s, double term) {
                    h += term * hweight[s];
                    d += term * dweight[s];
                };
                if (mode > 0) add(mode, peak);
                double term = peak;
                for (int s = mode; s < hi && term > least; ++s) {
                    term *= double(x - s) * (n - s) / ((s + 1.0) * (N - x - n + s + 1.0));
                    add(s + 1, term);
                }
                term = peak;
                for (int s = mode; s > std::max(lo, 1) && term > least; --s) {
                    term *= double(s) * (N - x - n + s) / ((x - s + 1.0) * (n - s + 1.0));
                    add(s - 1, term);
                }
                H += many[j] * h;
                Dsum += many[j] * d;
            }
            r.hrfv[k][i] = std::exp(H);
            r.drfv[k][i] = 1 / Dsum;

            // Pairs of two taxa of the same count, then of two counts.
            auto qpair = [&](int a, int b) {
                const int rest = N - xs[a] - xs[b];
                return rest >= n ? std::exp(lnperm(rest, n) - L) : 0.0;
            };
            double V = 0;
            for (int j = 0; j < D; ++j) {
                ticker.tick(D);
                V += many[j] * q[j] * (1 - q[j]);
                V += many[j] * (many[j] - 1) * (qpair(j, j) - q[j] * q[j]);
                for (int l = j + 1; l < D; ++l) V += 2 * many[j] * many[l] * (qpair(j, l) - q[j] * q[l]);
            }
            r.sdv[k][i] = V < 1e-6 ? 0 : std::sqrt(V);

            double U = 0;
            if (n > 1) {
                const double a = 1 - double(n) / N;
                for (int j = 0; j < D; ++j) {
                    const double t = 1 - std::pow(a, xs[j]);
                    U += many[j] * t * t;
                }
                U -= es * es / (S + f0);
            }
            r.sdvopen[k][i] = U < 1e-6 ? 0 : std::sqrt(U);
        }
    }
    r.smallestindx = M > 0 ? r.veclens[1] : 0;
    for (int i = 2; i <= M; ++i) r.smallestindx = std::min(r.smallestindx, r.veclens[i]);
    return r;
}

int rarefactsize(const RarefactionResult& r, int point, int sample) {
    return point > r.veclens[sample] ? r.totals[sample] : r.nv[point];
}

double rarefactvalue(const RarefactionResult& r, RarefactIndex index, int point, int sample) {
    switch (index) {
        case RarefactIndex::ShannonExp: return r.hrfv[point][sample];
        case RarefactIndex::SimpsonInv: return r.drfv[point][sample];
        case RarefactIndex::ShannonH: return std::log(r.hrfv[point][sample]);
        default: return r.rfv[point][sample];
    }
}

std::pair<double, double> rarefactlimits(const RarefactionResult& r, int point, int sample, bool conditional) {
    const double e = r.rfv[point][sample];
    const double sd = conditional ? r.sdv[point][sample] : r.sdvopen[point][sample];
    // The normal approximation knows nothing of what a subsample can hold:
    // never fewer than one taxon, never more taxa than specimens, and, given
    // the sample, never more than the sample's own taxa, which its last
    // point holds exactly. A limit beyond those is no limit at all.
    double most = rarefactsize(r, point, sample);
    if (conditional) most = std::min(most, r.rfv[r.curvelens[sample]][sample]);
    return {std::max(e - 1.96 * sd, std::min(1.0, e)), std::min(e + 1.96 * sd, std::max(most, e))};
}

void addbandpolygon(grcontext& g, const std::vector<double>& x, const std::vector<double>& lower,
                    const std::vector<double>& upper, int layer, TColor colour) {
    std::vector<double> px, py;
    for (std::size_t k = 0; k < x.size(); ++k) {
        px.push_back(x[k]);
        py.push_back(lower[k]);
    }
    for (std::size_t k = x.size(); k-- > 0;) {
        px.push_back(x[k]);
        py.push_back(upper[k]);
    }
    addshade(g, std::move(px), std::move(py), layer, colour, -1);
}

TrarefactForm::TrarefactForm(QWidget* owner)
    : TrarefactionFrame(owner, "Individual rarefaction", "rarefaction.html", QSize(720, 520)) {
    using namespace divform;
    sampleCombo = combo("sampleCombo", {"All"}, 0);
    indexCombo = combo("indexCombo", {"Richness S", "Shannon exp(H)", "Simpson 1/D", "Shannon H"}, 0);
    confCombo = combo("confCombo", {"None", "Conditional", "Unconditional"}, 1);
    panel->addLayout(labelled("Sample", sampleCombo));
    panel->addLayout(labelled("Index", indexCombo));
    panel->addLayout(labelled("95% confidence", confCombo));
    panel->addWidget(oneNCheck = check("oneNCheck", "Plot for smallest N", false));
    panel->addWidget(onestepCheck = check("onestepCheck", "Step by one", false));
    finishpages();

    connect(sampleCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (computed) columnsplot();
    });
    connect(indexCombo, &QComboBox::currentIndexChanged, this, [this](int i) {
        // The limits exist only for richness: the other indices show none.
        if (i != 0) {
            const QSignalBlocker b1(confCombo), b2(gridCombo);
            confCombo->setCurrentIndex(0);
            gridCombo->setCurrentIndex(2);
        }
        confCombo->setEnabled(i == 0);
        gridCombo->setEnabled(i == 0);
        if (computed) {
            columnsplot();
            fillgrid();
        }
    });
    connect(confCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (computed) {
            columnsplot();
            fillgrid();
        }
    });
    connect(oneNCheck, &QCheckBox::toggled, this, [this](bool on) {
        sampleCombo->setEnabled(!on);
        if (computed) columnsplot();
    });
    connect(onestepCheck, &QCheckBox::toggled, this, [this] {
        if (arr) compute();
    });
}

TrarefactForm::~TrarefactForm() = default;

void TrarefactForm::execute() {
    if (processing) return;
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    if (!magnitudesok(*fresh)) return;
    if (fresh->numrows < 3) {
        showError("More than two rows must be given");
        mainForm->freearray(fresh);
        return;
    }
    // A table of zeros, negatives or fractions below one holds no specimen,
    // and one too large cannot be computed: either is said before the
    // window opens, not over an empty graph.
    if (const std::string refusal = rarefactionrefusal(fresh->arr, fresh->numrows, fresh->numcolumns); !refusal.empty()) {
        showError(QString::fromStdString(refusal));
        mainForm->freearray(fresh);
        return;
    }
    arr = std::move(fresh);
    M = arr->numcolumns;
    countsn = arr->numrows;
    computed = false;
    {
        const QSignalBlocker b1(sampleCombo), b2(oneNCheck);
        sampleCombo->clear();
        sampleCombo->addItem("All");
        for (const std::string& name : arr->colnames) sampleCombo->addItem(QString::fromStdString(name));
        sampleCombo->setCurrentIndex(0);
        if (M == 1) oneNCheck->setChecked(false);
        oneNCheck->setEnabled(M > 1);
    }
    sampleCombo->setEnabled(!oneNCheck->isChecked());
    show();
    compute();
}

void TrarefactForm::compute() {
    if (!arr || processing) return;
    // Many taxa and large samples take long: the curves are computed with
    // the bar and Stop; a stopped or refused computation shows nothing.
    RarefactionResult fresh;
    const bool stepbyone = onestepCheck->isChecked();
    computed = runbusy([&](const BusyProgress& progress) {
        fresh = computerarefaction(arr->arr, countsn, M, stepbyone, progress);
    });
    if (!computed) {
        PaintBox1->clearplot();
        TMSFNCGrid1->clearContents();
        return;
    }
    res = std::move(fresh);
    columnsplot();
    fillgrid();
}

void TrarefactForm::columnsplot() {
    if (!computed) return;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) {
        // Series are told apart by hue: a new graph takes the categorical
        // palette, whose dark end of the blue-yellow scale would leave a few
        // curves in like shades of blue and green.
        g.discretecolorscheme = 1;
        g.axes = true;
        g.filledpoly = true;
    }
    const auto index = static_cast<RarefactIndex>(indexCombo->currentIndex());
    const int conf = confCombo->currentIndex();  // 0 none, 1 conditional, 2 unconditional
    const bool limits = index == RarefactIndex::Richness && conf != 0;
    static const char* titles[] = {"Taxa S", "Shannon exp(H)", "Simpson 1/D", "Shannon H"};
    g.ylabeltext = index == RarefactIndex::Richness && conf != 0 ? "Taxa S (95% confidence)"
                                                                 : titles[static_cast<int>(index)];
    setscale(g);
    auto name = [&](int i) { return QString::fromStdString(arr->colnames[i - 1]); };

    if (!oneNCheck->isChecked()) {
        g.xlabels = false;
        g.xlabeltext = "Specimens";
        const int chosen = sampleCombo->currentIndex();  // 0: all samples
        g.title = chosen > 0 ? name(chosen) : QString();
        const int first = chosen > 0 ? chosen : 1, last = chosen > 0 ? chosen : M;
        const bool single = first == last;
        const std::vector<serieslook> palette = strokedseries(M, g.discretecolorscheme);
        // Many curves end in crowds (the small samples of a census, all
        // near the foot of the specimens axis; a dozen confidence bands over
        // one another) where names at the curves' ends find no room at any
        // size a reader would scroll, and the search for it holds the
        // window: more than this many are named in a column beside the
        // plot, each tied to its curve's end, and a curve of one point is
        // named as well as a line.
        constexpr int mostnamedends = 8;
        namedincolumn = !single && last - first + 1 > mostnamedends;
        for (int i = first; i <= last; ++i) {
            const TColor curve = single ? 0xFFFF0000u : palette[static_cast<std::size_t>(i - 1)].colour;
            const TColor band = single ? 0xFF0000FFu : palette[static_cast<std::size_t>(i - 1)].colour;
            const int n = res.curvelens[i];
            TarrayD xs(n + 1), ys(n + 1), lo(n + 1), hi(n + 1);
            for (int k = 1; k <= n; ++k) {
                xs[k] = rarefactsize(res, k, i);
                ys[k] = rarefactvalue(res, index, k, i);
                std::tie(lo[k], hi[k]) = rarefactlimits(res, k, i, conf == 1);
            }
            addpolyline(g, xs, ys, 2, curve, single ? dashstyle::Solid : seriesdash(palette[static_cast<std::size_t>(i - 1)].round), false, -1.0);
            if (limits) plotband(g, xs, lo, hi, band);
            // Each curve's name in its colour, so that a name led away from
            // a crowded end still reads as that curve's.
            if (!single && n > 0) {
                if (namedincolumn)
                    addcolumnname(g, xs[n], ys[n], curve, name(i));
                else
                    addtxtname(g, xs[n] - 1, ys[n], 1, curve, name(i));
            }
        }
        // Specimens and taxa are counts: both axes start at 0, never below,
        // however much room the names at the curves' first points would
        // take there; the curves' far ends and plateaus stand clear of the
        // frame.
        autoscaleclear(g, false, true, true, true);
        holdbounds(g, axisbounds{.xlo = 0, .ylo = 0});
    } else {
        namedincolumn = false;
        const int k = res.smallestindx;
        g.title = "Rarefaction to N=" + QString::number(k > 0 ? res.nv[k] : 0);
        g.xlabeltext.clear();
        g.xlabels = true;
        g.M = M;
        g.xlabelstringlist.clear();
        for (int i = 1; i <= M; ++i) g.xlabelstringlist << name(i);
        TarrayD ys(M + 1);
        for (int i = 1; i <= M; ++i) {
            ys[i] = rarefactvalue(res, index, k, i);
            if (limits) {
                const auto [lo, hi] = rarefactlimits(res, k, i, conf == 1);
                if (lo != hi) addvertbarline(g, lo, hi, i, 0, colBlack, dashstyle::Solid);
            }
        }
        plotseries(g, ys, 1, colBlack, false);
        plotlines(g, ys, 1, colBlack, dashstyle::Solid, false, -1.0);
        autoscale(g, true, true);
        g.xscalestart = 0;
        g.xscaleend = M + 1;
        setscale(g);
    }
    // The curves' names are never left out: where they find no room, the
    // graph keeps the size that gives it them and scrolls, also in a window
    // made smaller than its own size. A column needs a line for each name
    // beside a plot of some 200 pixels, its axes and the leaders' room;
    // names at the curves' ends give up that size again. The samples named
    // along the foot of the smallest-N view keep their gap as every
    // category axis does: the box keeps the size its render found they need.
    const bool categories = oneNCheck->isChecked();
    if (!categories) leavecategoryroom(PaintBox1);
    if (namedincolumn) {
        QStringList names;
        for (const grobject& o : g.grobjects)
            if (columnname(o)) names << o.text;
        keepleastsize(PaintBox1, leastsizefornames(names, {}, {}, QSize(280, 70)));
    } else if (leastkept) {
        keepleastsize(PaintBox1, QSize());
    }
    leastkept = namedincolumn || categories;
    PaintBox1->endplot();
    if (categories)
        keepcategoryroom(PaintBox1);
    else if (!namedincolumn)
        keeproomforlabels(PaintBox1, true);
}

void TrarefactForm::fillgrid() {
    if (!computed) return;
    const NumFormat fmt = resultformat();
    const auto index = static_cast<RarefactIndex>(indexCombo->currentIndex());
    const int conf = confCombo->currentIndex();
    const int table = gridCombo->currentIndex();  // 0 one sigma, 1 two sigma, 2 none
    const bool twocol = table != 2 && conf != 0;
    const int rows = res.maxN / res.step;
    const int per = twocol ? 2 : 1;
    TMSFNCGrid1->setUpdatesEnabled(false);
    TMSFNCGrid1->clearContents();
    setgridsize(TMSFNCGrid1, per * M + 1, rows + 1);
    setgridcell(TMSFNCGrid1, 0, 0, "Samp size");
    for (int k = 1; k <= rows; ++k) setgridcell(TMSFNCGrid1, 0, k, QString::number(res.nv[k]));
    for (int i = 1; i <= M; ++i) {
        const int c = per * (i - 1) + 1;
        setgridcell(TMSFNCGrid1, c, 0, QString::fromStdString(arr->colnames[i - 1]));
        if (twocol) setgridcell(TMSFNCGrid1, c + 1, 0, table == 0 ? "Std.err 1s" : "Std.err 2s");
        for (int k = 1; k <= res.veclens[i]; ++k) {
            setgridcell(TMSFNCGrid1, c, k, fmt(rarefactvalue(res, index, k, i), 6));
            if (twocol) {
                const double s = conf == 1 ? res.sdv[k][i] : res.sdvopen[k][i];
                setgridcell(TMSFNCGrid1, c + 1, k, fmt(table == 1 ? 2 * s : s, 6));
            }
        }
    }
    TMSFNCGrid1->setUpdatesEnabled(true);
}

}  // namespace stelk
