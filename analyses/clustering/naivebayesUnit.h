// Naive Bayes classification: the rows with a known group in the first
// group column train a model in which every variable is independent within
// each group (Gaussian, multinomial or Bernoulli); the rows whose group is
// unknown go to the group of the largest posterior score, and the training
// rows are classified leave-one-out for a percentage correct.
#pragma once

#include <functional>

#include "analyses/clustering/classifierForm.h"

class QCheckBox;

namespace stelk {

enum class BayesModel : int { Gaussian = 0, Multinomial, Bernoulli };

struct BayesInput {
    const TarrayDD* x = nullptr;      // rows 1..m by variables 1..n
    const TarrayI* groups = nullptr;  // 1..m: codes 1..G, MISSING_INT for unknown rows
    int m = 0, n = 0, G = 0;
    BayesModel model = BayesModel::Gaussian;
    bool flatprior = false;
};

// A trained model: log priors and per group and variable the parameters.
struct BayesModelFit {
    TarrayD logprior;             // 1..G
    TarrayDD mu, s2;              // Gaussian means and variances
    TarrayDD theta;               // multinomial and Bernoulli probabilities
};

// The overall variance of every variable over all m rows (divisor m - 1).
TarrayD overallvariances(const BayesInput& in);
// Trains on the training rows except row `leftout` (0: none). The priors
// divide by m, or m - 1 when a row is left out.
BayesModelFit bayestrain(const BayesInput& in, const TarrayD& overall, int leftout);
// The winning group of row r (the lowest group number among equal scores).
int bayesclassify(const BayesInput& in, const BayesModelFit& fit, int r);

using BayesResult = ClassifyResult;
// progress(percent) as for classifyrows.
BayesResult naivebayes(const BayesInput& in, const std::function<void(int)>& progress = {});

class TnaivebayesForm : public TclassifierForm {
    Q_OBJECT
public:
    explicit TnaivebayesForm(QWidget* owner);
    ~TnaivebayesForm() override;

    QRadioButton* gaussRadio = nullptr;
    QRadioButton* multinomRadio = nullptr;
    QRadioButton* bernoulliRadio = nullptr;
    QCheckBox* flatCheck = nullptr;

    void execute();
    void compute();
};

}  // namespace stelk
