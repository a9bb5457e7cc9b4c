// The "Histogram" window: one histogram per selected column (or per group
// of one column) over common bins, with optional normal and kernel curves,
// exact 95% intervals of the counts and a bihistogram of two columns; a
// second tab lists the bins, counts and intervals.
#pragma once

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
    bool err = false;  // data refused: re-plots do nothing
    TarrayD vec;       // non-missing values of the column at hand
    // The name of the one column selected (split by its groups or not),
    // which titles the value axis; empty for several columns, which the
    // legend names.
    QString valuename;

    void execute();
    void columnsplot() override;
    void fillgrid();
    void binsSpinChange();
    void startEditChange();
    void endEditChange();

protected:
    void releasedata() override;
};

// Exact 95% binomial limits of a count x of n, expressed as counts.
double histlowerlimit(int x, int n);
double histupperlimit(int x, int n);
// Counts of bins 1..bins of the present values (the histogram's bin rule).
TarrayI histcounts(const TarrayD& values, int bins, double start, double end);

}  // namespace stelk
