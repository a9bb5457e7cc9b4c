#include "analyses/spatial/pointsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "forms/graphFrame.h"
#include "forms/graphplace.h"
#include "graph/grpaintbox.h"
#include "numlib/circular.h"
#include "numlib/nlmessage.h"
#include "platform/reportview.h"

namespace stelk {

QString pairedcolumns(const Tcolumns& columns, TarrayD& x, TarrayD& y, TarrayI& rows) {
    if (columns.numcolumns != 2) return "Two columns must be selected";
    const Tcolumn& c1 = *columns.columnlist[0];
    const Tcolumn& c2 = *columns.columnlist[1];
    if (c1.nall != c2.nall) return "Equal number of values in the two columns required";
    // The two values of a pair stand in one sheet row. Each column's entries
    // begin at its own first non-empty cell, so a column whose first value
    // stands lower down starts at a later block row and must not lend its
    // values to the rows above. Columns split by groups have no rows of
    // their own and pair by position.
    const bool split = c1.groupnum1 != 0 || c2.groupnum1 != 0;
    const int b1 = split ? 0 : blockrow(columns, c1, 1), b2 = split ? 0 : blockrow(columns, c2, 1);
    const bool byrow = b1 > 0 && b2 > 0;
    const int first = byrow ? std::min(b1, b2) : 1;
    const int last = byrow ? std::max(b1, b2) + c1.nall - 1 : c1.nall;
    auto at = [](const Tcolumn& c, int start, int r) {
        const int i = r - start + 1;
        return i >= 1 && i <= c.nall ? c.vec[i] : MISSING;
    };
    const auto length = static_cast<std::size_t>(last - first + 2);
    x = TarrayD(length);
    y = TarrayD(length);
    rows = TarrayI(length);
    int N = 0;
    for (int r = first; r <= last; ++r) {
        const double a = byrow ? at(c1, b1, r) : c1.vec[r];
        const double b = byrow ? at(c2, b2, r) : c2.vec[r];
        if (a == MISSING || b == MISSING) continue;
        ++N;
        x[N] = a;
        y[N] = b;
        rows[N] = byrow ? r : split ? 0 : blockrow(columns, c1, r);
    }
    if (N <= 1) return "More than one value pair must be given";
    x.setlength(static_cast<std::size_t>(N) + 1);
    y.setlength(static_cast<std::size_t>(N) + 1);
    rows.setlength(static_cast<std::size_t>(N) + 1);
    return {};
}

QString finitepairs(const TarrayD& x, const TarrayD& y) {
    const int n = static_cast<int>(x.count());
    return finiteangles(x, n) && finiteangles(y, n) ? QString() : QString(nonfiniteanglemessage);
}

QString measurablepoints(const TarrayD& x, const TarrayD& y) {
    const auto [x0, x1] = std::minmax_element(x.storage().begin() + 1, x.storage().end());
    const auto [y0, y1] = std::minmax_element(y.storage().begin() + 1, y.storage().end());
    const double w = *x1 - *x0, h = *y1 - *y0;
    return std::isfinite(w * w + h * h) ? QString() : QString(toolargemessage);
}

QString reporttab(int x) { return QStringLiteral("<ind x=\"%1\">").arg(x); }

QCheckBox* addpanelcheck(QVBoxLayout* panel, const char* caption, const char* name, bool on) {
    auto* c = new QCheckBox(caption);
    c->setObjectName(name);
    c->setChecked(on);
    panel->addWidget(c);
    return c;
}

QComboBox* addpanelcombo(QVBoxLayout* panel, const char* caption, const char* name, const QStringList& items,
                         int index) {
    panel->addWidget(new QLabel(caption));
    auto* c = new QComboBox;
    c->setObjectName(name);
    c->addItems(items);
    c->setCurrentIndex(index);
    panel->addWidget(c);
    return c;
}

namespace {

// A caption and a widget on one line of the panel.
template <class W>
W* captioned(QVBoxLayout* panel, const char* caption, const char* name, const QString& text) {
    auto* line = new QHBoxLayout;
    line->addWidget(new QLabel(caption));
    auto* w = new W(text);
    w->setObjectName(name);
    line->addWidget(w, 1);
    panel->addLayout(line);
    return w;
}

}  // namespace

QLineEdit* addpaneledit(QVBoxLayout* panel, const char* caption, const char* name, const QString& text) {
    return captioned<QLineEdit>(panel, caption, name, text);
}

QLabel* addpaneloutput(QVBoxLayout* panel, const char* caption, const char* name, const QString& text) {
    return captioned<QLabel>(panel, caption, name, text);
}

grcontext& beginnetplot(grpaintbox* box, std::function<void()> replot, bool* fresh) {
    bool made = false;
    grcontext& g = box->beginplot(std::move(replot), &made);
    if (made) {
        g.axes = false;
        g.polargrid = true;
        g.frame = false;
        // A net is read by its angles and its rings: a title above the
        // square box leaves a plot area less tall than wide, which would
        // draw the rings as ellipses and every petal turned.
        g.keepaspect = true;
    }
    if (fresh) *fresh = made;
    return g;
}

void keepsquare(grpaintbox* box) { placebyrule(box, squareinplace); }

bool TpairsForm::takepairs(TarrayD& x, TarrayD& y, TarrayI& rows, const PairsCheck& check) {
    TcolumnsP fresh = fetchcolumns();
    if (!fresh) return false;
    TarrayD nx, ny;
    TarrayI nrows;
    QString message = pairedcolumns(*fresh, nx, ny, nrows);
    if (message.isEmpty() && check) message = check(nx, ny);
    if (!message.isEmpty()) {
        refuse(fresh, message);
        return false;
    }
    adoptcolumns(std::move(fresh));
    x = std::move(nx);
    y = std::move(ny);
    rows = std::move(nrows);
    return true;
}

TreportView* TpairsForm::addsinglereport(const char* viewname, QCheckBox*& check, const char* caption,
                                         const char* checkname) {
    auto* view = new TreportView;
    view->setObjectName(viewname);
    view->setLineWrapMode(QTextEdit::WidgetWidth);
    view->setReport("Computing ...");
    contentLayout()->addWidget(view, 1);
    check = new QCheckBox(caption);
    check->setObjectName(checkname);
    contentLayout()->addWidget(check);
    setsingleoutput(view);
    return view;
}

}  // namespace stelk
