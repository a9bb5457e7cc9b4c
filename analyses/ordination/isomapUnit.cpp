#include "analyses/ordination/isomapUnit.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "forms/distanceindex.h"
#include "numlib/eigen.h"
#include "numlib/linkernels.h"
#include "numlib/ordination.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {
constexpr double NOPATH = 2147483647.0;
}

int isomapneighbours(int n) {
    if (n <= 100) return n / 2 + 1;
    if (n <= 200) return 50;
    return n / 10 + 1;
}

TarrayDD isomapgeodesic(const TarrayDD& dist, int n, int k, const NlProgress& progress) {
    const auto n1 = static_cast<std::size_t>(n) + 1;
    // The paths are found in the result itself, through its flat row-major
    // store: the shortest-path loop is n^3 and must not pay for bounds
    // checks, and a second matrix of many rows would only add the time of
    // its copy, during which Stop is not looked at.
    TarrayDD out(n1, n1, 0.0);
    double* const G = out.data();
    auto at = [&](int i, int j) -> double& { return G[static_cast<std::size_t>(i) * n1 + static_cast<std::size_t>(j)]; };
    for (int i = 1; i <= n; ++i) {
        if (progress && i % 64 == 0 && !progress(0)) return TarrayDD();
        std::fill(&at(i, 1), &at(i, 1) + n, NOPATH);
        at(i, i) = 0;
    }
    // The k nearest rows of i, in the order that k scans for the nearest
    // unused row would take them: by distance, ties to the lower row
    // number; a distance that is not below the marker (the marker itself,
    // NaN) is never taken.
    std::vector<int> near;
    near.reserve(n1);
    for (int i = 1; i <= n; ++i) {
        if (progress && i % 64 == 0 && !progress(0)) return TarrayDD();
        const double* di = dist[i].data();
        near.clear();
        for (int j = 1; j <= n; ++j)
            if (j != i && di[j] < NOPATH) near.push_back(j);
        const auto take = static_cast<std::size_t>(std::clamp(k, 0, static_cast<int>(near.size())));
        const auto closer = [di](int a, int b) { return di[a] < di[b] || (di[a] == di[b] && a < b); };
        std::partial_sort(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(take), near.end(), closer);
        for (std::size_t t = 0; t < take; ++t) {
            const int j = near[t];
            at(i, j) = at(j, i) = di[j];
        }
    }
    // Floyd-Warshall, the intermediate row outermost.
    for (int m = 1; m <= n; ++m) {
        if (progress && !progress(static_cast<double>(m - 1) / n)) return TarrayDD();
        for (int i = 1; i <= n; ++i) {
            const double im = at(i, m);
            if (im == NOPATH) continue;
            double* row = G + static_cast<std::size_t>(i) * n1;
            const double* mrow = G + static_cast<std::size_t>(m) * n1;
            if (i == m) {
                for (int j = 1; j <= n; ++j)
                    if (mrow[j] != NOPATH && row[j] > im + mrow[j]) row[j] = im + mrow[j];
                continue;
            }
            linkernels::relaxpaths(row + 1, mrow + 1, im, NOPATH, static_cast<std::size_t>(n));
        }
    }
    return out;
}

IsomapResult computeIsomap(const TarrayDD& dist, int n, int k, const NlProgress& progress) {
    // Shares of the time: the shortest paths, then the eigenanalysis.
    constexpr double paths = 0.4;
    bool going = true;
    auto part = [&progress, &going](double from, double share) -> NlProgress {
        if (!progress) return {};
        return [&progress, &going, from, share](double f) { return going = going && progress(from + share * f); };
    };
    TarrayDD G = isomapgeodesic(dist, n, k, part(0, paths));
    // Each pass over the n x n matrices below takes a moment on many rows.
    const NlProgress between = part(paths, 0);
    auto stopped = [&between] { return between && !between(0); };
    if (!going || stopped()) return {};
    // On a loaded machine even one pass over the whole matrix takes a
    // while: Stop is looked at every block of rows.
    for (int i = 1; i <= n; ++i) {
        if (i % 64 == 0 && stopped()) return {};
        for (int j = 1; j <= n; ++j) G[i][j] = G[i][j] * -0.5 * G[i][j];
    }
    transform(G);
    if (stopped()) return {};
    // Distances so large that their squares overflow leave nothing to
    // decompose: refused before the eigen step would meet them.
    for (int i = 1; i <= n; ++i) {
        if (i % 64 == 0 && stopped()) return {};
        for (int j = 1; j <= n; ++j)
            if (!std::isfinite(G[i][j])) throw StelkError("The values are too large to compute with.");
    }
    // The Householder and QL decomposition at every size: it gives the
    // eigenvectors the Jacobi rotations would (up to their signs) more
    // accurately and many times faster; the rotations remain the fallback
    // when it does not converge.
    const auto n1 = static_cast<std::size_t>(n) + 1;
    TarrayD d(n1, 0.0);
    TarrayDD v(n1, n1, 0.0);
    if (stopped()) return {};
    {
        TarrayDD copy = G;
        std::int32_t iter = 0;
        eigensym(copy, n, d, v, iter, true, part(paths, 1 - paths));
        if (iter == 100000) {
            std::int32_t nrot = 0;
            jacobieigen(G, n, d, v, nrot, part(paths, 1 - paths));
        }
        if (!going) return {};
    }
    eigsort(d, v, n);
    IsomapResult r;
    r.d = std::move(d);
    r.ordvecs = TarrayDD(n1, 3, 0.0);
    for (int i = 1; i <= n; ++i)
        for (int c = 1; c <= 2 && c <= n; ++c) r.ordvecs[i][c] = v[i][c];
    return r;
}

TisomapForm::TisomapForm(QWidget* owner)
    : TembeddingForm(owner, "ISOMAP", "isomap.html", QSize(640, 495), QSize(461, 429)) {
    QVBoxLayout* panel = this->panel();
    panel->addWidget(new QLabel("Embed neighbors:"));
    embednNumber = new QSpinBox;
    embednNumber->setObjectName("embednNumber");
    embednNumber->setRange(1, 2000);
    panel->addWidget(embednNumber);
    finishpanel();
    connect(recomputeButton, &QPushButton::clicked, this, &TisomapForm::recompute);
}

TisomapForm::~TisomapForm() = default;

void TisomapForm::execute() {
    // A menu command must not swap the data under a running computation.
    if (processing) return;
    if (!takeselection("ISOMAP handles maximum 10000 rows")) return;
    embednNumber->setValue(isomapneighbours(n));
    forgetresults();
    columnsplot();
    show();
}

void TisomapForm::recompute() {
    if (!arr || processing) return;
    // The index may ask the user (Mixed), so it is fixed here; the
    // distances, the shortest paths and the eigenanalysis of many rows take
    // long and run in the background with Stop, while the window shows its
    // previous results.
    auto job = std::make_shared<OrdinationDistanceJob>();
    if (!ordinationdistancejob(*arr, corrCombo->currentIndex(), this, *job, embeddingothers)) return;
    auto fresh = std::make_shared<TarrayDD>();
    auto ok = std::make_shared<bool>(false);
    const int k = embednNumber->value(), rows = n;
    auto out = std::make_shared<IsomapResult>();
    startbackground(
        [job, fresh, ok, out, rows, k](const BusyProgress& progress) {
            if (!ordinationdistances(*job, *fresh, [&progress] { progress(-1); })) return;
            *out = computeIsomap(*fresh, rows, k, [&progress](double f) {
                progress(static_cast<int>(100 * f));
                return true;
            });
            *ok = true;
        },
        [this, fresh, ok, out] {
            if (!*ok) return;
            dist = std::move(*fresh);
            res = std::move(*out);
            computed = true;
            fillscores(res.ordvecs);
            columnsplot();
        },
        {recomputeButton});
}

void TisomapForm::plotcoordinates(TarrayD& x, TarrayD& y) const {
    // A negative eigenvalue has no real root: its axis collapses to 0
    // rather than losing every point to an undefined value.
    const double s1 = res.d[1] > 0 ? std::sqrt(res.d[1]) : 0;
    const double s2 = n >= 2 && res.d[2] > 0 ? std::sqrt(res.d[2]) : 0;
    for (int i = 1; i <= n; ++i) {
        x[i] = res.ordvecs[i][1] * s1;
        y[i] = res.ordvecs[i][2] * s2;
    }
}

}  // namespace stelk
