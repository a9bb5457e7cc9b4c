#include "random.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace stelk {

namespace {

constexpr std::int32_t kModulus = 2147483647;  // 2^31 - 1
constexpr std::int32_t kMultiplier = 16807;
constexpr int kTableSize = 32;
constexpr std::int32_t kTableDivisor = 1 + (kModulus - 1) / kTableSize;  // 2^26
constexpr double kLargestUniform = 0.9999999;

// The whole process shares one stream, zero at start-up.
struct StreamState {
    std::int32_t seed = 0;
    std::int32_t shuffleOutput = 0;
    std::int32_t table[kTableSize] = {};
    std::int32_t gaussCached = 0;
    double gaussValue = 0;
};

StreamState state;

// A ticket lock: threads are served in the order they asked, so a holder
// that releases and retakes the stream at once cannot win again and again
// over a thread that waits (as it can with a plain mutex). It is re-entrant
// for its holder (a RandomStreamLock around calls of uniformdeviate). A
// holder that draws on while others queue hands the stream on after a turn
// of kTurnDraws draws, a few microseconds of drawing: short enough that a
// waiting interface thread does not notice, long enough that two drawing
// tasks do not switch threads at every draw.
//
// A waiter does not go to sleep at once: on a busy machine a thread put to
// sleep can take milliseconds to run again once woken (on a virtual machine
// tens of them were measured), far longer than the turn it waits for. It
// spins briefly, then keeps checking while it gives its processor away (the
// holder may be the thread it took it from), and sleeps until its turn only
// after kSpin, which outlasts a holder's short stall.
constexpr int kTurnDraws = 1024;
constexpr auto kSpin = std::chrono::milliseconds(20);

class StreamGuard {
public:
    void lock() {
        const std::thread::id me = std::this_thread::get_id();
        if (owner_.load(std::memory_order_relaxed) == me) {
            ++depth_;
            return;
        }
        queue(me, 1);
    }

    void unlock() {
        if (--depth_ > 0) return;
        release();
    }

    // Called by the holder before it draws: at the end of its turn, threads
    // that queued meanwhile go first; the holder then continues with the
    // nesting it had. draws: how many it is about to make.
    void beforedraw(int draws = 1) {
        if (turn_ >= kTurnDraws && waiting_.load(std::memory_order_relaxed) > 0) {
            const int depth = depth_;
            release();
            queue(std::this_thread::get_id(), depth);
        }
        turn_ += draws;
    }

private:
    void queue(std::thread::id me, int depth) {
        const std::uint64_t ticket = next_.fetch_add(1);
        if (serving_.load() != ticket) {
            waiting_.fetch_add(1);
            if (!spinfor(ticket)) {
                std::unique_lock<std::mutex> l(m_);
                sleepers_.fetch_add(1);
                served_.wait(l, [&] { return serving_.load() == ticket; });
                sleepers_.fetch_sub(1);
            }
            waiting_.fetch_sub(1);
        }
        owner_.store(me, std::memory_order_relaxed);
        depth_ = depth;
        turn_ = 0;
    }

    bool spinfor(std::uint64_t ticket) const {
        const auto until = std::chrono::steady_clock::now() + kSpin;
        for (int i = 1;; ++i) {
            if (serving_.load() == ticket) return true;
            // After a short spin, give the processor away at every check:
            // the holder may be waiting for it (this thread having taken it
            // from the holder).
            if (i > 1000) std::this_thread::yield();
            if (i % 64 == 0 && std::chrono::steady_clock::now() > until) return false;
        }
    }

    // A sleeper checks its turn after counting itself, the holder counts
    // the sleepers after moving the turn on (both sequentially consistent),
    // so one of the two always sees the other.
    void release() {
        owner_.store(std::thread::id(), std::memory_order_relaxed);
        serving_.fetch_add(1);
        if (sleepers_.load() > 0) {
            std::lock_guard<std::mutex> l(m_);
            served_.notify_all();
        }
    }

    std::atomic<std::uint64_t> next_{0}, serving_{0};  // the next ticket to hand out, the ticket being served
    std::atomic<int> waiting_{0}, sleepers_{0};
    std::mutex m_;
    std::condition_variable served_;
    // Only the holder stores its own id here, so a thread that reads its own
    // id holds the stream.
    std::atomic<std::thread::id> owner_{};
    int depth_ = 0;  // the holder's nesting
    int turn_ = 0;   // draws since the holder was served
};

StreamGuard& streamGuard() {
    static StreamGuard g;
    return g;
}

// The stream held for one draw, or for the next draw of a batch when the
// thread holds it already.
class Draw {
public:
    Draw() {
        streamGuard().lock();
        streamGuard().beforedraw();
    }
    ~Draw() { streamGuard().unlock(); }
    Draw(const Draw&) = delete;
    Draw& operator=(const Draw&) = delete;
};

// The stream held without drawing (setting the seed or the cache).
class Held {
public:
    Held() { streamGuard().lock(); }
    ~Held() { streamGuard().unlock(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};

// seed = 16807 seed mod (2^31 - 1).
void congruentialStep(std::int32_t& seed) {
    // The product's high bits fold back onto its low 31 bits, since 2^31 is
    // 1 modulo 2^31 - 1: exactly the value of Schrage's decomposition for
    // every seed of the generator (1 .. 2^31 - 2), in fewer steps on the
    // chain from one draw to the next.
    const std::uint64_t p = static_cast<std::uint64_t>(seed) * kMultiplier;
    std::uint64_t x = (p & kModulus) + (p >> 31);
    if (x >= static_cast<std::uint64_t>(kModulus)) x -= kModulus;
    seed = static_cast<std::int32_t>(x);
}

// A seed that is a multiple of the modulus would lock the generator at 0.
std::int32_t usableSeed(std::int64_t s) {
    s %= kModulus;
    return s < 1 ? 1 : static_cast<std::int32_t>(s);
}

double drawUniform() {
    StreamState& st = state;
    if (st.seed < 0 || st.shuffleOutput == 0) {
        // A positive or zero seed present at the first draw of a run is
        // replaced by 1; a negative one starts the table from -seed.
        st.seed = st.seed < 0 ? usableSeed(-static_cast<std::int64_t>(st.seed)) : 1;
        for (int j = kTableSize + 7; j >= 0; --j) {
            congruentialStep(st.seed);
            if (j < kTableSize) st.table[j] = st.seed;
        }
        st.shuffleOutput = st.table[0];
    }
    congruentialStep(st.seed);
    const int j = st.shuffleOutput / kTableDivisor;
    st.shuffleOutput = st.table[j];
    st.table[j] = st.seed;
    const double r = st.shuffleOutput / static_cast<double>(kModulus);
    return r > kLargestUniform ? kLargestUniform : r;
}

// count draws into out[0 .. count - 1], the generator's state kept in
// registers between them (one draw after another through the process-wide
// state costs a round trip through memory each).
void drawUniforms(double* out, int count) {
    if (count < 1) return;
    out[0] = drawUniform();  // sets the table up when a run starts
    StreamState& st = state;
    std::int32_t seed = st.seed, y = st.shuffleOutput;
    for (int i = 1; i < count; ++i) {
        congruentialStep(seed);
        const int j = y / kTableDivisor;
        y = st.table[j];
        st.table[j] = seed;
        const double r = y / static_cast<double>(kModulus);
        out[i] = r > kLargestUniform ? kLargestUniform : r;
    }
    st.seed = seed;
    st.shuffleOutput = y;
}

// The polar method; each accepted pair gives one deviate and caches the other.
double drawNormal() {
    StreamState& st = state;
    if (st.gaussCached != 0) {
        st.gaussCached = 0;
        return st.gaussValue;
    }
    double a, b, r;
    do {
        a = 2 * drawUniform() - 1;
        b = 2 * drawUniform() - 1;
        r = a * a + b * b;
    } while (r >= 1 || r == 0);
    const double f = std::sqrt(-2 * std::log(r) / r);
    st.gaussValue = a * f;
    st.gaussCached = 1;
    return b * f;
}

}  // namespace

RandomStreamLock::RandomStreamLock() { streamGuard().lock(); }
RandomStreamLock::~RandomStreamLock() { streamGuard().unlock(); }

double RandomStreamLock::uniform() {
    streamGuard().beforedraw();
    return drawUniform();
}

void RandomStreamLock::uniforms(double* out, int count) {
    for (int done = 0; done < count; done += kTurnDraws) {
        const int n = std::min(kTurnDraws, count - done);
        streamGuard().beforedraw(n);
        drawUniforms(out + done, n);
    }
}

double RandomStreamLock::normal() {
    streamGuard().beforedraw();
    return drawNormal();
}

void setrandseed(std::int32_t seed) {
    Held held;
    // 0 and 2^31 - 1 would stall the recurrence at 0 (and 0 is replaced by 1
    // at a first draw anyway), so both continue from 1.
    if (seed == 0 || seed == kModulus) seed = 1;
    state.seed = seed;
}

void setgausscache(std::int32_t flag) {
    Held held;
    state.gaussCached = flag;
}

double uniformdeviate() {
    Draw draw;
    return drawUniform();
}

double normaldeviate() {
    Draw draw;
    return drawNormal();
}

double gammadeviate(std::int32_t k) {
    if (k < 1) return 0;
    Draw draw;
    if (k < 6) {
        double x = 1;
        for (int j = 1; j <= k; ++j) x *= drawUniform();
        return -std::log(x);
    }
    const double m = k - 1;
    const double s = std::sqrt(2 * m + 1);
    for (;;) {
        double a, b;
        do {
            a = 2 * drawUniform() - 1;
            b = 2 * drawUniform() - 1;
        } while (a * a + b * b > 1);
        const double y = b / a;
        const double x = s * y + m;
        if (x <= 0) continue;
        const double e = (1 + y * y) * std::exp(m * std::log(x / m) - s * y);
        if (e >= drawUniform()) return x;
    }
}

namespace {

// Stirling-series correction of the BTPE acceptance test.
double stirlingTail(double t) {
    const double t2 = t * t;
    return (13860 - (462 - (132 - (99 - 140 / t2) / t2) / t2) / t2) / t / 166320;
}

std::int64_t binomialInversion(std::int64_t n, double pp, double q) {
    const double q0 = std::pow(q, static_cast<double>(n));
    const double r = pp / q;
    const double g = r * static_cast<double>(n + 1);
    double u = drawUniform();
    std::int64_t x = 0;
    double f = q0;
    while (u >= f) {
        if (x > 110) {
            u = drawUniform();
            x = 0;
            f = q0;
        } else {
            u -= f;
            ++x;
            f *= g / static_cast<double>(x) - r;
        }
    }
    return x;
}

std::int64_t binomialBtpe(std::int64_t n, double pp, double q) {
    const double nd = static_cast<double>(n);
    const double mean = nd * pp;
    const double ffm = mean + pp;
    const std::int64_t m = static_cast<std::int64_t>(ffm);
    const double md = static_cast<double>(m);
    const double xnpq = mean * q;
    const double p1 = std::trunc(2.195 * std::sqrt(xnpq) - 4.6 * q) + 0.5;
    const double xm = md + 0.5;
    const double xl = xm - p1;
    const double xr = xm + p1;
    const double c = 0.134 + 20.5 / (15.3 + md);
    double a = (ffm - xl) / (ffm - xl * pp);
    const double xll = a * (1 + 0.5 * a);
    a = (xr - ffm) / (xr * q);
    const double xlr = a * (1 + 0.5 * a);
    const double p2 = p1 * (1 + 2 * c);
    const double p3 = p2 + c / xll;
    const double p4 = p3 + c / xlr;

    for (;;) {
        const double u = p4 * drawUniform();
        double v = drawUniform();
        std::int64_t x;
        if (u <= p1) {
            return static_cast<std::int64_t>(xm - p1 * v + u);  // triangle: accepted at once
        } else if (u <= p2) {
            const double t = xl + (u - p1) / c;
            v = v * c + 1 - std::fabs(xm - t) / p1;
            if (v > 1 || v <= 0) continue;
            x = static_cast<std::int64_t>(t);
        } else if (u <= p3) {
            x = static_cast<std::int64_t>(xl + std::log(v) / xll);
            if (x < 0) continue;
            v = v * (u - p2) * xll;
        } else {
            x = static_cast<std::int64_t>(xr - std::log(v) / xlr);
            if (x > n) continue;
            v = v * (u - p3) * xlr;
        }
        const double xd = static_cast<double>(x);
        const double d = std::fabs(xd - md);
        if (d <= 20 || d >= xnpq / 2 - 1) {
            // Explicit ratio f(x)/f(m) by the recurrence of the probabilities.
            double f = 1;
            const double r = pp / q;
            const double g = (nd + 1) * r;
            for (std::int64_t i = m + 1; i <= x; ++i) f *= g / static_cast<double>(i) - r;
            for (std::int64_t i = x + 1; i <= m; ++i) f /= g / static_cast<double>(i) - r;
            if (v <= f) return x;
            continue;
        }
        const double amax = (d / xnpq) * ((d * (d / 3 + 0.625) + 0.1666666666666) / xnpq + 0.5);
        const double ynorm = -d * d / (2 * xnpq);
        const double lv = std::log(v);
        if (lv < ynorm - amax) return x;
        if (lv > ynorm + amax) continue;
        const double x1 = xd + 1;
        const double f1 = md + 1;
        const double z = nd + 1 - md;
        const double w = nd - xd + 1;
        const double bound = xm * std::log(f1 / x1) + (nd - md + 0.5) * std::log(z / w) +
                             (xd - md) * std::log(w * pp / (x1 * q)) + stirlingTail(f1) + stirlingTail(z) +
                             stirlingTail(x1) + stirlingTail(w);
        if (lv <= bound) return x;
    }
}

}  // namespace

std::int64_t binomialdeviate(std::int64_t n, double p) {
    if (p >= kLargestUniform) return n;
    if (p <= 1e-7 || n <= 0) return 0;
    const double pp = std::fmin(p, 1 - p);
    const double q = 1 - pp;
    const double mean = static_cast<double>(n) * pp;
    Draw draw;
    const std::int64_t x = mean > 30 ? binomialBtpe(n, pp, q) : binomialInversion(n, pp, q);
    return p > 0.5 ? n - x : x;
}

}  // namespace stelk
