#include "analyses/univariate/multiplepropUnit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "analyses/univariate/flippedplot.h"
#include "analyses/univariate/onesampleUnit.h"
#include "app/mainUnit.h"
#include "app/output.h"
#include "app/selection.h"
#include "forms/graphplace.h"
#include "forms/valuerange.h"
#include "graph/grbuilders.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "platform/dialogs.h"

namespace stelk {

QString multipropcheck(const TarrayDD& arr) {
    if (arr.cols() != 2) return "Two columns (proportions and N) must be selected";
    for (int i = 1; i <= static_cast<int>(arr.rows()); ++i) {
        const double p = arr[i][1], n = arr[i][2];
        if (!ismissing(p) && (p < 0 || p > 100)) return "Illegal proportion (percentage) value";
        if (!ismissing(n) && n < 2) return "Illegal value for sample size N (must be >1)";
        // Sizes are whole numbers of individuals held in 32 bits, where the
        // largest stands for a missing size.
        if (!ismissing(n) && n >= MISSING_INT) return toolargetext;
    }
    return {};
}

MultipropResult multipleprop(const TarrayDD& arr) {
    const int M = static_cast<int>(arr.rows());
    MultipropResult r;
    r.propvec.setlength(M + 1);
    r.lovec.setlength(M + 1);
    r.hivec.setlength(M + 1);
    r.nvec.setlength(M + 1);
    for (int i = 1; i <= M; ++i) {
        r.propvec[i] = arr[i][1];
        r.nvec[i] = ismissing(arr[i][2]) ? MISSING_INT : static_cast<std::int32_t>(std::trunc(arr[i][2]));
        if (ismissing(r.propvec[i]) || r.nvec[i] == MISSING_INT) {
            r.lovec[i] = r.hivec[i] = MISSING;
            continue;
        }
        // The count of successes; a half rounds to the even neighbour.
        const int x = static_cast<int>(std::nearbyint(r.propvec[i] * 0.01 * r.nvec[i]));
        clopperpearson(x, r.nvec[i], r.lovec[i], r.hivec[i]);
    }
    return r;
}

TmultiplepropForm::TmultiplepropForm(QWidget* owner)
    : TanalysisForm(owner, "Multiple proportion CIs", "multipleprop.html", QSize(540, 440)) {
    TabControl1 = new QTabWidget;
    TabControl1->setObjectName("TabControl1");

    auto* plot = new QWidget;
    plot->setObjectName("TabItemPlot");
    auto* h = new QHBoxLayout(plot);
    PaintBox1 = new grpaintbox(QSize(381, 346));
    h->addWidget(PaintBox1, 1);
    auto* panel = new QVBoxLayout;
    auto check = [&](QCheckBox*& box, const char* caption, const char* name, bool on) {
        box = new QCheckBox(caption);
        box->setObjectName(name);
        box->setChecked(on);
        panel->addWidget(box);
        connect(box, &QCheckBox::toggled, this, &TmultiplepropForm::columnsplot);
    };
    check(confidenceCheck, "95% confidence", "confidenceCheck", true);
    check(fenceCheck, "Connecting line", "fenceCheck", false);
    check(flipCheck, "Flip axes", "flipCheck", false);
    graphsetButton = new QPushButton("Graph settings");
    graphsetButton->setObjectName("graphsetButton");
    panel->addWidget(graphsetButton);
    panel->addStretch();
    h->addLayout(panel);
    TabControl1->addTab(plot, "Plot");

    auto* numbers = new QWidget;
    numbers->setObjectName("TabItemScores");
    auto* v = new QVBoxLayout(numbers);
    TMSFNCGrid1 = makeResultGrid("TMSFNCGrid1");
    v->addWidget(TMSFNCGrid1);
    TabControl1->addTab(numbers, "Numbers");
    contentLayout()->addWidget(TabControl1, 1);

    connect(graphsetButton, &QPushButton::clicked, this, [this] { PaintBox1->showsettings(); });
}

TmultiplepropForm::~TmultiplepropForm() = default;

QWidget* TmultiplepropForm::currentOutput() const {
    if (TabControl1->currentIndex() == 0) return PaintBox1;
    return TMSFNCGrid1;
}

void TmultiplepropForm::execute() {
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    const QString refusal = multipropcheck(fresh->arr);
    if (!refusal.isEmpty()) {
        showError(refusal);
        mainForm->freearray(fresh);
        return;
    }
    arr = std::move(fresh);
    M = arr->numrows;
    N = arr->numcolumns;
    MultipropResult r = multipleprop(arr->arr);
    propvec = std::move(r.propvec);
    lovec = std::move(r.lovec);
    hivec = std::move(r.hivec);
    nvec = std::move(r.nvec);

    const NumFormat fmt = resultformat();
    TMSFNCGrid1->setUpdatesEnabled(false);
    TMSFNCGrid1->clearContents();
    setgridsize(TMSFNCGrid1, 5, M + 1);
    const char* head[5] = {"Name", "Percent", "95% CI, lower", "95% CI, upper", "N"};
    for (int c = 0; c < 5; ++c) setgridcell(TMSFNCGrid1, c, 0, head[c]);
    for (int i = 1; i <= M; ++i) {
        setgridcell(TMSFNCGrid1, 0, i, QString::fromStdString(arr->rownames[i - 1]));
        // The percentage as typed: the general format with the locale's mark.
        setgridcell(TMSFNCGrid1, 1, i, ismissing(propvec[i]) ? QString("?") : myfloat(propvec[i], 15, 0, 0));
        const bool limits = !ismissing(lovec[i]);
        setgridcell(TMSFNCGrid1, 2, i, limits ? fmt(lovec[i], 6) : QString("?"));
        setgridcell(TMSFNCGrid1, 3, i, limits ? fmt(hivec[i], 6) : QString("?"));
        setgridcell(TMSFNCGrid1, 4, i, nvec[i] == MISSING_INT ? QString("?") : QString::number(nvec[i]));
    }
    TMSFNCGrid1->setUpdatesEnabled(true);
    columnsplot();
    show();
}

void TmultiplepropForm::columnsplot() {
    if (!arr) return;
    const bool flip = flipCheck->isChecked();
    grcontext& g = beginflippedplot(PaintBox1, [this] { columnsplot(); }, flip);
    g.xlabels = true;
    g.M = M;
    g.xlabelstringlist.clear();
    for (int i = 0; i < M; ++i) g.xlabelstringlist << QString::fromStdString(arr->rownames[i]);
    // The engine exchanges the axis titles itself when the axes are
    // flipped, so the value axis keeps its title in ylabeltext either way.
    g.xlabeltext.clear();
    g.ylabeltext = "Proportion";

    plotseries(g, propvec, 1, colBlack, flip);
    if (fenceCheck->isChecked()) plotlines(g, propvec, 1, colBlack, dashstyle::Solid, flip, -1);
    if (confidenceCheck->isChecked()) {
        for (int i = 1; i <= M; ++i) {
            if (ismissing(lovec[i]) || lovec[i] == hivec[i]) continue;
            if (flip)
                addhoribarline(g, 100 * lovec[i], 100 * hivec[i], i, 1, colBlack, dashstyle::Solid);
            else
                addvertbarline(g, 100 * lovec[i], 100 * hivec[i], i, 1, colBlack, dashstyle::Solid);
        }
    }
    autoscale(g, true, true);
    // One slot per row, with room on both sides.
    if (flip) {
        g.yscalestart = 0;
        g.yscaleend = M + 1;
    } else {
        g.xscalestart = 0;
        g.xscaleend = M + 1;
    }
    setscale(g);
    PaintBox1->endplot();
    // Every category keeps its whole name: a box too small for them at the
    // least text size keeps the size they need, and its place scrolls.
    keepcategoryroom(PaintBox1);
}

}  // namespace stelk
