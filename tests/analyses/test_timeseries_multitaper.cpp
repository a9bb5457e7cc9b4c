#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "analyses/timeseries/multitaper2Unit.h"
#include "multitaper2Reference.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "forms/virtualGrid.h"
#include "graph/grpaintbox.h"
#include "numlib/multitaper.h"
#include "numlib/nlmessage.h"
#include "platform/eventloop.h"
#include "sheetfill.h"
#include "support/testdialogs.h"
#include "support/threadcount.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

// The test series of the references: x_i = sin(2 pi 0.1 i) + 0.5 cos(0.37 i^2)
// + 0.01 i, i = 1..N.
TarrayD testseries(int N) {
    TarrayD x(static_cast<std::size_t>(N) + 1);
    for (int i = 1; i <= N; ++i) x[i] = std::sin(2 * M_PI * 0.1 * i) + 0.5 * std::cos(0.37 * i * i) + 0.01 * i;
    return x;
}

double rel(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

}  // namespace

TEST(TimeseriesMultitaper, TablesAreTheScipyQuantiles) {
    // SciPy 1.10, full precision: chi2.ppf(q, nu) / nu and f.ppf(q, 2, d).
    struct Case { double table, scipy; };
    const Case cases[] = {
        {chi2factor(6, 3), 2.0985978739573294},  {chi2factor(10, 2), 1.5987179172105264},
        {chi2factor(10, 3), 1.8307038053275146}, {chi2factor(10, 4), 2.3209251158954354},
        {chi2factor(2, 5), 6.907755278982137},   {chi2factor(16, 1), 0.9586561803126005},
        {fquantile2(4, 3), 6.944271909999155},   {fquantile2(8, 3), 4.458970107524511},
        {fquantile2(8, 4), 8.649110640673515},   {fquantile2(8, 5), 11.04241237234557},
        {fquantile2(8, 6), 18.493653007613958},  {fquantile2(14, 1), 0.7286265957166864},
    };
    for (const Case& c : cases) EXPECT_LT(rel(c.table, c.scipy), 6e-4) << c.scipy;
}

TEST(TimeseriesMultitaper, SpectrumBackgroundAndReshapingMatchIndependentReference) {
    // Reference: /usr/bin/python3 with SciPy 1.10: tapers
    // scipy.signal.windows.dpss(100, 3, 5, norm=2) * 10, eigencoefficients
    // numpy.fft.ifft(x h_k, 1024) * 1024, Thomson's adaptive iteration and
    // harmonic F, the running median (lower middle of sorted windows of
    // B = 102 bins), the rho grid by repeated addition of 0.001, and the
    // reshaping loop, each written out in numpy.
    const TarrayD x = testseries(100);
    MultitaperOptions opt;
    opt.fsmooth = std::max(0.5 / 5.0, 2.0 * 3 / 100.0);
    struct Row { int q; double S, F, med, bg; };
    {
        const MultitaperResult r = multitaperspec(x, 100, opt);
        ASSERT_EQ(r.M, 512);
        EXPECT_DOUBLE_EQ(r.df, 1.0 / 1024.0);
        EXPECT_EQ(r.nbnd, 61);
        EXPECT_NEAR(r.rhoraw, 0.6269353260497793, 1e-13);
        EXPECT_NEAR(r.rhorob, 0.634, 1e-9);
        EXPECT_NEAR(r.whiterob, 56.53930535649883, 1e-7);
        const Row rows[] = {{1, 50.83194923689015, 0.002073839697976472, 28.242866419275366, 252.41864741125468},
                            {51, 11.885408233730034, 1.41506002079031, 40.1852111633734, 175.04815954353379},
                            {103, 467.5238869460196, 69.51879558079136, 370.7407617024763, 90.33750749459854},
                            {201, 7.041191685206988, 0.03125592075956178, 11.493013889405374, 34.6878310202021},
                            {512, 12.126577364446147, 0.03683938421363797, 14.19298870370094, 12.664363992409891}};
        for (const Row& w : rows) {
            EXPECT_LT(rel(r.specraw[w.q], w.S), 1e-8) << w.q;
            EXPECT_LT(rel(r.ftest[w.q], w.F), 1e-7) << w.q;
            EXPECT_LT(rel(r.specmed[w.q], w.med), 1e-8) << w.q;
            EXPECT_LT(rel(r.specback[w.q], w.bg), 1e-8) << w.q;
        }
        // One line, found at q = 100: bins 70..130 take the mean of the raw
        // values at 69 and 131; its power is spread over 94..106.
        const std::pair<int, double> resh[] = {{62, 13.009803744311057}, {72, 138.56060588348157},
                                               {130, 138.56060588348157}, {133, 157.15373557711916}};
        for (const auto& [q, v] : resh) EXPECT_LT(rel(r.specresh[q], v), 1e-8) << q;
        EXPECT_LT(rel(r.harmonic[98], 1919.4996698582438), 1e-8);
        EXPECT_LT(rel(r.harmonic[106], 1919.4996698582438), 1e-8);
        EXPECT_LT(rel(r.harmonic[110], 138.56060588348157), 1e-8);
        EXPECT_DOUBLE_EQ(r.harmonic[200], r.specraw[200]);
        // The levels shown: 1.831 (95 %, 10 degrees of freedom) times the
        // background; the reshaping threshold is F(2, 8) at 95 %.
        EXPECT_DOUBLE_EQ(r.conf[3], 1.831);
        EXPECT_DOUBLE_EQ(r.fconf[3], 4.459);
    }
    {
        opt.ispec = 0;
        const MultitaperResult r = multitaperspec(x, 100, opt);
        EXPECT_NEAR(r.rhorob, 0.643, 1e-9);
        const Row rows[] = {{2, 51.15404796920011, 0.12970059847456714, 31.230324845862555, 267.19170216960566},
                            {104, 474.7942448771249, 98.14824418359994, 379.4185702643217, 90.6223593407622}};
        for (const Row& w : rows) {
            EXPECT_LT(rel(r.specraw[w.q], w.S), 1e-8) << w.q;
            EXPECT_LT(rel(r.specmed[w.q], w.med), 1e-8) << w.q;
            EXPECT_LT(rel(r.specback[w.q], w.bg), 1e-8) << w.q;
        }
    }
    {
        opt.ispec = 1;
        opt.K = 3;
        opt.NW = 2;
        opt.fsmooth = std::max(0.1, 2.0 * 2 / 100.0);
        const MultitaperResult r = multitaperspec(x, 100, opt);
        EXPECT_NEAR(r.rhorob, 0.119, 1e-9);
        EXPECT_DOUBLE_EQ(r.conf[3], 2.099);
        EXPECT_LT(rel(r.specraw[103], 761.7557269882456), 1e-8);
        EXPECT_LT(rel(r.ftest[103], 56.149150558223766), 1e-7);
        EXPECT_LT(rel(r.specback[301], 13.255420349761225), 1e-8);
    }
}

TEST(TimeseriesMultitaper, RedNoiseFitIsTheMinimumOfTheWholeGrid) {
    // The lag-one correlation of the robust background is searched by
    // bounds instead of at all 999 grid values: it must be the first
    // smallest misfit of the whole grid, recomputed here from the smoothed
    // spectrum and white level the computation reports (logarithms and
    // plain values, red and white series of several lengths, with lines).
    std::mt19937_64 rng(111);
    std::normal_distribution<double> z(0, 1);
    struct Case { int N; double phi; double line; int ilog; };
    const Case cases[] = {{300, 0.0, 0, 1}, {1000, 0.5, 0, 1}, {2000, 0.9, 1, 1}, {700, 0.97, 0.5, 1}, {500, 0.7, 0, 0}};
    for (const Case& c : cases) {
        TarrayD x(static_cast<std::size_t>(c.N) + 1);
        double prev = 0;
        for (int i = 1; i <= c.N; ++i) x[i] = prev = c.phi * prev + z(rng) + c.line * std::sin(0.9 * i);
        MultitaperOptions opt;
        opt.ilog = c.ilog;
        opt.fsmooth = std::max(0.5 / 5, 2.0 * opt.NW / c.N);
        const MultitaperResult r = multitaperspec(x, c.N, opt);
        double best = 1e30, rho = r.rhoraw;
        for (double g = 0; g <= 0.999; g += 0.001) {
            double m = 0;
            for (int q = 1; q <= r.M; ++q) {
                const double th = 3.1415926 * ((q - 1) * r.df) / 0.5;
                const double R = r.whiterob * (1 - g * g) / (1 - 2 * g * std::cos(th) + g * g);
                const double d = c.ilog ? std::log(std::max(std::fabs(r.specmed[q]), 1e-12)) - std::log(std::max(std::fabs(R), 1e-12))
                                        : r.specmed[q] - R;
                m += d * d;
            }
            if (m < best) {
                best = m;
                rho = g;
            }
        }
        EXPECT_EQ(r.rhorob, rho) << c.N << " " << c.phi;
    }
}

TEST(TimeseriesMultitaper, TransformLengthAndRefusals) {
    EXPECT_EQ(multitaperlength(100), 1024);
    EXPECT_EQ(multitaperlength(1024), 1024);
    EXPECT_EQ(multitaperlength(1025), 2048);
    MultitaperOptions opt;
    TarrayD six = testseries(6), flat(21, 3.0);
    EXPECT_THROW(multitaperspec(six, 6, opt), StelkError);  // N <= 2 NW
    opt.K = 3;
    opt.NW = 2;
    EXPECT_NO_THROW(multitaperspec(six, 6, opt));
    EXPECT_THROW(multitaperspec(flat, 20, opt), StelkError);
}

// ---- The faster computation against the previous one -------------------------------

namespace {

// Series that exercise every part: red noise of even and odd lengths (one
// long enough for the tapers' roots to be bisected on threads of their own),
// a pure sine at a transform bin (one line, reshaped), and a constant with
// one spike (a flat spectrum, many equal values in the running median).
struct Comparison { const char* name; TarrayD x; int N; };

std::vector<Comparison> comparisonseries() {
    std::mt19937_64 rng(4049);
    std::normal_distribution<double> z(0, 1);
    auto red = [&](int N, double phi) {
        TarrayD x(static_cast<std::size_t>(N) + 1);
        double prev = 0;
        for (int i = 1; i <= N; ++i) x[i] = prev = phi * prev + z(rng);
        return x;
    };
    std::vector<Comparison> out;
    out.push_back({"red noise, 1000 values", red(1000, 0.6), 1000});
    out.push_back({"red noise, 1537 values", red(1537, 0.3), 1537});
    out.push_back({"red noise, 10000 values", red(10000, 0.8), 10000});
    TarrayD sine(2049), spike(778, 2.5);
    for (int i = 1; i <= 2048; ++i) sine[i] = std::sin(2 * M_PI * 200.0 * i / 2048.0);
    spike[300] = 40.0;
    out.push_back({"pure sine", sine, 2048});
    out.push_back({"constant with one spike", spike, 777});
    return out;
}

std::vector<MultitaperOptions> comparisonoptions() {
    std::vector<MultitaperOptions> out(1);  // the window's defaults
    MultitaperOptions o;
    o.ispec = 0;  // high resolution
    out.push_back(o);
    o = MultitaperOptions{};
    o.K = 3;
    o.NW = 2;
    o.iper = 6;
    out.push_back(o);
    o = MultitaperOptions{};
    o.ilog = 0;  // the fit on the values, not their logarithms
    o.inorm = 1;
    o.fsmooth = 0.03;
    out.push_back(o);
    o = MultitaperOptions{};
    o.inoise = 2;  // the median as background
    o.dt = 0.25;
    o.inorm = 2;
    out.push_back(o);
    o = MultitaperOptions{};
    o.ismooth = 0;  // the raw red-noise background, no median
    out.push_back(o);
    o = MultitaperOptions{};
    o.isignal = 2;  // the reshaped spectrum as background
    out.push_back(o);
    return out;
}

// Every output of b equals a's, bit for bit.
void expectidentical(const MultitaperResult& a, const MultitaperResult& b, const std::string& what) {
    ASSERT_EQ(a.M, b.M) << what;
    EXPECT_EQ(a.df, b.df) << what;
    EXPECT_EQ(a.nbnd, b.nbnd) << what;
    const std::pair<const TarrayD*, const TarrayD*> arrays[] = {
        {&a.specraw, &b.specraw}, {&a.specmed, &b.specmed},   {&a.specresh, &b.specresh},
        {&a.harmonic, &b.harmonic}, {&a.specback, &b.specback}, {&a.ftest, &b.ftest}};
    for (std::size_t k = 0; k < std::size(arrays); ++k) {
        int differ = 0, first = 0;
        for (int q = 1; q <= a.M; ++q)
            if (std::memcmp(&(*arrays[k].first)[q], &(*arrays[k].second)[q], sizeof(double)) != 0 && differ++ == 0) first = q;
        EXPECT_EQ(differ, 0) << what << ": array " << k << " differs first at " << first;
    }
    for (int l = 1; l <= 4; ++l) EXPECT_EQ(a.conf[l], b.conf[l]) << what;
    for (int l = 1; l <= 6; ++l) EXPECT_EQ(a.fconf[l], b.fconf[l]) << what;
    EXPECT_EQ(a.whiteraw, b.whiteraw) << what;
    EXPECT_EQ(a.whiterob, b.whiterob) << what;
    EXPECT_EQ(a.rhoraw, b.rhoraw) << what;
    EXPECT_EQ(a.rhorob, b.rhorob) << what;
    EXPECT_EQ(a.tauraw, b.tauraw) << what;
    EXPECT_EQ(a.taurob, b.taurob) << what;
}

}  // namespace

TEST(TimeseriesMultitaperSpeed, TapersAreThoseOfThePreviousBisectionBitForBit) {
    // The roots are now bisected side by side, several levels per round of
    // Sturm counts (on threads of their own for long series), and the
    // eigenvectors' eliminations and first solves are done ahead, interleaved
    // or on threads; the roots and tapers must not change in a single bit, in
    // either precision policy, on one thread or several.
    struct Case { int n, K; double NW; };
    const Case cases[] = {{7, 3, 2}, {100, 5, 3}, {1001, 5, 3}, {2500, 3, 2}, {4096, 8, 4}, {10000, 5, 3}};
    for (int threads : {1, 4}) {
        test::ThreadCount setting(threads);
        for (const eigenprecision& prec : {laterprecision, fixedprecision})
            for (const Case& c : cases) {
                std::vector<double> t1, t2, s1, s2;
                TarrayD el1, el2;
                reference::slepiantapers(c.n, c.K, c.NW, prec, t1, el1, s1);
                slepiantapers(c.n, c.K, c.NW, prec, t2, el2, s2);
                const std::string what = "n " + std::to_string(c.n) + " K " + std::to_string(c.K) + " threads " +
                                         std::to_string(threads) + (prec.fixedeps > 0 ? " fixed" : " later");
                ASSERT_EQ(t1.size(), t2.size()) << what;
                EXPECT_EQ(std::memcmp(t1.data(), t2.data(), t1.size() * sizeof(double)), 0) << what;
                EXPECT_EQ(s1, s2) << what;
                EXPECT_EQ(el1, el2) << what;
                // And the roots themselves, which only order the tapers.
                const int n = c.n;
                TarrayD d(n + 1), e(n + 1), e2a(n + 1), e2b(n + 1), rv4(n + 1), rv5(n + 1), wa(c.K + 1), wb(c.K + 1);
                const double cs = std::cos(2 * M_PI * c.NW / n);
                for (int i = 0; i < n; ++i) {
                    d[i + 1] = -cs * ((n - 1) / 2.0 - i) * ((n - 1) / 2.0 - i);
                    e[i + 1] = -static_cast<double>(i) * (n - i) / 2.0;
                    e2a[i + 1] = e2b[i + 1] = e[i + 1] * e[i + 1];
                }
                TarrayI inda(c.K + 1), indb(c.K + 1);
                double eps1a = 1e-13, eps1b = 1e-13, lba = 0, uba = 0, lbb = 0, ubb = 0;
                int ierra = 0, ierrb = 0;
                reference::TRIDIB(n, eps1a, d, e, e2a, lba, uba, 1, c.K, wa, inda, ierra, rv4, rv5, prec);
                TRIDIB(n, eps1b, d, e, e2b, lbb, ubb, 1, c.K, wb, indb, ierrb, rv4, rv5, prec);
                EXPECT_EQ(wa, wb) << what;
                EXPECT_EQ(inda, indb) << what;
                EXPECT_EQ(lba, lbb) << what;
                EXPECT_EQ(uba, ubb) << what;
                EXPECT_EQ(ierra, ierrb) << what;
            }
    }
}

TEST(TimeseriesMultitaperSpeed, EigenRoutinesGiveThePreviousResultsOnSplitMatrices) {
    // Beyond the tapers' matrices: random tridiagonal matrices that split
    // into blocks (some sub-diagonal elements zero), with close and equal
    // diagonal entries, eigenvalues picked from the middle of the spectrum
    // (the first ones skipped): roots, blocks, interval and vectors are
    // those of the previous routines bit for bit.
    std::mt19937_64 rng(1749);
    std::uniform_real_distribution<double> u(-1, 1);
    struct Case { int n, first, count; };
    const Case cases[] = {{9, 2, 4}, {60, 5, 7}, {300, 1, 8}, {2400, 10, 6}};
    for (int threads : {1, 4}) {
        test::ThreadCount setting(threads);
        for (const eigenprecision& prec : {laterprecision, fixedprecision})
            for (const Case& c : cases) {
                const int n = c.n, m = c.count;
                TarrayD d(n + 1), e(n + 1), e2a(n + 1), e2b(n + 1), rv1(n + 1), rv2(n + 1), rv3(n + 1), rv4(n + 1),
                    rv5(n + 1), rv6(n + 1), wa(m + 1), wb(m + 1), za(static_cast<std::size_t>(n) * m + 1),
                    zb(za.length());
                for (int i = 1; i <= n; ++i) {
                    d[i] = i % 5 == 0 ? 0.5 : std::round(4 * u(rng)) / 4;  // repeated values
                    e[i] = i % 7 == 3 || i % 11 == 4 ? 0.0 : u(rng);         // blocks, some of one row
                    e2a[i] = e2b[i] = e[i] * e[i];
                }
                TarrayI inda(m + 1), indb(m + 1);
                double eps1a = 0, eps1b = 0, lba = 0, uba = 0, lbb = 0, ubb = 0;
                int ierra = 0, ierrb = 0;
                reference::TRIDIB(n, eps1a, d, e, e2a, lba, uba, c.first, m, wa, inda, ierra, rv4, rv5, prec);
                TRIDIB(n, eps1b, d, e, e2b, lbb, ubb, c.first, m, wb, indb, ierrb, rv4, rv5, prec);
                const std::string what = "n " + std::to_string(n) + " threads " + std::to_string(threads);
                EXPECT_EQ(wa, wb) << what;
                EXPECT_EQ(inda, indb) << what;
                EXPECT_EQ(e2a, e2b) << what;
                EXPECT_EQ(eps1a, eps1b) << what;
                EXPECT_EQ(lba, lbb) << what;
                EXPECT_EQ(uba, ubb) << what;
                EXPECT_EQ(ierra, ierrb) << what;
                reference::TINVIT(n, n, d, e, e2a, m, wa, inda, za, ierra, rv1, rv2, rv3, rv4, rv6, prec);
                TINVIT(n, n, d, e, e2b, m, wb, indb, zb, ierrb, rv1, rv2, rv3, rv4, rv6, prec);
                EXPECT_EQ(ierra, ierrb) << what;
                EXPECT_EQ(std::memcmp(za.data(), zb.data(), za.length() * sizeof(double)), 0) << what;
            }
    }
}

TEST(TimeseriesMultitaperSpeed, ResultsAreThoseOfThePreviousComputation) {
    // The computation was made faster (tapers' transforms and frequency
    // blocks on threads, a ranked running median, a best-first search of the
    // red-noise fit without logarithms in its bounds) with every operation
    // that makes a number kept in its order: the results are the previous
    // ones bit for bit, on one thread and on several.
    const std::vector<Comparison> series = comparisonseries();
    const std::vector<MultitaperOptions> options = comparisonoptions();
    for (const Comparison& c : series)
        for (std::size_t o = 0; o < options.size(); ++o) {
            const MultitaperResult before = reference::multitaperspec(c.x, c.N, options[o]);
            for (int threads : {1, 4}) {
                test::ThreadCount setting(threads);
                expectidentical(before, multitaperspec(c.x, c.N, options[o]),
                                std::string(c.name) + ", options " + std::to_string(o) + ", threads " + std::to_string(threads));
            }
        }
}

TEST(TimeseriesMultitaperSpeed, RefusesTooLargeValuesAsBefore) {
    // Values whose transforms overflow: refused with the same message.
    TarrayD x(2001);
    for (int i = 1; i <= 2000; ++i) x[i] = 2e152 * std::sin(2 * M_PI * 0.1 * i);
    std::string before, after;
    try { reference::multitaperspec(x, 2000, MultitaperOptions{}); } catch (const StelkError& e) { before = e.what(); }
    try { multitaperspec(x, 2000, MultitaperOptions{}); } catch (const StelkError& e) { after = e.what(); }
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(before, after);
}

// ---- The window ----------------------------------------------------------------------

namespace {

class MultitaperWindow : public test::SheetWindowTest {
protected:
    void fill(int col, const TarrayD& v, int n) { SheetWindowTest::fill(col, std::vector<double>(v.data() + 1, v.data() + 1 + n)); }
};

void typeinto(QLineEdit* e, const QString& text) {
    e->setText(text);
    emit e->textEdited(text);
    emit e->editingFinished();
}

}  // namespace

TEST_F(MultitaperWindow, ShowsSpectrumTableAndActsOnOptions) {
    fill(4, testseries(100), 100);
    form->currentSheet().setCell(4, 50, "");  // a gap closes up: 99 values
    form->currentSheet().selectRange(4, 3, 4, 102);
    auto* w = openform<Tmultitaper2Form>(form.get());
    w->execute();
    // The spectrum is computed in the background.
    ASSERT_TRUE(w->isVisible());
    EXPECT_TRUE(w->processing);
    waitIdle(w);
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_NE(w->result(), nullptr);
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 513);
    EXPECT_EQ(w->TMSFNCGrid1->columnCount(), 7);
    EXPECT_EQ(w->TMSFNCGrid1->cell(0, 0), "Frequency");
    EXPECT_EQ(w->TMSFNCGrid1->cell(5, 0), "95% sig");
    EXPECT_EQ(w->TMSFNCGrid1->cell(0, 512), form->myfloat(511.0 / 1024, 5, 2));
    const MultitaperResult* r = w->result();
    EXPECT_EQ(w->TMSFNCGrid1->cell(5, 7), form->myfloat(1.831 * r->specback[7], 5, 2));
    const grcontextP g = w->PaintBox1->grc();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->xlabeltext, "Frequency");
    EXPECT_EQ(g->ylabeltext, "Power");
    EXPECT_DOUBLE_EQ(g->xscalestart, 0.0);
    const std::size_t drawn = g->grobjects.size();
    EXPECT_EQ(drawn, 2u);  // raw spectrum and the 95 % level

    // Plot boxes only redraw; three tapers recompute (factor 2.099).
    w->harmCheck->setChecked(true);
    EXPECT_EQ(w->PaintBox1->grc()->grobjects.size(), 3u);
    EXPECT_EQ(w->result(), r);
    w->taper3Radio->setChecked(true);
    waitIdle(w);
    EXPECT_NE(w->result(), r);
    EXPECT_DOUBLE_EQ(w->result()->conf[3], 2.099);

    // The interval acts when editing ends; a bad one falls back to 1.
    typeinto(w->intervalEdit, "0.5");
    waitIdle(w);
    EXPECT_NEAR(w->result()->df, 1.0 / 512.0, 1e-15);
    EXPECT_TRUE(dialogs().requests.empty());
    typeinto(w->intervalEdit, "0");
    waitIdle(w);
    EXPECT_EQ(dialogs().texts(), QStringList({"Sample interval must be positive"}));
    EXPECT_NEAR(w->result()->df, 1.0 / 1024.0, 1e-15);
    dialogs().clear();
    typeinto(w->intervalEdit, "x");
    waitIdle(w);
    EXPECT_EQ(dialogs().texts(), QStringList({"Illegal value for sample interval"}));
    dialogs().clear();

    // Copy on the table's tab: the whole table as text.
    w->TabControl1->setCurrentIndex(1);
    QApplication::clipboard()->clear();
    w->copyButton->click();
    const QString text = QApplication::clipboard()->text();
    EXPECT_TRUE(text.startsWith("Frequency\tRaw spectrum\tReshaped\tHarmonic\t90% sig\t95% sig\t99% sig\r\n"));
    EXPECT_EQ(text.count("\r\n"), 513);
    EXPECT_TRUE(w->close());
}

TEST_F(MultitaperWindow, RefusalsChangeNothing) {
    auto* w = openform<Tmultitaper2Form>(form.get());
    fill(4, testseries(3), 3);
    fill(5, testseries(3), 3);
    form->currentSheet().selectRange(4, 3, 5, 5);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"One column must be selected"}));
    dialogs().clear();
    form->currentSheet().selectRange(4, 3, 4, 3);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"More than one value must be given"}));
    dialogs().clear();
    // Five values are too few for five tapers of bandwidth 3.
    form->currentSheet().selectRange(4, 3, 4, 5);
    w->execute();
    waitIdle(w);
    EXPECT_EQ(dialogs().texts(), QStringList({"Too few values for the number of tapers"}));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->data(), nullptr);
    // A shown window keeps its results when a new selection is refused.
    dialogs().clear();
    fill(4, testseries(40), 40);
    form->currentSheet().selectRange(4, 3, 4, 42);
    w->execute();
    waitIdle(w);
    ASSERT_TRUE(dialogs().requests.empty());
    const MultitaperResult* shown = w->result();
    for (int i = 3; i <= 42; ++i) form->currentSheet().setCell(4, i, "2");
    w->execute();
    waitIdle(w);
    EXPECT_EQ(dialogs().texts(), QStringList({"The values must not all be equal"}));
    EXPECT_EQ(w->result(), shown);
    EXPECT_EQ(w->data()->columnlist[0]->vec[1], testseries(40)[1]);
    // Values near the largest double overflowed the squares (INF and NAN in
    // the table).
    dialogs().clear();
    for (int i = 3; i <= 42; ++i) form->currentSheet().setCell(4, i, i % 2 ? "1e308" : "-1e308");
    w->execute();
    waitIdle(w);
    EXPECT_EQ(dialogs().texts(), QStringList({"The values are too large to compute with."}));
    EXPECT_EQ(w->result(), shown);
}

TEST_F(MultitaperWindow, StopLeavesTheWindowAsItWas) {
    // The spectrum runs in the background with Stop offered. A stopped
    // first spectrum leaves no window; a stopped recomputation leaves the
    // spectrum, table and graph on view.
    fill(4, testseries(4000), 4000);
    form->currentSheet().selectRange(4, 3, 4, 4002);
    auto* w = openform<Tmultitaper2Form>(form.get());
    const auto stop = [w] {
        ASSERT_TRUE(w->processing);
        ASSERT_TRUE(w->stopButton->isVisibleTo(w) && w->stopButton->isEnabled());
        w->stopButton->click();
        waitIdle(w);
    };
    w->execute();
    stop();
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), nullptr);
    EXPECT_EQ(w->data(), nullptr);
    w->execute();
    waitIdle(w);
    const MultitaperResult* shown = w->result();
    ASSERT_NE(shown, nullptr);
    const QString cell = w->TMSFNCGrid1->cell(1, 7);
    w->taper3Radio->setChecked(true);
    stop();
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->result(), shown);
    EXPECT_EQ(w->TMSFNCGrid1->cell(1, 7), cell);
    EXPECT_EQ(w->PaintBox1->grc()->grobjects.size(), 2u);
    // Stop clicked after the spectrum's last step, while its results wait
    // for the interface thread, is not overtaken by them.
    w->taper5Radio->setChecked(true);
    ASSERT_TRUE(w->processing);
    backgroundpool().waitForDone();
    stop();
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->result(), shown);
    EXPECT_EQ(w->TMSFNCGrid1->cell(1, 7), cell);
    EXPECT_TRUE(w->close());
}
