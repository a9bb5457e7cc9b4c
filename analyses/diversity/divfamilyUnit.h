// Diversity profiles: the Hill number of order alpha (the exponential of the
// Renyi entropy) of every sample for alpha = 0, 0.04, ..., 3.96, with
// optional bootstrap limits (2000 multinomial replicates of the sample's
// individuals, the 50th and 1950th sorted values).
#pragma once

#include <functional>

#include "app/selection.h"
#include "forms/analysisForm.h"
#include "numlib/arrays.h"

class QCheckBox;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace stelk {

class grpaintbox;

// The alpha value of profile point k = 1..100: (k - 1) / 25.
inline double profilealpha(int k) { return (k - 1) / 25.0; }

// The 100 profile values (slots 1..100) of proportions p (slots 1..m, only
// p > 0 taking part): exp(ln(sum p^alpha) / (1 - alpha)), exp(H) at alpha = 1
// and the number of taxa at alpha = 0.
TarrayD diversityprofile(const TarrayD& p);

// x: taxa in rows 1..m, samples in columns 1..n, no missing values. Values
// above 0 are abundances; zeros and negative values are absences. A sample
// without any abundance has the profile 0.
TarrayDD computeprofiles(const TarrayDD& x, int m, int n);

struct ProfileLimits {
    TarrayDD lo, hi;  // [k][sample], k = 1..100
};
// 2000 replicates per sample of trunc(T) individuals drawn over the truncated
// counts with the platform's generator. A sample of more than
// largestcounttotal individuals is refused (StelkError). progress(share done)
// is told every 16 replicates (it may stop the work by throwing).
ProfileLimits bootprofiles(const TarrayDD& x, int m, int n, const std::function<void(double)>& progress = {});

class TdivfamilyForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TdivfamilyForm(QWidget* owner);
    ~TdivfamilyForm() override;

    QTabWidget* TabControl1 = nullptr;
    grpaintbox* PaintBox1 = nullptr;
    QCheckBox* bootCheck = nullptr;
    QPushButton* graphsetButton = nullptr;
    QTableWidget* TMSFNCGrid1 = nullptr;

    void execute();
    void compute();
    // False when the bootstrap was refused or stopped (the box is cleared).
    bool bootdivfamily();
    void columnsplot();
    void fillgrid();

    bool computed = false;
    bool haveboot = false;
    const TarrayDD& profiles() const { return dxy; }
    const ProfileLimits& limits() const { return boot; }

protected:
    QWidget* currentOutput() const override;

private:
    TmyarrayP arr;
    int m = 0, n = 0;
    TarrayDD dxy;
    ProfileLimits boot;
};

}  // namespace stelk
