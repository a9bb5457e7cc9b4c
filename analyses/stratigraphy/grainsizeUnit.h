// The grain size window: one column of mesh sizes (mm, finest first) and
// one column of weights per sample give a table of gravel, sand and mud
// shares, Folk's textural group and the moment and Folk & Ward measures; a
// plot of the distributions (cumulative or bars, with the size bands) and a
// gravel-mud-sand triangle with an optional density map. A repeated execute
// keeps both graphs with their settings.
#pragma once

#include <QString>
#include <vector>

#include "analyses/stratigraphy/grainsizeCompute.h"
#include "app/selection.h"
#include "forms/tabbedForm.h"
#include "forms/ternarymaps.h"

class QCheckBox;
class QComboBox;
class QRadioButton;
class QTableWidget;

namespace stelk {

class grpaintbox;

// The note that the weights typed in the last row of a (mesh sizes in
// column 1, one sample per further column) are not used, naming the samples
// whose last weight is neither 0 nor missing; "" when there are none.
QString grainlastrowmessage(const Tmyarray& a);

class TgrainsizeForm : public TtabbedForm {
    Q_OBJECT
public:
    explicit TgrainsizeForm(QWidget* owner);

    grpaintbox* PaintBox1 = nullptr;
    QComboBox* sampleCombo = nullptr;
    QRadioButton* cumulRadio = nullptr;
    QRadioButton* histoRadio = nullptr;
    QCheckBox* pointsCheck = nullptr;
    QCheckBox* reverseCheck = nullptr;
    QCheckBox* backgroundCheck = nullptr;
    QCheckBox* scaleCheck = nullptr;
    QTableWidget* grainGrid = nullptr;
    grpaintbox* PaintBox2 = nullptr;
    QCheckBox* labelsCheck = nullptr;
    QCheckBox* finegridCheck = nullptr;
    QCheckBox* densityCheck = nullptr;

    void execute();
    void compute();
    void columnsplot();
    void columnsplot2();

    const Tmyarray* data() const { return arr.get(); }
    // Shares per sample (1..K), kept for the ternary plot.
    const TarrayD& gravelshares() const { return gravels; }
    const TarrayD& sandshares() const { return sands; }
    const TarrayD& mudshares() const { return muds; }

private:
    TmyarrayP arr;
    TarrayD phi, gravels, sands, muds;
    bool ready = false;
    bool computed = false;
    Tternarymapcache densitycache;

    TarrayD weights(int sample) const;
};

}  // namespace stelk
