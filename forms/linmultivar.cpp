#include "forms/linmultivar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <vector>

#include "forms/analysisForm.h"
#include "graph/grbuilders.h"
#include "graph/grlines.h"
#include "graph/grscale.h"

namespace stelk {

namespace {

constexpr TColor red = 0xFFFF0000u, blue = 0xFF0000FFu;

QString name(const TStringList& names, int j) {
    return j >= 1 && j <= static_cast<int>(names.size()) ? QString::fromStdString(names[static_cast<std::size_t>(j - 1)])
                                                          : QString();
}

// A dependent's r or p: undefined where the dependent is constant (a
// correlation with a variable that does not vary has no value).
QString correlationtext(const LinmultivarResult& r, const TarrayD& values, int k, const NumFormat& fmt) {
    const bool defined = static_cast<std::size_t>(k) >= r.rdefined.size() || r.rdefined[static_cast<std::size_t>(k)];
    return defined ? fmt(values[k], 5) : QStringLiteral("undefined");
}

}  // namespace

QString linmultivarreport(const LinmultivarResult& r, const NumFormat& fmt) {
    QString s;
    s += "<b>Overall statistics</b><br><b><i>R</i><sup>2</sup>:</b><ind x=\"100\">" +
         (r.R2defined ? fmt(r.R2, 4) : QString("undefined (no dependent varies)")) + "<br>";
    s += "<b>MSE:</b><ind x=\"100\">" + fmt(r.MSE, 4) + "<br><br>";
    s += "<b>MANOVA</b><br>";
    if (r.test.lambdaok) s += "<b>Wilks\u00B4 lambda:</b><ind x=\"100\">" + fmt(r.test.lambda, 4) + "<br>";
    if (r.test.ok) {
        s += "<b><i>F</i>:</b><ind x=\"100\">" + fmt(r.test.F, 4) + "<br>";
        s += "<b>df1:</b><ind x=\"100\">" + QString::number(static_cast<int>(r.df1)) + "<br>";
        s += "<b>df2:</b><ind x=\"100\">" + fmt(r.df2, 4) + "<br>";
        s += "<b><i>p</i>(regr):</b><ind x=\"100\">" + fmt(r.test.p, 4) + "<br>";
    } else {
        s += "<b>FAILED</b>";
    }
    if (r.rank > 0 && r.rank < r.p)
        s += "<br>The dependent variables vary in " + QString::number(r.rank) + " of " + QString::number(r.p) +
             " dimensions: the test is made on their " + QString::number(r.rank) + " principal components";
    return s;
}

void TlinmultivarPanel::build(QVBoxLayout* panel) {
    auto named = [](auto* w, const char* n) {
        w->setObjectName(n);
        return w;
    };
    panel->addWidget(new QLabel("Variate"));
    varCombo = named(new QComboBox, "varCombo");
    panel->addWidget(varCombo);
    labelsCheck = named(new QCheckBox("Labels"), "labelsCheck");
    panel->addWidget(labelsCheck);
    auto* values = new QGridLayout;
    const char* captions[] = {"Slope a:", "Intercept b:", "Stderr a:", "Stderr b:", "r:", "p(uncorr.):"};
    const char* names[] = {"slopeLabel", "intLabel", "erraLabel", "errbLabel", "rLabel", "pLabel"};
    QLabel** labels[] = {&slopeLabel, &intLabel, &erraLabel, &errbLabel, &rLabel, &pLabel};
    for (int i = 0; i < 6; ++i) {
        values->addWidget(new QLabel(captions[i]), i, 0);
        *labels[i] = named(new QLabel, names[i]);
        values->addWidget(*labels[i], i, 1);
    }
    panel->addLayout(values);
}

void TlinmultivarPanel::setvariates(const Tmyarray& data) {
    const QSignalBlocker block(varCombo);
    varCombo->clear();
    for (int j = 2; j <= data.numcolumns; ++j) varCombo->addItem(name(data.colnames, j));
    varCombo->setCurrentIndex(0);
}

void TlinmultivarPanel::showvalues(const LinmultivarResult& r, int k, const NumFormat& fmt) {
    slopeLabel->setText(fmt(r.slopes[k], 5));
    intLabel->setText(fmt(r.intercepts[k], 5));
    erraLabel->setText(fmt(r.errslopes[k], 5));
    errbLabel->setText(fmt(r.errintercepts[k], 5));
    rLabel->setText(correlationtext(r, r.rs, k, fmt));
    pLabel->setText(correlationtext(r, r.ps, k, fmt));
}

void linmultivartitles(grcontext& g, const Tmyarray& data, int k) {
    g.xlabeltext = name(data.colnames, 1);
    g.ylabeltext = name(data.colnames, k + 1);
}

void linmultivarobjects(grcontext& g, const Tmyarray& data, const TarrayDD& values, const LinmultivarResult& r, int k,
                        bool labels) {
    const int M = data.numrows;
    // One point per sheet row; rows without x are missing and not drawn, so
    // every point keeps its own row's symbol, colour and name.
    TarrayD px(static_cast<std::size_t>(M) + 1), py(static_cast<std::size_t>(M) + 1);
    double xmin = 2147483647.0, xmax = -2147483647.0;
    // The rows' symbols and names are made texts on all cores.
    const QStringList symbols = qlist(data.rowsymbols), names = qlist(data.rownames);
    for (int i = 1; i <= M; ++i) {
        const bool present = !ismissing(values[i][1]);
        px[i] = present ? values[i][1] : MISSING;
        py[i] = present ? values[i][k + 1] : MISSING;
        if (present) {
            xmin = std::min(xmin, px[i]);
            xmax = std::max(xmax, px[i]);
        }
    }
    const double a = r.slopes[k], b = r.intercepts[k];
    addline(g, xmin, b + a * xmin, xmax, b + a * xmax, 1, red, dashstyle::Solid, -1);
    reserveobjects(g, 2 * static_cast<std::size_t>(M));
    plotsymbols(g, px, py, 1, symbols, names, data.rowcolors, false);
    plotlabels(g, px, py, blue, names, labels, false);
}

void plotlinmultivar(grcontext& g, const Tmyarray& data, const TarrayDD& values, const LinmultivarResult& r, int k,
                     bool labels) {
    linmultivartitles(g, data, k);
    setscale(g);
    linmultivarobjects(g, data, values, r, k, labels);
}

TlinmultivarTable linmultivartable(int kind, const LinmultivarResult& r, const Tmyarray& data, const TarrayDD& values,
                                   const NumFormat& coeffmt, const NumFormat& cellfmt) {
    const int M = data.numrows, N = data.numcolumns, p = N - 1;
    TlinmultivarTable t;
    QStringList names;
    for (int c = 1; c <= N; ++c) names << name(data.colnames, c);
    if (kind <= 0) {
        t.cols = 7;
        t.rows = N;
        // Few cells: formed at once.
        auto cells = std::make_shared<std::vector<QStringList>>(static_cast<std::size_t>(N));
        (*cells)[0] = {"Variable", "Slope", "Error", "Intercept", "Error", "r", "p"};
        for (int k = 1; k <= p; ++k) {
            QStringList& row = (*cells)[static_cast<std::size_t>(k)];
            row << names[k];
            for (double v : {r.slopes[k], r.errslopes[k], r.intercepts[k], r.errintercepts[k]}) row << coeffmt(v, 5);
            row << correlationtext(r, r.rs, k, coeffmt) << correlationtext(r, r.ps, k, coeffmt);
        }
        t.text = [cells](int col, int row) { return (*cells)[static_cast<std::size_t>(row)][col]; };
        return t;
    }
    const bool residuals = kind == 1;
    t.cols = N;
    t.rows = M + 1;
    struct Rows {
        std::vector<char> missing;  // the variable missing as read, from 1
        TarrayDD values;
        TarrayD slopes, intercepts;
    };
    auto d = std::make_shared<Rows>();
    d->missing.assign(static_cast<std::size_t>(M) + 1, 0);
    for (int i = 1; i <= M; ++i) d->missing[static_cast<std::size_t>(i)] = ismissing(data.arr[i][1]);
    d->values = values;
    d->slopes = r.slopes;
    d->intercepts = r.intercepts;
    t.text = [d, names, residuals, cellfmt](int col, int row) -> QString {
        if (row == 0) return names[col];
        if (d->missing[static_cast<std::size_t>(row)]) return col == 0 ? QStringLiteral("?") : QString();
        const double x = d->values[row][1];
        if (col == 0) return cellfmt(x, 5);
        const double pred = d->intercepts[col] + d->slopes[col] * x;
        return cellfmt(residuals ? d->values[row][col + 1] - pred : pred, 5);
    };
    return t;
}

void filllinmultivartable(QTableWidget* grid, int kind, const LinmultivarResult& r, const Tmyarray& data,
                          const TarrayDD& values, const NumFormat& coeffmt, const NumFormat& cellfmt) {
    const TlinmultivarTable t = linmultivartable(kind, r, data, values, coeffmt, cellfmt);
    grid->setUpdatesEnabled(false);
    grid->clearContents();
    setgridsize(grid, t.cols, t.rows);
    for (int row = 0; row < t.rows; ++row)
        for (int col = 0; col < t.cols; ++col)
            if (QString text = t.text(col, row); !text.isEmpty()) setgridcell(grid, col, row, text);
    grid->setUpdatesEnabled(true);
}

}  // namespace stelk
