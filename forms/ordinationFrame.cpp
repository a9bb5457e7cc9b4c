#include "forms/ordinationFrame.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "graph/grbuilders.h"
#include "graph/grgroups.h"
#include "graph/grlegend.h"
#include "graph/grmst.h"
#include "graph/grpaintbox.h"
#include "platform/reportview.h"

namespace stelk {

TordinationForm::TordinationForm(QWidget* owner, const QString& caption, const QString& helppage, QSize size)
    : TtabbedForm(owner, caption, helppage, size) {
}

TordinationForm::~TordinationForm() = default;

// ---- Busy state -----------------------------------------------------------------

void TordinationForm::useAniIndicator() {
    if (!AniIndicator1) AniIndicator1 = makeBusyIndicator();
}

TordinationForm::BusyState::BusyState(TordinationForm& form, QPushButton* computeButton)
    : form_(form), button_(computeButton) {
    form_.setBusy(true);
    if (button_) button_->setEnabled(false);
    if (form_.AniIndicator1) {
        form_.TMSFNCProgressBar1->setVisible(false);
        form_.AniIndicator1->setEnabled(true);
        form_.AniIndicator1->setVisible(true);
    } else {
        form_.TMSFNCProgressBar1->setValue(0);
    }
}

TordinationForm::BusyState::~BusyState() {
    if (form_.AniIndicator1) form_.AniIndicator1->setVisible(false);
    if (button_) button_->setEnabled(true);
    // Last: a window closed meanwhile goes now.
    form_.setBusy(false);
}

// ---- Score scatter plot -------------------------------------------------------------

void TordinationForm::addscatterlayers(QVBoxLayout* panel, std::function<void()> replot) {
    auto box = [&](QCheckBox*& c, const char* caption, const char* name) {
        c = new QCheckBox(caption);
        c->setObjectName(name);
        panel->addWidget(c);
        connect(c, &QCheckBox::toggled, this, [replot] { replot(); });
    };
    box(ellipseCheck, "95% ellipses", "ellipseCheck");
    box(convexCheck, "Convex hulls", "convexCheck");
    box(mstCheck, "Min. spanning tree", "mstCheck");
    box(labelsCheck, "Row labels", "labelsCheck");
    box(grouplabelsCheck, "Group labels", "grouplabelsCheck");
    box(grouplegendCheck, "Group legend", "grouplegendCheck");
}

bool TordinationForm::checked(const QCheckBox* c) const { return c && c->isChecked(); }

void TordinationForm::plotscoresymbols(grcontext& g, const TarrayD& x, const TarrayD& y) const {
    plotsymbols(g, x, y, 1, rowsymbols_, rownames_, arr->rowcolors, false);
}

void TordinationForm::plotscorelabels(grcontext& g, const TarrayD& x, const TarrayD& y) const {
    plotlabels(g, x, y, 0xFF0000FFu, rownames_, checked(labelsCheck), false);
}

void TordinationForm::plotscoreellipses(grcontext& g, const TarrayD& x, const TarrayD& y) const {
    plotellipses(g, x, y, arr->group1nums, arr->rowcolors, false);
}

void TordinationForm::plotscorehulls(grcontext& g, const TarrayD& x, const TarrayD& y) const {
    plothulls(g, x, y, arr->group1nums, arr->numgroups1, arr->rowcolors, false);
}

void TordinationForm::plotscoregrouplabels(grcontext& g, const TarrayD& x, const TarrayD& y) const {
    plotgrouplabels(g, x, y, arr->group1nums, group1names_, false);
}

void TordinationForm::plotscorelegend(grcontext& g, const TarrayD& x, const TarrayD& y) const {
    setgrouplegend(g, x, y, arr->group1nums, group1names_, arr->rowcolors, rowsymbols_);
}

void TordinationForm::plotscoremst(grcontext& g, const TarrayD& x, const TarrayD& y, const TarrayDD& dist) const {
    plotmst(g, x, y, arr->numrows, dist, true, false);
}

void TordinationForm::plotscorelayers(grcontext& g, const TarrayD& x, const TarrayD& y, const TarrayDD* dist) const {
    plotscoresymbols(g, x, y);
    plotscorelabels(g, x, y);
    if (checked(ellipseCheck)) plotscoreellipses(g, x, y);
    if (checked(convexCheck)) plotscorehulls(g, x, y);
    if (checked(grouplabelsCheck)) plotscoregrouplabels(g, x, y);
    if (checked(grouplegendCheck)) plotscorelegend(g, x, y);
    if (checked(mstCheck) && dist) plotscoremst(g, x, y, *dist);
}

}  // namespace stelk
