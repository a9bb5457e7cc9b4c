#include "graph/grcontour.h"

#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "numlib/geometry.h"

namespace stelk {

double TMoveRecord::CorrectX(double IsectHeight) const {
    const double t = (IsectHeight - MoveHeight) / (DestHeight - MoveHeight);
    if (MoveDir == 0) return MovePosX - t;
    if (MoveDir == 2) return MovePosX + t;
    return MovePosX;
}

double TMoveRecord::CorrectY(double IsectHeight) const {
    const double t = (IsectHeight - MoveHeight) / (DestHeight - MoveHeight);
    if (MoveDir == 1) return MovePosY + t;
    if (MoveDir == 3) return MovePosY - t;
    return MovePosY;
}

std::string TMoveRecord::myToString(double IsectHeight) const {
    char buf[256];
    if (Location == TMoveLocation::tmlInner)
        std::snprintf(buf, sizeof buf, "I | %2d | %f %f | %2d %2d | %2d %2d | %f %f ", MoveDir, CorrectX(IsectHeight),
                      CorrectY(IsectHeight), MovePosX, MovePosY, DestPosX, DestPosY, MoveHeight, DestHeight);
    else
        std::snprintf(buf, sizeof buf, "B | %2d | %f %f | %2d %2d | %2d %2d | NAN %f ", MoveDir, CorrectX(IsectHeight),
                      CorrectY(IsectHeight), MovePosX, MovePosY, DestPosX, DestPosY, DestHeight);
    return buf;
}

void TContour::DebugSTDIO(std::ostream& out, std::istream& in) const {
    for (int r = 1; r <= NumOf(); ++r) {
        if (r > 1) {
            out << "\n..show next ring <Enter>" << std::endl;
            std::string line;
            std::getline(in, line);
        }
        out << "B | MD | tfx  tfy  | mx my | tx ty | f(mx,my) f(tx,ty) \n";
        out << "--+----+-----------+-------+-------+-------------------\n";
        const TContourRing& ring = Get(r);
        for (int m = 1; m <= ring.NumOf(); ++m) out << ring.Get(m).myToString(Height) << '\n';
    }
    out.flush();
}

void TContour::DebugSTDIO() const { DebugSTDIO(std::cout, std::cin); }

namespace {

constexpr std::uint8_t above = 1, notabove = 2, visited = 0;

// One trace of the wall follower over the mask.
class tracer {
public:
    tracer(double level, const TDataMatrix& D, TMaskMatrix& mask, TContour& contour)
        : level_(level), D_(D), mask_(mask), contour_(contour), M_(static_cast<int>(D.size())),
          N_(static_cast<int>(D[0].size())) {}

    // Follows the outline from mask cell (i, j), facing d, with the
    // above-level region on its right.
    void trace(int i, int j, int d) {
        closed_ = false;
        first_ = true;
        si_ = i;
        sj_ = j;
        r0_ = moverecord(i, j, 1);
        int k = 0;
        // Every mask cell is entered from at most four sides; a walk longer
        // than that could only come from a broken mask.
        const long long limit = 4LL * static_cast<long long>(mask_.size()) * static_cast<long long>(mask_[0].size()) + 16;
        long long steps = 0;
        do {
            d = (d + 1) % 4;  // turn right
            k = 0;
            if (!isfree(i, j, d)) {
                do {
                    record(i, j, d);
                    ++k;
                    d = (d + 3) % 4;  // turn left
                } while (!(isfree(i, j, d) || k == 5 || closed_));
            }
            if (k < 5 && !closed_) {
                i += di(d);
                j += dj(d);
                mask_[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = visited;
            }
        } while (!(closed_ || k == 5 || ++steps > limit));
    }

private:
    static int di(int d) { return d == 0 ? -1 : d == 2 ? 1 : 0; }
    static int dj(int d) { return d == 1 ? 1 : d == 3 ? -1 : 0; }

    bool isfree(int i, int j, int d) const {
        const std::uint8_t v = mask_[static_cast<std::size_t>(i + di(d))][static_cast<std::size_t>(j + dj(d))];
        return v == visited || v == notabove;
    }

    TMoveRecord moverecord(int i, int j, int d) const {
        // The grid cell of the mask cell (integer division on non-negative i, j).
        const int x = i / 2 - 1, y = j / 2 - 1;
        const int tx = x + di(d), ty = y + dj(d);
        TMoveRecord m;
        const bool outside = x < 0 || x >= M_ || y < 0 || y >= N_;
        m.Location = outside ? TMoveLocation::tmlBorder : TMoveLocation::tmlInner;
        m.MoveHeight = outside ? level_ : D_[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
        m.MoveDir = static_cast<std::uint8_t>(d);
        m.FloatPosX = i / 2.0 - 1;
        m.FloatPosY = j / 2.0 - 1;
        m.MovePosX = x;
        m.MovePosY = y;
        m.DestPosX = tx;
        m.DestPosY = ty;
        m.DestHeight = D_[static_cast<std::size_t>(tx)][static_cast<std::size_t>(ty)];
        return m;
    }

    void record(int i, int j, int d) {
        if (i == si_ && j == sj_) {
            closed_ = true;
            return;
        }
        const TMoveRecord m = moverecord(i, j, d);
        if (first_) {
            TContourRing ring;
            ring.Add(r0_);
            contour_.Add(std::move(ring));
            first_ = false;
        }
        contour_.Get(contour_.NumOf()).Add(m);
    }

    double level_;
    const TDataMatrix& D_;
    TMaskMatrix& mask_;
    TContour& contour_;
    int M_, N_;
    bool closed_ = false, first_ = true;
    int si_ = 0, sj_ = 0;
    TMoveRecord r0_;
};

void printgrid(const TDataMatrix& D, double level, const TMaskMatrix& mask) {
    const int M = static_cast<int>(D.size()), N = static_cast<int>(D[0].size());
    std::printf(" --- original array ---\n   ");
    for (int x = 0; x < M; ++x) std::printf("%2d", x);
    std::printf("\n");
    for (int y = 0; y < N; ++y) {
        std::printf("%2d ", y);
        for (int x = 0; x < M; ++x)
            std::printf("%s", D[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] > level ? " X" : " .");
        std::printf("\n");
    }
    std::printf(" --- over sampled array with border ---\n");
    for (std::size_t j = 0; j < mask[0].size(); ++j) {
        std::printf("%2d ", static_cast<int>(j / 2) - 1);
        for (std::size_t i = 0; i < mask.size(); ++i) std::printf("%c", mask[i][j] == above ? 'X' : '.');
        std::printf("\n");
    }
    std::fflush(stdout);
}

}  // namespace

void tracecontour(bool debug, double level, const TDataMatrix& grid, std::unique_ptr<TContour>& contour) {
    if (!contour) contour = std::make_unique<TContour>();
    contour->Height = level;
    const std::size_t M = grid.size();
    if (M == 0 || grid[0].empty()) return;
    const std::size_t N = grid[0].size();
    for (const auto& row : grid)
        if (row.size() != N) throw std::invalid_argument("tracecontour: grid rows of unequal length");

    // Each grid cell is a 2 x 2 block; a border two mask cells wide stands
    // for one ring of grid cells around the grid.
    TMaskMatrix mask(2 * M + 4, std::vector<std::uint8_t>(2 * N + 4, notabove));
    for (std::size_t i = 2; i < 2 * M + 2; ++i)
        for (std::size_t j = 2; j < 2 * N + 2; ++j)
            if (grid[i / 2 - 1][j / 2 - 1] > level) mask[i][j] = above;
    if (debug) printgrid(grid, level, mask);

    tracer t(level, grid, mask, *contour);
    for (std::size_t i = 0; i < mask.size(); ++i)
        for (std::size_t j = 1; j < mask[i].size(); ++j)
            if (mask[i][j] == above && mask[i][j - 1] == notabove)
                t.trace(static_cast<int>(i), static_cast<int>(j) - 1, 3);
    if (debug) contour->DebugSTDIO();
}

void plotcontours(grcontext& g, const TarrayDD& grid, double x1, double y1, double x2, double y2, bool clip,
                  const TarrayD& hullx, const TarrayD& hully, int L, double lowest, double highest, TColor colour) {
    const std::size_t R = grid.rows(), C = grid.cols();
    if (R < 2 || C < 2) return;

    // The tracer's x is the column, its y runs up from the last row.
    TDataMatrix D(C, std::vector<double>(R));
    for (std::size_t i = 1; i <= R; ++i)
        for (std::size_t j = 1; j <= C; ++j) D[j - 1][R - i] = grid(i, j);

    if (lowest == MISSING) {
        lowest = MISSING;
        highest = -MISSING;
        for (std::size_t i = 1; i <= R; ++i)
            for (std::size_t j = 1; j <= C; ++j) {
                const double v = grid(i, j);
                if (v < lowest) lowest = v;
                if (v > highest) highest = v;
            }
    }

    std::vector<double> lx, ly;
    auto flush = [&] {
        if (lx.size() >= 2) {
            grobject o;
            o.pointlistx = makepointlist(lx);
            o.pointlisty = makepointlist(ly);
            o.tag = 2;
            o.Color = colour;
            o.style = dashstyle::Solid;
            o.width = 0.707;
            o.otyp = otype::Polyline;
            g.grobjects.push_back(std::move(o));
        }
        lx.clear();
        ly.clear();
    };

    double X0 = -MISSING, Y0 = -MISSING;
    std::unique_ptr<TContour> contour;
    for (int l = 1; l <= L; ++l) {
        const double level = lowest + ((highest - lowest) / (L + 1)) * l;
        tracecontour(false, level, D, contour);
        for (int r = 1; r <= contour->NumOfRings(); ++r) {
            const TContourRing& ring = contour->Rings(r);
            const int n = ring.NumOfMoves();
            lx.clear();
            ly.clear();
            for (int p = 1; p <= n + 1; ++p) {
                // The first crossing again closes the ring.
                const TMoveRecord& m = ring.Moves(p == n + 1 ? 1 : p);
                // The 0.5 puts each grid value at the centre of its cell.
                const double X = (x2 - x1) * (m.CorrectX(contour->Height) + 0.5) / static_cast<double>(C) + x1;
                const double Y = (y2 - y1) * (m.CorrectY(contour->Height) + 0.5) / static_cast<double>(R) + y1;
                const bool keep =
                    m.Location == TMoveLocation::tmlInner && (!clip || pointinpolygon(X, Y, hullx, hully));
                if (keep) {
                    if (X != X0 || Y != Y0) {
                        lx.push_back(X);
                        ly.push_back(Y);
                        X0 = X;
                        Y0 = Y;
                    }
                } else {
                    flush();
                }
            }
            flush();
        }
        contour->Clear();
    }
}

}  // namespace stelk
