#include "analyses/spatial/quadratcountUnit.h"

#include <QVBoxLayout>
#include <cmath>
#include <cstdint>
#include <memory>

#include "app/mainUnit.h"
#include "numlib/distrib.h"
#include "numlib/nlmessage.h"
#include "numlib/parallel.h"
#include "numlib/rtlrandom.h"
#include "numlib/specfunc.h"
#include "platform/reportview.h"

namespace stelk {

// ---- Compute half ---------------------------------------------------------------

namespace {

// xoshiro256** (Blackman & Vigna 2018), seeded through splitmix64: fast
// enough for 10^9 draws of the permutation test.
class FastStream {
public:
    explicit FastStream(std::uint64_t seed) {
        for (auto& s : s_) {
            seed += 0x9e3779b97f4a7c15ull;
            std::uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
            s = z ^ (z >> 31);
        }
    }
    // Uniform in [0, n) by the high half of a 64 x 64-bit product.
    std::uint32_t below(std::uint32_t n) {
        return static_cast<std::uint32_t>((static_cast<unsigned __int128>(next()) * n) >> 64);
    }

private:
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::uint64_t next() {
        const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
        const std::uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = rotl(s_[3], 45);
        return result;
    }
    std::uint64_t s_[4];
};

double morisita(int q, double S, double N) { return q * (S - N) / (N * N - N); }

// Draws of the permutation test between two looks for a stop.
constexpr std::int64_t drawrun = std::int64_t(1) << 24;

}  // namespace

QuadratCountResult quadratindices(const std::vector<double>& counts) {
    QuadratCountResult r;
    r.q = static_cast<int>(counts.size());
    if (r.q < 3) throw StelkError("At least 3 values required");
    double S = 0;
    for (double x : counts) {
        r.N += x;
        S += x * x;
    }
    // Counts whose total or sum of squares leaves the range of doubles
    // (1e308), or whose total cannot be scattered one individual at a time,
    // have no index to compute.
    if (!std::isfinite(S) || !std::isfinite(r.N) || r.N > maxindividuals) throw StelkError(toolargemessage);
    // Id divides by N (N - 1) and the permutation test needs two individuals.
    if (r.N < 2) throw StelkError("The total count must be at least 2");
    const double q = r.q, N = r.N;
    r.Id = morisita(r.q, S, N);
    r.F = (r.Id * (N - 1) + q - N) / (q - 1);
    // Twice the smaller tail of F(q - 1, 99999), each tail computed directly:
    // one minus the other would lose a small p (5e-19 would show as 0).
    const double d1 = q - 1, d2 = 99999;
    const double upper = incbetareg(d2 / 2, d1 / 2, d2 / (d2 + d1 * r.F));
    const double lower = incbetareg(d1 / 2, d2 / 2, d1 * r.F / (d1 * r.F + d2));
    r.prandom = std::min(1.0, 2 * std::min(upper, lower));
    int err = 0;
    r.Mu = (getchi2(q - 1, 0.975, err) - q + N) / (N - 1);
    r.Mc = (getchi2(q - 1, 0.025, err) - q + N) / (N - 1);
    const double Id = r.Id, Mu = r.Mu, Mc = r.Mc;
    if (Id > Mc && Mc > 1)
        r.Ip = 0.5 + 0.5 * (Id - Mc) / (q - Mc);
    else if (Mc > Id && Id >= 1)
        r.Ip = 0.5 * (Id - 1) / (Mc - 1);
    else if (1 > Id && Id > Mu)
        r.Ip = -0.5 * (Id - 1) / (Mu - 1);
    else if (1 > Mu && Mu > Id)
        r.Ip = -0.5 + 0.5 * (Id - Mu) / Mu;
    else
        r.Ip = 0;
    return r;
}

double quadratpermutation(int q, double N, double Id, int replicates, const std::function<void(int)>& progress) {
    // Checked before the cast: a total that is not a number or beyond the
    // limit has no integer count of individuals.
    if (!(N <= maxindividuals)) throw StelkError(toolargemessage);
    const auto individuals = N > 0 ? static_cast<std::int64_t>(std::trunc(N)) : std::int64_t(0);
    const double n = static_cast<double>(individuals);
    const double observed = std::fabs(Id - 1);
    constexpr int batch = 64;
    const int batches = (replicates + batch - 1) / batch;
    // Seeds are drawn before the batches run, so that no worker waits for
    // the run-time generator's lock.
    std::vector<std::uint64_t> seeds(static_cast<std::size_t>(batches));
    for (auto& s : seeds)
        s = (static_cast<std::uint64_t>(rtlRandom() * 4294967296.0) << 32) ^
            static_cast<std::uint64_t>(rtlRandom() * 4294967296.0);
    std::vector<int> exceed(static_cast<std::size_t>(batches), 0);
    // Batches in groups, so that progress (and a request to stop) comes
    // several times a second even for large totals.
    const int group = std::max(1, std::min(batches, parallelthreads() * 2));
    for (int first = 0; first < batches; first += group) {
        if (progress) progress(static_cast<int>(100.0 * first / batches));
        const int count = std::min(group, batches - first);
        parallelfor(count, [&](int k) {
            const int b = first + k;
            FastStream stream(seeds[static_cast<std::size_t>(b)]);
            std::vector<std::int64_t> cells(static_cast<std::size_t>(q));
            const int reps = std::min(batch, replicates - b * batch);
            int hits = 0;
            // A stop is looked for after every run of draws, counted across
            // replicates too: 64 replicates of ten million individuals, each
            // below one run, went seconds without a look.
            std::int64_t unlooked = 0;
            for (int rep = 0; rep < reps; ++rep) {
                std::fill(cells.begin(), cells.end(), 0);
                for (std::int64_t done = 0; done < individuals; done += drawrun) {
                    if (unlooked >= drawrun && progress) {
                        progress(-1);
                        unlooked = 0;
                    }
                    const std::int64_t end = std::min(individuals, done + drawrun);
                    for (std::int64_t i = done; i < end; ++i) ++cells[stream.below(static_cast<std::uint32_t>(q))];
                    unlooked += end - done;
                }
                double S = 0;
                for (std::int64_t c : cells) S += static_cast<double>(c) * static_cast<double>(c);
                if (std::fabs(morisita(q, S, n) - 1) > observed) ++hits;
            }
            exceed[static_cast<std::size_t>(b)] = hits;
        });
    }
    int total = 0;
    for (int h : exceed) total += h;
    return (total + 1.0) / (replicates + 1.0);
}

QString quadratcountreport(const QuadratCountResult& r) {
    auto line = [](const char* label, double v) {
        return QString("%1<ind x=\"150\">%2<br>").arg(label, mainForm->myfloat(v, 6, 2));
    };
    return line("<b>Morisita index:</b>", r.Id) + line("<b><i>F</i>:</b>", r.F) +
           line("<b><i>p</i> (random):</b>", r.prandom) + line("<b><i>p</i> (permut):</b>", r.ppermut) + "<br>" +
           line("<b>Uniform index:</b>", r.Mu) + line("<b>Clumped index:</b>", r.Mc) +
           line("<b>Standardized Morisita:</b>", r.Ip);
}

// ---- Window half -------------------------------------------------------------------

TquadratcountForm::TquadratcountForm(QWidget* owner)
    : TtimeseriesForm(owner, "Quadrat counts", "quadracount.html", QSize(541, 255)) {
    setObjectName("quadratcountForm");
    quadcount_HTMLText = new TreportView(this);
    quadcount_HTMLText->setObjectName("quadcount_HTMLText");
    contentLayout()->addWidget(quadcount_HTMLText);
    setsingleoutput(quadcount_HTMLText);
}

void TquadratcountForm::execute() {
    if (processing) return;
    TcolumnsP fresh = fetchcolumns();
    if (!fresh) return;
    if (fresh->numcolumns != 1) return refuse(fresh, "One column must be selected");
    const Tcolumn& c = *fresh->columnlist[0];
    std::vector<double> counts;
    for (int i = 1; i <= c.nall; ++i)
        if (c.vec[i] != MISSING) counts.push_back(c.vec[i]);
    auto out = std::make_shared<QuadratCountResult>();
    try {
        *out = quadratindices(counts);
    } catch (const StelkError& e) {
        return refuse(fresh, QString::fromStdString(e.what()));
    }
    adoptcolumns(std::move(fresh));
    quadcount_HTMLText->setReport("Computing ...");
    show();
    startbackground(
        [out](const Progress& progress) {
            out->ppermut = quadratpermutation(out->q, out->N, out->Id, 9999, progress);
        },
        [this, out] {
            res = *out;
            quadcount_HTMLText->setReport(quadratcountreport(res));
        });
}

}  // namespace stelk
