// The canonical correspondence window: species counts ordinated under the
// constraint of environmental variables, with the triplot of species,
// sites and environmental vectors, the score and eigenvalue tables and the
// permutation test of the axes.
#pragma once

#include <memory>

#include "analyses/ordination/ccaCompute.h"
#include "analyses/ordination/constrainedFrame.h"

class QLabel;
class QSpinBox;

namespace stelk {

class TccaForm : public TconstrainedForm {
    Q_OBJECT
public:
    explicit TccaForm(QWidget* owner);
    ~TccaForm() override;

    // Permutation tab.
    QTableWidget* TMSFNCGrid3 = nullptr;
    QSpinBox* permNumber = nullptr;
    QPushButton* permButton = nullptr;
    QLabel* traceLabel = nullptr;
    QLabel* tracepLabel = nullptr;

    void execute();
    void compute() override;
    void permutation();
    void fillgrid1() override;
    void fillgrid2() override;
    void fillgrid3();

    double sitescore(int i, int k) const override;
    double envscore(int i, int k) const override;

    const CcaResult& results() const { return res; }

protected:
    double columnplotscore(int j, int k) const override;

private:
    CcaResult res;
    CcaPermResult perm;
    // The analysis's copy of the selection made by execute, until compute
    // takes it.
    std::unique_ptr<CcaData> taken;
};

}  // namespace stelk
