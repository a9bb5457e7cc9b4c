// The "Histogram" window: one histogram per selected column (or per group
// of one column) over common bins, with optional normal and kernel curves,
// exact 95% intervals of the counts and a bihistogram of two columns; a
// second tab lists the bins, counts and intervals.
#pragma once

#include <memory>
#include <vector>

#include "forms/graphFrame.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace stelk {

class ThistogramForm : public TgraphFrame {
    Q_OBJECT
public:
    explicit ThistogramForm(QWidget* owner);

    QSpinBox* binsSpin = nullptr;
    QLineEdit* startEdit = nullptr;
    QLineEdit* endEdit = nullptr;
    QCheckBox* confidenceCheck = nullptr;
    QCheckBox* normalCheck = nullptr;
    QCheckBox* kernelCheck = nullptr;
    QCheckBox* flipCheck = nullptr;
    QCheckBox* bihistogramCheck = nullptr;

    int numbins = 1;
    double startbin = 0, endbin = 0;
    // Data refused, or its bins still being found: re-plots do nothing.
    bool err = false;
    // The name of the one column selected (split by its groups or not),
    // which titles the value axis; empty for several columns, which the
    // legend names.
    QString valuename;

    void execute();
    // The histograms for the bins in force, and the Numbers tab with them.
    void columnsplot() override;
    void binsSpinChange();
    void startEditChange();
    void endEditChange();

protected:
    void releasedata() override;

private:
    struct Tplot;
    // Draws the kept columns: with `findbins` the bin rule first sets the
    // bins and their ends (a new selection). Many values are binned, and
    // their curves made, in the background.
    void plot(bool findbins);
    // The Numbers tab: for each column, the counts of the bins and their
    // exact 95% limits.
    struct Tbinrow {
        int count = 0;
        double lo = 0, hi = 0;
    };
    using Ttable = std::vector<std::vector<Tbinrow>>;
    void fillgrid(const Ttable& table);
    static Ttable maketable(const std::vector<TarrayD>& values, int bins, double start, double end);

    // The present values of each kept column, shared with a plot made in
    // the background (a new selection does not change them under it).
    std::shared_ptr<const std::vector<TarrayD>> values_;
};

// Exact 95% binomial limits of a count x of n, expressed as counts.
double histlowerlimit(int x, int n);
double histupperlimit(int x, int n);
// Counts of bins 1..bins of the present values (the histogram's bin rule).
TarrayI histcounts(const TarrayD& values, int bins, double start, double end);

}  // namespace stelk
