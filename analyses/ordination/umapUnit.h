// The UMAP window: the selected rows placed in the plane by the spectral
// embedding of their nearest-neighbour graph or by the UMAP layout that
// starts from it, on the squared distances of a chosen index; a Scores
// table and a scatter plot.
#pragma once

#include "analyses/ordination/umapCompute.h"
#include "forms/ordinationFrame.h"
#include "numlib/arrays.h"

class QComboBox;
class QDoubleSpinBox;
class QRadioButton;
class QSpinBox;

namespace stelk {

class grpaintbox;

// The defaults of "Embed neighbors:" and "UMAP neighbors:" for n rows.
int umapembeddefault(int n);
int umapneighborsdefault(int n);

class TumapForm : public TordinationForm {
    Q_OBJECT
public:
    explicit TumapForm(QWidget* owner);
    ~TumapForm() override;

    QComboBox* corrCombo = nullptr;
    QRadioButton* spectralRadio = nullptr;
    QRadioButton* umapRadio = nullptr;
    QSpinBox* embednNumber = nullptr;
    QCheckBox* kernelCheck = nullptr;
    QSpinBox* umapnNumber = nullptr;
    QDoubleSpinBox* mindistNumber = nullptr;
    QSpinBox* iterNumber = nullptr;
    QPushButton* recomputeButton = nullptr;
    QPushButton* graphsetButton = nullptr;
    grpaintbox* PaintBox1 = nullptr;
    QTableWidget* TMSFNCGrid1 = nullptr;

    void execute();
    void recompute();
    void columnsplot();
    void spectralRadioChange();

    bool iscomputed() const { return computed; }
    const UmapResult& results() const { return res; }
    // The squared index distances of the last computation.
    const TarrayDD& distances() const { return dist; }

private:
    int n = 0, dims = 0;
    int err = 0;
    bool computed = false;
    TarrayDD dist;
    UmapResult res;
};

}  // namespace stelk
