// k-nearest-neighbours classification: every row whose group is unknown is
// given the group that wins a (weighted) vote of its k nearest rows of known
// group, and the classifier is rated by leave-one-out classification of the
// known rows.
#pragma once

#include <functional>

#include "analyses/clustering/classifierForm.h"

class QComboBox;
class QSpinBox;

namespace stelk {

enum class KnnWeighting : int {
    None = 0,
    Inverse,  // 1 / (d + 0.000001)
    Linear,   // (dk - d) / (dk - d1)
    Dual,     // linear times (dk + d1) / (dk + d)
};

// The vote weights of k neighbours at distances d[1..k] (nearest first).
TarrayD knnweights(const TarrayD& d, KnnWeighting w);

// The group decided for query row r: its k nearest training rows (rows with
// a known group in groups[1..m], r itself excluded; among equal distances
// the later row is taken first), weighted votes, the largest sum winning
// (ties to the lower group number). 0 when no neighbour is found.
int knnclassify(const TarrayDD& dist, const TarrayI& groups, int m, int numgroups, int r, int k, KnnWeighting w);

using KnnResult = ClassifyResult;
// Every row classified; progress, when given, hears -1 every few hundred
// rows (each reads its row of the matrix k times) and may throw to stop.
KnnResult knn(const TarrayDD& dist, const TarrayI& groups, int m, int numgroups, int k, KnnWeighting w,
              const std::function<void(int)>& progress = {});

class TknnForm : public TclassifierForm {
    Q_OBJECT
public:
    explicit TknnForm(QWidget* owner);
    ~TknnForm() override;

    QSpinBox* kSpin = nullptr;
    QComboBox* corrCombo = nullptr;
    QRadioButton* noneRadio = nullptr;
    QRadioButton* inverseRadio = nullptr;
    QRadioButton* linearRadio = nullptr;
    QRadioButton* dualRadio = nullptr;
    QPushButton* computeButton = nullptr;

    void execute();
    // The distances and the classification in the background, with the bar
    // and Stop; the matrix goes with the computation.
    void compute();
};

}  // namespace stelk
