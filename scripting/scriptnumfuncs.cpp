// The script functions that compute: statistics of vectors, element-wise
// mathematics, matrix algebra, distributions, random deviates, correlation
// and line fitting, all through the numerical library.
#include <cmath>
#include <functional>

#include "numlib/distrib.h"
#include "numlib/eigen.h"
#include "numlib/linefit.h"
#include "numlib/linsolve.h"
#include "numlib/random.h"
#include "numlib/specfunc.h"
#include "numlib/svd.h"
#include "numlib/twosample.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"
#include "scripting/scriptUnit.h"
#include "scripting/scriptarrays.h"

namespace stelk {

using namespace scriptarrays;

namespace {

// f of a number, or of every element of a vector or matrix.
TscriptValue elementwise(const TscriptValue& v, double (*f)(double)) {
    if (!v.isarray()) return TscriptValue(f(scripttoreal(v)));
    const TscriptArray& a = v.arrayvalue();
    if (a.dims() == 1) {
        const TarrayD x = readvector(v);
        TarrayD y(x.length());
        for (std::size_t i = 1; i < x.length(); ++i) y[i] = f(x[i]);
        return makevector(y, x.count());
    }
    const TarrayDD x = readmatrix(v);
    TarrayDD y(x.rows() + 1, x.cols() + 1);
    for (std::size_t i = 1; i <= x.rows(); ++i)
        for (std::size_t j = 1; j <= x.cols(); ++j) y[i][j] = f(x[i][j]);
    return makematrix(y, x.rows(), x.cols());
}

// The pairs of two vectors with both values known; false (the script gets
// the missing value) when their lengths differ or fewer than three pairs
// are complete.
bool completepairs(const TscriptValue& xv, const TscriptValue& yv, TarrayD& x, TarrayD& y, int& k) {
    if (upper(xv, 0) != upper(yv, 0)) return false;
    const TarrayD a = readvector(xv), b = readvector(yv);
    x = TarrayD(1);
    y = TarrayD(1);
    for (std::size_t i = 1; i < a.length(); ++i)
        if (a[i] != MISSING && b[i] != MISSING) {
            x.storage().push_back(a[i]);
            y.storage().push_back(b[i]);
        }
    k = static_cast<int>(x.count());
    return k >= 3;
}

// Vectors and values in the layout of svd and eig: columns 1 .. n the
// vectors, column n + 1 the values.
TscriptValue vectorsandvalues(const TarrayDD& v, const TarrayD& d, std::size_t n) {
    TarrayDD out(n + 1, n + 2);
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= n; ++j) out[i][j] = v[i][j];
        out[i][n + 1] = d[i];
    }
    return makematrix(out, n, n + 1);
}

}  // namespace

void TscriptForm::meanProc(TscriptCall& vm) {
    const TarrayD v = readvector(vm.arg(0));
    double sum = 0;
    int n = 0;
    for (std::size_t i = 1; i < v.length(); ++i)
        if (v[i] != MISSING) {
            sum += v[i];
            ++n;
        }
    vm.setresult(n > 0 ? sum / n : MISSING);
}

void TscriptForm::medianProc(TscriptCall& vm) {
    const TarrayD v = readvector(vm.arg(0));
    TarrayD known(1);
    for (std::size_t i = 1; i < v.length(); ++i)
        if (v[i] != MISSING) known.storage().push_back(v[i]);
    vm.setresult(known.empty() ? MISSING : medianvec(known));
}

void TscriptForm::skewProc(TscriptCall& vm) { vm.setresult(skewnessvec(readvector(vm.arg(0)))); }

void TscriptForm::kurtosisProc(TscriptCall& vm) { vm.setresult(kurtosisvec(readvector(vm.arg(0)))); }

void TscriptForm::arrabsProc(TscriptCall& vm) { vm.setresult(elementwise(vm.arg(0), [](double x) { return std::fabs(x); })); }
void TscriptForm::arrcosProc(TscriptCall& vm) { vm.setresult(elementwise(vm.arg(0), [](double x) { return std::cos(x); })); }
void TscriptForm::arrsinProc(TscriptCall& vm) { vm.setresult(elementwise(vm.arg(0), [](double x) { return std::sin(x); })); }
void TscriptForm::arrtanProc(TscriptCall& vm) { vm.setresult(elementwise(vm.arg(0), [](double x) { return std::tan(x); })); }
void TscriptForm::arrsqrtProc(TscriptCall& vm) { vm.setresult(elementwise(vm.arg(0), [](double x) { return std::sqrt(x); })); }
void TscriptForm::arrlnProc(TscriptCall& vm) { vm.setresult(elementwise(vm.arg(0), [](double x) { return std::log(x); })); }
void TscriptForm::arrexpProc(TscriptCall& vm) { vm.setresult(elementwise(vm.arg(0), [](double x) { return std::exp(x); })); }

void TscriptForm::invProc(TscriptCall& vm) {
    const TscriptValue& a = vm.arg(0);
    if (!a.isarray() || a.arrayvalue().dims() != 2) return;
    const std::int64_t n = std::max<std::int64_t>(upper(a, 0), 0);
    const TscriptArray& arr = a.arrayvalue();
    const auto un = static_cast<std::size_t>(n);
    TarrayDD m(un + 1, un + 1), rhs(un + 1, 2);
    for (std::int64_t i = 1; i <= n; ++i)
        for (std::int64_t j = 1; j <= n; ++j)
            m[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = scripttoreal(arr.at(i, j));
    // A singular matrix has no inverse: the script is told so in words and
    // gets no value (what the elimination left would pass for an inverse).
    std::int32_t err = 0;
    gaussjordan(m, static_cast<std::int32_t>(n), rhs, 1, err, true);
    if (err != 0) {
        showError("inv: the matrix is singular (or nearly so) and has no inverse");
        return;
    }
    vm.setresult(makematrix(m, un, un));
}

void TscriptForm::arrmultProc(TscriptCall& vm) {
    const TscriptValue &av = vm.arg(0), &bv = vm.arg(1);
    if (!av.isarray() || !bv.isarray()) return;
    const TarrayDD a = readmatrix(av);
    const std::size_t m = a.rows(), n = a.cols();
    const std::int64_t p = std::max<std::int64_t>(upper(bv, 1), 0);
    const TscriptArray& b = bv.arrayvalue();
    TarrayDD c(m + 1, static_cast<std::size_t>(p) + 1);
    for (std::size_t l = 1; l <= n; ++l)
        for (std::int64_t j = 1; j <= p; ++j) {
            const double blj = scripttoreal(b.at(static_cast<std::int64_t>(l), j));
            for (std::size_t i = 1; i <= m; ++i) c[i][static_cast<std::size_t>(j)] += a[i][l] * blj;
        }
    vm.setresult(makematrix(c, m, static_cast<std::size_t>(p)));
}

void TscriptForm::svdProc(TscriptCall& vm) {
    if (!vm.arg(0).isarray()) return;
    TarrayDD a = readmatrix(vm.arg(0));
    const std::size_t m = a.rows(), n = a.cols();
    TarrayD w(n + 1);
    TarrayDD v(n + 1, n + 1);
    std::int32_t err = 0;
    svd(a, static_cast<std::int32_t>(m), static_cast<std::int32_t>(n), w, v, err, {}, false);
    eigsort(w, v, static_cast<std::int32_t>(n));
    vm.setresult(vectorsandvalues(v, w, n));
}

void TscriptForm::eigProc(TscriptCall& vm) {
    const TscriptValue& av = vm.arg(0);
    if (!av.isarray()) return;
    const std::int64_t n = std::max<std::int64_t>(upper(av, 1), 0);
    const auto un = static_cast<std::size_t>(n);
    const TscriptArray& arr = av.arrayvalue();
    TarrayDD a(un + 1, un + 1), v(un + 1, un + 1);
    for (std::int64_t i = 1; i <= n; ++i)
        for (std::int64_t j = 1; j <= n; ++j)
            a[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = scripttoreal(arr.at(i, j));
    TarrayD d(un + 1);
    std::int32_t iter = 0;
    eigensym(a, static_cast<std::int32_t>(n), d, v, iter, false);
    eigsort(d, v, static_cast<std::int32_t>(n));
    vm.setresult(vectorsandvalues(v, d, un));
}

// Each column's mean is over its own known values; each covariance over
// the rows where both columns are known, divided by their number less one
// (fewer than two such rows: the missing value).
void TscriptForm::covProc(TscriptCall& vm) {
    if (!vm.arg(0).isarray()) return;
    const TarrayDD a = readmatrix(vm.arg(0));
    const std::size_t m = a.rows(), n = a.cols();
    TarrayD mean(n + 1);
    for (std::size_t j = 1; j <= n; ++j) {
        double s = 0;
        int k = 0;
        for (std::size_t i = 1; i <= m; ++i)
            if (a[i][j] != MISSING) {
                s += a[i][j];
                ++k;
            }
        mean[j] = k > 0 ? s / k : 0;
    }
    TarrayDD c(n + 1, n + 1);
    for (std::size_t j = 1; j <= n; ++j)
        for (std::size_t l = 1; l <= n; ++l) {
            double s = 0;
            int k = 0;
            for (std::size_t i = 1; i <= m; ++i)
                if (a[i][j] != MISSING && a[i][l] != MISSING) {
                    s += (a[i][j] - mean[j]) * (a[i][l] - mean[l]);
                    ++k;
                }
            c[j][l] = k >= 2 ? s / (k - 1) : MISSING;
        }
    vm.setresult(makematrix(c, n, n));
}

void TscriptForm::tanProc(TscriptCall& vm) { vm.setresult(std::tan(vm.argfloat(0))); }

void TscriptForm::arctan2Proc(TscriptCall& vm) { vm.setresult(std::atan2(vm.argfloat(0), vm.argfloat(1))); }

void TscriptForm::fresnelProc(TscriptCall& vm) {
    double s = 0, c = 0;
    fresnel(vm.argfloat(0), s, c);
    vm.setresult(makevector(TarrayD::fromValues({s, c}), 2));
}

// The deviate is drawn before the arguments are read, so a failed argument
// still uses up its draw, as it always has.
void TscriptForm::gaussProc(TscriptCall& vm) {
    double z;
    {
        RandomStreamLock lock;
        z = normaldeviate();
    }
    vm.setresult(z * vm.argfloat(1) + vm.argfloat(0));
}

void TscriptForm::gammaProc(TscriptCall& vm) {
    const int k = vm.argint(0);
    RandomStreamLock lock;
    vm.setresult(gammadeviate(k));
}

// Outside [0, 1) the quantile has no value: the missing value.
void TscriptForm::invnormProc(TscriptCall& vm) {
    const double p = vm.argfloat(0);
    if (!(p >= 0 && p < 1)) return vm.setresult(MISSING);
    double z = 0;
    normalquantile2(p, z);
    vm.setresult(z);
}

void TscriptForm::cumulnormProc(TscriptCall& vm) {
    const double x = vm.argfloat(0), sd = vm.argfloat(1);
    vm.setresult(std::min(1.0, 0.5 * erfcomp(-x / (sd * std::sqrt(2.0)))));
}

void TscriptForm::invchi2Proc(TscriptCall& vm) {
    int err = 0;
    vm.setresult(getchi2(vm.argfloat(1), vm.argfloat(0), err));
}

void TscriptForm::studentpProc(TscriptCall& vm) {
    const double t = vm.argfloat(0), df = vm.argfloat(1);
    vm.setresult(incbeta(df / 2, 0.5, df / (df + t * t)));
}

void TscriptForm::pearsonrProc(TscriptCall& vm) {
    if (!vm.arg(0).isarray() || !vm.arg(1).isarray()) return;
    TarrayD x, y;
    int k = 0;
    if (!completepairs(vm.arg(0), vm.arg(1), x, y, k)) return vm.setresult(MISSING);
    double mx = 0, my = 0;
    for (int i = 1; i <= k; ++i) {
        mx += x[i];
        my += y[i];
    }
    mx /= k;
    my /= k;
    double sxy = 0, sxx = 0, syy = 0;
    for (int i = 1; i <= k; ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
        syy += (y[i] - my) * (y[i] - my);
    }
    vm.setresult(sxy / (std::sqrt(sxx * syy) + 1e-20));
}

void TscriptForm::spearmanrsProc(TscriptCall& vm) {
    if (!vm.arg(0).isarray() || !vm.arg(1).isarray()) return;
    TarrayD x, y;
    int k = 0;
    if (!completepairs(vm.arg(0), vm.arg(1), x, y, k)) return vm.setresult(MISSING);
    double d = 0, zd = 0, probd = 0, rs = 0, probrs = 0;
    spearmantest(x, y, k, d, zd, probd, rs, probrs);
    vm.setresult(rs);
}

void TscriptForm::linfitProc(TscriptCall& vm) {
    if (!vm.arg(0).isarray() || !vm.arg(1).isarray()) return;
    const TarrayD x = readvector(vm.arg(0));
    const TarrayD ally = readvector(vm.arg(1));
    const std::size_t u = x.count();
    TarrayD y(u + 1);
    for (std::size_t i = 1; i <= u; ++i) y[i] = ally[i];
    double a = 0, b = 0, siga = 0, sigb = 0, chi2 = 0, q = 0;
    bool err = false;
    fitline(x, y, static_cast<std::int32_t>(u), TarrayD(), false, a, b, siga, sigb, chi2, q, false, err);
    vm.setresult(makevector(TarrayD::fromValues({b, a, sigb, siga}), 4));
}

}  // namespace stelk
