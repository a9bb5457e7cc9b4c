// Distribution-free confidence intervals on stratigraphic ranges (Marshall
// 1994): for each selected column of fossiliferous levels, bounds on how
// far the range may extend beyond its lowest and highest level, chosen by
// rank among the column's own gaps between levels with a binomial rank
// rule, for the confidence levels 0.5, 0.8 and 0.95; a table and a plot of
// the levels with the bounds of one level.
#pragma once

#include <vector>

#include "forms/graphFrame.h"

class QGroupBox;
class QRadioButton;

namespace stelk {

// The rank rule's own names: the diversity windows have a LnPermute of
// another meaning.
namespace rangefree {

// ln of the binomial coefficient n over r.
double LnPermute(int n, int r);

// The rank rule for N gaps and confidence C: with F the binomial
// distribution function of N trials of success probability C, xlow is the
// largest i with F(i) < gamma (-1 when none) and xup the smallest i with
// F(i) > 1 - gamma. Each term is summed as exp(ln C(N, j) + j ln C +
// (N - j) ln(1 - C)), so that no factor overflows for any N.
void computeranks(double C, double gamma, int N, int& xlow, int& xup);

}  // namespace rangefree

// The bounds of one column at one level: a lower bound that does not exist
// is 0, an upper one -1; ranks count from 1, 0 where there is none.
struct Trangebounds {
    int lowrank = 0, uprank = 0;
    double lo = 0, hi = -1;
};
// The levels' gaps sorted ascending; the bounds for C = 0.5, 0.8, 0.95.
std::vector<Trangebounds> rangefreebounds(const TarrayD& levels);
inline constexpr double rangefreelevels[3] = {0.5, 0.8, 0.95};

class TrangefreeForm : public TgraphFrame {
    Q_OBJECT
public:
    explicit TrangefreeForm(QWidget* owner);

    QTableWidget* rangeGrid = nullptr;
    QGroupBox* levelGroup = nullptr;
    QRadioButton* Radio50 = nullptr;
    QRadioButton* Radio80 = nullptr;
    QRadioButton* Radio95 = nullptr;

    void execute();
    void columnsplot() override;

    // Per column (from 0) the bounds at the three levels.
    const std::vector<std::vector<Trangebounds>>& bounds() const { return bounds_; }

private:
    std::vector<std::vector<Trangebounds>> bounds_;
    // The distinct levels of each column, in order.
    std::vector<std::vector<double>> levels_;
};

}  // namespace stelk
