// Multivariate normality tests: Mardia's skewness (plain and small-sample
// corrected) and kurtosis, and the Doornik and Hansen omnibus test on the
// skewness and kurtosis of decorrelated variables. With "Within-groups"
// every row is first centred on its group's mean, so samples with different
// means are tested together.
#pragma once

#include <QStringList>

#include "app/selection.h"
#include "forms/analysiscommon.h"
#include "forms/analysisForm.h"
#include "numlib/arrays.h"

class QCheckBox;

namespace stelk {

class TreportView;

struct MultinormResult {
    QStringList messages;  // error dialogs, in the order they arise
    QString report;        // empty when a failure ended the computation
    bool omnibus = false;  // the omnibus test ran through all variables
    double Ep = 0, pE = 0;
    double b1 = 0, A = 0, df = 0, pskew = 0, Acorr = 0, pskewcorr = 0;
    double b2 = 0, z = 0, pkurt = 0;
};

// x: rows 1..M by variables 1..N. groups (codes 1..k) given: every row is
// centred on its group's mean and rows without a group are left out;
// nullptr: the rows as they are.
// progress(percent) comes between the stages and the blocks of Mardia's
// skewness sum (it may stop the work by throwing).
MultinormResult computemultinorm(const TarrayDD& x, const TarrayI* groups, int k, const NumFormat& fmt,
                                 const std::function<void(int)>& progress = {});

class TmultinormForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TmultinormForm(QWidget* owner);
    ~TmultinormForm() override;

    TreportView* TMSFNCHTMLText = nullptr;
    QCheckBox* groupCheck = nullptr;

    void execute();
    void compute();
    // carr (resized N x N) = the cross-products of the centred columns of
    // arr (M rows) divided by M - 1.
    static void covar(const TarrayDD& arr, TarrayDD& carr);

    TmyarrayP arr;
    int M = 0, N = 0, err = 0;
    bool computed = false;

protected:
    QWidget* currentOutput() const override;
};

}  // namespace stelk
