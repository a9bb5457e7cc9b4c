/*
 * Turns point pairs into class means and fits model curves to them. Pairs enter through
 * SemiBinner::add, which keeps raw sums and counts per class; only result() divides them into
 * means, so binners filled apart can still be merged. calcbins feeds one binner from a table,
 * while binpairs fills one binner per block of rows and merges them in row order. semioptimize
 * takes the class means and tries each model and range, leaving nugget and scale to svdfit. Class
 * arrays are 1-based, with slot 0 unused.
 */
#include "semivariogram.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "nlmessage.h"
#include "parallel.h"
#include "stoppoll.h"
#include "svdfit.h"

namespace stelk {

const std::array<const char*, SEMI_MODEL_COUNT> semiModelCaptions = {"Spherical", "Exponential", "Gaussian",
                                                                      "Cubic"};

double semishape(double x, int model, double range) {
    // Both polynomial shapes reach exactly 1 at h = 1 (1.5 - 0.5, and 7 - 8.75 + 3.5 - 0.75), so
    // the switch to the constant leaves no jump.
    const double h = x / range;
    switch (model) {
        case 0: return h <= 1 ? 1.5 * h - 0.5 * h * h * h : 1.0;
        case 1: return 1 - std::exp(-h);
        case 2: return 1 - std::exp(-h * h);
        case 3: {
            if (h > 1) return 1.0;
            const double h2 = h * h, h3 = h2 * h, h5 = h3 * h2, h7 = h5 * h2;
            return 7 * h2 - 8.75 * h3 + 3.5 * h5 - 0.75 * h7;
        }
        default: return 0;
    }
}

double semimodel(double x, int model, const SemiParams& p) {
    if (model < 0 || model >= SEMI_MODEL_COUNT) return 0;
    return p.nugget + p.scale * semishape(x, model, p.range);
}

// The extra slot keeps index 0 free. A negative numbins still leaves one slot, and add then
// refuses every pair.
SemiBinner::SemiBinner(int numbins, double maxx)
    : numbins_(numbins),
      maxx_(maxx),
      dsum_(static_cast<std::size_t>(std::max(numbins, 0)) + 1, 0.0),
      ssum_(dsum_.size(), 0.0),
      n_(dsum_.size(), 0),
      hist_(dsum_.size(), 0) {}

void SemiBinner::merge(const SemiBinner& other) {
    for (std::size_t j = 1; j < dsum_.size() && j < other.dsum_.size(); ++j) {
        dsum_[j] += other.dsum_[j];
        ssum_[j] += other.ssum_[j];
        n_[j] += other.n_[j];
        hist_[j] += other.hist_[j];
    }
}

SemiBins SemiBinner::result() const {
    SemiBins b;
    b.numbins = std::max(numbins_, 0);
    b.maxx = maxx_;
    b.bindvec = TarrayD(dsum_.size(), 0.0);
    b.binsvec = TarrayD(dsum_.size(), 0.0);
    b.counts = hist_;
    b.pairs = n_;
    // An empty class keeps its zeros, which avoids 0 / 0; pairs tells it from a real mean of zero.
    for (std::size_t j = 1; j < dsum_.size(); ++j)
        if (n_[j] > 0) {
            b.bindvec[j] = dsum_[j] / static_cast<double>(n_[j]);
            b.binsvec[j] = ssum_[j] / static_cast<double>(n_[j]);
        }
    return b;
}

void calcbins(const TarrayD& dvec, const TarrayD& svec, int npairs, int numbins, double& maxx, TarrayD& bindvec,
              TarrayD& binsvec) {
    maxx = -2147483647.0;
    // The largest separation must be known before the first pair is added, because it sets the
    // class width.
    for (int i = 1; i <= npairs; ++i)
        if (dvec[i] > maxx) maxx = dvec[i];
    SemiBinner b(numbins, maxx);
    for (int i = 1; i <= npairs; ++i) b.add(dvec[i], svec[i]);
    SemiBins r = b.result();
    bindvec = std::move(r.bindvec);
    binsvec = std::move(r.binsvec);
}

SemiBins binpairs(int n, int numbins, double maxx, const std::function<void(int i, SemiBinner& into)>& row,
                  const std::function<void(double share)>& tick) {
    // Blocks of rows small enough for a look at Stop every few hundredths
    // of a second on tens of thousands of items; each keeps its own sums
    // until it is added.
    constexpr int blockrows = 32;
    // Item 1 has no earlier partner, so rows start at 2. For n = 34 the 33 rows make (33 + 31) /
    // 32 = 2 blocks: rows 2 to 33, and row 34 alone.
    const int blocks = n > 1 ? (n - 1 + blockrows - 1) / blockrows : 0;
    std::vector<std::unique_ptr<SemiBinner>> made(static_cast<std::size_t>(blocks));
    SemiBinner total(numbins, maxx);
    const NlProgress progress = [&tick](double share) {
        if (tick) tick(share);
        return true;
    };
    StopPoll poll(progress);
    parallelordered(
        blocks,
        [&](int k) {
            const int first = 2 + k * blockrows, last = std::min(n, first + blockrows - 1);
            // A block skipped here leaves its slot null, which the merging step tests.
            if (!poll.going(static_cast<double>(first) / n)) return;
            auto b = std::make_unique<SemiBinner>(numbins, maxx);
            for (int i = first; i <= last; ++i) row(i, *b);
            made[static_cast<std::size_t>(k)] = std::move(b);
        },
        [&](int k) {
            if (auto& b = made[static_cast<std::size_t>(k)]) {
                total.merge(*b);
                b.reset();
            }
        });
    // Must come before result(): after a stop, total lacks the skipped blocks.
    poll.rethrow();
    return total.result();
}

double semisserror(const TarrayD& bindvec, const TarrayD& binsvec, int numbins, int model, const SemiParams& p) {
    double ss = 0;
    for (int j = 1; j <= numbins; ++j) {
        const double e = binsvec[j] - semimodel(bindvec[j], model, p);
        ss += e * e;
    }
    return ss;
}

SemiFit semioptimize(const TarrayD& bindvec, const TarrayD& binsvec, int numbins, double maxx, bool refusefewbins) {
    constexpr int ma = 2;
    if (numbins < 1) throw StelkError("Too few points to calculate F and p");
    if (refusefewbins && numbins <= ma) throw StelkError("Too few points to calculate F and p");
    const auto rows = static_cast<std::size_t>(numbins) + 1;
    TarrayE a(ma + 1), w(ma + 1);
    TarrayEE u(rows, ma + 1), v(ma + 1, ma + 1);
    SemiFit best;
    bool found = false;
    for (int model = 0; model < SEMI_MODEL_COUNT; ++model) {
        for (int step = 0; step <= 1000; ++step) {
            // With maxx = 10 the trials run from 5 to 15 in steps of 0.01.
            const double range = maxx / 2 + step * maxx / 1000;
            const SvdBasis basis = [model, range](double x, TarrayE& p) {
                // A constant column and a shape column, so a[1] comes out as nugget and a[2] as
                // scale.
                p[1] = 1;
                p[2] = semishape(x, model, range);
            };
            double chisq = 0, r2 = 0, F = 0;
            std::int32_t err = 0;
            svdfit(bindvec, binsvec, numbins, a, ma, basis, u, v, w, chisq, r2, F, err, true);
            // A NaN taken as the first best would stay, since no later chisq compares less than
            // NaN.
            if (err != 0 || std::isnan(chisq)) continue;
            if (!found || chisq < best.chisq) {
                found = true;
                best.model = model;
                best.params = {a[1], a[2], range};
                best.chisq = chisq;
            }
        }
    }
    if (!found) throw StelkError("SVD did not converge");
    return best;
}

}  // namespace stelk
