// The geometry of the Venn diagram window, without any interface: circles
// whose areas and pairwise overlaps follow the counts of three sets (and
// the lens-area root finder the two-set diagram uses), and the seven
// regions those three circles cut the plane into, as shapes bounded by
// circular arcs, so that each region's count can be placed inside it.
//
// Angles are degrees from the positive x axis towards the positive y axis.
// MISSING (2147483647) stands for an absent point, angle or label.
#pragma once

#include <array>

namespace stelk::venn {

// ---- Area-proportional circles ----

// Region counts in the order 100, 010, 110, 001, 101, 011, 111 (the digits
// are membership of the first, second and third set).
using Tcounts7 = std::array<double, 7>;

// The seven areas from the region weights (the counts, or with proportional
// off the fixed weights 1, 1, 0.5, 1, 0.5, 0.5, 0.25), normalised to sum to
// 1: a0..a2 the three sets (at least 1e-6), a3 = sets 1 and 2, a4 = sets 2
// and 3, a5 = sets 1 and 3, a6 = all three. Weights summing below 1e-6 give
// three sets of 1e-6 and no overlaps.
std::array<double, 7> compute_venn3_areas(const Tcounts7& counts, bool proportional);

// Area of the lens of two circles of radii r1, r2 with centres d apart,
// minus AB.
double fx(double d, double r1, double r2, double AB);
// The distance in [x1, x2] at which fx is 0, by bisection to xacc (at most
// 100 halvings); 0 when fx does not change sign between the bounds.
double rtbis(double x1, double x2, double xacc, double r1, double r2, double AB);
// The centre distance at which circles of radii r and rr overlap by area a:
// touching from outside for no overlap, the smaller one inside the larger
// (0.0001 from touching) when the overlap is a whole circle.
double find_distance_by_area(double r, double rr, double a);

struct Tcircles3 {
    std::array<double, 3> centersx{}, centersy{}, radii{};
};
// Three circles with the three set areas and the three pairwise overlaps
// (the triple overlap follows from the positions), centred on their
// area-weighted centre of mass.
Tcircles3 solve_venn3_circles(const std::array<double, 7>& areas);
// Circle 0 at the origin, circle 1 on the positive x axis, circle 2 below
// the axis, with the centre distances dists = (d01, d12, d20). A triangle
// inequality that still fails after the solver's adjustment puts the third
// centre on the axis (the square root's argument held at 0).
void position_venn3_circles_generic(Tcircles3& c, const std::array<double, 3>& dists);
void normalize_by_center_of_mass(Tcircles3& c);

// ---- Regions bounded by arcs ----

struct Tarc {
    double centerx = 0, centery = 0, radius = 0;
    double from_angle = 0, to_angle = 0;
    double sign = 1;        // +1 when direction is true
    bool direction = true;  // true: towards increasing angles
};

enum class Tregiontype { Empty, Circle, Arcgon, Multipiece };

struct Tregion {
    Tregiontype regtype = Tregiontype::Empty;
    double label_x = 2147483647.0, label_y = 2147483647.0;  // of an Empty region
    double centerx = 0, centery = 0, radius = 0;            // of a Circle
    Tarc arc1, arc2, arc3, arc4;                            // of an Arcgon, in order
    int numarcs = 0;
};
// Arc i (1..4) of a region.
Tarc& arcof(Tregion& s, int i);
const Tarc& arcof(const Tregion& s, int i);

void init_VennCircleRegion(Tregion& region, double centerx, double centery, double radius);
void init_VennEmptyRegion(Tregion& region, double labelx, double labely);
// A region of two separate pieces: kept as Empty with the label given.
void init_VennMultipieceRegion(Tregion& region, double labelx, double labely);
void init_VennArcgonRegion(Tregion& region, int numarcs);

void init_Arc(Tarc& arc, double centerx, double centery, double radius, double from_angle, double to_angle,
              bool direction);
double arc_length_degrees(const Tarc& arc);
double arc_length_radians(const Tarc& arc);
void arc_angle_as_point(double& x, double& y, const Tarc& arc, double angle);
void arc_start_point(const Tarc& arc, double& x, double& y);
void arc_end_point(const Tarc& arc, double& x, double& y);
void arc_mid_point(double& midx, double& midy, const Tarc& arc);
double arc_point_as_angle(const Tarc& arc, double ptx, double pty);
bool arc_lies_on_circle(const Tarc& arc, double centerx, double centery, double radius);
// Area between the arc and its chord.
double arc_segment_area(const Tarc& arc);
// Part of the arc between two angles (MISSING: the arc's own end).
void arc_subarc(Tarc& newarc, const Tarc& arc, double from_angle, double to_angle);
void arc_subarc_between_points(Tarc& newarc, const Tarc& arc, double p_fromx, double p_fromy, double p_tox,
                               double p_toy);
void arc_fix_360_to_0(Tarc& arc);
void arc_reversed(Tarc& newarc, const Tarc& arc);
// The points (up to two, in order along the arc) where the arc crosses a circle.
void arc_intersect_circle(const Tarc& arc, double centerx, double centery, double radius, std::array<double, 2>& ipx,
                          std::array<double, 2>& ipy, int& numip);

double vector_angle_in_degrees(double vx, double vy);
// The two crossing points of circles a and b; inter1x = MISSING when they
// do not cross (or share their centre).
void circle_circle_intersection(double& inter1x, double& inter1y, double& inter2x, double& inter2y, double C_ax,
                                double C_ay, double r_a, double C_bx, double C_by, double r_b);
bool point_in_circle(double ptx, double pty, double centerx, double centery, double radius);
double box_product(double x1, double y1, double x2, double y2);
double regionsize(const Tregion& s);
void label_position(double& x, double& y, const Tregion& s);
void multipiece_label_position(const Tregion& piece1, const Tregion& piece2, double& labelx, double& labely);

// The point of region `index` (0..6, in the order of the counts) farthest
// from every circle's outline, and that distance (`room`): the centre of
// the largest disc the region holds, where its count has the most room
// whatever the diagram's size. x = MISSING where the region has no area
// (to the grid's resolution).
void widest_point(const Tcircles3& c, int index, double& x, double& y, double& room);
// The same over the first `sets` circles (2 or 3) alone: region `index` is
// the membership pattern index + 1 (bit k: inside circle k), so that two
// circles have the regions 0 first only, 1 second only, 2 both.
void widest_point(const Tcircles3& c, int sets, int index, double& x, double& y, double& room);

// sub = s minus the disc, inter = s within the disc. Both start as Empty
// regions without a label, so that a configuration the cut does not
// support (a hole) gives regions without a number.
void subtract_and_intersect_circle(Tregion& sub, Tregion& inter, const Tregion& s, double centerx, double centery,
                                   double radius);

// The seven regions, in the order of the counts: first only, second only,
// first and second only, third only, first and third only, second and
// third only, all three.
std::array<Tregion, 7> compute_venn3_regions(const Tcircles3& c);

}  // namespace stelk::venn
