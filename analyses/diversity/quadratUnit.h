// Quadrat richness: the total number of taxa of an area estimated from the
// incidences of taxa (rows) in several quadrats (columns) by Chao 2, the
// first- and second-order jackknife and the bootstrap estimator, with
// analytic deviations and the spread over bootstrap resamplings of the
// quadrats.
#pragma once

#include <array>
#include <functional>

#include "app/selection.h"
#include "forms/analysiscommon.h"
#include "forms/analysisForm.h"
#include "numlib/arrays.h"

namespace stelk {

class TreportView;

// The four estimators, in report order.
enum QuadratEstimator { qChao2 = 0, qJack1, qJack2, qBoot, qCount };

// Incidence summaries of an n x m matrix (a cell is a presence when it is
// known and > 0) and the estimators made from them.
struct QuadratStats {
    int Sobs = 0;   // taxa present somewhere
    int Q1 = 0;     // taxa in exactly one quadrat
    int Q2 = 0;     // taxa in exactly two quadrats
    double M = 0;   // presences over all taxa
    double B = 0;   // sum over present taxa of (1 - q/m)^m
    std::array<double, qCount> estimate{};
};
QuadratStats quadratstats(const TarrayDD& x, int n, int m);

struct QuadratResult {
    QuadratStats data;
    double chao2sd = 0;  // analytic
    double jack1sd = 0;  // analytic
    std::array<double, qCount> bootmean{}, bootsd{};
};

// The estimates of the data and the means and deviations over `replicates`
// resamplings of the quadrats with replacement, drawn from the library's
// shared stream. Needs m >= 2. progress, where given, hears the percentage
// of replicates done after each batch (and may throw to stop).
QuadratResult computequadrat(const TarrayDD& x, int n, int m, int replicates = 1000,
                             const std::function<void(int)>& progress = {});

// The report text of a result, numbers with 6 significant digits.
QString quadratreport(const QuadratResult& r, const NumFormat& fmt);

class TquadratForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TquadratForm(QWidget* owner);
    ~TquadratForm() override;

    TreportView* TMSFNCHTMLText1 = nullptr;

    void execute();
    void compute();
    // The estimates of table shown; false when the bootstrap was stopped
    // (the report shown stays).
    bool compute(const Tmyarray& table);

    const Tmyarray* data() const { return arr.get(); }

protected:
    QWidget* currentOutput() const override;

private:
    TmyarrayP arr;
};

}  // namespace stelk
