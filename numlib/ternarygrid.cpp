#include "ternarygrid.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "linsolve.h"

namespace stelk {

namespace {
const double halfroot3 = std::sqrt(3.0) / 2;
constexpr double bandwidth = 0.08;
}  // namespace

bool ternarypoint(double a, double b, double c, double& x, double& y) {
    if (a == MISSING || b == MISSING || c == MISSING) return false;
    const double s = a + b + c;
    if (s == 0 || !std::isfinite(s)) return false;
    x = (a / 2 + c) / s;
    y = halfroot3 * a / s;
    return true;
}

double ternarynodex(int k, int cols) { return (k - 1) / static_cast<double>(cols - 1); }
double ternarynodey(int r, int rows) { return (rows - r) * halfroot3 / (rows - 1); }

int mergecoincident(TarrayD& x, TarrayD& y, TarrayD& z) {
    const int n = static_cast<int>(x.count());
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 1);
    // Equal points next to each other, the earliest first within a run.
    std::sort(order.begin(), order.end(), [&](int p, int q) {
        if (x[p] != x[q]) return x[p] < x[q];
        if (y[p] != y[q]) return y[p] < y[q];
        return p < q;
    });
    std::vector<char> keep(static_cast<std::size_t>(n) + 1, 0);
    TarrayD merged = z;
    for (std::size_t s = 0; s < order.size();) {
        std::size_t e = s + 1;
        double sum = z[order[s]];
        while (e < order.size() && x[order[e]] == x[order[s]] && y[order[e]] == y[order[s]]) sum += z[order[e++]];
        merged[order[s]] = sum / static_cast<double>(e - s);
        keep[static_cast<std::size_t>(order[s])] = 1;
        s = e;
    }
    TarrayD nx(1), ny(1), nz(1);
    for (int i = 1; i <= n; ++i)
        if (keep[static_cast<std::size_t>(i)]) {
            nx.storage().push_back(x[i]);
            ny.storage().push_back(y[i]);
            nz.storage().push_back(merged[i]);
        }
    x = std::move(nx);
    y = std::move(ny);
    z = std::move(nz);
    return static_cast<int>(x.count());
}

void gridspline(TarrayDD& grd, const TarrayD& arrx, const TarrayD& arry, const TarrayD& arrz, int M2, int MM, int N,
                std::int32_t& err, bool quiet) {
    grd = TarrayDD(static_cast<std::size_t>(MM) + 1, static_cast<std::size_t>(N) + 1, 0.0);
    const int n = M2, size = M2 + 3;
    TarrayDD a(static_cast<std::size_t>(size) + 1, static_cast<std::size_t>(size) + 1, 0.0);
    TarrayDD b(static_cast<std::size_t>(size) + 1, 2, 0.0);
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) a[i][j] = std::hypot(arrx[i] - arrx[j], arry[i] - arry[j]);
        a[n + 1][i] = a[i][n + 1] = 1;
        a[n + 2][i] = a[i][n + 2] = arrx[i];
        a[n + 3][i] = a[i][n + 3] = arry[i];
        b[i][1] = arrz[i];
    }
    err = 0;
    gaussjordan(a, size, b, 1, err, quiet);
    if (err != 0) return;
    const double c0 = b[n + 1][1], cx = b[n + 2][1], cy = b[n + 3][1];
    for (int r = 1; r <= MM; ++r) {
        const double y = ternarynodey(r, MM);
        for (int k = 1; k <= N; ++k) {
            const double x = ternarynodex(k, N);
            if (y > (0.5 - std::abs(x - 0.5)) * std::sqrt(3.0) + 0.03) continue;
            double v = c0 + cx * x + cy * y;
            for (int i = 1; i <= n; ++i)
                v += b[i][1] * std::sqrt((x - arrx[i]) * (x - arrx[i]) + (y - arry[i]) * (y - arry[i]));
            grd[r][k] = v;
        }
    }
}

TarrayDD ternarydensity(const TarrayD& x, const TarrayD& y, int rows, int cols) {
    TarrayDD d(static_cast<std::size_t>(rows) + 1, static_cast<std::size_t>(cols) + 1, 0.0);
    const double f = 1 / (2 * bandwidth * bandwidth);
    std::vector<double> ex(static_cast<std::size_t>(cols) + 1), ey(static_cast<std::size_t>(rows) + 1);
    for (std::size_t p = 1; p < x.length(); ++p) {
        for (int k = 1; k <= cols; ++k) {
            const double dx = ternarynodex(k, cols) - x[p];
            ex[static_cast<std::size_t>(k)] = std::exp(-f * dx * dx);
        }
        for (int r = 1; r <= rows; ++r) {
            const double dy = ternarynodey(r, rows) - y[p];
            ey[static_cast<std::size_t>(r)] = std::exp(-f * dy * dy);
        }
        for (int r = 1; r <= rows; ++r) {
            double* row = &d[r][0];
            const double e = ey[static_cast<std::size_t>(r)];
            for (int k = 1; k <= cols; ++k) row[k] += e * ex[static_cast<std::size_t>(k)];
        }
    }
    const double norm = std::acos(-1.0) * bandwidth * bandwidth;
    for (int r = 1; r <= rows; ++r)
        for (int k = 1; k <= cols; ++k) d[r][k] /= norm;
    return d;
}

}  // namespace stelk
