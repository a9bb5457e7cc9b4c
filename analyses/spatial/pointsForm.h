// What the directional and point-pattern windows share: the intake of two
// columns as complete pairs (angles, points), the single report of a window
// without tabs, and the controls of their option panels.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "app/selection.h"
#include "forms/timeseriesFrame.h"
#include "numlib/arrays.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace stelk {

class TreportView;
class grpaintbox;
struct grcontext;

// The sheet rows of a two-column selection in which both values are known,
// in row order, both values of a pair from one row (also when one column's
// first value stands lower down than the other's): x[1..N], y[1..N] and
// rows[1..N], the block row of each pair (0 where it has none), whose name,
// symbol, colour and groups belong to it.
// Returns the refusal's message ("Two columns must be selected", "Equal
// number of values in the two columns required", "More than one value pair
// must be given"), or an empty text with the pairs filled.
QString pairedcolumns(const Tcolumns& columns, TarrayD& x, TarrayD& y, TarrayI& rows);

// A check for takepairs of angle pairs: the refusal's text when an angle is
// not a finite number, else an empty text.
QString finitepairs(const TarrayD& x, const TarrayD& y);

// A check for takepairs of points in the plane: toolargemessage when the
// diagonal of their bounding box, squared, leaves the range of doubles (so
// every squared distance between two of them stays finite), else an empty
// text.
QString measurablepoints(const TarrayD& x, const TarrayD& y);

// The tab-stop tag of the reports, x pixels from the left.
QString reporttab(int x);

// Controls at the end of an options panel, named for findChild.
QCheckBox* addpanelcheck(QVBoxLayout* panel, const char* caption, const char* name, bool on = false);
// A caption above the box.
QComboBox* addpanelcombo(QVBoxLayout* panel, const char* caption, const char* name, const QStringList& items,
                         int index = 0);
// Caption and box (or caption and output label) on one line.
QLineEdit* addpaneledit(QVBoxLayout* panel, const char* caption, const char* name, const QString& text);
QLabel* addpaneloutput(QVBoxLayout* panel, const char* caption, const char* name, const QString& text = "-");

// The start of a plot on a circular net (rose diagrams, stereonets): no
// axes, a polar grid, no frame, equal scales, set when the graph is made;
// *fresh tells whether it was.
grcontext& beginnetplot(grpaintbox* box, std::function<void()> replot, bool* fresh = nullptr);
// Keeps the box square (a net drawn on unequal scales would be an ellipse):
// whenever its place resizes, the box takes the largest square the place
// holds, and the window can be made small again after it was made large
// (placebyrule, forms/graphplace.h).
void keepsquare(grpaintbox* box);

class TpairsForm : public TtimeseriesForm {
    Q_OBJECT
protected:
    using TtimeseriesForm::TtimeseriesForm;

    // execute's intake of two columns as complete pairs. check, when given,
    // may refuse the pairs with a message of its own. Every refusal shows
    // its message, releases the new selection and leaves the window's
    // previous data as they were; true when the selection became the
    // window's data copy.
    using PairsCheck = std::function<QString(const TarrayD& x, const TarrayD& y)>;
    bool takepairs(TarrayD& x, TarrayD& y, TarrayI& rows, const PairsCheck& check = {});

    // A window without tabs: one word-wrapped report view showing
    // "Computing ..." (what Copy copies) with an option box below it.
    TreportView* addsinglereport(const char* viewname, QCheckBox*& check, const char* caption,
                                 const char* checkname);
};

}  // namespace stelk
