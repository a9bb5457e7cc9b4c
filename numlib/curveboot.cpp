#include "curveboot.h"

#include "rtlrandom.h"
#include "vecstat.h"

namespace stelk {

namespace {

constexpr std::chrono::milliseconds steadypace{100};

}  // namespace

SteadyProgress::SteadyProgress(const std::function<void(int percent)>& progress, Tclock now)
    : progress_(progress), now_(now), last_(now()) {}

void SteadyProgress::report(int percent) {
    if (progress_) progress_(percent);
    last_ = now_();
}

void SteadyProgress::step(int percent) {
    if (progress_ && now_() - last_ >= steadypace) report(percent);
}

double curveabscissa(double minx, double maxx, int i) { return minx + (i - 1) * (maxx - minx) / (curvepoints - 1); }

void resamplepairs(const TarrayD& x, const TarrayD& y, int N, TarrayD& bx, TarrayD& by) {
    for (int i = 1; i <= N; ++i) {
        const int k = 1 + rtlRandom(N);
        bx[i] = x[k];
        by[i] = y[k];
    }
}

bool curvebootstrap(const std::function<bool(int r)>& attempt, const std::function<void(int percent)>& progress) {
    SteadyProgress pace(progress);
    int attempts = 0;
    for (int r = 1; r <= curvereplicates; ++r) {
        const int percent = static_cast<int>((r - 1) * 100 / curvereplicates);
        if (r % 200 == 0) pace.report(percent);
        bool ok = false;
        while (!ok) {
            if (++attempts > curveattempts) return false;
            ok = attempt(r);
            pace.step(percent);
        }
    }
    return true;
}

void replicatelimits(const TarrayDD& reps, int rows, int B, int lopos, int hipos, TarrayD& lo, TarrayD& hi) {
    lo = TarrayD(rows + 1);
    hi = TarrayD(rows + 1);
    TarrayD col(B + 1);
    for (int j = 1; j <= rows; ++j) {
        for (int q = 1; q <= B; ++q) col[q] = reps[j][q];
        sortvec(B, col);
        lo[j] = col[lopos];
        hi[j] = col[hipos];
    }
}

}  // namespace stelk
