#include "analyses/fitting/abundanceUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "forms/backgroundTask.h"
#include "forms/virtualGrid.h"
#include "graph/grbuilders.h"
#include "graph/grcolors.h"
#include "graph/grsymbols.h"
#include "graph/grhandover.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {

constexpr TColor kRed = 0xFFFF0000u;

// log10 for the log-scale plot; a model value at or below zero (the rarest
// ranks of the log series) has no logarithm and is left out.
double logvalue(double v) { return v > 0 ? std::log10(v) : MISSING; }

// The model through its ranks: one line through each run of ranks that have
// a value (a long sample has hundreds of thousands of ranks, and one object
// per step held the window while they were built and drawn), broken where
// a value has no logarithm.
void modelcurve(grcontext& g, const TarrayD& model, TColor colour, dashstyle dash) {
    const int S = static_cast<int>(model.length()) - 1;
    for (int r = 1; r <= S;) {
        while (r <= S && ismissing(model[r])) ++r;
        int end = r;
        while (end < S && !ismissing(model[end + 1])) ++end;
        if (end > r) {
            TarrayD x(static_cast<std::size_t>(end - r) + 2), y(x.length());
            for (int k = r; k <= end; ++k) {
                x[k - r + 1] = k;
                y[k - r + 1] = model[k];
            }
            addpolyline(g, x, y, 1, colour, dash, false, -1);
        }
        r = end + 1;
    }
}

}  // namespace

// The numbers of one drawing, three columns per sample (rank or octave, the
// observed values, the model's), formatted only when the grid shows a cell.
struct Tabundancetable {
    struct Tsample {
        bool filled = false;   // a sample without a fit leaves its columns empty
        bool octaves = false;  // log-normal: species per octave
        QString valuecaption;
        TarrayD values, model;  // from 1
        int rows = 0;
    };
    std::vector<Tsample> samples;

    QString cell(const NumFormat& fmt, int col, int row) const {
        const std::size_t k = static_cast<std::size_t>(col / 3);
        if (k >= samples.size() || !samples[k].filled) return QString();
        const Tsample& s = samples[k];
        const int part = col % 3;
        if (row == 0) {
            if (part == 0) return s.octaves ? QStringLiteral("Octave") : QStringLiteral("Rank");
            return part == 1 ? s.valuecaption : QStringLiteral("Model");
        }
        if (row > s.rows) return QString();
        if (part == 0) return QString::number(row);
        if (part == 1) return fmt(s.values[row], 5);
        return !s.octaves && ismissing(s.model[row]) ? QString() : fmt(s.model[row], 5);
    }
};

TabundanceForm::TabundanceForm(QWidget* owner)
    : TanalysisForm(owner, "Abundance distribution models", "abundance-models.html", QSize(640, 480)) {
    TabControl1 = new QTabWidget;
    TabControl1->setObjectName("TabControl1");
    auto* plotPage = new QWidget;
    auto* row = new QHBoxLayout(plotPage);
    PaintBox1 = new grpaintbox(QSize(419, 380));
    PaintBox1->setObjectName("PaintBox1");
    row->addWidget(PaintBox1, 1);
    auto* panel = new QVBoxLayout;
    panel->addWidget(new QLabel("Model"));
    modelCombo = new QComboBox;
    modelCombo->setObjectName("modelCombo");
    modelCombo->addItems({"Geometric", "Log series", "Broken stick", "Log-normal"});
    panel->addWidget(modelCombo);
    panel->addWidget(new QLabel("Sample"));
    sampleCombo = new QComboBox;
    sampleCombo->setObjectName("sampleCombo");
    panel->addWidget(sampleCombo);
    logCheck = new QCheckBox("Log scale plot");
    logCheck->setObjectName("logCheck");
    panel->addWidget(logCheck);
    for (QLabel** l : {&Label5, &Label6, &Label7, &Label8}) {
        *l = new QLabel;
        panel->addWidget(*l);
    }
    Label5->setObjectName("Label5");
    Label6->setObjectName("Label6");
    Label7->setObjectName("Label7");
    Label8->setObjectName("Label8");
    graphsetButton = new QPushButton("Graph settings");
    graphsetButton->setObjectName("graphsetButton");
    panel->addWidget(graphsetButton);
    panel->addStretch();
    row->addLayout(panel);
    TabControl1->addTab(plotPage, "Plot");
    abundGrid = new TvirtualGrid("abundGrid");
    TabControl1->addTab(abundGrid, "Numbers");
    contentLayout()->addWidget(TabControl1);

    auto replot = [this] {
        if (columns && !filling) columnsplot();
    };
    connect(modelCombo, &QComboBox::currentIndexChanged, this, replot);
    connect(sampleCombo, &QComboBox::currentIndexChanged, this, replot);
    connect(logCheck, &QCheckBox::toggled, this, replot);
    connect(graphsetButton, &QPushButton::clicked, this, [this] { PaintBox1->showsettings(); });
}

TabundanceForm::~TabundanceForm() = default;

QWidget* TabundanceForm::currentOutput() const {
    return TabControl1->currentIndex() == 0 ? static_cast<QWidget*>(PaintBox1) : abundGrid;
}

void TabundanceForm::execute() {
    if (processing) return;
    TcolumnsP fresh;
    if (!mainForm->getcolumns(fresh)) return;
    for (const auto& c : fresh->columnlist) {
        int positive = 0;
        for (int i = 1; i <= c->nall; ++i)
            if (c->vec[i] > 0 && !ismissing(c->vec[i])) ++positive;
        if (positive < 2) {
            showError("More than one positive value must be given in each column");
            mainForm->freecolumns(fresh);
            return;
        }
    }
    // The new selection is drawn before the window takes it: stopped, the
    // window keeps what it shows, and one not shown yet does not open.
    Tdrawing d = drawingoptions();
    d.shown = 0;
    if (!draw(*fresh, d)) {
        mainForm->freecolumns(fresh);
        if (!isVisible()) close();
        return;
    }
    columns = std::move(fresh);
    filling = true;
    sampleCombo->clear();
    if (columns->numcolumns == 1) {
        sampleCombo->addItem(QString::fromStdString(columns->columnlist[0]->name));
    } else {
        sampleCombo->addItem("All");
        for (const auto& c : columns->columnlist) sampleCombo->addItem(QString::fromStdString(c->name));
    }
    sampleCombo->setCurrentIndex(0);
    filling = false;
    show();
}

namespace {

// The objects and table columns of sample indx (from 1) of a drawing.
// round: above 0 for a sample that takes an earlier sample's colour again
// (strokedseries), its model line dashed and its points in a symbol of that
// round.
void addsample(grcontext& g, const Tcolumns& columns, int indx, const AbundanceFit& f, const TabundanceForm::Tdrawing& d,
               std::uint32_t colour, int round, bool drawn, Tabundancetable& table) {
    if (!f.fitted) return;
    const bool lognorm = f.S == 16 && f.curvex.length() == 32;
    Tabundancetable::Tsample& numbers = table.samples[static_cast<std::size_t>(indx - 1)];
    numbers.filled = true;
    if (lognorm) {
        if (drawn) {
            TarrayCol cols(f.obs.length());
            for (int j = 1; j < static_cast<int>(cols.length()); ++j) cols[j] = colour;
            plotbars(g, f.obs, 1, 1, 1, cols, false);
            addpolyline(g, f.curvex, f.curvey, 1, colour, seriesdash(round), false, -1);
        }
        numbers.octaves = true;
        numbers.valuecaption = QStringLiteral("Species");
        numbers.values = f.obs;
        numbers.model = f.model;
        numbers.rows = 16;
        return;
    }
    const int S = f.S;
    const bool logscale = d.logscale;
    TarrayD ranks(S + 1), obs(S + 1), mod(S + 1);
    for (int r = 1; r <= S; ++r) {
        ranks[r] = r;
        obs[r] = logscale ? std::log10(f.obs[r]) : f.obs[r];
        // The geometric line is straight in log scale: a + b r itself.
        mod[r] = logscale ? logvalue(f.model[r]) : f.model[r];
    }
    if (drawn) {
        const bool geom = d.model == AbundModel::Geometric;
        const dashstyle dash = seriesdash(round);
        if (geom && logscale)
            addline(g, 1, f.a + f.b, S, f.a + f.b * S, 1, colour, dash, -1);
        else
            modelcurve(g, mod, colour, dash);
        if (columns.numcolumns == 1) {
            // Each rank point carries the symbol, name and colour of the
            // sheet row its abundance came from.
            const Tcolumn& col = *columns.columnlist[0];
            const int off = col.firstrow - columns.firstrow;
            // A rank takes the first row of its value, in sheet order,
            // that no earlier rank took: the rows sorted by value (and
            // row), with a count of those taken per value, find it in
            // log time where a scan of every row per rank took minutes
            // on a long column.
            std::vector<std::pair<double, int>> byvalue;
            byvalue.reserve(static_cast<std::size_t>(col.nall));
            for (int k = 1; k <= col.nall; ++k)
                if (!std::isnan(col.vec[k])) byvalue.emplace_back(col.vec[k], k);
            std::sort(byvalue.begin(), byvalue.end());
            std::vector<int> taken(byvalue.size(), 0);
            QStringList syms, names;
            syms.reserve(S);
            names.reserve(S);
            TarrayCol cols(S + 1);
            for (int r = 1; r <= S; ++r) {
                int row = 0;
                const auto first = std::lower_bound(byvalue.begin(), byvalue.end(), std::pair(f.obs[r], 0));
                if (first != byvalue.end() && first->first == f.obs[r]) {
                    const auto at = static_cast<std::size_t>(first - byvalue.begin());
                    const std::size_t next = at + static_cast<std::size_t>(taken[at]);
                    if (next < byvalue.size() && byvalue[next].first == f.obs[r]) {
                        row = byvalue[next].second;
                        ++taken[at];
                    }
                }
                const int sheetrow = row + off;  // 1-based in the bounding range
                const bool ok = sheetrow >= 1 && sheetrow <= columns.numrows;
                syms << (ok ? QString::fromStdString(columns.rowsymbols[sheetrow - 1]) : QString("Dot"));
                names << (ok ? QString::fromStdString(columns.rownames[sheetrow - 1]) : QString());
                cols[r] = ok ? columns.rowcolors[sheetrow] : 0xFF000000u;
            }
            plotsymbols(g, ranks, obs, 1, syms, names, cols, false);
        } else {
            const otype symbol = seriessymbol(round);
            for (int r = 1; r <= S; ++r) addsymbolkind(g, symbol, ranks[r], obs[r], 2, colour);
        }
    }
    numbers.valuecaption = logscale ? QStringLiteral("Log abund.") : QStringLiteral("Abundance");
    numbers.values = std::move(obs);
    numbers.model = std::move(mod);
    numbers.rows = S;
}

}  // namespace

TabundanceForm::Tdrawing TabundanceForm::drawingoptions() const {
    Tdrawing d;
    d.model = static_cast<AbundModel>(modelCombo->currentIndex());
    d.logscale = logCheck->isChecked();
    d.shown = sampleCombo->currentIndex();
    return d;
}

void TabundanceForm::columnsplot() {
    if (!columns || processing) return;
    draw(*columns, drawingoptions());
}

bool TabundanceForm::draw(const Tcolumns& data, Tdrawing d) {
    const int C = data.numcolumns;
    const bool all = C > 1 && d.shown == 0;
    // Lines and symbols of colours that show on white; a sample past the
    // palette's clearly different colours a dash and a symbol of its own
    // too.
    std::vector<serieslook> looks;
    if (C > 1) looks = strokedseries(C, PaintBox1->grc() ? PaintBox1->grc()->discretecolorscheme : 0);
    // The fits, the marks of hundreds of thousands of ranks and the table
    // are made on the pool while the window answers; a stopped drawing
    // leaves the one on view.
    std::vector<AbundanceFit> fits;
    grcontext scratch;
    // The table holds this drawing's rows only: a longer sample or another
    // model drawn before must leave none behind (Copy takes the whole grid).
    auto table = std::make_shared<Tabundancetable>();
    table->samples.resize(static_cast<std::size_t>(C));
    int maxranks = 0;
    if (!runbusy([&](const BusyProgress& progress) {
            runpooled([&] {
                for (int i = 1; i <= C; ++i) {
                    const Tcolumn& col = *data.columnlist[static_cast<std::size_t>(i - 1)];
                    fits.push_back(fitabundance(d.model, abundancesample(col.vec)));
                    const AbundanceFit& f = fits.back();
                    const bool drawn = d.shown == 0 || d.shown == i;
                    if (drawn) maxranks = std::max(maxranks, static_cast<int>(f.obs.length()) - 1);
                    const serieslook look = C == 1 ? serieslook{kRed, 0} : looks[static_cast<std::size_t>(i - 1)];
                    addsample(scratch, data, i, f, d, look.colour, look.round, drawn, *table);
                }
            }, progress);
        }, {modelCombo, sampleCombo, logCheck})) {
        // The options show again what the drawing on view was made with.
        if (drawnmodel_ >= 0) {
            const QSignalBlocker q1(modelCombo), q2(sampleCombo), q3(logCheck);
            modelCombo->setCurrentIndex(drawnmodel_);
            sampleCombo->setCurrentIndex(drawnsample_);
            logCheck->setChecked(drawnlog_);
        }
        return false;
    }
    drawnmodel_ = static_cast<int>(d.model);
    drawnsample_ = d.shown;
    drawnlog_ = d.logscale;
    fits_ = std::move(fits);
    for (const AbundanceFit& f : fits_)
        for (const QString& m : f.messages) showError(m);

    bool fresh = false;
    grcontext& g = beginplotwith(*PaintBox1, [this] { columnsplot(); }, std::move(scratch.grobjects), &fresh);
    if (fresh) g.axes = true;
    g.legend = false;
    if (C > 1) {
        if (all) {
            g.legend = true;
            g.legendstringlist = QStringList();
            g.legendcolors = TarrayCol(C + 1);
            g.title.clear();
            for (int i = 1; i <= C; ++i) {
                g.legendstringlist << QString::fromStdString(data.columnlist[static_cast<std::size_t>(i - 1)]->name);
                g.legendcolors[i] = looks[static_cast<std::size_t>(i - 1)].colour;
            }
        } else {
            g.title = QString::fromStdString(data.columnlist[static_cast<std::size_t>(d.shown - 1)]->name);
        }
    }
    for (QLabel* l : {Label5, Label6, Label7, Label8}) l->clear();
    for (int i = 1; i <= C; ++i) {
        const AbundanceFit& f = fits_[static_cast<std::size_t>(i - 1)];
        if (C == 1 || d.shown == i) reportsample(f);
        // The axes are titled by the last fitted sample, as they were
        // drawn.
        if (!f.fitted) continue;
        if (f.S == 16 && f.curvex.length() == 32) {
            g.xlabeltext = "Octave";
            g.ylabeltext = "Species per octave";
        } else {
            g.xlabeltext = "Rank";
            g.ylabeltext = d.logscale ? "log Abundance" : "Abundance";
        }
    }
    int rows = 1;
    for (const Tabundancetable::Tsample& s : table->samples)
        if (s.filled) rows = std::max(rows, s.rows + 1);
    abundGrid->setcells(3 * C, rows, [table, fmt = resultformat()](int col, int row) { return table->cell(fmt, col, row); });
    setscale(g);
    autoscale(g, true, true);
    fitrange(g, 0, d.model == AbundModel::LogNormal ? 17 : maxranks + 1, g.autofit[2], g.autofit[3]);
    // Nine ticks for the octaves; the rank axis gets a tick at every rank
    // while they fit, else the graph's usual count (a count of 2 left it a
    // single tick at 0).
    if (d.model == AbundModel::LogNormal)
        g.mintick = 9;
    else
        g.mintick = maxranks < 19 ? maxranks + 2 : 11;
    setscale(g);
    PaintBox1->endplot();
    return true;
}

void TabundanceForm::reportsample(const AbundanceFit& f) {
    auto f2 = [](double v, int precision, int digits) { return mainForm->myfloat(v, precision, digits); };
    const auto model = static_cast<AbundModel>(modelCombo->currentIndex());
    // The parameters are written before a fit that may still stop (the log
    // series keeps its labels after a failed expansion).
    if (!ismissing(f.par1) || !ismissing(f.par2)) {
        switch (model) {
            case AbundModel::Geometric: Label5->setText("k: " + f2(f.par1, 4, 2)); break;
            case AbundModel::LogSeries:
                Label5->setText("alpha: " + f2(f.par1, 4, 2));
                Label6->setText("x:     " + f2(f.par2, 4, 2));
                break;
            case AbundModel::LogNormal:
                Label5->setText("Mean:     " + f2(f.par1, 4, 2));
                Label6->setText("Variance: " + f2(f.par2, 4, 2));
                break;
            default: break;
        }
    }
    if (!f.fitted || !f.chi.done) return;
    const int d = model == AbundModel::LogSeries || model == AbundModel::LogNormal ? 3 : 2;
    Label7->setText("chi^2: " + f2(f.chi.chsq, 4, 2));
    Label8->setText("p(same): " + f2(f.chi.prob, 4, d));
}

}  // namespace stelk
