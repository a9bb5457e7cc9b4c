// Contour lines of a grid of values.
//
// tracecontour finds the rings of one level: every grid cell is marked above
// or not above the level on a mask of doubled resolution with a border of one
// grid cell around the grid, and a right-hand wall follower walks around each
// above-level region clockwise, recording for every pair of neighbouring
// cells on opposite sides of the level a crossing (a move) from the lower
// cell toward the higher one. The crossing's exact place is interpolated
// later (CorrectX, CorrectY). plotcontours turns the rings of evenly spaced
// levels into polylines over a world rectangle.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "graph/grcontext.h"

namespace stelk {

// The grid D[x][y], x = 0..M-1, y = 0..N-1; every row has length N.
using TDataMatrix = std::vector<std::vector<double>>;
// One byte per mask cell: 1 above the level, 2 not above or outside, 0 visited.
using TMaskMatrix = std::vector<std::vector<std::uint8_t>>;

enum class TMoveLocation : std::uint8_t { tmlInner, tmlBorder };

// One crossing, from a starting cell (inside the grid or in its border) to
// an above-level destination cell one step away.
struct TMoveRecord {
    TMoveLocation Location = TMoveLocation::tmlInner;
    std::uint8_t MoveDir = 0;  // 0 x - 1, 1 y + 1, 2 x + 1, 3 y - 1
    double FloatPosX = 0, FloatPosY = 0;  // the mask cell in grid units
    std::int32_t MovePosX = 0, MovePosY = 0;  // starting cell (may be -1 or M, -1 or N)
    std::int32_t DestPosX = 0, DestPosY = 0;  // destination cell
    double MoveHeight = 0;  // value of the starting cell; the level for a border cell
    double DestHeight = 0;  // value of the destination cell

    void Assign(const TMoveRecord& aMove) { *this = aMove; }
    // The crossing at IsectHeight, interpolated along the move, grid units.
    double CorrectX(double IsectHeight) const;
    double CorrectY(double IsectHeight) const;
    // Diagnostic line of the move.
    std::string myToString(double IsectHeight) const;
};

// The crossings of one outline, in tracing order. Indices count from 1.
class TContourRing {
public:
    void Add(const TMoveRecord& aMove) { fList.push_back(aMove); }
    void Put(int Index, const TMoveRecord& aMove) { fList.at(slot(Index)).Assign(aMove); }
    const TMoveRecord& Get(int Index) const { return fList.at(slot(Index)); }
    void Assign(const TContourRing& aRing) { fList = aRing.fList; }
    int NumOf() const { return static_cast<int>(fList.size()); }
    void Clear() { fList.clear(); }
    const TMoveRecord& Moves(int Index) const { return Get(Index); }
    int NumOfMoves() const { return NumOf(); }

private:
    static std::size_t slot(int Index) { return Index >= 1 ? static_cast<std::size_t>(Index - 1) : SIZE_MAX; }
    std::vector<TMoveRecord> fList;
};

// The rings of one level in the order they were found. Indices count from 1.
class TContour {
public:
    double Height = 0;

    void Add(TContourRing aRing) { fList.push_back(std::move(aRing)); }
    void Put(int Index, TContourRing aRing) { fList.at(slot(Index)) = std::move(aRing); }
    const TContourRing& Get(int Index) const { return fList.at(slot(Index)); }
    TContourRing& Get(int Index) { return fList.at(slot(Index)); }
    int NumOf() const { return static_cast<int>(fList.size()); }
    void Clear() { fList.clear(); }
    const TContourRing& Rings(int Index) const { return Get(Index); }
    int NumOfRings() const { return NumOf(); }
    // Prints every ring's moves; from the second ring on it waits for a line
    // of input first.
    void DebugSTDIO(std::ostream& out, std::istream& in) const;
    void DebugSTDIO() const;

private:
    static std::size_t slot(int Index) { return Index >= 1 ? static_cast<std::size_t>(Index - 1) : SIZE_MAX; }
    std::vector<TContourRing> fList;
};

// Appends the rings of `level` to the contour (made when null) and sets its
// Height; rings already held stay. A value equal to the level is not above
// it. An empty grid gives no rings; rows of unequal length are refused
// (std::invalid_argument). With debug the grid, the mask and the rings are
// printed to standard output.
void tracecontour(bool debug, double level, const TDataMatrix& grid, std::unique_ptr<TContour>& contour);

// Contour lines of grid (rows 1..R, columns 1..C) laid over the world
// rectangle: columns from x1 to x2, row 1 at y2 and row R at y1, each value
// at the centre of its cell. L levels split [lowest, highest] into L + 1
// equal parts (lowest == MISSING: the grid's own extent). Every ring becomes
// Polyline objects (layer 2, colour, solid, width 0.707): crossings in the
// border around the grid, and with clip those outside the convex hull (hull
// x/y from 1, counter-clockwise), are dropped and cut the line there. A grid
// of fewer than 2 rows or columns adds nothing.
void plotcontours(grcontext& g, const TarrayDD& grid, double x1, double y1, double x2, double y2, bool clip,
                  const TarrayD& hullx, const TarrayD& hully, int L, double lowest, double highest, TColor colour);

}  // namespace stelk
