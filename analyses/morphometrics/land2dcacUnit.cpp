#include "analyses/morphometrics/land2dcacUnit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/mainUnit.h"
#include "forms/landmarkcells.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {

TshapeForm::Style cacstyle() {
    TshapeForm::Style s;
    s.centredaxes = false;
    s.biplot = false;
    s.scaledtable = false;
    s.vectorwidth = -1;
    return s;
}

TlandmarkcacForm::Setup cac2dsetup() {
    TlandmarkcacForm::Setup s;
    s.style = cacstyle();
    return s;
}

}  // namespace

Tland2dcacForm::Tland2dcacForm(QWidget* owner) : TlandmarkcacForm(owner, cac2dsetup()) {}

TlandmarkcacForm::TlandmarkcacForm(QWidget* owner, const Setup& setup)
    : TcacShapeForm(owner, "Landmark Common Allometric Component", setup.helppage, setup.style), setup_(setup) {
    logCheck = new QCheckBox("Log transform sizes");
    logCheck->setObjectName("logCheck");
    logCheck->setChecked(true);
    if (setup.centerbox) {
        centerCheck = new QCheckBox("Center group means");
        centerCheck->setObjectName("centerCheck");
        centerCheck->setChecked(true);
    }
    recomputeButton = new QPushButton("Recompute");
    recomputeButton->setObjectName("recomputeButton");
    auto* r2 = new QGridLayout;
    Label1 = new QLabel("CAC R2:");
    Label1->setObjectName("Label1");
    R2Label = new QLabel("-");
    R2Label->setObjectName("R2Label");
    r2->addWidget(Label1, 0, 0);
    r2->addWidget(R2Label, 0, 1);
    for (QWidget* w : std::initializer_list<QWidget*>{logCheck, centerCheck, recomputeButton})
        if (w) optionsPanel->addWidget(w);
    optionsPanel->addLayout(r2);
    optionsPanel->addStretch();
    useAniIndicator();
    setgridsize(summaryGrid, setup.summarycolumns, 1);
    connect(recomputeButton, &QPushButton::clicked, this, &TlandmarkcacForm::recompute);
}

void TlandmarkcacForm::execute() {
    if (processing) return;
    TmyarrayP fresh = fetchselection();
    if (!fresh) return;
    const int m = fresh->numrows, n = fresh->numcolumns - 1;
    if (m < 2 || n < setup_.minshape) return refuse(fresh, setup_.sizemessage);
    if (n % setup_.dims != 0) return refuse(fresh, setup_.columnsmessage);
    if (n > 10000) return refuse(fresh, "PCA handles maximum 10,000 columns");
    try {
        refusemissingcells(fresh->arr, m, n + 1, fresh->rownames, fresh->colnames);
    } catch (const StelkError& e) {
        return refuse(fresh, QString::fromStdString(e.what()));
    }
    for (int i = 1; i <= m; ++i)
        if (!(fresh->arr[i][1] > 0)) return refuse(fresh, "Size values (column 1) must be non-zero, positive");
    TmyarrayP previous = std::move(arr);
    const int oldM = M, oldN = N;
    adoptarray(std::move(fresh));
    M = m;
    N = n;
    N2 = n / 2;
    show();
    if (!recompute() && computed && previous) {
        // The earlier results stay on screen with the data they came from.
        adoptarray(std::move(previous));
        M = oldM;
        N = oldN;
        N2 = oldN / 2;
    }
}

bool TlandmarkcacForm::recompute() {
    if (!arr || processing || computing) return false;
    const Computing busy(*this);
    err = 0;
    TarrayD size(static_cast<std::size_t>(M) + 1, 0.0);
    TarrayDD shape(static_cast<std::size_t>(M) + 1, static_cast<std::size_t>(N) + 1, 0.0);
    for (int i = 1; i <= M; ++i) {
        size[i] = arr->arr[i][1];
        for (int j = 1; j <= N; ++j) shape[i][j] = arr->arr[i][j + 1];
    }
    CacOptions o;
    o.logsize = logCheck->isChecked();
    o.centergroups = !centerCheck || centerCheck->isChecked();
    CacResult r;
    bool ok = false;
    runspinning(
        *this, AniIndicator1,
        [&](const std::function<void(int)>& progress) {
            r = computeCac(size, shape, M, N, arr->group1nums, arr->numgroups1, o, N - setup_.numcompless, [&](double) {
                progress(-1);
                return true;
            });
            ok = r.err == 0;
        },
        {recomputeButton});
    if (!ok) {
        err = 1;
        return false;
    }
    res = std::move(r);
    computed = true;

    listresults(setup_.summarycolumns);
    R2Label->setText(mainForm->myfloat(res.R2, 6, 2));
    showoutputs();
    return true;
}

QStringList TlandmarkcacForm::variablenames() const {
    QStringList names;
    for (int j = 2; j <= N + 1; ++j) names << colname(j);
    return names;
}

}  // namespace stelk
