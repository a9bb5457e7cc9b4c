#include "analyses/morphometrics/multallometryUnit.h"

#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "app/mainUnit.h"
#include "forms/backgroundTask.h"
#include "forms/graphplace.h"
#include "forms/landmarkcells.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "graph/grsymbols.h"
#include "numlib/nlmessage.h"
#include "numlib/parallel.h"
#include "numlib/pcacommon.h"
#include "numlib/rtlrandom.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {

inline std::size_t sz(int n) { return static_cast<std::size_t>(n) + 1; }

// The first principal component of the column-centred X (M x N): the
// percentage of variance it carries and each loading over their mean. False
// when the decomposition failed. Rows that are all alike have no first
// component (their centred values are rounding at most): *variance is then
// false and the coefficients are not numbers.
bool pc1coefficients(TarrayDD X, int M, int N, bool quiet, TarrayD& coeffs, double* percent, bool* variance) {
    const double negligible = negligiblebound(X, M, N);
    centrecolumns(X, M, N);
    TarrayD d;
    TarrayDD V;
    const int K = thinsvdeigen(X, M, N, d, V, quiet);
    if (K == 0) return false;
    double total = 0;
    for (int j = 1; j <= K; ++j) total += std::fabs(d[j]);
    coeffs = TarrayD(sz(N), std::nan(""));
    *variance = total > negligible;
    if (!*variance) return true;
    double mean = 0;
    for (int j = 1; j <= N; ++j) mean += V[j][1];
    mean /= N;
    for (int j = 1; j <= N; ++j) coeffs[j] = V[j][1] / mean;
    if (percent) *percent = 100 * d[1] / total;
    return true;
}

constexpr TColor blue = 0xFF0000FFu;

}  // namespace

MultallometryResult computeMultallometry(const TarrayDD& logs, int M, int N, const std::function<void(int)>& tick) {
    MultallometryResult r;
    r.M = M;
    r.N = N;
    bool variance = false;
    if (!pc1coefficients(logs, M, N, false, r.coeffs, &r.pc1percent, &variance)) throw StelkError("");
    if (!variance) throw StelkError("Total variance is zero");

    const int B = allometryreplicates;
    TarrayDD C(sz(N), sz(B), 0.0);  // the replicates' coefficients, one row per variable
    // Rows are drawn on this thread in replicate order, so that a seed
    // repeats a run; the decompositions of a batch run on all cores. Large
    // blocks take one decomposition per core between ticks, so that the
    // interface is never held for long (the batches do not change the
    // draws). Each replicate copies its M x N rows as well as decomposing
    // them: on 200,000 rows of four variables the copy alone makes a
    // replicate take a large part of a second on a busy machine.
    const bool large = static_cast<double>(M) * N * std::min(M, N) > 1e7 || static_cast<double>(M) * N > 1e5;
    const int batch = large ? parallelthreads() : std::max(16, 4 * parallelthreads());
    std::vector<int> rows;
    std::atomic<bool> failed{false};
    for (int first = 1; first <= B && !failed; first += batch) {
        if (tick) tick(static_cast<int>(static_cast<long long>(first - 1) * 100 / B));
        const int count = std::min(batch, B - first + 1);
        rows.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(M));
        for (int& q : rows) q = rtlRandom(M) + 1;
        parallelfor(count, [&](int b) {
            TarrayDD X(sz(M), sz(N), 0.0);
            const int* drawn = rows.data() + static_cast<std::size_t>(b) * static_cast<std::size_t>(M);
            for (int i = 1; i <= M; ++i)
                for (int j = 1; j <= N; ++j) X[i][j] = logs[drawn[i - 1]][j];
            TarrayD c;
            bool varies = false;
            // A replicate of one row drawn M times has no coefficients, and
            // its variables no interval.
            if (!pc1coefficients(std::move(X), M, N, true, c, nullptr, &varies)) {
                failed = true;
                return;
            }
            for (int j = 1; j <= N; ++j) C[j][first + b] = c[j];
        });
    }
    if (failed) {
        nlmessage("SVD did not converge");
        return r;
    }
    r.bootstrapped = true;
    r.perc5 = TarrayD(sz(N), 0.0), r.perc95 = TarrayD(sz(N), 0.0);
    r.lo = TarrayD(sz(N), 0.0), r.hi = TarrayD(sz(N), 0.0);
    r.interval.assign(sz(N), false);
    const int l = static_cast<int>((B + 1) * 0.025), h = static_cast<int>((B + 1) * 0.975);
    TarrayD e(sz(B), 0.0);
    for (int j = 1; j <= N; ++j) {
        bool finite = std::isfinite(r.coeffs[j]);
        for (int b = 1; b <= B; ++b) {
            e[b] = C[j][b];
            finite = finite && std::isfinite(e[b]);
        }
        if (!finite) continue;
        sortvec(B, e);
        r.perc5[j] = e[l];
        r.perc95[j] = e[h];
        r.lo[j] = 2 * r.coeffs[j] - r.perc95[j];
        r.hi[j] = 2 * r.coeffs[j] - r.perc5[j];
        r.interval[static_cast<std::size_t>(j)] = true;
    }
    return r;
}

// ---- The window ------------------------------------------------------------------

TmultallometryForm::TmultallometryForm(QWidget* owner)
    : TtabbedForm(owner, "Multivariate allometry", "multallometry.html", QSize(541, 409)) {
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Plot", QSize(381, 343), "PaintBox1", &panel);
    panel->addWidget(new QLabel("Var. % on PC1:"));
    varLabel = new QLabel;
    varLabel->setObjectName("varLabel");
    panel->addWidget(varLabel);
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    panel->addStretch();
    TMSFNCGrid1 = addgridtab("Numbers", "TMSFNCGrid1");
    setgridsize(TMSFNCGrid1, 4, 1);
}

void TmultallometryForm::execute() {
    if (processing) return;
    TmyarrayP fresh = fetchselection();
    if (!fresh) return;
    const int m = fresh->numrows, n = fresh->numcolumns;
    if (m < 2 || n < 2) return refuse(fresh, "At least two rows and columns must be selected");
    // A missing cell is no measurement, and its marker no value to take the
    // logarithm of.
    try {
        refusemissingcells(fresh->arr, m, n, fresh->rownames, fresh->colnames);
    } catch (const StelkError& e) {
        return refuse(fresh, QString::fromStdString(e.what()));
    }
    TarrayDD logs(sz(m), sz(n), 0.0);
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= n; ++j) {
            if (!(fresh->arr[i][j] > 0)) return refuse(fresh, "Zero or negative values not allowed");
            logs[i][j] = std::log(fresh->arr[i][j]);
        }
    MultallometryResult r;
    // Each batch of replicates of many rows takes a while on all cores: the
    // work runs on the pool, and the window answers between its ticks too.
    const bool ok = runbusy([&](const BusyProgress& progress) {
        runpooled([&](const BusyProgress& tick) { r = computeMultallometry(logs, m, n, tick); }, progress);
    });
    // A window on screen keeps its results until new ones exist.
    if (!ok) {
        if (mainForm) mainForm->freearray(fresh);
        return;
    }
    adoptarray(std::move(fresh));
    M = m;
    N = n;
    res = std::move(r);
    computed = true;
    varLabel->setText(mainForm->myfloat(res.pc1percent, 4, 2));
    columnsplot();
    filltable();
    show();
}

void TmultallometryForm::filltable() {
    TMSFNCGrid1->clearContents();
    setgridsize(TMSFNCGrid1, 4, N + 1);
    setgridcell(TMSFNCGrid1, 1, 0, "Coeff.");
    setgridcell(TMSFNCGrid1, 2, 0, "Lo");
    setgridcell(TMSFNCGrid1, 3, 0, "Hi");
    auto cell = [](double v) { return std::isfinite(v) ? mainForm->myfloat(v, 4, 2) : QString(); };
    for (int j = 1; j <= N; ++j) {
        setgridcell(TMSFNCGrid1, 0, j, colname(j));
        setgridcell(TMSFNCGrid1, 1, j, cell(res.coeffs[j]));
        if (!res.bootstrapped || !res.interval[static_cast<std::size_t>(j)]) continue;
        setgridcell(TMSFNCGrid1, 2, j, cell(res.lo[j]));
        setgridcell(TMSFNCGrid1, 3, j, cell(res.hi[j]));
    }
}

void TmultallometryForm::columnsplot() {
    if (!computed) return;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) g.axes = true;
    g.xlabels = true;
    g.M = N;
    g.xlabelstringlist.clear();
    for (int j = 1; j <= N; ++j) g.xlabelstringlist << colname(j);
    g.ylabeltext = "Allometric coefficient";
    setscale(g);
    for (int i = 1; i <= N; ++i) {
        if (res.bootstrapped && res.interval[static_cast<std::size_t>(i)]) {
            const double lo = res.lo[i], hi = res.hi[i];
            addline(g, i, lo, i, hi, 1, blue, dashstyle::Solid, -1);
            addline(g, i - 0.1, lo, i + 0.1, lo, 1, blue, dashstyle::Solid, -1);
            addline(g, i - 0.1, hi, i + 0.1, hi, 1, blue, dashstyle::Solid, -1);
        }
        if (std::isfinite(res.coeffs[i])) adddot(g, i, res.coeffs[i], 1, blue);
    }
    autoscale(g, true, true);
    g.xscalestart = 0;
    g.xscaleend = N + 1;
    setscale(g);
    PaintBox1->endplot();
    keepcategoryroom(PaintBox1);
}

}  // namespace stelk
