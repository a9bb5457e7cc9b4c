// The labels of one placement (grrepel.h) and what its strategies share:
// each label's anchor, mark, measures and the places it tries beside its
// mark and on rings around it, the grid of what stays (the graph's marks,
// lines and fixed texts), the reach of leader lines, and the placement of
// every label that a strategy makes or improves.
#pragma once

#include <QFontMetricsF>
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "graph/grcontext.h"
#include "graph/grplacegrid.h"

class QPainter;

namespace stelk {

// One placement of every label, in the given order.
struct placement {
    std::vector<double> X, Y;
    std::vector<char> placed, leader;
    std::vector<QLineF> lines;  // the leader lines, where leader is set
    std::size_t count = 0;
};

// A place a search on rings found, and its leader line (null where the
// place touches the mark).
struct ringfind {
    bool found = false;
    QPointF at;
    QLineF line;
};

// Places on rings one try looks at, at most: enough for a few hundred
// labels that each find theirs within a few rings.
inline constexpr std::size_t ringtriesperattempt = 40000;

// The directions a search on rings tries, by their cosine and negated
// sine (y runs down): from `way`, alternately to either side of it, step
// 0 at way, step 1 a turn of 2 pi / directions clockwise, step 2 as far
// counterclockwise, and so on; or (around) step d at d turns from 0. One
// placement searches a label's rings many times over (every order tried,
// every label that lost its place, every place shortened): each angle is
// turned into its sine and cosine once, as it is asked for.
class ringturns {
public:
    class table {
    public:
        table(double way, int directions, bool around);
        const std::array<double, 2>& at(int step);

    private:
        double way_;
        int directions_;
        bool around_;
        std::vector<std::array<double, 2>> turns_;
        std::vector<char> done_;
    };
    table& of(double way, int directions, bool around = false);

private:
    std::map<std::tuple<std::uint64_t, int, bool>, table> tables_;
};

// The labels of a graph to place, measured in the canvas's font, and what
// their placement starts from.
class labelfield {
public:
    // labels: the Txt objects to place, in the graph's order. Where they
    // outnumber the line-high squares of the plot area twice over, those
    // past that many are set aside untried (names never).
    labelfield(grcontext& g, QPainter& canvas, std::vector<std::size_t> labels);

    // Keeps every label 4 pixels right of and above its anchor, whole
    // inside the plot area where it fits (a strength of 0).
    void keepbeside();
    // Files what stays in the grid of marks and measures what the labels'
    // searches need: their gaps from their marks, their ways out of the
    // crowds around them, the reach of the rings.
    void survey();
    // Writes the places of p to the graph, and what the graph is told of
    // its labels: those left out, those led to their marks, those led far.
    void writeback(const placement& p, const std::vector<char>& ledfar);

    // A placement with no label placed, each at its start.
    placement unplaced() const;

    // What a label keeps clear of marks, lines and other texts is its ink:
    // its line box would keep too much room above small letters, and too
    // little below a descender that reaches past it. A text of no ink
    // (blanks) keeps a point's room.
    QRectF box(std::size_t k, double x, double y) const {
        return ink[k].isEmpty() ? QRectF(x, y - 0.5, 1, 1) : ink[k].translated(x, y);
    }
    QPointF own(std::size_t k) const { return QPointF(MX[k], MY[k]); }
    QPointF anchor(std::size_t k) const { return QPointF(AX[k], AY[k]); }
    // The leader line of label k drawn at (x, y): from just off its mark to
    // the nearest point of its box; null where it touches the mark, or for
    // a label sought from beside its mark where it stands beside it.
    QLineF leadof(std::size_t k, double x, double y) const;
    // The leader line of label k (not one sought from beside its mark)
    // drawn at (x, y) would be longer than `most`, found without drawing it:
    // it reaches from the mark's edge (at most markgap - 1 off the mark) to
    // the point of the box nearest the mark (as leaderline takes it), which
    // lies further off the mark than `most` and that gap by more than any
    // rounding. False where that is not certain.
    bool leadstoolong(std::size_t k, double x, double y, double most) const;
    // How far the direction `angle` turns off the arrow whose tip label k
    // names.
    double offarrow(std::size_t k, double angle) const;
    // The leader line of an arrow's name leaves the tip ahead of its arrow,
    // where it must (`ahead`).
    bool leadsahead(std::size_t k, const QLineF& line, bool ahead) const;
    // The places beside a label's anchor, in the order it tries them:
    // right, left, above, below, beside a half line up or down, then the
    // diagonals, a pixel or two off the label's own mark.
    std::array<QPointF, 12> besideplaces(std::size_t k) const;
    // The place on the ring of radius r around a label's anchor in the
    // direction t (radians, counterclockwise from the right): the label's
    // nearest side or corner faces the anchor.
    // `turn`: the cosine and the negated sine of t (ringturns).
    QPointF ringspot(std::size_t k, double r, const std::array<double, 2>& turn) const;
    // The grid of marks again with the labels placed in p and their leader
    // lines, leaving out the labels `without1` and `without2`.
    void refile(markgrid& grid, const placement& p, std::size_t without1, std::size_t without2) const;

    grcontext& g;
    std::vector<std::size_t> labels;
    // The labels left out unmeasured, in the graph's order.
    std::vector<std::size_t> untried;
    std::size_t n = 0;
    QFontMetricsF fm;
    double h = 0;
    // Where the labels may stand (labelroom).
    QRectF room;
    // A label's text starts at X, its middle on Y. Its box reaches from X
    // by its width (the ink may stand a little beyond the advance at either
    // end) and is a line high. Each text is measured once: over thousands
    // of labels the measuring is a large part of the placement.
    std::vector<double> X, Y, AX, AY, lo, hi, advance;
    // The mark a label reads as its own and is led to: its anchor, or for a
    // label sought from beside its mark (addtxtlabelof) that mark.
    std::vector<double> MX, MY;
    std::vector<char> labelof;
    std::vector<QRectF> tight;
    // The ink of a label whose text starts at x with its middle on y is
    // ink[k] moved by (x, y): what the drawer inks, descenders and all.
    std::vector<QRectF> ink;

    // What survey() finds.
    // A pixel and a half inside the frame or the axes along the labels'
    // room, so that no edge line touches a label's ink.
    QRectF area;
    // What stays: the graph's marks, lines and fixed texts.
    std::optional<markgrid> base;
    double hb = 0;
    // Labels search rings (up to repelleaderlabels of them).
    bool rings = false;
    // The gap a label keeps from its own mark, and the way out of the
    // crowd of marks around it (from their centre to its anchor).
    std::vector<double> gap, outward;
    // For a label sought from beside its mark: the gap of that mark, the
    // room beside it, and how much further its anchor stands out.
    std::vector<double> markgap, besideroom, lift, markreach;
    std::vector<double> X0, Y0;
    // The plot area, against which leader lines are measured.
    QRectF plotarea;
    double far = 0, reach = 0, namefar = 0;
    // Names (addtxtname: a biplot's variables, a curve's series).
    std::vector<char> named;
    std::size_t allnames = 0;
    // The direction (radians counterclockwise from the right) of the arrow
    // whose tip an arrow's name labels; NaN for other labels and for an
    // arrow of no length.
    std::vector<double> arrowway;
    std::vector<char> shortarrow;
    // The least angle between such a leader line and its arrow, and the
    // most where it leads ahead of the arrow.
    static constexpr double leastoff = 0.35, mostoff = 1.05;
    // Set: an arrow's name may leave its tip in any direction.
    bool anyway = false;
    // Labels in crowds, and the room a label led out of its crowd keeps
    // clear of.
    std::vector<char> crowded;
    std::vector<QRectF> moat;
    ringturns turning;

private:
    double worldx(double px) const;
    double worldy(double py) const;
    // Writes the place (X[k], Y[k]) of label k to its object.
    void write(std::size_t k);

    double Wc = 0, xm = 0, ym = 0, right = 0, bottom = 0, top = 0, leftedge = 0;
    double xlo = 0, xhi = 0, ylo = 0, yhi = 0;
};

}  // namespace stelk
