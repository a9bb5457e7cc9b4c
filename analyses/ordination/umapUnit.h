// The UMAP window: the selected rows placed in the plane by the spectral
// embedding of their nearest-neighbour graph or by the UMAP layout that
// starts from it, on the squared distances of a chosen index; a Scores
// table and a scatter plot.
#pragma once

#include "analyses/ordination/umapCompute.h"
#include "analyses/ordination/embeddingForm.h"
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

class TumapForm : public TembeddingForm {
    Q_OBJECT
public:
    explicit TumapForm(QWidget* owner);
    ~TumapForm() override;

    QRadioButton* spectralRadio = nullptr;
    QRadioButton* umapRadio = nullptr;
    QSpinBox* embednNumber = nullptr;
    QCheckBox* kernelCheck = nullptr;
    QSpinBox* umapnNumber = nullptr;
    QDoubleSpinBox* mindistNumber = nullptr;
    QSpinBox* iterNumber = nullptr;

    void execute();
    void recompute();
    void spectralRadioChange();

    const UmapResult& results() const { return res; }
    // distances(): the squared index distances of the last computation.

protected:
    void plotcoordinates(TarrayD& x, TarrayD& y) const override;

private:
    int err = 0;
    UmapResult res;
};

}  // namespace stelk
