/*
 * Estimates spectra by combining several tapered transforms of the same data, with an F test for
 * spectral lines. slepiantapers, or dpsstapers with its fixed precision argument, comes first and
 * yields tapers, el and tapsum; multitaperspectrum takes these for the same n and K. It combines
 * the K eigenspectra by hires or, through mtadaptweights, by adaptiveweights, while mtfstat hands
 * the complex values to harmonicF. Per-taper vectors hold one taper after another, entry k * nf +
 * i, whereas TarrayD results start at index 1. The thread_local buffers give each thread its own
 * work space.
 */
#include "multitaper.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "fft.h"
#include "nlmessage.h"

namespace stelk {

void slepiantapers(std::int32_t n, std::int32_t K, double NW, const eigenprecision& prec,
                   std::vector<double>& tapers, TarrayD& el, std::vector<double>& tapsum) {
    const double W = NW / n;
    // W is the half bandwidth in cycles per sample; the negated comparisons turn away NaN as well.
    if (K < 1 || K > n || !(W > 0.0) || !(W < 0.5))
        throw std::invalid_argument("slepiantapers: needs 1 <= K <= n and 0 < NW/n < 1/2");
    const double pi = 3.141592653589793;
    const double cs = std::cos(2.0 * pi * W);
    const std::size_t len = static_cast<std::size_t>(n) + 1;
    // The working vectors are kept from call to call: fresh memory of this
    // size costs more to fault in than the eigen routines take (every entry
    // is written before it is read).
    thread_local TarrayD d, e, e2, rv1, rv2, rv3, rv4, rv5, rv6, z;
    for (TarrayD* v : {&d, &e, &e2, &rv1, &rv2, &rv3, &rv4, &rv5, &rv6}) v->setlength(len);
    for (std::int32_t i = 0; i < n; ++i) {
        // Builds the symmetric tridiagonal matrix that shares its eigenvectors with the Slepian
        // concentration problem, with the signs reversed so that the wanted largest eigenvalues
        // become the smallest. For n = 4, c runs 1.5, 0.5, -0.5, -1.5 and e is 0, -1.5, -2, -1.5.
        const double c = (n - 1) / 2.0 - i;
        d[i + 1] = -cs * c * c;
        e[i + 1] = -static_cast<double>(i) * (n - i) / 2.0;
        e2[i + 1] = e[i + 1] * e[i + 1];
    }
    el.setlength(static_cast<std::size_t>(K) + 1, 0.0);
    TarrayI ind(static_cast<std::size_t>(K) + 1);
    double eps1 = 1e-13, lb = 0, ub = 0;
    std::int32_t ierr = 0;
    // el is scratch at this point: it passes the eigenvalues on to TINVIT and is overwritten
    // below.
    TRIDIB(n, eps1, d, e, e2, lb, ub, 1, K, el, ind, ierr, rv4, rv5, prec);
    z.setlength(static_cast<std::size_t>(n) * K + 1);
    TINVIT(n, n, d, e, e2, K, el, ind, z, ierr, rv1, rv2, rv3, rv4, rv6, prec);

    // The eigenvalues found above only order the tapers; their retention
    // factors come from the asymptotic formulas.
    const double c = n * pi * W;
    const double r = 8.0 * c;
    // f estimates 1 - el for the first taper, and each pass multiplies it by 8c / k for the next.
    // With NW = 3 it starts near 1.4e-7; 1 - f is still 0.81 for the fifth taper but about -1.9
    // for the sixth.
    double f = 4.0 * std::sqrt(pi * c) * std::exp(-2.0 * c);
    for (std::int32_t k = 1; k <= K; ++k) {
        el[k] = 1.0 - f;
        f = f * r / k;
    }
    const double gamma = std::log(8.0 * n * std::sin(2.0 * pi * W)) + 0.5772156649;
    for (std::int32_t k = 1; k <= K; ++k) {
        const double b = -2.0 * pi * (n * W - (k - 1) / 2.0 - 0.25) / gamma;
        // The second formula stays between 0 and 1, so taking the larger value covers the tapers
        // where the first one breaks down.
        el[k] = std::max(el[k], 1.0 / (1.0 + std::exp(pi * b)));
    }

    tapers.assign(static_cast<std::size_t>(n) * K, 0.0);
    tapsum.assign(static_cast<std::size_t>(K), 0.0);
    for (std::int32_t k = 0; k < K; ++k) {
        const double* zk = z.data() + static_cast<std::size_t>(k) * n + 1;
        double sum = 0, ss = 0;
        for (std::int32_t i = 0; i < n; ++i) {
            sum += zk[i];
            ss += zk[i] * zk[i];
        }
        // A vector that did not converge stays zero.
        const double a = std::sqrt(ss / n);
        if (!(a > 0.0)) continue;
        // Dividing by a gives the taper a sum of squares of n. tapsum is then its response to a
        // constant, which harmonicF uses as H.
        tapsum[static_cast<std::size_t>(k)] = sum / a;
        double* t = tapers.data() + static_cast<std::size_t>(k) * n;
        for (std::int32_t i = 0; i < n; ++i) t[i] = zk[i] / a;
    }
}

std::int32_t dpsstapers(std::int32_t n, std::int32_t K, TarrayD& el, double NW, std::vector<double>& tapers,
                        std::vector<double>& tapsum) {
    // The return value is 1 whenever the call returns; bad arguments surface as the exception of
    // slepiantapers.
    slepiantapers(n, K, NW, fixedprecision, tapers, el, tapsum);
    return 1;
}

void adaptiveweights(const double* s, std::size_t nf, const double* lambda, std::int32_t K, double* S,
                     double* weights, double* dof) {
    if (K < 2) throw std::invalid_argument("adaptiveweights: needs two tapers or more");
    const std::size_t nk = static_cast<std::size_t>(K);
    std::vector<double> root(nk), bias(nk);
    for (std::size_t k = 0; k < nk; ++k) {
        root[k] = std::sqrt(lambda[k]);
        bias[k] = 1.0 - lambda[k];
    }
    // The noise level is taken as 1, so s has to be divided by the variance beforehand. With
    // lambda = 0.9 an estimate of 1 gives a weight of 0.95 and one of 0.01 gives 0.087: leaky
    // tapers lose weight where the spectrum is low.
    auto weight = [&](std::size_t k, double est) { return root[k] * est / (lambda[k] * est + bias[k]); };
    // The rounds of one frequency form a chain of dependent operations; a
    // block of frequencies iterated side by side, each lane computed in
    // every round and kept only while its frequency is still iterating,
    // lets the processor work on several at once (every frequency still
    // takes exactly its own rounds).
    constexpr std::size_t block = 8;
    for (std::size_t j0 = 0; j0 < nf; j0 += block) {
        const std::size_t nb = std::min(block, nf - j0);
        double est[block], num[block], den[block];
        bool active[block];
        for (std::size_t b = 0; b < block; ++b) {
            // The start is the mean of the first two tapers, hence the demand for K >= 2. A zero
            // start is final, and lanes past nf stay idle in the last block.
            est[b] = b < nb ? (s[j0 + b] + s[nf + j0 + b]) / 2.0 : 0.0;
            active[b] = b < nb && est[b] != 0.0;
        }
        for (int round = 0; round < 20; ++round) {
            for (std::size_t b = 0; b < block; ++b) num[b] = den[b] = 0.0;
            for (std::size_t k = 0; k < nk; ++k) {
                const double* sk = s + k * nf + j0;
                for (std::size_t b = 0; b < nb; ++b) {
                    const double d = root[k] * est[b] / (lambda[k] * est[b] + bias[k]);
                    num[b] += d * d * sk[b];
                    den[b] += d * d;
                }
            }
            bool any = false;
            for (std::size_t b = 0; b < nb; ++b) {
                if (!active[b]) continue;
                const double next = num[b] / den[b];
                // On convergence the previous est is kept and next is dropped.
                if (std::fabs(next - est[b]) < 3e-4 * est[b]) {
                    active[b] = false;
                    continue;
                }
                est[b] = next;
                any = true;
            }
            if (!any) break;
        }
        for (std::size_t b = 0; b < nb; ++b) {
            const std::size_t j = j0 + b;
            double sum = 0;
            for (std::size_t k = 0; k < nk; ++k) {
                const double d = est[b] != 0.0 ? weight(k, est[b]) : 0.0;
                weights[k * nf + j] = d;
                sum += d * d;
            }
            S[j] = est[b];
            // K equal weights give 2K degrees of freedom; the sum is taken relative to the first
            // taper's weight.
            dof[j] = weights[j] != 0.0 ? 2.0 * sum / (weights[j] * weights[j]) : 0.0;
        }
    }
}

double harmonicF(const double* re, const double* im, const double* H, std::int32_t K, double& mur, double& mui) {
    double sh = 0, sr = 0, si = 0;
    for (std::int32_t k = 0; k < K; ++k) {
        sh += H[k] * H[k];
        sr += re[k] * H[k];
        si += im[k] * H[k];
    }
    // Least-squares fit of one complex amplitude times H. For re = (3, 1), im = 0 and H = (1, 1),
    // mur is 2, resid is 2 and the result is 1 * 4 * 2 / 2 = 4.
    mur = sr / sh;
    mui = si / sh;
    double resid = 0;
    for (std::int32_t k = 0; k < K; ++k) {
        const double dr = re[k] - mur * H[k], di = im[k] - mui * H[k];
        resid += dr * dr + di * di;
    }
    return (K - 1) * (mur * mur + mui * mui) * sh / resid;
}

void mtadaptweights(const std::vector<double>& spec, std::vector<double>& weights, const TarrayD& el, std::int32_t K,
                    std::int32_t F, std::vector<double>& result, std::vector<double>& degf, double avar) {
    const std::size_t nf = static_cast<std::size_t>(F);
    result.assign(nf, 0.0);
    degf.assign(nf, 0.0);
    weights.assign(nf * K, 0.0);
    // The outputs are already sized and zero, so a segment without variance gives a zero spectrum
    // instead of a division by zero.
    if (!(avar > 0.0)) return;
    thread_local std::vector<double> lambda, s;
    lambda.resize(static_cast<std::size_t>(K));
    s.resize(nf * K);
    for (std::int32_t k = 0; k < K; ++k) lambda[static_cast<std::size_t>(k)] = el[k + 1];
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = spec[i] / avar;
    adaptiveweights(s.data(), nf, lambda.data(), K, result.data(), weights.data(), degf.data());
    for (double& v : result) v *= avar;
}

void mtfstat(const std::vector<double>& re, const std::vector<double>& im, std::int32_t F, std::int32_t K,
             std::vector<double>& Fstat, const std::vector<double>& tapsum) {
    const std::size_t nf = static_cast<std::size_t>(F);
    Fstat.assign(nf, 0.0);
    std::vector<double> r(static_cast<std::size_t>(K)), m(r.size());
    for (std::size_t i = 0; i < nf; ++i) {
        for (std::int32_t k = 0; k < K; ++k) {
            // harmonicF wants one frequency across the tapers, whose values lie nf apart in re and
            // im.
            r[static_cast<std::size_t>(k)] = re[k * nf + i];
            m[static_cast<std::size_t>(k)] = im[k * nf + i];
        }
        double mur = 0, mui = 0;
        Fstat[i] = harmonicF(r.data(), m.data(), tapsum.data(), K, mur, mui);
    }
}

void hires(const std::vector<double>& spec, const TarrayD& el, std::int32_t K, std::int32_t F,
           std::vector<double>& result) {
    const std::size_t nf = static_cast<std::size_t>(F);
    result.assign(nf, 0.0);
    bool problem = false;
    for (std::size_t i = 0; i < nf; ++i) {
        double sum = 0;
        for (std::int32_t k = 0; k < K; ++k) sum += spec[k * nf + i] / (el[k + 1] * K);
        // The root makes this an amplitude, while the adaptive path returns a power. A zero,
        // negative or NaN sum is stored without the root.
        if (sum > 0.0)
            result[i] = std::sqrt(sum);
        else {
            result[i] = sum;
            problem = true;
        }
    }
    // One message for the segment, not one per frequency.
    if (problem) nlmessage("sqrt problem in hires");
}

void multitaperspectrum(const double* data, std::int32_t n, std::int32_t kind, std::int32_t K, std::int32_t inorm,
                        double dt, TarrayD& spectrum, TarrayD& dof, TarrayD* Fval, const TarrayD& el,
                        const std::vector<double>& tapers, const std::vector<double>& tapsum, std::int32_t nfft) {
    // Another kind leaves the outputs as they were.
    if (kind != 1 && kind != 2) return;
    if (n < 1 || nfft < n || tapers.size() < static_cast<std::size_t>(n) * K)
        throw std::invalid_argument("multitaperspectrum: tapers or transform too short for the segment");
    // Counts the frequencies from zero to Nyquist: nfft = 1024 gives 513.
    const std::int32_t F = nfft / 2 + 1;
    const std::size_t nf = static_cast<std::size_t>(F);
    double a = 1.0;
    if (inorm == 1) a = n;
    if (inorm == 2) a = 1.0 / dt;
    if (inorm == 3) a = std::sqrt(static_cast<double>(n));
    // The power factor is 1/n^2, dt^2 or 1/n for inorm 1, 2 or 3, and 1 otherwise.
    const double scale = 1.0 / (a * a);

    // Working arrays are kept from call to call: the evolutive spectrum
    // calls this once per sample of the series.
    thread_local std::vector<double> spec, re, im, result, degf, Fstat, weights;
    thread_local TarrayD w;
    const bool wantF = Fval != nullptr;
    spec.assign(nf * K, 0.0);
    if (wantF) {
        re.assign(nf * K, 0.0);
        im.assign(nf * K, 0.0);
    }
    w.setlength(static_cast<std::size_t>(nfft) + 2);
    for (std::int32_t k = 0; k < K; ++k) {
        // The tapered segment padded with zeros and transformed in place:
        // w[l + 1] holds what padrealfft leaves in out[l].
        const double* taper = tapers.data() + static_cast<std::size_t>(k) * n;
        double* wp = w.data();
        for (std::int32_t i = 0; i < n; ++i) wp[i + 1] = data[i] * taper[i];
        // w still holds the previous transform, so the tail has to be cleared for each taper.
        zerorange(wp + 1, n, nfft + 1);
        realfft1(w, nfft, 1);
        const double* out = wp + 1;
        const std::size_t b = static_cast<std::size_t>(k) * nf;
        // The ends are handled apart because out[0] holds the zero frequency and out[1] the
        // Nyquist term. For nfft = 8, F is 5 and the loop reads out[2] to out[7].
        for (std::int32_t i = 1; i <= F - 2; ++i)
            spec[b + i] = scale * (out[2 * i] * out[2 * i] + out[2 * i + 1] * out[2 * i + 1]);
        spec[b] = scale * out[0] * out[0];
        spec[b + nf - 1] = scale * out[1] * out[1];
        if (wantF) {
            for (std::int32_t i = 1; i <= F - 2; ++i) {
                re[b + i] = out[2 * i];
                im[b + i] = out[2 * i + 1];
            }
            // im keeps its 0 at both ends, since these two terms are real.
            re[b] = out[0];
            re[b + nf - 1] = out[1];
        }
    }

    if (kind == 1) {
        hires(spec, el, K, F, result);
        degf.assign(nf, K - 1.0);
    } else {
        double avar = 0;
        for (std::int32_t i = 0; i < n; ++i) avar += data[i] * data[i];
        if (inorm == 1)
            avar /= static_cast<double>(n) * n;
        else if (inorm == 2)
            avar *= dt * dt;
        else if (inorm == 3 || inorm == 0)
            avar /= n;
        mtadaptweights(spec, weights, el, K, F, result, degf, avar);
    }
    // Outputs are enlarged but not shortened, so a longer array keeps its old entries beyond nf.
    for (TarrayD* o : {&spectrum, &dof})
        if (o->length() < nf + 1) o->setlength(nf + 1);
    for (std::size_t i = 0; i < nf; ++i) {
        spectrum[i + 1] = result[i];
        dof[i + 1] = degf[i];
    }
    if (Fval) {
        // re and im were stored without scale; a common factor cancels in the F ratio.
        mtfstat(re, im, F, K, Fstat, tapsum);
        if (Fval->length() < nf + 1) Fval->setlength(nf + 1);
        for (std::size_t i = 0; i < nf; ++i) (*Fval)[i + 1] = Fstat[i];
    }
}

}  // namespace stelk
