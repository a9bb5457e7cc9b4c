#include "analyses/diversity/distinctUnit.h"

#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "analyses/diversity/samplecolumnsintake.h"
#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "numlib/nlmessage.h"
#include "numlib/random.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {
constexpr int DRAWBATCH = 1 << 16;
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

namespace {

// A, B and C of counts y whose non-zero entries are at the taxa listed in
// increasing order: the pairs with a zero count add exactly nothing, so the
// sums equal those over all taxa, term for term in the same order.
DistinctnessSums sparsesums(const TarrayDD& omega, const TarrayD& y, const std::vector<int>& present) {
    DistinctnessSums s;
    for (std::size_t a = 0; a < present.size(); ++a) {
        const int i = present[a];
        const double yi = y[i];
        s.C += yi * (yi - 1) / 2;
        const auto row = omega[static_cast<std::size_t>(i)];
        for (std::size_t b = 0; b < a; ++b) {
            const int j = present[b];
            const double xx = yi * y[j];
            s.A += row[static_cast<std::size_t>(j)] * xx;
            s.B += xx;
        }
    }
    return s;
}

}  // namespace

std::vector<DistinctResult> computedistinctness(const TarrayDD& x, int ntaxa, int nsamples, const TarrayDD& omega,
                                                int bootN, const std::function<void(int)>& progress) {
    std::vector<DistinctResult> res(nsamples + 1);
    // The pooled abundances (their running sums place an individual's number
    // in its taxon) and the pool of individuals, permuted across all draws.
    std::vector<double> cum(ntaxa + 1, 0.0);
    double individuals = 0;
    for (int i = 1; i <= ntaxa; ++i) {
        double pooled = 0;
        for (int s = 1; s <= nsamples; ++s) {
            const double v = abundance(x[i][s]);
            if (ismissing(v)) continue;
            pooled += v;
            individuals += std::trunc(v);
        }
        cum[i] = cum[i - 1] + pooled;
    }
    // The pool holds every individual: its size is checked before it is
    // made, and it bounds each sample's count too.
    if (!(individuals <= DISTINCT_MAX_INDIVIDUALS)) throw StelkError(distincttoomanymessage);
    const long long Nall = static_cast<long long>(individuals);
    std::vector<std::uint32_t> pool(static_cast<std::size_t>(Nall) + 1);
    for (long long k = 1; k <= Nall; ++k) pool[static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(k);

    TarrayD xs(ntaxa + 1), y(ntaxa + 1);
    TarrayD dser(bootN + 1), sser(bootN + 1);
    std::vector<double> draws(DRAWBATCH);
    std::vector<int> present;
    auto lastpoint = std::chrono::steady_clock::now();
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
            for (int i : present) y[i] = 0;
            present.clear();
            // The draws go in batches of the shared stream; a progress point
            // comes about every 20 ms, as a subsample may hold a handful of
            // individuals or millions.
            for (long long first = 1; first <= ns; first += DRAWBATCH) {
                if (progress && std::chrono::steady_clock::now() - lastpoint > std::chrono::milliseconds(20)) {
                    progress(static_cast<int>(100.0 * ((s - 1) * static_cast<double>(bootN) + b - 1) /
                                              (static_cast<double>(nsamples) * bootN)));
                    lastpoint = std::chrono::steady_clock::now();
                }
                const int count = static_cast<int>(std::min<long long>(DRAWBATCH, ns - first + 1));
                {
                    RandomStreamLock stream;
                    stream.uniforms(draws.data(), count);
                }
                // A partial Fisher-Yates shuffle: the k-th individual is
                // drawn from those not yet taken (slots k..Nall), so that the
                // subsample holds ns different individuals of the pool, as a
                // sample of the pooled community would.
                for (int q = 0; q < count; ++q) {
                    const long long kk = first + q;
                    const std::size_t k = static_cast<std::size_t>(kk);
                    const long long left = Nall - kk + 1;
                    const long long rr =
                        kk + std::min(static_cast<long long>(draws[static_cast<std::size_t>(q)] * left), left - 1);
                    std::swap(pool[k], pool[static_cast<std::size_t>(rr)]);
                    const double ind = pool[k];
                    // The first taxon whose running sum reaches the individual's number.
                    const int t = std::min(
                        static_cast<int>(std::lower_bound(cum.begin() + 1, cum.end(), ind) - cum.begin()), ntaxa);
                    if (y[t] == 0) present.push_back(t);
                    y[t] += 1;
                }
            }
            std::sort(present.begin(), present.end());
            const DistinctnessSums d = sparsesums(omega, y, present);
            // A subsample of one taxon has no pair of different taxa and
            // no distinctness: it is left out of the limits.
            if (d.B == 0) continue;
            ++valid;
            dser[valid] = d.A / (d.B + d.C);
            sser[valid] = d.A / d.B;
        }
        for (int i : present) y[i] = 0;
        present.clear();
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
    if (processing) return;
    TmyarrayP fresh = takesamplerows();
    if (!fresh) return;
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
    // Shown first, so that Stop and Esc reach the subsamples; a first
    // computation that was stopped or refused leaves no window.
    const bool shown = isVisible();
    show();
    if (!compute() && !shown) hide();
}

bool TdistinctForm::compute() {
    if (!arr) return false;
    std::vector<TarrayI> codes(levels + 1);
    for (int l = 1; l <= levels; ++l) codes[l] = arr->groupnums(l);
    // Ten thousand subsamples per sample take long: they run with the bar
    // and Stop, and the table changes only when they are all drawn.
    std::vector<DistinctResult> res;
    const bool done = runbusy([&](const BusyProgress& progress) {
        const TarrayDD omega = taxonomicdistances(codes, M);
        res = computedistinctness(arr->arr, M, N, omega, bootN, progress);
    });
    if (done) {
        const NumFormat fmt = resultformat();
        distinctGrid->clearContents();
        setgridsize(distinctGrid, N + 1, 7);
        const char* labels[] = {"Diversity", "Lower limit", "Upper limit", "Distinctness", "Lower limit", "Upper limit"};
        for (int r = 1; r <= 6; ++r) setgridcell(distinctGrid, 0, r, labels[r - 1]);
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
    }
    mainForm->freearray(arr);
    return done;
}

}  // namespace stelk
