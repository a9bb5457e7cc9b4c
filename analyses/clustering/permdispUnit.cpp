#include "analyses/clustering/permdispUnit.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "forms/graphplace.h"
#include "graph/grboxplot.h"
#include "graph/grcolors.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "app/selection.h"
#include "numlib/ordination.h"
#include "numlib/nlmessage.h"
#include "numlib/permutation.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

TarrayD centroiddistances(const TarrayDD& D, int M, int N, const TarrayI& groups, int pg, int& axes,
                          const PercentProgress& progress) {
    TarrayD d;
    TarrayDD v;
    principalcoordinates(D, M, 2, d, v, [&](double) {
        if (progress) progress(0);
        return true;
    });
    int k = std::min(M, N);
    while (k > 0 && !(d[k] >= 1e-30)) --k;
    axes = k;
    // Coordinates and the centroid of every group on each axis.
    TarrayDD x(M + 1, k + 1, 0.0);
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= k; ++j) x[i][j] = v[i][j] * std::sqrt(d[j]);
    TarrayDD centre(pg + 1, k + 1, 0.0);
    std::vector<int> n(pg + 1, 0);
    for (int i = 1; i <= M; ++i) {
        ++n[groups[i]];
        for (int j = 1; j <= k; ++j) centre[groups[i]][j] += x[i][j];
    }
    for (int g = 1; g <= pg; ++g)
        for (int j = 1; j <= k; ++j) centre[g][j] /= n[g];
    TarrayD z(M + 1, 0.0);
    for (int i = 1; i <= M; ++i) {
        double s = 0;
        for (int j = 1; j <= k; ++j) s += (x[i][j] - centre[groups[i]][j]) * (x[i][j] - centre[groups[i]][j]);
        z[i] = std::sqrt(s);
    }
    return z;
}

double dispersionF(const TarrayD& z, const TarrayI& labels, int n, int k, double* ssb, double* ssw) {
    std::vector<double> sum(k + 1, 0.0);
    std::vector<int> cnt(k + 1, 0);
    double grand = 0;
    for (int i = 1; i <= n; ++i) {
        sum[labels[i]] += z[i];
        ++cnt[labels[i]];
        grand += z[i];
    }
    grand /= n;
    double between = 0, within = 0;
    int groups = 0;
    for (int g = 1; g <= k; ++g) {
        if (cnt[g] == 0) continue;
        ++groups;
        const double m = sum[g] / cnt[g];
        between += cnt[g] * (m - grand) * (m - grand);
    }
    for (int i = 1; i <= n; ++i) {
        const double m = sum[labels[i]] / cnt[labels[i]];
        within += (z[i] - m) * (z[i] - m);
    }
    if (ssb) *ssb = between;
    if (ssw) *ssw = within;
    return (between / (groups - 1)) / (within / (n - groups));
}

PermdispResult permdisp(const PermdispInput& in, const PercentProgress& progress) {
    const int M = in.M, pg = in.pg;
    TarrayDD D;
    if (!rowdistances(in, allrows(M), D))
        throw StelkError("Error in distance computation");
    PermdispResult r;
    r.z = centroiddistances(D, M, in.N, in.groups, pg, r.axes, progress);
    if (progress) progress(50);
    r.F = dispersionF(r.z, in.groups, M, pg, &r.SSbetween, &r.SSwithin);
    r.MSbetween = r.SSbetween / (pg - 1);
    r.MSwithin = r.SSwithin / (M - pg);
    if (!(r.MSwithin >= 1e-30)) return r;
    r.ok = true;
    TarrayI group = in.groups;
    const int count = in.permutations;
    r.p = resamplingp(permutationcount(
                          count, r.F, group, [&](TarrayI& labels) { shufflelabels(labels, M); },
                          [&](const TarrayI& labels) { return dispersionF(r.z, labels, M, pg); }),
                      count);
    if (progress) progress(75);
    testgrouppairs(r.pairs, in.groups, M, pg, [&](const GroupPair& pair) {
        const int n = static_cast<int>(pair.rows.size());
        TarrayD pz(n + 1);
        for (int i = 1; i <= n; ++i) pz[i] = r.z[pair.rows[i - 1]];
        TarrayI labels = pair.codes;
        const double F = dispersionF(pz, labels, n, pg);
        const long long c = permutationcount(
            count, F, labels, [&](TarrayI& perm) { shufflelabels(perm, n); },
            [&](const TarrayI& perm) { return dispersionF(pz, perm, n, pg); });
        r.pairs.set(pair.a, pair.b, resamplingp(c, count), F);
        return true;
    });
    return r;
}

QString permdispreport(const PermdispResult& r, const PermdispInput& in, const NumFormat& fmt) {
    QString s = "<b>Test for equal multivariate dispersions</b><br><br><b><ind x=\"120\">Sum of sqrs<ind "
                "x=\"210\">df<ind x=\"250\">Mean square<ind x=\"350\"><i>F</i><ind x=\"450\"><i>p</i> "
                "(same)</b><br><b>Between groups:</b><ind x=\"120\">";
    s += fmt(r.SSbetween, 6) + "<ind x=\"210\">" + QString::number(in.pg - 1) + "<ind x=\"250\">" +
         fmt(r.MSbetween, 6) + "<ind x=\"350\">" + fmt(r.F, 4) + "<ind x=\"450\">" + fmt(r.p, 4) + "<br>";
    s += "<b>Within groups:</b><ind x=\"120\">" + fmt(r.SSwithin, 6) + "<ind x=\"210\">" +
         QString::number(in.M - in.pg) + "<ind x=\"250\">" + fmt(r.MSwithin, 6) + "<br>";
    s += "<b>Total:</b><ind x=\"120\">" + fmt(r.SSbetween + r.SSwithin, 6) + "<ind x=\"210\">" +
         QString::number(in.M - 1) + "<br><br>";
    return s;
}

TpermdispForm::TpermdispForm(QWidget* owner)
    : TgrouptestForm(owner, "Multivariate dispersion", "permdisp.html", QSize(720, 400),
                     {"F values", 0, 1000000, "Recompute", "Computing ..."}) {
    auto* plot = new QWidget;
    plot->setObjectName("TabItemPlot");
    auto* ph = new QVBoxLayout(plot);
    PaintBox1 = new grpaintbox(QSize(545, 314));
    PaintBox1->setObjectName("PaintBox1");
    ph->addWidget(PaintBox1, 1);
    graphsetButton = new QPushButton("Graph settings");
    graphsetButton->setObjectName("graphsetButton");
    ph->addWidget(graphsetButton, 0, Qt::AlignLeft);
    addgraphtab(plot, PaintBox1, "Box plot");

    // The table of the test shows whole: the window grows to it once
    // computed, as long as the user has not sized it.
    TMSFNCHTMLText1->fitcontent(true);
    connect(recomputeButton, &QPushButton::clicked, this, &TpermdispForm::compute);
    connect(graphsetButton, &QPushButton::clicked, this, [this] {
        if (PaintBox1->grc()) PaintBox1->showsettings();
    });
}

TpermdispForm::~TpermdispForm() = default;

void TpermdispForm::execute() {
    if (processing) return;
    // The distances, and the principal coordinates of them: the
    // double-centred matrix, the copy its eigenanalysis works on, the
    // eigenvectors and the reflections' store (half a matrix).
    TmyarrayP arr = groupedselection(6, "At least 6 rows required", 5);
    if (!arr) return;
    input_ = std::make_unique<PermdispInput>();
    input_->pg = arr->numgroups1;
    takegroups(arr, *input_);
    computed = false;
    show();
    compute();
}

void TpermdispForm::compute() {
    if (!input_ || processing) return;
    PermdispInput& in = *input_;
    if (!takeoptions(in)) return;
    const NumFormat fmt = resultformat();
    runbusy(
        [&](const BusyProgress& progress) {
            PermdispResult r = permdisp(in, progress);
            if (!r.ok) {
                TMSFNCHTMLText1->setReport("Zero within-group variance, test failed");
            } else {
                TMSFNCHTMLText1->setReport(permdispreport(r, in, fmt));
                result_ = std::move(r);
                computed = true;
            }
        },
        {recomputeButton});
    fillstringgrid();
    columnsplot();
}

void TpermdispForm::columnsplot() {
    if (!computed) return;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) {
        g.axes = true;
        g.xlabels = true;
        g.filledpoly = true;
        g.ylabeltext = "Dist. to centroid";
        g.discretecolorscheme = 1;
    }
    const int pg = input_->pg;
    g.xlabelstringlist = names_;
    g.M = pg;
    const std::vector<TColor> colours = getpalette(pg, g.discretecolorscheme);
    setscale(g);
    std::vector<bool> flags;
    for (int k = 1; k <= pg; ++k) {
        std::vector<double> v;
        for (int i = 1; i <= input_->M; ++i)
            if (input_->groups[i] == k) v.push_back(result_.z[i]);
        TarrayD t = TarrayD::fromRange(v.begin(), v.end());
        plotboxplot(g, t, k, 0.2, boxquartilesRounded, false, false, false, colours[k - 1], flags);
    }
    autoscale(g, true, true);
    g.xscalestart = 0;
    g.xscaleend = pg + 1;
    setscale(g);
    PaintBox1->endplot();
    // Every category keeps its whole name: a box too small for them at the
    // least text size keeps the size they need, and its place scrolls.
    keepcategoryroom(PaintBox1);
}

}  // namespace stelk
