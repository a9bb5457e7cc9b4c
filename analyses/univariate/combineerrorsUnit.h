// Combination of measurements given as values with standard deviations: the
// inverse-variance weighted mean and its standard error, with a histogram of
// the values under the summed normal curves of the measurements.
#pragma once

#include "forms/analysiscommon.h"
#include "forms/analysisForm.h"
#include "numlib/arrays.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace stelk {

struct Tmyarray;
class grpaintbox;

struct WeightedMean {
    double mean = 0;  // sum w x / sum w, w = 1 / sd^2
    double se = 0;    // sqrt(1 / sum w)
};
WeightedMean weightedmean(const TarrayD& values, const TarrayD& sds);

// The area of the histogram of `values` with `bins` bins from start to end:
// the values inside [start, end] (the end belongs to the last bin) times
// the bin width; 0 for an empty or reversed range.
double histogramarea(const TarrayD& values, int bins, double start, double end);

// The summed normal curves of the measurements scaled to the area S: 101
// points x(1..101) across the range widened by a tenth on each side,
// y = (S / n) sum_i phi((x - value_i) / sd_i) / sd_i.
void measurementcurve(const TarrayD& values, const TarrayD& sds, double start, double end, double S, TarrayD& x,
                      TarrayD& y);

class TcombineerrorsForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TcombineerrorsForm(QWidget* owner);
    ~TcombineerrorsForm() override;

    grpaintbox* PaintBox1 = nullptr;
    QSpinBox* binsSpin = nullptr;
    QLineEdit* startEdit = nullptr;
    QLineEdit* endEdit = nullptr;
    QCheckBox* flipCheck = nullptr;
    QLabel* meanLabel = nullptr;
    QLabel* stdLabel = nullptr;
    QPushButton* graphsetButton = nullptr;

    void execute();
    void columnsplot();

    // The histogram settings in use.
    int numbins = 0;
    double startbin = MISSING, endbin = MISSING;

protected:
    QWidget* currentOutput() const override;

private:
    std::unique_ptr<Tmyarray> arr;
    TarrayD vec1, vec2;
};

}  // namespace stelk
