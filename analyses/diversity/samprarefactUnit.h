// Sample rarefaction (Mao's tau): the expected number of taxa in h of the H
// samples, h = 1..H, with its standard deviation, and the curve extrapolated
// to 4H samples from Chao's estimate of the undetected taxa. Taxa in rows,
// samples in columns; only presences count.
//
// Method: Colwell, Mao & Chang, Ecology 85 (2004) 2717 (tau and its
// unconditional variance with the Chao 2 total); extrapolation after
// Colwell et al., J. Plant Ecol. 5 (2012) 3, eq. 9.
#pragma once

#include "analyses/diversity/rarefactionFrame.h"
#include "numlib/arrays.h"

class QCheckBox;

namespace stelk {

// ln Gamma(z), the same Lanczos series as loggamma2; -1e29 for z <= 0.
double LnGamma(double z);
// (H - h)! (H - j)! / ((H - h - j)! H!) when H >= j + h, else 0.
double alphajh(int bigH, int j, int h);

struct SampleRarefaction {
    int bigH = 0;
    int Sobs = 0;
    double f0 = 0;  // estimated undetected taxa
    // 1..4H: tau(h); entries above H are the extrapolation.
    TarrayD tau;
    // 1..H: the standard deviation of tau(h) (the extrapolated points have none).
    TarrayD sigma;
};

// x: taxa in rows 1..M, samples in columns 1..bigH; a presence is a known
// value above 0 (missing cells are absences).
SampleRarefaction computesamplerarefaction(const TarrayDD& x, int M, int bigH);

class TsamprarefactForm : public TrarefactionFrame {
    Q_OBJECT
public:
    explicit TsamprarefactForm(QWidget* owner);
    ~TsamprarefactForm() override;

    QCheckBox* confCheck = nullptr;
    QCheckBox* extraCheck = nullptr;

    void execute();
    void compute() override;
    void columnsplot() override;
    void fillgrid() override;

    const SampleRarefaction& results() const { return res; }

private:
    int bigH = 0;
    SampleRarefaction res;
};

}  // namespace stelk
