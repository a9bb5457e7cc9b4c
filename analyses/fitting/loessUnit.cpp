#include "analyses/fitting/loessUnit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QThreadPool>
#include <QVBoxLayout>
#include <atomic>
#include <memory>
#include <vector>

#include "analyses/fitting/loessCompute.h"
#include "app/mainUnit.h"
#include "app/selection.h"
#include "forms/backgroundTask.h"
#include "forms/valuerange.h"
#include "forms/virtualGrid.h"
#include "graph/grbuilders.h"
#include "graph/grhandover.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"
#include "platform/numtext.h"

namespace stelk {

TloessForm::TloessForm(QWidget* owner)
    : TcurvefitForm(owner, "LOESS smoothing", "loess.html", QSize(561, 420), QSize(381, 345), 160, true) {
    panel()->addWidget(new QLabel("Smoothing factor:"));
    smoothEdit = named(new QLineEdit(floattostr(0.3)), "smoothEdit");
    panel()->addWidget(smoothEdit);
    computeButton = named(new QPushButton("Compute"), "computeButton");
    optimButton = named(new QPushButton("Optimize smoothing"), "optimButton");
    bootCheck = named(new QCheckBox("Bootstrap"), "bootCheck");
    labelsCheck = named(new QCheckBox("Labels"), "labelsCheck");
    pointsCheck = named(new QCheckBox("Data points"), "pointsCheck");
    pointsCheck->setChecked(true);
    flipCheck = named(new QCheckBox("Flip axes"), "flipCheck");
    reverseCheck = named(new QCheckBox("Reverse x axis"), "reverseCheck");
    for (QWidget* w : std::initializer_list<QWidget*>{computeButton, optimButton, bootCheck, labelsCheck, pointsCheck,
                                                      flipCheck, reverseCheck})
        panel()->addWidget(w);
    endpanel();
    TMSFNCGrid1 = new TvirtualGrid("TMSFNCGrid1");
    TabControl1->addTab(TMSFNCGrid1, "Numbers");

    connect(computeButton, &QPushButton::clicked, this, &TloessForm::compute);
    connect(optimButton, &QPushButton::clicked, this, &TloessForm::optimButtonClick);
    connect(bootCheck, &QCheckBox::toggled, this, &TloessForm::compute);
    for (QCheckBox* c : {labelsCheck, pointsCheck, flipCheck, reverseCheck})
        connect(c, &QCheckBox::toggled, this, &TloessForm::columnsplot);
}

struct TloessForm::Tmarks {
    // The options they are made for.
    bool flip = false, points = false, labels = false;
    std::atomic<bool> done{false};
    bool made = false;  // false when making them failed
    grobjectlist objects;
};

TloessForm::~TloessForm() = default;

namespace {

// The rows' names and symbols as the graph builders take them.
void rowtexts(const Tmyarray& a, QStringList& names, QStringList& symbols) {
    names.reserve(static_cast<qsizetype>(a.rownames.size()));
    symbols.reserve(static_cast<qsizetype>(a.rowsymbols.size()));
    for (const std::string& s : a.rownames) names << QString::fromStdString(s);
    for (const std::string& s : a.rowsymbols) symbols << QString::fromStdString(s);
}

// The data points (when shown) and the labels of the rows, as columnsplot
// adds them.
void addmarks(grcontext& g, const Tmyarray& a, const TarrayD& x, const TarrayD& y, bool points, bool labels, bool flip) {
    QStringList names, symbols;
    rowtexts(a, names, symbols);
    // Room for the curve and its band too, which come before them.
    reserveobjects(g, 2 * x.length() + 16);
    if (points) plotsymbols(g, x, y, 2, symbols, names, a.rowcolors, flip);
    plotlabels(g, x, y, 0xFF0000FFu, names, labels, flip);
}

}  // namespace

void TloessForm::sortpoints(const BusyProgress& progress) {
    if (sorted_) return;
    runpooled(
        [this] {
            sortvec2(nomiss, vec1, orgpos);
            vec2 = TarrayD(nomiss + 1);
            for (int j = 1; j <= nomiss; ++j) vec2[j] = vec2org[static_cast<int>(orgpos[j])];
        },
        progress);
    sorted_ = true;
}

void TloessForm::startmarks() {
    const bool flip = flipCheck->isChecked(), points = pointsCheck->isChecked(), labels = labelsCheck->isChecked();
    if (marks_ && marks_->flip == flip && marks_->points == points && marks_->labels == labels) return;
    auto m = std::make_shared<Tmarks>();
    m->flip = flip;
    m->points = points;
    m->labels = labels;
    marks_ = m;
    backgroundpool().start([m, a = std::shared_ptr<const Tmyarray>(arr), x = vec1org, y = vec2org] {
        try {
            grcontext scratch;
            addmarks(scratch, *a, x, y, m->points, m->labels, m->flip);
            m->objects = std::move(scratch.grobjects);
            m->made = true;
        } catch (...) {
            // Made again on the interface thread when the curve is shown.
        }
        m->done = true;
    });
}

QWidget* TloessForm::currentOutput() const {
    return TabControl1->currentIndex() == 0 ? static_cast<QWidget*>(PaintBox1) : TMSFNCGrid1;
}

void TloessForm::execute() {
    if (processing) return;
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    if (!magnitudesok(*fresh, Tmagnitudes::LargeAndSmall)) return;
    if (fresh->numcolumns != 2) {
        showError("Two columns must be selected");
        mainForm->freearray(fresh);
        return;
    }
    const int n = fresh->numrows;
    TarrayD org1(n + 1), org2(n + 1);
    std::vector<double> xs, pos;
    for (int r = 1; r <= n; ++r) {
        org1[r] = fresh->arr[r][1];
        org2[r] = fresh->arr[r][2];
        if (!ismissing(org1[r]) && !ismissing(org2[r])) {
            xs.push_back(org1[r]);
            pos.push_back(r);
        }
    }
    // Without a complete row there is nothing to smooth.
    if (xs.empty()) {
        showError("No valid data in array");
        mainForm->freearray(fresh);
        return;
    }
    arr = std::move(fresh);
    marks_.reset();
    N = n;
    nomiss = static_cast<int>(xs.size());
    vec1org = org1;
    vec2org = org2;
    vec1 = TarrayD::fromRange(xs.begin(), xs.end());
    orgpos = TarrayD::fromRange(pos.begin(), pos.end());
    sorted_ = false;
    smoothfact = 0.3;
    smoothEdit->setText(floattostr(smoothfact));
    ys = TarrayD();  // no curve of these data on show yet
    // Shown first: the smoothing of a long selection can be watched and
    // stopped; stopped before its first curve, the window goes.
    show();
    compute();
    if (ys.length() == 0) close();
}

void TloessForm::compute() {
    if (processing || !arr) return;
    double f = smoothfact;
    double v = 0;
    if (parseNumber(smoothEdit->text().toStdString(), localeDecimalSeparator(), v)) f = v;
    TarrayD fys, fres, lo, hi;
    startmarks();
    // Hundreds of thousands of points take a while: the bar moves, and Stop
    // keeps the curve on show. The points are ready when the curve is (a
    // plot redrawn meanwhile may have taken them already).
    const std::shared_ptr<const Tmarks> marks = marks_;
    if (!runbusy(
            [&](const BusyProgress& progress) {
                sortpoints(progress);
                loesssmooth(vec1, vec2, nomiss, f, fys, fres, progress);
                while (!marks->done) {
                    progress(-1);
                    QThread::msleep(2);
                }
            },
            {computeButton, optimButton, bootCheck})) {
        // The box shows again whether the curve on show has its band.
        const QSignalBlocker quiet(bootCheck);
        bootCheck->setChecked(ys.length() > 0 && haveboot);
        return;
    }
    bool banded = bootCheck->isChecked();
    if (banded && !runbusy([&](const BusyProgress& progress) {
            loessbootstrap(vec1, vec2, nomiss, f, fys, fres, progress, lo, hi);
        }, {computeButton, optimButton, bootCheck})) {
        // Stopped: the curve on show stays, with the options that made it;
        // the first curve of new data is shown without its band.
        const QSignalBlocker quiet(bootCheck);
        if (ys.length() > 0) {
            bootCheck->setChecked(haveboot);
            return;
        }
        bootCheck->setChecked(false);
        banded = false;
    }
    smoothfact = f;
    ys = fys;
    res = fres;
    haveboot = banded;
    if (banded) {
        bootlo = lo;
        boothi = hi;
    }
    columnsplot();
    fillgrid();
}

void TloessForm::optimButtonClick() {
    if (processing || !arr) return;
    const TarrayI perm = loessfoldorder(nomiss);
    TarrayD scores;
    double best = 0;
    if (!runbusy(
            [&](const BusyProgress& progress) {
                sortpoints(progress);
                best = loessoptimize(vec1, vec2, nomiss, perm, progress, scores);
            },
            {computeButton, optimButton, bootCheck}))
        return;
    smoothEdit->setText(floattostr(best));
    compute();
}

void TloessForm::fillgrid() {
    // One row per point: the table formats only the rows it shows, from
    // its own copy of the numbers.
    const bool boot = bootCheck->isChecked() && haveboot;
    struct Table {
        QStringList headers;
        std::shared_ptr<const Tmyarray> rows;  // the rows' names
        TarrayD orgpos;
        std::vector<const TarrayD*> columns;
        TarrayD x, y, fit, residual, lo, hi;
    };
    auto t = std::make_shared<Table>();
    t->headers = {QString(), QString::fromStdString(arr->colnames[0]), QString::fromStdString(arr->colnames[1]), "LOESS",
                  "Residual"};
    if (boot) t->headers << "2.5 percentile" << "97.5 percentile";
    t->x = vec1;
    t->y = vec2;
    t->fit = ys;
    t->residual = res;
    if (boot) {
        t->lo = bootlo;
        t->hi = boothi;
    }
    t->columns = {&t->x, &t->y, &t->fit, &t->residual, &t->lo, &t->hi};
    t->rows = arr;
    t->orgpos = orgpos;
    TMSFNCGrid1->setcells(boot ? 7 : 5, nomiss + 1, [t](int col, int row) -> QString {
        if (row == 0) return t->headers[col];
        if (col == 0) {
            const auto at = static_cast<std::size_t>(t->orgpos[static_cast<std::size_t>(row)]);
            return at >= 1 && at <= t->rows->rownames.size() ? QString::fromStdString(t->rows->rownames[at - 1])
                                                             : QString();
        }
        return floattostr((*t->columns[static_cast<std::size_t>(col - 1)])[static_cast<std::size_t>(row)]);
    });
}

void TloessForm::columnsplot() {
    if (!arr || ys.length() < static_cast<std::size_t>(nomiss + 1)) return;
    const bool flip = flipCheck->isChecked();
    grcontext& g = beginfitplot(QString::fromStdString(arr->colnames[0]), QString::fromStdString(arr->colnames[1]), flip);
    g.reversex = reverseCheck->isChecked();
    setscale(g);
    if (bootCheck->isChecked() && haveboot) addband(g, vec1, bootlo, boothi, nomiss, flip, 2);
    addpolyline(g, vec1, ys, 2, 0xFFFF0000u, dashstyle::Solid, flip, -1);
    const bool points = pointsCheck->isChecked(), labels = labelsCheck->isChecked();
    // The points made while the curve was smoothed, once, when they were
    // made for what this plot shows.
    if (marks_ && marks_->done && marks_->made && marks_->flip == flip && marks_->points == points &&
        marks_->labels == labels) {
        takeobjects(g, marks_->objects);
        marks_.reset();
    } else {
        addmarks(g, *arr, vec1org, vec2org, points, labels, flip);
    }
    autoscale(g, flip, !flip);
    endfitplot();
}

}  // namespace stelk
