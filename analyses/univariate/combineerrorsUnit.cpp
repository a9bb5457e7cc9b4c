#include "analyses/univariate/combineerrorsUnit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

#include "app/mainUnit.h"
#include "app/selection.h"
#include "forms/optioncolumn.h"
#include "forms/valuerange.h"
#include "graph/grbuilders.h"
#include "graph/grhistogram.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "platform/dialogs.h"
#include "platform/numtext.h"

namespace stelk {

WeightedMean weightedmean(const TarrayD& values, const TarrayD& sds) {
    double sw = 0, swx = 0;
    for (std::size_t i = 1; i < values.length(); ++i) {
        const double w = 1 / (sds[i] * sds[i]);
        sw += w;
        swx += w * values[i];
    }
    return {swx / sw, std::sqrt(1 / sw)};
}

double histogramarea(const TarrayD& values, int bins, double start, double end) {
    if (!(end > start) || bins < 1) return 0;
    // The values the histogram counts: those inside the range, as its bars
    // show them, so that the curve's area is the bars' area.
    int counted = 0;
    for (std::size_t i = 1; i < values.length(); ++i)
        if (values[i] >= start && values[i] <= end) ++counted;
    return counted * ((end - start) / bins);
}

void measurementcurve(const TarrayD& values, const TarrayD& sds, double start, double end, double S, TarrayD& x,
                      TarrayD& y) {
    const std::size_t n = values.count();
    const double L = 1.1 * start - 0.1 * end, U = 1.1 * end - 0.1 * start;
    const double root2pi = std::sqrt(2 * std::numbers::pi);
    x = TarrayD(102);
    y = TarrayD(102);
    for (int j = 1; j <= 101; ++j) {
        x[j] = L + (j - 1) * (U - L) / 100;
        double sum = 0;
        for (std::size_t i = 1; i <= n; ++i) {
            const double z = x[j] - values[i];
            sum += std::exp(-z * z / (2 * sds[i] * sds[i])) / (sds[i] * root2pi);
        }
        y[j] = S / static_cast<double>(n) * sum;
    }
}

TcombineerrorsForm::TcombineerrorsForm(QWidget* owner)
    : TanalysisForm(owner, "Combine errors", "combineerrors.html", QSize(560, 400)) {
    auto* h = new QHBoxLayout;
    PaintBox1 = new grpaintbox(QSize(392, 360));
    h->addWidget(PaintBox1, 1);
    auto* panel = new Toptioncolumn(150);
    auto* v = panel->column();
    v->addWidget(new QLabel("Bins:"));
    binsSpin = new QSpinBox;
    binsSpin->setObjectName("binsSpin");
    binsSpin->setRange(1, 1000);
    v->addWidget(binsSpin);
    v->addWidget(new QLabel("Start:"));
    startEdit = new QLineEdit;
    startEdit->setObjectName("startEdit");
    v->addWidget(startEdit);
    v->addWidget(new QLabel("End:"));
    endEdit = new QLineEdit;
    endEdit->setObjectName("endEdit");
    v->addWidget(endEdit);
    flipCheck = new QCheckBox("Flip axes");
    flipCheck->setObjectName("flipCheck");
    v->addWidget(flipCheck);
    v->addWidget(new QLabel("Weighted mean:"));
    meanLabel = new QLabel;
    meanLabel->setObjectName("meanLabel");
    v->addWidget(meanLabel);
    v->addWidget(new QLabel("Standard error:"));
    stdLabel = new QLabel;
    stdLabel->setObjectName("stdLabel");
    v->addWidget(stdLabel);
    graphsetButton = new QPushButton("Graph settings");
    graphsetButton->setObjectName("graphsetButton");
    v->addWidget(graphsetButton);
    v->addStretch();
    h->addWidget(panel);
    contentLayout()->addLayout(h);

    connect(binsSpin, &QSpinBox::valueChanged, this, [this](int value) {
        numbins = value;
        if (arr) columnsplot();
    });
    // Typed range ends take effect once they read as numbers; the boxes
    // written by columnsplot itself do not re-enter it and keep the exact
    // values in use.
    auto rangeEdit = [this](QLineEdit* edit, double& target) {
        connect(edit, &QLineEdit::textEdited, this, [this, &target](const QString& text) {
            double value;
            if (!parseNumber(text.trimmed().toStdString(), localeDecimalSeparator(), value)) return;
            target = value;
            if (arr) columnsplot();
        });
    };
    rangeEdit(startEdit, startbin);
    rangeEdit(endEdit, endbin);
    connect(flipCheck, &QCheckBox::toggled, this, [this] {
        if (arr) columnsplot();
    });
    connect(graphsetButton, &QPushButton::clicked, PaintBox1, &grpaintbox::showsettings);
}

TcombineerrorsForm::~TcombineerrorsForm() = default;

QWidget* TcombineerrorsForm::currentOutput() const { return PaintBox1; }

void TcombineerrorsForm::execute() {
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    if (!magnitudesok(*fresh, Tmagnitudes::LargeAndSmall)) return;
    auto refuse = [&](const char* message) {
        showError(message);
        mainForm->freearray(fresh);
    };
    if (fresh->numcolumns != 2) return refuse("Two columns required");
    if (fresh->numrows <= 1) return refuse("More than one value must be given");
    std::vector<double> v, s;
    for (int i = 1; i <= fresh->numrows; ++i) {
        const double x = fresh->arr[i][1], sd = fresh->arr[i][2];
        if (ismissing(x) || ismissing(sd)) continue;
        if (sd <= 0) return refuse("Standard deviations must be positive");
        v.push_back(x);
        s.push_back(sd);
    }
    // Rows with a missing cell count towards the check above, but without
    // one complete row there is no measurement to combine.
    if (v.empty()) return refuse("More than one value must be given");
    arr = std::move(fresh);
    vec1 = TarrayD::fromRange(v.begin(), v.end());
    vec2 = TarrayD::fromRange(s.begin(), s.end());
    numbins = histbins(vec1);
    startbin = MISSING;
    endbin = MISSING;
    columnsplot();
    show();
}

void TcombineerrorsForm::columnsplot() {
    const bool flip = flipCheck->isChecked();
    bool fresh;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) {
        g.grid = false;
        g.axes = true;
        g.frame = true;
        g.xlabels = false;
        g.doublescale = true;
    }
    const QString name = QString::fromStdString(arr->colnames.at(0));
    g.xlabeltext = flip ? QString("Frequency") : name;
    g.ylabeltext = flip ? name : QString("Frequency");
    setscale(g);

    plothistogram(g, vec1, 0, 1, 0, numbins, startbin, endbin, false, false, flip, false, false);
    const double S = histogramarea(vec1, numbins, startbin, endbin);
    // Without a range (all values equal, or a typed start at the end) the
    // histogram has said "No spread in data": no bars, so no curve either.
    if (S > 0) {
        TarrayD x, y;
        measurementcurve(vec1, vec2, startbin, endbin, S, x, y);
        addpolyline(g, x, y, 2, 0xFFFF0000u, dashstyle::Solid, flip, -1);
        g.doublescalefact = 1 / S;
    }

    const WeightedMean wm = weightedmean(vec1, vec2);
    const NumFormat fmt = resultformat();
    meanLabel->setText(fmt(wm.mean, 5));
    stdLabel->setText(fmt(wm.se, 5));

    numbercounts(g, true, flip);
    autoscalehistogram(g, flip);
    if (flip)
        g.xscalestart = 0;
    else
        g.yscalestart = 0;
    setscale(g);
    PaintBox1->endplot();

    const QSignalBlocker block(binsSpin);
    binsSpin->setValue(numbins);
    startEdit->setText(fmt(startbin, 4));
    endEdit->setText(fmt(endbin, 4));
}

}  // namespace stelk
