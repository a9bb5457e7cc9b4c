#include "analyses/univariate/anovaUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "analyses/univariate/flippedplot.h"
#include "forms/analysiscommon.h"
#include "app/mainUnit.h"
#include "app/output.h"
#include "app/selection.h"
#include "forms/optioncolumn.h"
#include "graph/grbuilders.h"
#include "graph/grhistogram.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/distrib.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"
#include "platform/numtext.h"
#include "platform/reportview.h"

namespace stelk {

const std::array<const char*, 3> residualPlotCaptions = {"Normal probability", "Residuals vs means", "Histogram"};
const std::array<const char*, 2> tukeyAlgorithmCaptions = {"Algorithm AS 190", "Gauss-Legendre quadrature"};
const std::array<const char*, 4> mannwhitTableCaptions = {
    "Raw p values, uncorrected significance", "Raw p values, sequential Bonferroni significance",
    "Bonferroni corrected p values", "Mann-Whitney U"};
const std::array<const char*, 4> dunnsTableCaptions = {
    "Raw p values, uncorrected significance", "Raw p values, sequential Bonferroni significance",
    "Bonferroni corrected p values", "z statistic"};

namespace {

template <std::size_t K>
QComboBox* captionCombo(const char* name, const std::array<const char*, K>& items, int current) {
    auto* c = new QComboBox;
    c->setObjectName(name);
    for (const char* s : items) c->addItem(s);
    c->setCurrentIndex(current);
    return c;
}

// A tab holding a caption or a combo above a pairwise grid.
QWidget* gridTab(QWidget* above, QWidget* above2, QTableWidget* grid) {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    if (above) v->addWidget(above);
    if (above2) v->addWidget(above2);
    v->addWidget(grid, 1);
    return page;
}

}  // namespace

TanovaForm::TanovaForm(QWidget* owner)
    : TanalysisForm(owner, "Several-sample tests", "anova.html", QSize(800, 409)) {
    TabControl1 = new QTabWidget;
    TabControl1->setObjectName("TabControl1");

    anova_HTMLText = new TreportView;
    anova_HTMLText->setObjectName("anova_HTMLText");
    anova_HTMLText->setReport("Computing ...");
    TabControl1->addTab(anova_HTMLText, "One-way ANOVA");

    TMSFNCGrid4 = makeResultGrid("TMSFNCGrid4");
    TabControl1->addTab(
        gridTab(new QLabel("95% confidence intervals for group differences (Multiple-t), row-column"), nullptr,
                TMSFNCGrid4),
        "Effects");

    TMSFNCGrid1 = makeResultGrid("TMSFNCGrid1");
    ComboBox2 = captionCombo("ComboBox2", tukeyAlgorithmCaptions, 1);
    TabControl1->addTab(
        gridTab(new QLabel("Tukey's Q below the diagonal, p(same) above the diagonal. Significant comparisons are "
                           "pink."),
                ComboBox2, TMSFNCGrid1),
        "Tukey's pairwise");

    // Residuals: the graph, and its options in a panel on the right.
    auto* residualsPage = new QWidget;
    auto* h = new QHBoxLayout(residualsPage);
    PaintBox1 = new grpaintbox(QSize(630, 343));
    h->addWidget(PaintBox1, 1);
    auto* panel = new Toptioncolumn(170);
    auto* pv = panel->column();
    pv->addWidget(new QLabel("Plot type"));
    ComboBox1 = captionCombo("ComboBox1", residualPlotCaptions, 0);
    pv->addWidget(ComboBox1);
    auto labelled = [pv](const char* caption, QWidget* w) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(caption));
        row->addWidget(w, 1);
        pv->addLayout(row);
    };
    binsSpin = new QSpinBox;
    binsSpin->setObjectName("binsSpin");
    binsSpin->setRange(1, 1000);
    binsSpin->setValue(1);
    labelled("Bins:", binsSpin);
    startEdit = new QLineEdit;
    startEdit->setObjectName("startEdit");
    labelled("Start:", startEdit);
    endEdit = new QLineEdit;
    endEdit->setObjectName("endEdit");
    labelled("End:", endEdit);
    auto check = [pv](const char* caption, const char* name) {
        auto* c = new QCheckBox(caption);
        c->setObjectName(name);
        pv->addWidget(c);
        return c;
    };
    normalCheck = check("Fit normal", "normalCheck");
    kernelCheck = check("Kernel density", "kernelCheck");
    flipCheck = check("Flip axes", "flipCheck");
    WLabel = new QLabel;
    WLabel->setObjectName("WLabel");
    labelled("Shapiro-Wilk W:", WLabel);
    pLabel = new QLabel;
    pLabel->setObjectName("pLabel");
    labelled("p(normal)", pLabel);
    graphsetButton = new QPushButton("Graph settings");
    graphsetButton->setObjectName("graphsetButton");
    pv->addWidget(graphsetButton);
    pv->addStretch();
    h->addWidget(panel);
    TabControl1->addTab(residualsPage, "Residuals");

    kruskal_HTMLText = new TreportView;
    kruskal_HTMLText->setObjectName("kruskal_HTMLText");
    TabControl1->addTab(kruskal_HTMLText, "Kruskal-Wallis");

    TMSFNCGrid2 = makeResultGrid("TMSFNCGrid2");
    mannwhitCombo = captionCombo("mannwhitCombo", mannwhitTableCaptions, 0);
    TabControl1->addTab(gridTab(mannwhitCombo, nullptr, TMSFNCGrid2), "Mann-Whitney pairwise");

    TMSFNCGrid3 = makeResultGrid("TMSFNCGrid3");
    dunnsCombo = captionCombo("dunnsCombo", dunnsTableCaptions, 0);
    TabControl1->addTab(gridTab(dunnsCombo, nullptr, TMSFNCGrid3), "Dunn's post hoc");

    contentLayout()->addWidget(TabControl1);

    auto replot = [this] { columnsplot(); };
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, replot);
    connect(binsSpin, &QSpinBox::valueChanged, this, replot);
    connect(normalCheck, &QCheckBox::toggled, this, replot);
    connect(kernelCheck, &QCheckBox::toggled, this, replot);
    connect(flipCheck, &QCheckBox::toggled, this, replot);
    connect(startEdit, &QLineEdit::textChanged, this, &TanovaForm::startEditChange);
    connect(endEdit, &QLineEdit::textChanged, this, &TanovaForm::endEditChange);
    connect(graphsetButton, &QPushButton::clicked, this, &TanovaForm::graphsetButtonClick);
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, &TanovaForm::filltukey);
    connect(mannwhitCombo, &QComboBox::currentIndexChanged, this, &TanovaForm::fillmannwhit);
    connect(dunnsCombo, &QComboBox::currentIndexChanged, this, &TanovaForm::filldunns);
}

TanovaForm::~TanovaForm() = default;

QWidget* TanovaForm::currentOutput() const {
    switch (TabControl1->currentIndex()) {
        case 0: return anova_HTMLText;
        case 1: return TMSFNCGrid4;
        case 2: return TMSFNCGrid1;
        case 3: return PaintBox1;
        case 4: return kruskal_HTMLText;
        case 5: return TMSFNCGrid2;
        case 6: return TMSFNCGrid3;
        default: return nullptr;
    }
}

void TanovaForm::execute() {
    // The results on screen and the data they came from stay until a
    // running computation is complete.
    if (processing) return;
    TcolumnsP columns;
    // Values too small for the ANOVA's variances fail the ANOVA alone, so
    // that the rank tests still take them.
    if (!samplecolumns(columns, Tmagnitudes::Large)) return;
    if (columns->numcolumns < 2) {
        showError("Need at least two columns or groups for ANOVA");
        mainForm->freecolumns(columns);
        return;
    }
    oneway::Samples samples;
    QStringList names;
    for (const TcolumnP& c : columns->columnlist) {
        std::vector<double> v;
        for (std::size_t i = 1; i < c->vec.length(); ++i)
            if (!ismissing(c->vec[i])) v.push_back(c->vec[i]);
        samples.push_back(TarrayD::fromRange(v.begin(), v.end()));
        names << QString::fromStdString(c->name);
    }
    mainForm->freecolumns(columns);

    show();
    auto results = std::make_shared<oneway::OnewayResults>();
    startbackground(
        [samples = std::move(samples), results](const BusyProgress& progress) {
            *results = oneway::onewaytests(samples, progress);
        },
        [this, results, names] { showresults(std::move(*results), names); });
}

void TanovaForm::showresults(oneway::OnewayResults results, const QStringList& names) {
    names_ = names;
    const NumFormat fmt = resultformat();
    anova_ = std::move(results.anova);
    kruskal_ = std::move(results.kruskal);
    anovaOK = anova_.ok;
    if (!anovaOK) showError(anova_.message);

    // The rank tests run whatever the ANOVA said.
    kruskal_HTMLText->setReport(oneway::kruskalreport(kruskal_, fmt));
    pairwisegrid(TMSFNCGrid2, names_);
    pairwisegrid(TMSFNCGrid3, names_);
    fillmannwhit();
    filldunns();

    if (anovaOK) {
        anova_HTMLText->setReport(oneway::anovareport(anova_, fmt));
        pairwisegrid(TMSFNCGrid4, names_);
        pairwisegrid(TMSFNCGrid1, names_);
        filleffects();
        filltukey();

        const TarrayD e = residuals();
        const int N = anova_.N;
        numbins = histbins(e);
        startbin = MISSING;
        endbin = -MISSING;
        for (int j = 1; j <= N; ++j) {
            startbin = std::min(startbin, e[j]);
            endbin = std::max(endbin, e[j]);
        }
        enableHistogramControls(true);
        {
            const QSignalBlocker b1(startEdit), b2(endEdit), b3(binsSpin);
            startEdit->setText(myfloat(startbin, 4, 2, 0));
            endEdit->setText(myfloat(endbin, 4, 2, 0));
            binsSpin->setValue(numbins);
        }
        WLabel->setText(fmt(results.W, 4));
        pLabel->setText(fmt(results.pW, 4));
    } else {
        enableHistogramControls(false);
        WLabel->setText("N/A");
        pLabel->setText("N/A");
        anova_HTMLText->setReport("ANOVA failed");
    }
    columnsplot();
    TabControl1->update();
}

TarrayD TanovaForm::residuals() const {
    const int N = anova_.N;
    TarrayD e(N + 1);
    for (int j = 1; j <= N; ++j) e[j] = anova_.resvals[j] - anova_.resmeans[j];
    return e;
}

void TanovaForm::enableHistogramControls(bool on) {
    startEdit->setEnabled(on);
    endEdit->setEnabled(on);
    binsSpin->setEnabled(on);
}

void TanovaForm::columnsplot() {
    const bool flip = flipCheck->isChecked();
    grcontext& g = beginflippedplot(PaintBox1, [this] { columnsplot(); }, flip);
    if (!anovaOK) {
        // Shows the emptied graph rather than a previous selection's picture.
        PaintBox1->endplot();
        return;
    }
    TarrayD e = residuals();
    const int N = anova_.N;
    const auto type = static_cast<ResidualPlot>(ComboBox1->currentIndex());
    const bool histogram = type == ResidualPlot::Histogram;
    enableHistogramControls(histogram);
    normalCheck->setEnabled(histogram);
    kernelCheck->setEnabled(histogram);
    constexpr TColor black = 0xFF000000;
    if (type == ResidualPlot::NormalProbability) {
        g.xlabeltext = "Normal order statistic medians";
        g.ylabeltext = "Residual";
        sortvec(N, e);
        TarrayD q(N + 1);
        for (int j = 1; j <= N; ++j) q[j] = normalinv(fillibenposition(j, N));
        const double sq = stdevvec(q), se = stdevvec(e);
        if (sq == 0) showError("Zero variance on X");
        if (se == 0) showError("Zero variance on Y");
        if (sq != 0 && se != 0) {
            const double b = se / sq, a = meanvec(e) - b * meanvec(q);
            const double x1 = q[1], x2 = q[N];  // q rises with j
            if (flip)
                addline(g, a + b * x1, x1, a + b * x2, x2, 1, 0xFFFF0000, dashstyle::Solid, -1);
            else
                addline(g, x1, a + b * x1, x2, a + b * x2, 1, 0xFFFF0000, dashstyle::Solid, -1);
        }
        plotxy(g, q, e, black, flip);
    } else if (type == ResidualPlot::VersusMeans) {
        g.xlabeltext = "Group means";
        g.ylabeltext = "Residual";
        plotxy(g, anova_.resmeans, e, black, flip);
    } else {
        g.xlabeltext = "Residual";
        g.ylabeltext = "Frequency";
        numbins = binsSpin->value();
        plothistogram(g, e, 0, 1, 0xFF0000FF, numbins, startbin, endbin, normalCheck->isChecked(),
                      kernelCheck->isChecked(), flip, false, false);
    }
    autoscale(g, true, true);
    PaintBox1->endplot();
}

void TanovaForm::startEditChange() {
    double v;
    if (!parseNumber(startEdit->text().trimmed().toStdString(), localeDecimalSeparator(), v)) return;
    startbin = v;
    columnsplot();
}

void TanovaForm::endEditChange() {
    double v;
    if (!parseNumber(endEdit->text().trimmed().toStdString(), localeDecimalSeparator(), v)) return;
    endbin = v;
    columnsplot();
}

void TanovaForm::graphsetButtonClick() { PaintBox1->showsettings(); }

void TanovaForm::filleffects() {
    if (!anovaOK) return;
    const int k = anova_.k;
    const double t = oneway::effectst(k, anova_.df_within);
    const NumFormat fmt = resultformat();
    for (int i = 1; i <= k; ++i)
        for (int j = 1; j <= k; ++j) {
            if (i == j) continue;
            const double d = anova_.means[i] - anova_.means[j];
            const double lo = d - t * anova_.multiplet[i][j], hi = d + t * anova_.multiplet[i][j];
            setgridcell(TMSFNCGrid4, j, i, fmt(lo, 4) + "; " + fmt(hi, 4));
            setgridfill(TMSFNCGrid4, j, i, lo * hi < 0 ? plainFill : significantFill);
        }
}

void TanovaForm::filltukey() {
    if (!anovaOK) return;
    const int k = anova_.k;
    const NumFormat fmt = resultformat();
    const bool as190 = ComboBox2->currentIndex() == 0;
    for (int i = 1; i <= k; ++i)
        for (int j = i + 1; j <= k; ++j) {
            const double p = as190 ? anova_.tukeyaP[i][j] : anova_.tukeybP[i][j];
            setgridcell(TMSFNCGrid1, i, j, fmt(anova_.tukeyQ[i][j], 4));
            setgridcell(TMSFNCGrid1, j, i, fmt(p, 4));
            setgridfill(TMSFNCGrid1, j, i, p < 0.05 ? significantFill : plainFill);
        }
}

namespace {

// One of the two rank-test tables by its combo index: raw p, raw p with the
// sequential Bonferroni flags, corrected p, or the statistic.
void fillranktable(QTableWidget* grid, int k, int index, const oneway::PairMatrix& p, const TarrayBB& seq,
                   const oneway::PairMatrix& bonf, const oneway::PairMatrix& stat, int statprecision) {
    const NumFormat fmt = resultformat();
    for (int r = 1; r <= k; ++r)
        for (int c = 1; c <= k; ++c) setgridfill(grid, c, r, plainFill);
    for (int i = 1; i <= k; ++i)
        for (int j = 1; j <= k; ++j) {
            if (i == j) continue;
            QString text;
            bool significant = false;
            switch (index) {
                case 0:
                    text = fmt(p[i][j], 4);
                    significant = p[i][j] < 0.05;
                    break;
                case 1:
                    text = fmt(p[i][j], 4);
                    significant = seq[i][j] != 0;
                    break;
                case 2:
                    text = fmt(bonf[i][j], 4);
                    significant = bonf[i][j] < 0.05;
                    break;
                default: text = fmt(stat[i][j], statprecision);
            }
            setgridcell(grid, i, j, text);
            if (significant) setgridfill(grid, i, j, significantFill);
        }
}

}  // namespace

void TanovaForm::fillmannwhit() {
    if (kruskal_.k < 2) return;
    fillranktable(TMSFNCGrid2, kruskal_.k, mannwhitCombo->currentIndex(), kruskal_.mannwhitP, kruskal_.seqbonfsig,
                  kruskal_.mannwhitbonfP, kruskal_.mannwhitU, 6);
}

void TanovaForm::filldunns() {
    if (kruskal_.k < 2) return;
    fillranktable(TMSFNCGrid3, kruskal_.k, dunnsCombo->currentIndex(), kruskal_.dunnsP, kruskal_.seqbonfsig_dunn,
                  kruskal_.dunnbonfP, kruskal_.dunnsZ, 4);
}

}  // namespace stelk
