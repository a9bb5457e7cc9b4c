#include "analyses/univariate/contingencyUnit.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "app/mainUnit.h"
#include "forms/valuerange.h"
#include "numlib/fisherexact.h"
#include "numlib/randtable.h"
#include "numlib/specfunc.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

QString stop(int x) { return QString("<ind x=\"%1\">").arg(x); }

const QString centrepara = "<p align=\"center\">";
const QString leftpara = "<p align=\"left\">";
const QString acute = QString(QChar(0x00B4));

// Why the Monte Carlo p is NA when the counts leave no table to draw.
const QString nocountsnote =
    "No random tables: fewer than two rows or columns hold counts (values are read as whole counts)";

// The largest grand total whose log factorials the Monte Carlo test keeps.
constexpr int kMaxTotal = 200000;

}  // namespace

void cntab1(const TarrayII& nn, int ni, int nj, double& chisq, double& df, double& prob, double& cramrv, double& ccc) {
    std::vector<double> R(ni + 1, 0.0), C(nj + 1, 0.0);
    double T = 0;
    for (int i = 1; i <= ni; ++i)
        for (int j = 1; j <= nj; ++j) {
            R[i] += nn[i][j];
            C[j] += nn[i][j];
            T += nn[i][j];
        }
    int rr = 0, cc = 0;
    for (int i = 1; i <= ni; ++i) rr += R[i] != 0;
    for (int j = 1; j <= nj; ++j) cc += C[j] != 0;
    df = rr * cc - rr - cc + 1;
    const bool yates = rr == 2 && cc == 2;
    chisq = 0;
    for (int i = 1; i <= ni; ++i)
        for (int j = 1; j <= nj; ++j) {
            if (R[i] == 0 || C[j] == 0) continue;
            const double E = C[j] * R[i] / T;
            double d = nn[i][j] - E;
            // Yates' correction moves each count towards its expectation by
            // 0.5 at most: a count closer than that contributes nothing.
            if (yates) d = std::max(0.0, std::fabs(d) - 0.5);
            chisq += d * d / (E + 1e-10);
        }
    prob = df != 0 ? gammq(0.5 * df, 0.5 * chisq) : 1;
    const int k = std::min(rr, cc) - 1;
    cramrv = k != 0 ? std::sqrt(chisq / (T * k)) : 0;
    ccc = std::sqrt(chisq / (chisq + T));
}

double montecarl(const TarrayII& whole, int rows, int cols, double chisqorg, int R, int& fault,
                 const std::function<void(int)>& progress) {
    fault = 0;
    // Rows and columns without counts take no part: every random table with
    // the same margins keeps them empty, and the chi-square passes over them.
    // (Expected proportions read as counts are truncated to such rows.)
    std::vector<int> keptrows, keptcols;
    for (int i = 1; i <= rows; ++i) {
        bool any = false;
        for (int j = 1; j <= cols; ++j) any = any || whole[i][j] != 0;
        if (any) keptrows.push_back(i);
    }
    for (int j = 1; j <= cols; ++j) {
        bool any = false;
        for (int i = 1; i <= rows; ++i) any = any || whole[i][j] != 0;
        if (any) keptcols.push_back(j);
    }
    const int r = static_cast<int>(keptrows.size()), c = static_cast<int>(keptcols.size());
    if (r < 2 || c < 2) {
        fault = r < 2 ? 1 : 2;
        return -1;
    }
    TarrayII table(r + 1, c + 1);
    for (int i = 1; i <= r; ++i)
        for (int j = 1; j <= c; ++j)
            table[i][j] = whole[keptrows[static_cast<std::size_t>(i - 1)]][keptcols[static_cast<std::size_t>(j - 1)]];
    // Margins in 64 bits; a margin beyond the 32-bit range is held at its
    // end, which the grand-total limit refuses all the same.
    auto clamp32 = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                                  std::numeric_limits<std::int32_t>::max()));
    };
    TarrayI rowt(r + 1), colt(c + 1), jwork(c + 1);
    for (int i = 1; i <= r; ++i) {
        std::int64_t s = 0;
        for (int j = 1; j <= c; ++j) s += table[i][j];
        rowt[i] = clamp32(s);
    }
    for (int j = 1; j <= c; ++j) {
        std::int64_t s = 0;
        for (int i = 1; i <= r; ++i) s += table[i][j];
        colt[j] = clamp32(s);
    }
    TarrayII random(r + 1, c + 1);
    TarrayD fact(kMaxTotal + 3);
    bool key = false;
    int ntotal = 0, nrowm = 0, ncolm = 0;
    // Tables whose chi-square equals the observed one up to rounding count
    // as at least as extreme.
    const double limit = chisqorg * (1 - 1e-10);
    long long count = 0;
    const int every = static_cast<long long>(r) * c >= 4096 ? 1 : 64;
    for (int rep = 0; rep < R; ++rep) {
        checkstop();
        // A table of many cells takes a while to draw: its progress (and
        // Stop) is heard after every one.
        if (progress && (rep % every == 0)) progress(static_cast<int>(100.0 * rep / R));
        int ifault = 0;
        randomtable(r, c, rowt, colt, jwork, random, key, ifault, ntotal, nrowm, ncolm, fact);
        if (ifault != 0) {
            fault = ifault;
            return -1;
        }
        double chisq = 0, df = 0, prob = 0, v = 0, cc = 0;
        cntab1(random, r, c, chisq, df, prob, v, cc);
        if (chisq >= limit) ++count;
    }
    return resamplingp(count, R);
}

QString montecarlmessage(int fault) {
    switch (fault) {
        case 3: return "Error in Monte Carlo: zero row total";
        case 4: return "Error in Monte Carlo: zero column total";
        case 5: return "Error in Monte Carlo: total count > 200,000";
        default: return QString();
    }
}

FisherOutcome fisheroutcome(const TarrayII& table, int r, int c, const std::function<void(int)>& progress) {
    FisherOutcome out;
    // A single row or column leaves nothing to associate; the routine's own
    // word for it speaks of its arguments, not of the table.
    if (r < 2 || c < 2) {
        out.err = true;
        out.errmsg = "Fisher\u00b4s exact test needs a table of at least two rows and two columns";
        return out;
    }
    double prt = 0, pre = 0;
    int itp = 0;
    fisherexact(r, c, table, r, -1, 0, 0, prt, pre, out.errmsg, out.err, itp, progress);
    // The p value is a sum of probabilities and may exceed 1 by rounding.
    if (!out.err) out.p = std::min(1.0, pre);
    return out;
}

ContingencyReport contingencyreport(const TarrayDD& arr, const TarrayII& arrI, bool expected, int permN,
                                    const FisherOutcome& fisher, const NumFormat& fmt,
                                    const std::function<void(int)>& progress) {
    ContingencyReport out;
    auto f = [&](double v) { return fmt(v, 5); };
    const int r = static_cast<int>(arrI.rows()), c = static_cast<int>(arrI.cols());
    double chisq = 0, df = 0, p = 1, V = 0, C = 0, mcp = 1;
    if (expected) {
        if (c != 2) {
            out.refusal = "Two columns required (sample and expected values)";
            return out;
        }
        double S = 0, Te = 0;
        for (int k = 1; k <= r; ++k) {
            S += arr[k][1];
            Te += arr[k][2];
        }
        for (int k = 1; k <= r; ++k) {
            if (!(arr[k][2] > 0)) continue;
            const double e = arr[k][2] * S / Te;
            chisq += (arr[k][1] - e) * (arr[k][1] - e) / e;
        }
        df = r - 1;
        // One row leaves no degree of freedom, hence nothing to test.
        p = df > 0 ? gammq(0.5 * df, 0.5 * chisq) : 1;
    } else {
        cntab1(arrI, r, c, chisq, df, p, V, C);
        mcp = montecarl(arrI, r, c, chisq, permN, out.mcfault, progress);
    }
    out.chisqorg = chisq;

    // The correction belongs to the test of independence only.
    QString t = centrepara + "<b>Chi squared</b>" + (!expected && r == 2 && c == 2 ? " (with Yates correction)" : "") +
                "</p><br>";
    t += leftpara + "<b>Rows, columns:</b>" + stop(110) + QString::number(r) + ", " + QString::number(c) + stop(200) +
         "<b>Degrees freedom:</b>" + stop(310) + QString::number(static_cast<long long>(df)) + "<br>";
    t += "<b>Chi<sup>2</sup>:</b>" + stop(110) + f(chisq) + stop(200) + "<b><i>p</i> (no assoc.):</b>" + stop(310) +
         (p < 1e-6 ? QString("&lt;0.000001") : f(p)) + "<br>";
    if (!expected) {
        t += "<b>Monte Carlo <i>p</i> :</b>" + stop(110) + (mcp == -1 ? QString("NA") : f(mcp));
        if (out.mcfault == 1 || out.mcfault == 2) t += "<br><i>" + nocountsnote + "</i>";
    }
    t += "</p><hr><br>";
    if (!expected) {
        t += centrepara + "<b>Fisher" + acute + "s exact</b></p><br>";
        if (fisher.err)
            t += leftpara + "Not available";
        else
            t += leftpara + "<b><i>p</i> (no assoc.):</b>" + stop(110) +
                 (fisher.p < 1e-6 ? QString("&lt;0.000001") : f(fisher.p));
        t += "</p><hr><br>";
        t += centrepara + "<b>Other statistics</b></p><br>" + leftpara + "<b>Cramer" + acute + "s <i>V</i> :</b>" + stop(110) +
             f(V) + stop(200) + "<b>Contingency <i>C</i> :</b>" + stop(310) + f(C) + "</p>";
    }
    out.text = t;
    return out;
}

QStringList residualcaptions() {
    return {"Raw residuals", "Standardized residuals", "Adjusted residuals",
            "p values",      "Bonferroni corrected p", "Expected values"};
}

Tresiduals::Tresiduals(std::shared_ptr<const TarrayDD> arr, std::shared_ptr<const TarrayII> arrI, bool expected,
                       ResidualKind kind, NumFormat fmt)
    : arr_(std::move(arr)), arrI_(std::move(arrI)), expected_(expected), kind_(kind), fmt_(std::move(fmt)),
      r_(static_cast<int>(arrI_->rows())), c_(static_cast<int>(arrI_->cols())) {
    if (expected_) return;
    R_.assign(static_cast<std::size_t>(r_) + 1, 0.0);
    C_.assign(static_cast<std::size_t>(c_) + 1, 0.0);
    const TarrayII& n = *arrI_;
    for (int i = 1; i <= r_; ++i)
        for (int j = 1; j <= c_; ++j) {
            R_[i] += n[i][j];
            C_[j] += n[i][j];
            T_ += n[i][j];
        }
}

ResidualCell Tresiduals::cell(int i, int j) const {
    ResidualCell out;
    // A value that cannot be formed (an expected count of 0) is shown as
    // not available.
    auto num = [&](double v) { return std::isfinite(v) ? fmt_(v, 5) : QString("N/A"); };
    if (expected_) {
        out.text = "N/A";
        if (c_ != 2) return out;
        const TarrayDD& a = *arr_;
        const double d = a[i][1] - a[i][2];
        if (kind_ == ResidualKind::Raw)
            out.text = j == 1 ? num(d) : QString("0");
        else if (kind_ == ResidualKind::Standardized)
            out.text = j == 1 ? (a[i][2] > 0 ? num(d / std::sqrt(a[i][2])) : QString("N/A")) : QString("0");
        return out;
    }
    const double E = C_[j] * R_[i] / T_;
    const double raw = (*arrI_)[i][j] - E;
    const double adjvar = E * (1 - R_[i] / T_) * (1 - C_[j] / T_);
    const double standardized = E > 0 ? raw / std::sqrt(E) : NAN;
    const double adjusted = adjvar > 0 ? raw / std::sqrt(adjvar) : NAN;
    const double p = std::isfinite(adjusted) ? erfcomp(std::fabs(adjusted) / std::sqrt(2.0)) : NAN;
    switch (kind_) {
        case ResidualKind::Raw: out.text = num(raw); break;
        case ResidualKind::Standardized: out.text = num(standardized); break;
        case ResidualKind::Adjusted: out.text = num(adjusted); break;
        case ResidualKind::P:
            out.text = num(p);
            out.significant = p < 0.05;
            break;
        case ResidualKind::Bonferroni: {
            const double pb = std::isfinite(p) ? bonferronip(p, r_ * c_) : NAN;
            out.text = num(pb);
            out.significant = pb < 0.05;
            break;
        }
        case ResidualKind::Expected: out.text = num(E); break;
    }
    return out;
}

std::vector<std::vector<ResidualCell>> residualtable(const TarrayDD& arr, const TarrayII& arrI, bool expected,
                                                     ResidualKind kind, const NumFormat& fmt) {
    const Tresiduals t(std::make_shared<const TarrayDD>(arr), std::make_shared<const TarrayII>(arrI), expected, kind, fmt);
    std::vector<std::vector<ResidualCell>> cells(t.rows(), std::vector<ResidualCell>(t.cols()));
    for (int i = 1; i <= t.rows(); ++i)
        for (int j = 1; j <= t.cols(); ++j) cells[i - 1][j - 1] = t.cell(i, j);
    return cells;
}

bool truncatecounts(const TarrayDD& arr, TarrayII& counts) {
    const int r = static_cast<int>(arr.rows()), c = static_cast<int>(arr.cols());
    counts = TarrayII(r + 1, c + 1);
    for (int i = 1; i <= r; ++i)
        for (int j = 1; j <= c; ++j) {
            const double v = arr[i][j];
            if (ismissing(v)) return false;
            const double lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
            counts[i][j] = static_cast<std::int32_t>(std::trunc(std::clamp(v, lo, hi)));
        }
    return true;
}

TcontingencyForm::TcontingencyForm(QWidget* owner)
    : TanalysisForm(owner, "Contingency table", "contigency.html", QSize(453, 400)) {
    TabControl1 = new QTabWidget;
    TabControl1->setObjectName("TabControl1");

    auto* tests = new QWidget;
    auto* tv = new QVBoxLayout(tests);
    contingency_HTMLText = new TreportView;
    contingency_HTMLText->setObjectName("contingency_HTMLText");
    contingency_HTMLText->setReport("Computing ...");
    tv->addWidget(contingency_HTMLText, 1);
    auto* options = new QHBoxLayout;
    expectedCheck = new QCheckBox("Sample vs. expected");
    expectedCheck->setObjectName("expectedCheck");
    options->addWidget(expectedCheck);
    options->addWidget(new QLabel("Permutation N:"));
    permNumber = new QSpinBox;
    permNumber->setObjectName("permNumber");
    permNumber->setRange(0, 9999999);
    permNumber->setValue(999);
    options->addWidget(permNumber);
    computeButton = new QPushButton("Recompute");
    computeButton->setObjectName("computeButton");
    options->addWidget(computeButton);
    options->addStretch();
    tv->addLayout(options);
    TabControl1->addTab(tests, "Tests");

    auto* resid = new QWidget;
    auto* rv = new QVBoxLayout(resid);
    residCombo = new QComboBox;
    residCombo->setObjectName("residCombo");
    residCombo->addItems(residualcaptions());
    residCombo->setCurrentIndex(0);
    rv->addWidget(residCombo);
    TMSFNCGrid1 = new TvirtualGrid("TMSFNCGrid1");
    TMSFNCGrid1->horizontalHeader()->setDefaultSectionSize(68);
    rv->addWidget(TMSFNCGrid1, 1);
    TabControl1->addTab(resid, "Residuals");
    contentLayout()->addWidget(TabControl1);

    AniIndicator1 = makeBusyIndicator();

    connect(computeButton, &QPushButton::clicked, this, &TcontingencyForm::computeButtonClick);
    connect(expectedCheck, &QCheckBox::toggled, this, &TcontingencyForm::expectedCheckChange);
    connect(residCombo, &QComboBox::currentIndexChanged, this, &TcontingencyForm::residComboChange);
}

TcontingencyForm::~TcontingencyForm() {
    if (mainForm) mainForm->freearray(arr);
}

QWidget* TcontingencyForm::currentOutput() const {
    if (TabControl1->currentIndex() == 1) return TMSFNCGrid1;
    return contingency_HTMLText;
}

void TcontingencyForm::setBusyState(bool busy) {
    setBusy(busy);
    // The exact test cannot tell how far it has come: the spinning
    // indicator instead of the bar, beside Stop.
    TMSFNCProgressBar1->setVisible(false);
    AniIndicator1->setVisible(busy);
    AniIndicator1->setEnabled(busy);
    computeButton->setEnabled(!busy);
    // The report and the residual table read the exact test's result, which
    // is only settled by the finishing step: their options wait for it.
    expectedCheck->setEnabled(!busy);
    residCombo->setEnabled(!busy);
}

void TcontingencyForm::execute() {
    if (processing) return;
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    if (!magnitudesok(*fresh)) return;
    const TarrayDD& values = fresh->arr;
    for (std::size_t i = 1; i < values.rows() + 1; ++i)
        for (std::size_t j = 1; j < values.cols() + 1; ++j)
            if (ismissing(values[i][j])) {
                // The table shown so far stays, so Recompute keeps working on it.
                showError("Missing values not supported");
                mainForm->freearray(fresh);
                return;
            }
    // The table and its report change only when the exact test has come to
    // an end: a stopped test leaves the window as it was. The counts and
    // the copies the residual tables share are made on the pool too.
    const QString previous = contingency_HTMLText->report();
    contingency_HTMLText->setReport("Processing ...");
    show();
    struct Outcome {
        FisherOutcome fisher;
        bool stopped = false;
        std::shared_ptr<const TarrayII> counts;
        std::shared_ptr<const TarrayDD> values;
        QStringList rownames;
    };
    auto outcome = std::make_shared<Outcome>();
    auto data = std::make_shared<TmyarrayP>(std::move(fresh));
    startbackground(
        [outcome, a = data->get()](const BusyProgress& progress) {
            auto counts = std::make_shared<TarrayII>();
            truncatecounts(a->arr, *counts);
            outcome->counts = counts;
            outcome->values = std::make_shared<const TarrayDD>(a->arr);
            const int r = static_cast<int>(counts->rows());
            outcome->rownames.reserve(r);
            for (int i = 1; i <= r; ++i)
                outcome->rownames << (i - 1 < static_cast<int>(a->rownames.size())
                                          ? QString::fromStdString(a->rownames[static_cast<std::size_t>(i - 1)])
                                          : QString());
            try {
                outcome->fisher = fisheroutcome(*counts, r, static_cast<int>(counts->cols()), progress);
            } catch (const ComputationStopped&) {
                // Told to the finishing step, which puts the previous report back.
                outcome->stopped = true;
            }
        },
        [this, outcome, data, previous]() mutable {
            setBusyState(false);
            if (outcome->stopped || !outcome->counts) {
                mainForm->freearray(*data);
                contingency_HTMLText->setReport(previous);
                return;
            }
            mainForm->freearray(arr);
            arr = std::move(*data);
            counts_ = std::move(outcome->counts);
            values_ = std::move(outcome->values);
            rownames_ = std::move(outcome->rownames);
            fisherp = outcome->fisher.p;
            exact_err = outcome->fisher.err;
            errmsg = outcome->fisher.errmsg;
            if (exact_err) showError(QString::fromStdString(errmsg));
            columnsplot();
            filltable();
        },
        {computeButton, expectedCheck, residCombo});
    setBusyState(true);
}

void TcontingencyForm::columnsplot() {
    if (!arr) return;
    FisherOutcome fisher;
    fisher.p = fisherp;
    fisher.err = exact_err;
    fisher.errmsg = errmsg;
    // Millions of random tables take long: the Monte Carlo test runs with
    // the bar and Stop, and a stopped one leaves the previous report.
    ContingencyReport rep;
    const bool expected = expectedCheck->isChecked();
    const int permN = permNumber->value();
    const NumFormat fmt = resultformat();
    if (!runbusy([&](const BusyProgress& progress) {
            rep = contingencyreport(arr->arr, *counts_, expected, permN, fisher, fmt, progress);
        }, {computeButton, expectedCheck, residCombo}))
        return;
    if (!rep.refusal.isEmpty()) {
        showError(rep.refusal);
        return;
    }
    const QString mcmessage = montecarlmessage(rep.mcfault);
    if (!mcmessage.isEmpty()) showError(mcmessage);
    chisqorg = rep.chisqorg;
    contingency_HTMLText->setReport(rep.text);
}

void TcontingencyForm::filltable() {
    if (!arr) return;
    const int r = static_cast<int>(counts_->rows()), c = static_cast<int>(counts_->cols());
    const auto kind = static_cast<ResidualKind>(std::clamp(residCombo->currentIndex(), 0, 5));
    auto cells = std::make_shared<const Tresiduals>(values_, counts_, expectedCheck->isChecked(), kind, resultformat());
    QStringList colnames;
    for (int j = 1; j <= c; ++j)
        colnames << (j - 1 < static_cast<int>(arr->colnames.size()) ? QString::fromStdString(arr->colnames[j - 1]) : "");
    TMSFNCGrid1->setcells(
        c + 1, r + 1,
        [cells, colnames, rownames = rownames_](int col, int row) -> QString {
            if (row == 0) return col == 0 ? QString() : colnames[col - 1];
            if (col == 0) return rownames[row - 1];
            return cells->cell(row, col).text;
        },
        [cells](int col, int row) -> unsigned {
            if (row == 0 || col == 0) return 0;
            return cells->cell(row, col).significant ? significantFill : plainFill;
        });
    // Columns as wide as their widest entry where the cells are few enough
    // to be formed at once.
    if (static_cast<long long>(r) * c <= 20000) TMSFNCGrid1->fitcolumns();
}

void TcontingencyForm::computeButtonClick() { columnsplot(); }

void TcontingencyForm::expectedCheckChange() {
    columnsplot();
    filltable();
}

void TcontingencyForm::residComboChange() { filltable(); }

}  // namespace stelk
