// Similarity percentage breakdown (Clarke 1993, Austral. J. Ecol. 18:117):
// the average dissimilarity between the rows of two groups (or of all
// groups pooled) split into the contributions of the taxa (columns), listed
// by falling contribution with their cumulative share and their group means.
// Computes on execute and Recompute; no test.
#pragma once

#include <QStringList>

#include <array>
#include <functional>
#include <vector>

#include "forms/analysisForm.h"
#include "numlib/arrays.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace stelk {

// The measures of the distance list, in list order.
enum class SimperMeasure { BrayCurtis = 0, Euclidean, Cosine, Chord };
extern const std::array<const char*, 4> simperMeasureCaptions;
// Cosine is a similarity: its terms and their sum are average similarities,
// and the captions of the table and of the overall figure say so.
inline bool simpersimilarity(SimperMeasure m) { return m == SimperMeasure::Cosine; }

struct SimperData {
    TarrayDD x;          // rows 1..m, taxa 1..n; missing cells count as 0
    int m = 0, n = 0;
    TarrayI groups;      // 1..m, codes 1..ngroup; MISSING_INT rows take no part
    int ngroup = 0;
};

struct SimperResult {
    std::vector<double> contrib;  // C_i for taxa 1..n (index 0 unused)
    double delta = 0;             // the overall average
    std::vector<int> order;       // taxa by falling contribution
};

// The term of taxon i in the dissimilarity between rows j and k.
double simpdissim(const SimperData& d, const std::vector<double>& rowsums, const std::vector<double>& rowsqrsums,
                  SimperMeasure measure, int j, int k, int i);
// The mean of taxon i over the rows of a group.
double meanabund(const SimperData& d, int i, int group);
// Pooled over all pairs of groups (k = l = 0), or groups k and l.
// progress(percent) comes every few tens of millions of terms (it may stop
// the work by throwing).
SimperResult simper(const SimperData& d, SimperMeasure measure, int k, int l,
                    const std::function<void(int)>& progress = {});

class TsimperForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TsimperForm(QWidget* owner);
    ~TsimperForm() override;

    QTableWidget* simperGrid = nullptr;
    QComboBox* groupCombo1 = nullptr;
    QComboBox* groupCombo2 = nullptr;
    QCheckBox* poolCheck = nullptr;
    QComboBox* distCombo = nullptr;
    QPushButton* recomputeButton = nullptr;
    QLabel* deltaCaption = nullptr;  // names the overall figure: dissimilarity or similarity
    QLabel* deltaLabel = nullptr;

    void execute();
    void compute();

private:
    SimperData data_;
    QStringList taxa_, groupnames_;
};

}  // namespace stelk
