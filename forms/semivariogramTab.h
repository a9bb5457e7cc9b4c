// The "Semivariogram" tab that windows relating pair separations to half
// squared differences share (the gridding window, the modern analogue
// window): the binned semivariogram with its model curve, or the
// histogram of the separations, with the model, nugget, range, scale and
// bins boxes, the squared error of the model against the bins and the
// Optimize search (numlib/semivariogram.h).
//
// The window hands over its pairs with setpairs(): not as a table (the
// pairs of 30,000 points would take gigabytes) but as a function that
// yields the pairs of each item, binned anew, with the bar and Stop, when
// the count of bins changes. Every change of another control redraws at
// once from the bins. Writing a value into a box is not an edit, so the
// parameters keep their full precision while the box shows them rounded.
#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <functional>

#include "numlib/arrays.h"
#include "numlib/semivariogram.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QVBoxLayout;

namespace stelk {

class TtabbedForm;
class grpaintbox;

// A labelled one-line number box added to a side panel.
QLineEdit* addnumberbox(QVBoxLayout* panel, const QString& caption, const char* name, const QString& text);
// The number typed into a box, with either decimal mark.
bool numberboxvalue(const QLineEdit* box, double& value);

class TsemivariogramTab : public QObject {
    Q_OBJECT
public:
    // The object names of the controls that differ between windows.
    struct Names {
        const char* paintbox;   // the graph
        const char* sserror;    // the squared-error label
        const char* graphset;   // the "Graph settings" button
    };
    // Adds the tab to form. maxbins: the largest value of the Bins box.
    TsemivariogramTab(TtabbedForm& form, const Names& names, QSize startsize, int maxbins);

    grpaintbox* PaintBox = nullptr;
    QComboBox* modelCombo = nullptr;
    QLineEdit* nuggetNumber = nullptr;
    QLineEdit* rangeNumber = nullptr;
    QLineEdit* scaleNumber = nullptr;
    QPushButton* optimButton = nullptr;
    QLabel* sserrorLabel = nullptr;
    QSpinBox* binsNumber = nullptr;
    QRadioButton* semiRadio = nullptr;
    QRadioButton* countRadio = nullptr;
    QPushButton* graphsetButton = nullptr;

    // The window draws and optimizes only while this holds (default: always).
    std::function<bool()> active;
    // Optimize with one or two bins: refused with "Too few points to
    // calculate F and p" (true), or searched without the F ratio (false).
    bool refusefewbins = true;

    // New pairs, binned into 10 classes (the Bins box keeps what it
    // shows) with the window's bar and Stop; false when stopped, with the
    // tab as it was.
    bool setpairs(SemiPairs pairs);
    // The starting parameters: nugget 0, range 0.8 times the largest
    // separation and scale the largest bin mean, written into their boxes
    // with 5 significant digits.
    void initparams();
    // Re-bins and redraws, and shows the squared error; an inactive tab
    // shows an empty picture.
    void plot();
    // The search over the models and ranges; its result goes into the
    // boxes (6 significant digits), the list and the graph.
    void optimize();

    // The model the graph last drew (-1 before the first drawing).
    int semivarmodel = -1;
    const SemiParams& params() const { return semi_; }
    int numbins() const { return bins_.numbins; }
    double maxxsemi() const { return bins_.maxx; }
    const SemiPairs& pairs() const { return pairs_; }
    const TarrayD& bindvec() const { return bins_.bindvec; }
    const TarrayD& binsvec() const { return bins_.binsvec; }

private:
    bool isactive() const { return !active || active(); }
    // The classes of pairs in numbins bins, with the window's bar and Stop;
    // false when stopped.
    bool bin(const SemiPairs& pairs, int numbins, SemiBins& out);

    TtabbedForm& form_;
    SemiPairs pairs_;
    SemiBins bins_;
    // The count of bins asked for; the bins follow it unless a binning was
    // stopped.
    int numbins_ = 10;
    bool binning_ = false;
    SemiParams semi_;
};

}  // namespace stelk
