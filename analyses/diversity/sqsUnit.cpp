#include "analyses/diversity/sqsUnit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "analyses/diversity/divformhelpers.h"
#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "forms/backgroundTask.h"
#include "forms/valuerange.h"
#include "numlib/nlmessage.h"
#include "numlib/rtlrandom.h"
#include "platform/dialogs.h"
#include "platform/numtext.h"

namespace stelk {

SqsResult computesqs(const std::vector<TarrayD>& counts, const SqsOptions& opt, const std::function<void(int)>& progress) {
    SqsResult res;
    if (!(opt.quota > 0 && opt.quota < 1)) {
        res.error = "Quota must be >0 and <1";
        return res;
    }
    const double q = opt.quota;
    for (const TarrayD& cells : counts) {
        SqsColumn col;
        std::vector<int> x;
        double total = 0;
        for (std::size_t i = 1; i < cells.length(); ++i)
            if (!ismissing(cells[i]) && cells[i] >= 1) {
                // Every individual goes into the urn the trials draw from.
                total += std::trunc(cells[i]);
                if (!(total <= largestcounttotal)) throw StelkError(toolargetext);
                x.push_back(static_cast<int>(std::trunc(cells[i])));
            }
        const int S = static_cast<int>(x.size());
        long long N = 0;
        int f1 = 0, f2 = 0, dominant = -1;
        double m = 0;
        for (int i = 0; i < S; ++i) {
            N += x[i];
            f1 += x[i] == 1;
            f2 += x[i] == 2;
            if (opt.ignoreDominant && (dominant < 0 || x[i] > x[dominant])) dominant = i;
        }
        if (dominant >= 0) m = x[dominant];
        col.N = N;
        col.S = S;
        col.hasu = N > 0;
        col.u = 1 - f1 / (N - m);
        res.columns.push_back(col);
        if (col.hasu && col.u == 0) {
            res.error = "Coverage is zero because all taxa are singletons";
            return res;
        }
        std::vector<double> p(S);
        double psum = 0;
        for (int i = 0; i < S; ++i) {
            p[i] = (x[i] - (f1 + f2 / 2.0) / S) / (N - m);
            psum += p[i];
        }
        if (!(q <= psum) || N <= q) {
            res.error = "SQS quota is too large relative to the estimated coverage";
            return res;
        }
        std::vector<int> urn;
        urn.reserve(N);
        for (int i = 0; i < S; ++i) urn.insert(urn.end(), x[i], i);
        std::vector<int> draw(N);
        std::vector<char> seen(S);
        int k = 0;
        double lnsum = 0;
        Tworkticker ticker(progress);
        for (int t = 0; t < opt.trials; ++t) {
            ticker.tick(static_cast<double>(N));
            draw = urn;
            std::fill(seen.begin(), seen.end(), 0);
            long long r = N;
            double C = 0;
            int St = 0;
            while (C < q && r > 0) {
                const long long j = rtlRandom(static_cast<int>(r));  // 0-based position in the urn
                const int i = draw[j];
                if (!seen[i]) {
                    if (i != dominant && !(opt.ignoreSingletons && x[i] <= 1)) C += p[i];
                    seen[i] = 1;
                    if (C < q)
                        ++St;
                    else if (p[i] >= rtlRandom())
                        ++St;
                }
                draw[j] = draw[r - 1];
                --r;
            }
            if (St > 0) {
                ++k;
                lnsum += std::log(double(St));
            }
        }
        res.columns.back().hassqs = k > 0;
        if (k > 0) res.columns.back().sqs = (double(k) / opt.trials) * std::exp(lnsum / k);
    }
    return res;
}

TsqsForm::TsqsForm(QWidget* owner)
    : TanalysisForm(owner, "Shareholder quorum subsampling", "sqs.html", QSize(520, 300)) {
    using namespace divform;
    sqsGrid = makeResultGrid("sqsGrid");
    contentLayout()->addWidget(sqsGrid, 1);
    auto* panel = new QHBoxLayout;
    quotaNumber = new QLineEdit(QString("0") + localeDecimalSeparator() + "5");
    quotaNumber->setObjectName("quotaNumber");
    trialsNumber = new QSpinBox;
    trialsNumber->setObjectName("trialsNumber");
    trialsNumber->setRange(0, 1000000);
    trialsNumber->setValue(1000);
    panel->addLayout(labelled("Quorum:", quotaNumber));
    panel->addLayout(labelled("Trials:", trialsNumber));
    panel->addWidget(singletonCheck = check("singletonCheck", "Ignore singletons", false));
    panel->addWidget(dominantCheck = check("dominantCheck", "Ignore dominant", false));
    panel->addWidget(computeButton = button("computeButton", "Recompute"));
    contentLayout()->addLayout(panel);
    connect(computeButton, &QPushButton::clicked, this, &TsqsForm::compute);
}

TsqsForm::~TsqsForm() = default;

void TsqsForm::execute() {
    if (processing) return;
    TcolumnsP fresh;
    if (!mainForm->getcolumns(fresh)) return;
    if (!magnitudesok(*fresh)) return;
    columns = std::move(fresh);
    ncols = columns->numcolumns;
    show();
    compute();
}

void TsqsForm::compute() {
    if (!columns || processing) return;
    SqsOptions opt;
    double q = 0;
    // An unreadable quorum is as unusable as one outside (0, 1).
    opt.quota = parseNumber(quotaNumber->text().trimmed().toStdString(), localeDecimalSeparator(), q) ? q : 0;
    opt.trials = trialsNumber->value();
    opt.ignoreSingletons = singletonCheck->isChecked();
    opt.ignoreDominant = dominantCheck->isChecked();
    std::vector<TarrayD> counts;
    for (const TcolumnP& c : columns->columnlist) {
        TarrayD cells(1);
        for (int i = 1; i <= c->nall && i < static_cast<int>(c->vec.length()); ++i) cells.storage().push_back(c->vec[i]);
        counts.push_back(std::move(cells));
    }
    // Many trials on large samples take long: they run with the bar and
    // Stop; the table keeps its previous results until the new ones are
    // complete.
    SqsResult res;
    // On the pool: a trial of a large sample is a long stretch between
    // progress points.
    if (!runbusy(
            [&](const BusyProgress& progress) {
                runpooled([&](const BusyProgress& tick) { res = computesqs(counts, opt, tick); }, progress);
            },
            {computeButton}))
        return;
    if (res.columns.empty() && !res.error.isEmpty()) {
        showError(res.error);
        return;
    }
    const NumFormat fmt = resultformat();
    sqsGrid->setUpdatesEnabled(false);
    setgridsize(sqsGrid, ncols + 1, 5);
    const char* labels[] = {"N", "S_obs", "Good\u00b4s u", "S_SQS"};
    for (int r = 1; r <= 4; ++r) setgridcell(sqsGrid, 0, r, QString::fromUtf8(labels[r - 1]));
    // Every cell is written: a refused column shows no S_SQS and the columns
    // after it no values at all, so nothing of an earlier run stands beside
    // the fresh values.
    for (int c = 0; c < ncols; ++c) {
        const int col = c + 1;
        setgridcell(sqsGrid, col, 0, QString::fromStdString(columns->columnlist[static_cast<std::size_t>(c)]->name));
        const bool reached = static_cast<std::size_t>(c) < res.columns.size();
        const bool done = static_cast<std::size_t>(c) + 1 < res.columns.size() || (reached && res.error.isEmpty());
        const SqsColumn s = reached ? res.columns[static_cast<std::size_t>(c)] : SqsColumn{};
        setgridcell(sqsGrid, col, 1, reached ? QString::number(s.N) : QString());
        setgridcell(sqsGrid, col, 2, reached ? QString::number(s.S) : QString());
        setgridcell(sqsGrid, col, 3, reached && s.hasu ? fmt(s.u, 4) : QString());
        setgridcell(sqsGrid, col, 4, done && s.hassqs ? fmt(s.sqs, 4) : QString());
    }
    sqsGrid->setUpdatesEnabled(true);
    if (!res.error.isEmpty()) showError(res.error);
}

}  // namespace stelk
