#include "analyses/diversity/distinctUnit.h"

#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "forms/valuerange.h"
#include "numlib/random.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {
double abundance(double v) { return ismissing(v) ? v : std::max(v, 0.0); }  // negative counts as 0
}  // namespace

TarrayDD taxonomicdistances(const std::vector<TarrayI>& codes, int ntaxa) {
    const int levels = static_cast<int>(codes.size()) - 1;
    TarrayDD omega(ntaxa + 1, ntaxa + 1);
    for (int i = 1; i <= ntaxa; ++i)
        for (int j = 1; j < i; ++j) {
            int w = levels + 1;
            for (int l = 1; l <= levels; ++l)
                if (codes[l][i] == codes[l][j]) {
                    w = l;
                    break;
                }
            omega[i][j] = omega[j][i] = w;
        }
    return omega;
}

DistinctnessSums distinctnesssums(const TarrayDD& omega, const TarrayD& x) {
    DistinctnessSums s;
    const int n = static_cast<int>(x.count());
    for (int i = 1; i <= n; ++i) {
        if (ismissing(x[i])) continue;
        s.C += x[i] * (x[i] - 1) / 2;
        for (int j = 1; j < i; ++j) {
            if (ismissing(x[j])) continue;
            const double xx = x[i] * x[j];
            s.A += omega[i][j] * xx;
            s.B += xx;
        }
    }
    return s;
}

std::vector<DistinctResult> computedistinctness(const TarrayDD& x, int ntaxa, int nsamples, const TarrayDD& omega,
                                                int bootN) {
    std::vector<DistinctResult> res(nsamples + 1);
    // The pooled abundances (their running sums place an individual's number
    // in its taxon) and the pool of individuals, permuted across all draws.
    std::vector<double> cum(ntaxa + 1, 0.0);
    long long Nall = 0;
    for (int i = 1; i <= ntaxa; ++i) {
        double pooled = 0;
        for (int s = 1; s <= nsamples; ++s) {
            const double v = abundance(x[i][s]);
            if (ismissing(v)) continue;
            pooled += v;
            Nall += static_cast<long long>(std::trunc(v));
        }
        cum[i] = cum[i - 1] + pooled;
    }
    std::vector<long long> pool(Nall + 1);
    for (long long k = 1; k <= Nall; ++k) pool[k] = k;

    TarrayD xs(ntaxa + 1), y(ntaxa + 1);
    TarrayD dser(bootN + 1), sser(bootN + 1);
    for (int s = 1; s <= nsamples; ++s) {
        long long ns = 0;
        for (int i = 1; i <= ntaxa; ++i) {
            xs[i] = abundance(x[i][s]);
            if (!ismissing(xs[i])) ns += static_cast<long long>(std::trunc(xs[i]));
        }
        const DistinctnessSums obs = distinctnesssums(omega, xs);
        DistinctResult& r = res[s];
        if (obs.B == 0) continue;
        r.present = true;
        r.delta = obs.A / (obs.B + obs.C);
        r.deltastar = obs.A / obs.B;

        int valid = 0;
        for (int b = 1; b <= bootN; ++b) {
            y.fill(0);
            for (long long k = 1; k <= ns; ++k) {
                const long long rr = static_cast<long long>(uniformdeviate() * Nall) + 1;
                std::swap(pool[k], pool[rr]);
                const double ind = static_cast<double>(pool[k]);
                // The first taxon whose running sum reaches the individual's number.
                const int t = static_cast<int>(std::lower_bound(cum.begin() + 1, cum.end(), ind) - cum.begin());
                y[std::min(t, ntaxa)] += 1;
            }
            const DistinctnessSums d = distinctnesssums(omega, y);
            // A subsample of one taxon has no pair of different taxa and
            // no distinctness: it is left out of the limits.
            if (d.B == 0) continue;
            ++valid;
            dser[valid] = d.A / (d.B + d.C);
            sser[valid] = d.A / d.B;
        }
        if (valid == 0) continue;
        sortvec(valid, dser);
        sortvec(valid, sser);
        const int lo = std::max(1, static_cast<int>(valid * 0.025)), hi = std::max(1, static_cast<int>(valid * 0.975));
        r.limits = true;
        r.deltalo = dser[lo];
        r.deltahi = dser[hi];
        r.starlo = sser[lo];
        r.starhi = sser[hi];
    }
    return res;
}

TdistinctForm::TdistinctForm(QWidget* owner)
    : TanalysisForm(owner, "Taxonomic distinctness with pooled 95% conf.", "distinctness.html", QSize(480, 260)) {
    distinctGrid = makeResultGrid("distinctGrid");
    contentLayout()->addWidget(distinctGrid, 1);
}

TdistinctForm::~TdistinctForm() = default;

void TdistinctForm::execute() {
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    if (!magnitudesok(*fresh)) return;
    if (fresh->numrows < 2) {
        showError("At least two rows must be selected");
        mainForm->freearray(fresh);
        return;
    }
    if (fresh->numgroups < 1) {
        showError("At least one Group column must be included");
        mainForm->freearray(fresh);
        return;
    }
    arr = std::move(fresh);
    bootN = 10000;
    M = arr->numrows;
    N = arr->numcolumns;
    levels = arr->numgroups;
    distinctGrid->clearContents();
    setgridsize(distinctGrid, N + 1, 7);
    const char* labels[] = {"Diversity", "Lower limit", "Upper limit", "Distinctness", "Lower limit", "Upper limit"};
    for (int r = 1; r <= 6; ++r) setgridcell(distinctGrid, 0, r, labels[r - 1]);
    compute();
    show();
}

void TdistinctForm::compute() {
    if (!arr) return;
    std::vector<TarrayI> codes(levels + 1);
    for (int l = 1; l <= levels; ++l) codes[l] = arr->groupnums(l);
    const TarrayDD omega = taxonomicdistances(codes, M);
    const std::vector<DistinctResult> res = computedistinctness(arr->arr, M, N, omega, bootN);
    const NumFormat fmt = resultformat();
    for (int s = 1; s <= N; ++s) {
        setgridcell(distinctGrid, s, 0, QString::fromStdString(arr->colnames[s - 1]));
        for (int r = 1; r <= 6; ++r) setgridcell(distinctGrid, s, r, QString());
        const DistinctResult& d = res[s];
        if (!d.present) continue;
        setgridcell(distinctGrid, s, 1, fmt(d.delta, 4));
        setgridcell(distinctGrid, s, 4, fmt(d.deltastar, 4));
        if (!d.limits) continue;
        setgridcell(distinctGrid, s, 2, fmt(d.deltalo, 4));
        setgridcell(distinctGrid, s, 3, fmt(d.deltahi, 4));
        setgridcell(distinctGrid, s, 5, fmt(d.starlo, 4));
        setgridcell(distinctGrid, s, 6, fmt(d.starhi, 4));
    }
    mainForm->freearray(arr);
}

}  // namespace stelk
