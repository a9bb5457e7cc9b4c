#include "forms/ordinationFrame.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "forms/backgroundTask.h"
#include "forms/graphplace.h"
#include "forms/matrixroom.h"
#include "forms/scoremarks.h"
#include "graph/grbounds.h"
#include "graph/grbuilders.h"
#include "graph/grcontext.h"
#include "graph/grgroups.h"
#include "graph/grhandover.h"
#include "graph/grhistogram.h"
#include "graph/grlegend.h"
#include "graph/grmst.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "platform/reportview.h"

namespace stelk {

TordinationForm::TordinationForm(QWidget* owner, const QString& caption, const QString& helppage, QSize size)
    : TtabbedForm(owner, caption, helppage, size) {
}

TordinationForm::~TordinationForm() = default;

// ---- Intake ---------------------------------------------------------------------

bool TordinationForm::adoptselection(int matrices) {
    if (processing) return false;
    TmyarrayP fresh = fetchselection();
    if (!fresh) return false;
    if (fresh->numrows < 2 || fresh->numcolumns < 2) {
        refuse(fresh, "At least 2 rows and 2 columns required");
        return false;
    }
    if (const QString room = pairmatrixrefusal(fresh->numrows, "distance matrix", matrices); !room.isEmpty()) {
        refuse(fresh, room);
        return false;
    }
    adoptarray(std::move(fresh));
    return true;
}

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

void TordinationForm::addscatterlayers(QVBoxLayout* panel, std::function<void()> replot,
                                       const std::vector<ScoreLayer>& layers) {
    struct Box {
        QCheckBox* TordinationForm::*member;
        const char* caption;
        const char* name;
    };
    // By ScoreLayer.
    static const Box boxes[] = {{&TordinationForm::ellipseCheck, "95% ellipses", "ellipseCheck"},
                                {&TordinationForm::convexCheck, "Convex hulls", "convexCheck"},
                                {&TordinationForm::mstCheck, "Min. spanning tree", "mstCheck"},
                                {&TordinationForm::labelsCheck, "Row labels", "labelsCheck"},
                                {&TordinationForm::grouplabelsCheck, "Group labels", "grouplabelsCheck"},
                                {&TordinationForm::grouplegendCheck, "Group legend", "grouplegendCheck"}};
    for (ScoreLayer layer : layers) {
        const Box& b = boxes[static_cast<int>(layer)];
        this->*b.member = addlayerbox(panel, b.caption, b.name, replot);
    }
}

QCheckBox* TordinationForm::addlayerbox(QVBoxLayout* panel, const char* caption, const char* name,
                                        std::function<void()> replot) {
    auto* c = new QCheckBox(caption);
    c->setObjectName(name);
    panel->addWidget(c);
    connect(c, &QCheckBox::toggled, this, [replot] { replot(); });
    return c;
}

void TordinationForm::plotloadingbars(grpaintbox* box, const TarrayD& h, const QStringList& names, unsigned colour,
                                      const QString& ylabel) const {
    bool fresh = false;
    grcontext& g = box->beginplot({}, &fresh);
    if (fresh) {
        g.axes = true;
        g.centerAx = true;
    }
    setscale(g);
    if (!ylabel.isEmpty()) g.ylabeltext = ylabel;
    const int n = static_cast<int>(h.length()) - 1;
    g.xlabels = true;
    g.xlabelstringlist = names;
    g.M = n;
    plotbars(g, h, 1, 1, 1, TarrayCol(static_cast<std::size_t>(n) + 1, colour), false);
    // Room at the bars' ends along the values' axis: a loading of 0.99999
    // ends on the rounded range's end, where its bar runs into the frame.
    autoscalehistogram(g, true, true, true);
    g.xscalestart = 0;
    g.xscaleend = n + 1;
    setscale(g);
    box->endplot();
    keepcategoryroom(box);
}

grcontext& TordinationForm::beginscreeplot(grpaintbox* box, std::function<void()> replot) const {
    bool fresh = false;
    grcontext& g = box->beginplot(std::move(replot), &fresh);
    if (fresh) {
        g.axes = true;
        g.xlabeltext = "Component";
        g.ylabeltext = "Eigenvalue %";
    }
    setscale(g);
    return g;
}

void TordinationForm::fitscreeaxes(grcontext& g, int n, bool logshares) {
    autoscale(g, true, true);
    if (!logshares) {
        g.yscalestart = std::min(g.yscalestart, 0.0);
        axisbounds shares{.ylo = 0};
        if (g.yscaleend > 100) shares.yhi = 100;
        holdbounds(g, shares);
    }
    g.xscalestart = 0;
    g.xscaleend = n + 1;
    if (n <= 18) g.mintick = n + 2;
    // Components are counted: a tick at component 2.5 names none.
    g.wholex = true;
    setscale(g);
}

bool TordinationForm::checked(const QCheckBox* c) const { return c && c->isChecked(); }

void TordinationForm::plotscoresymbols(grcontext& g, const TarrayD& x, const TarrayD& y) const {
    plotscoresymbols(g, x, y, rowsymbols_, rownames_, arr->rowcolors);
}

void TordinationForm::plotscoresymbols(grcontext& g, const TarrayD& x, const TarrayD& y, const QStringList& symbols,
                                       const QStringList& names, const TarrayCol& colours) {
    // Room at once for the rows' labels that follow and a few thousand
    // more objects (arrows, hulls): the list of hundreds of thousands of
    // objects is not moved to a larger block halfway. Room never used is
    // never touched.
    reserveobjects(g, 2 * x.length() + 4096);
    plotsymbols(g, x, y, 1, symbols, names, colours, false);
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

void TordinationForm::plotscorelayers(grcontext& g, const TarrayD& x, const TarrayD& y, const TarrayDD* dist) {
    if (keptfor(x, y)) {
        takeobjects(g, kept_->objects);
    } else {
        plotscoresymbols(g, x, y);
        plotscorelabels(g, x, y);
    }
    kept_.reset();
    if (checked(ellipseCheck)) plotscoreellipses(g, x, y);
    if (checked(convexCheck)) plotscorehulls(g, x, y);
    if (checked(grouplabelsCheck)) plotscoregrouplabels(g, x, y);
    if (checked(grouplegendCheck)) plotscorelegend(g, x, y);
    if (checked(mstCheck) && dist) plotscoremst(g, x, y, *dist);
}

// ---- Score marks made beforehand --------------------------------------------------

std::unique_ptr<Tscoremarks> TordinationForm::makescoremarks(const TarrayD& x, const TarrayD& y,
                                                             const QStringList& symbols, const QStringList& names,
                                                             const TarrayCol& colours, bool labels) {
    auto marks = std::make_unique<Tscoremarks>();
    grcontext scratch;
    plotscoresymbols(scratch, x, y, symbols, names, colours);
    plotlabels(scratch, x, y, 0xFF0000FFu, names, labels, false);
    marks->objects = std::move(scratch.grobjects);
    marks->x = x;
    marks->y = y;
    marks->labels = labels;
    return marks;
}

void TordinationForm::keepscoremarks(std::unique_ptr<Tscoremarks> marks) { kept_ = std::move(marks); }

bool TordinationForm::keptfor(const TarrayD& x, const TarrayD& y) const {
    // Bit for bit, so that positions that are not numbers match too.
    const auto same = [](const TarrayD& a, const TarrayD& b) {
        return a.length() == b.length() &&
               std::memcmp(a.storage().data(), b.storage().data(), a.length() * sizeof(double)) == 0;
    };
    return kept_ && kept_->labels == checked(labelsCheck) && same(kept_->x, x) && same(kept_->y, y);
}

bool TordinationForm::premakescoremarks(const TarrayD& x, const TarrayD& y, std::vector<QWidget*> controls) {
    if (static_cast<int>(x.length()) - 1 < pooledscorerows || processing || keptfor(x, y)) return true;
    std::unique_ptr<Tscoremarks> made;
    // Copies of what the marks read: the pool does not read the window.
    const QStringList symbols = rowsymbols_, names = rownames_;
    const TarrayCol colours = arr->rowcolors;
    const bool labels = checked(labelsCheck);
    if (!runbusy([&](const BusyProgress& progress) {
            runpooled([&] { made = makescoremarks(x, y, symbols, names, colours, labels); }, progress);
        }, std::move(controls)))
        return false;
    kept_ = std::move(made);
    return true;
}

}  // namespace stelk
