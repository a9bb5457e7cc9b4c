/*
 * Takes the selected columns through four normality tests and shows the outcome in a grid with one
 * column per sample. Control starts in execute, which keeps the selection, shows the window and
 * calls compute; the Recompute button enters at compute with the same selection. compute hands
 * normalitytests to a background job, sample by sample, and when the job is done fillgrid writes
 * the table, the advice and, last, a message naming samples without results. Selection and results
 * travel in shared pointers, so a running job holds its own reference to the data. The test and
 * text functions use no form state and can be called alone.
 */
#include "analyses/univariate/normalityUnit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "analyses/univariate/adviceUnit.h"
#include "app/mainUnit.h"
#include "app/selection.h"
#include "numlib/normality.h"
#include "numlib/random.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

// The index is the grid row. Row 0 is blank because that row holds the sample names, and the order
// must agree with the values array and the list of p rows in fillgrid, which address the same rows
// by number.
const char* const normalityRowCaptions[13] = {"",
                                              "N",
                                              "Shapiro-Wilk W",
                                              "  p(normal)",
                                              "Anderson-Darling A",
                                              "  p(normal)",
                                              "  p(Monte Carlo)",
                                              "Lilliefors L",
                                              "  p(normal)",
                                              "  p(Monte Carlo)",
                                              "Jarque-Bera JB",
                                              "  p(normal)",
                                              "  p(Monte Carlo)"};

NormalityResult normalitytests(const TarrayD& values, int nsim, const std::function<void(double share)>& progress) {
    NormalityResult r;
    std::vector<double> v;
    // Slot 0 is not data in these arrays, so reading starts at 1. The result v is an ordinary
    // 0-based vector without the missing values.
    for (std::size_t i = 1; i < values.length(); ++i)
        if (!ismissing(values[i])) v.push_back(values[i]);
    const int n = static_cast<int>(v.size());
    // Recorded before the early return, because normalityflatmessage sorts the samples without
    // results by this count: 0 is passed over, 2 gets its own message.
    r.n = n;
    // A sample without values has nothing to test (and nothing to draw).
    // Two values standardise to -1/sqrt(2) and 1/sqrt(2) whatever they
    // are, so every statistic would be the same for every pair: a p value
    // there would claim evidence that two values cannot give.
    if (n < 3) return r;
    TarrayD x = TarrayD::fromRange(v.begin(), v.end());
    // Shapiro-Wilk weighs the ordered values, so the sample must be sorted before it goes in.
    sortvec(n, x);

    bool init = false;
    // Shapiro-Wilk weights mirror each other with opposite sign, so half of them is enough: n = 7
    // gives 7 / 2 = 3 weights in slots 1 to 3, and the extra element is the unused slot 0.
    TarrayD a(n / 2 + 1);
    r.W = 0;  // shapirowilk asks for w >= 0 on entry
    shapirowilk(init, x, n, n, n / 2, a, r.W, r.pW, 0);

    // The three simulations, a third of the work each.
    auto third = [&progress](int done) -> NlProgress {
        if (!progress) return {};
        return [&progress, done](double f) {
            progress((done + f) / 3);
            return true;
        };
    };
    // Each sample's simulations start on a fresh pair of uniform draws.
    setgausscache(0);
    // All three draw from one random stream, so changing their order would change the Monte Carlo
    // p values obtained from the same starting state.
    jarquebera(x, n, nsim, r.JB, r.pJB, r.pJBmc, third(0));
    andersondarling(x, n, nsim, r.A, r.pA, r.pAmc, third(1));
    lilliefors(x, n, nsim, r.L, r.pL, r.pLmc, third(2));
    // One missing statistic of these two marks the whole sample as without results; fillgrid then
    // leaves its column blank and normalityflatmessage names it.
    r.written = !ismissing(r.JB) && !ismissing(r.A);
    return r;
}

QString normalityadvice(const std::vector<NormalityResult>& results, const NumFormat& fmt) {
    QString t =
        "<i>Prundel says:</i> Tests for normal distribution are almost never useful! Why? The null hypothesis is "
        "that the sample was taken from a normally distributed population, but this is never the case. So either "
        "you get a significant departure from normality (p &lt; 0.05), which tells you what you already knew, or "
        "you do not (p &gt; 0.05) which only means the sample size is too small.<br><br>Anyway, the best test here "
        "is probably Shapiro-Wilk. ";
    t += results.size() == 1 ? "You " : "For the first sample, you ";
    t += "can report this as e.g. ";
    // The quoted sentence needs a first sample with results; an empty list or an untested first
    // sample skips it, so results[0] is not read from an empty vector.
    if (!results.empty() && results[0].written) {
        const NormalityResult& r = results[0];
        t += r.pW < 0.05 ? "\"The distribution is significantly non-normal "
                         : "\"The distribution is not significantly different from normal ";
        t += "(Shapiro-Wilk test, <i>W</i> = " + fmt(r.W, 3) + ", <i>p</i> ";
        // Very small p values are given as a bound instead of a number. The text is HTML, hence
        // the escaped less-than sign.
        t += r.pW < 0.0001 ? QString("&lt; 0.0001") : "= " + fmt(r.pW, 3);
        t += ")\"";
    }
    return t;
}

// names must run parallel to results, since one index serves both. A single value goes to the
// no-variance list, as does any larger sample without results; only a count of exactly 2 goes to
// the other list.
QString normalityflatmessage(const std::vector<NormalityResult>& results, const QStringList& names) {
    QStringList flat, few;
    for (std::size_t i = 0; i < results.size(); ++i)
        if (results[i].n > 0 && !results[i].written) (results[i].n == 2 ? few : flat) << names[static_cast<int>(i)];
    QStringList lines;
    if (!flat.isEmpty()) lines << "Sample contains all equal values (no variance): " + flat.join(", ");
    if (!few.isEmpty()) lines << "At least 3 values required: " + few.join(", ");
    return lines.join("\n");
}

TnormalityForm::TnormalityForm(QWidget* owner)
    : TanalysisForm(owner, "Tests for normal distribution", "normality.html", QSize(520, 400)) {
    normGrid = makeResultGrid("normGrid");
    normGrid->horizontalHeader()->setDefaultSectionSize(120);
    // Starts with the caption column and room for one sample; fillgrid widens the grid to the
    // number of results.
    setgridsize(normGrid, 2, 13);
    contentLayout()->addWidget(normGrid, 1);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Monte Carlo N:"));
    permNumber = new QSpinBox;
    permNumber->setObjectName("permNumber");
    permNumber->setRange(0, 9999999);
    permNumber->setValue(9999);
    row->addWidget(permNumber);
    computeButton = new QPushButton("Recompute");
    computeButton->setObjectName("computeButton");
    row->addWidget(computeButton);
    row->addStretch();
    Image1 = new TportraitImage;
    row->addWidget(Image1);
    contentLayout()->addLayout(row);

    prundelPopup = new TadvicePopup(QSize(181, 97), this);
    // A shortcut to the view inside the popup, so that fillgrid can set the text without opening
    // it.
    prundelHTMLText = prundelPopup->prundelHTMLText;

    connect(computeButton, &QPushButton::clicked, this, &TnormalityForm::computeButtonClick);
    connect(Image1, &TportraitImage::clicked, this, &TnormalityForm::Image1Click);
}

TnormalityForm::~TnormalityForm() = default;

void TnormalityForm::Image1Click() { prundelPopup->popupAt(Image1); }

void TnormalityForm::execute() {
    if (processing) return;
    // Filled locally first, so a refused selection leaves the stored columns, and the table made
    // from them, as they were.
    TcolumnsP samples;
    // Every test divides by the sample's sum of squares.
    if (!samplecolumns(samples, Tmagnitudes::LargeAndSmall)) return;
    columns = std::move(samples);
    show();
    compute();
}

void TnormalityForm::compute() {
    // Recompute can be pressed before any selection exists, and a second run must not start while
    // one is going.
    if (!columns || processing) return;
    // Read here, before the job starts, so the background code does not touch the widget and a
    // later edit of the box cannot affect the run.
    const int nsim = permNumber->value();
    auto results = std::make_shared<std::vector<NormalityResult>>();
    // The first function does the work and fills results; the second hands them to the grid.
    // Percentages count finished samples plus the share of the current one: with 4 samples,
    // halfway through the second gives 100 * 1.5 / 4, cut to 37.
    startbackground(
        [data = columns, nsim, results](const BusyProgress& progress) {
            const std::size_t k = data->columnlist.size();
            for (std::size_t i = 0; i < k; ++i)
                results->push_back(normalitytests(data->columnlist[i]->vec, nsim, [&](double share) {
                    progress(static_cast<int>(100 * (static_cast<double>(i) + share) / static_cast<double>(k)));
                }));
        },
        [this, data = columns, results] { fillgrid(*data, *results); }, {computeButton});
}

void TnormalityForm::fillgrid(const Tcolumns& data, const std::vector<NormalityResult>& results) {
    const NumFormat fmt = resultformat();
    for (int r = 1; r <= 12; ++r) setgridcell(normGrid, 0, r, normalityRowCaptions[r]);
    setgridsize(normGrid, static_cast<int>(results.size()) + 1, 13);
    QStringList names;
    for (std::size_t i = 1; i <= results.size(); ++i) {
        const NormalityResult& r = results[i - 1];
        const int c = static_cast<int>(i);
        names << QString::fromStdString(data.columnlist[i - 1]->name);
        setgridcell(normGrid, c, 0, names.last());
        // A column without results must not keep the numbers of an earlier
        // selection that stood in the same place.
        for (int row = 1; row <= 12; ++row) {
            setgridcell(normGrid, c, row, QString());
            if (QTableWidgetItem* it = normGrid->item(row, c)) it->setBackground(QBrush());
        }
        if (!r.written) continue;
        setgridcell(normGrid, c, 1, QString::number(r.n));
        // Indexed by grid row; the two leading zeros stand for the name and N rows, which are
        // written separately.
        const double values[13] = {0, 0, r.W, r.pW, r.A, r.pA, r.pAmc, r.L, r.pL, r.pLmc, r.JB, r.pJB, r.pJBmc};
        for (int row = 2; row <= 12; ++row) {
            setgridcell(normGrid, c, row, fmt(values[row], 4));
            // Only p value rows get a fill. The statistics in rows 2, 4, 7 and 10 are left out, as
            // comparing them with 0.05 would mean nothing.
            const bool isp = row == 3 || row == 5 || row == 6 || row == 8 || row == 9 || row == 11 || row == 12;
            if (isp) setgridfill(normGrid, c, row, values[row] < 0.05 ? significantFill : plainFill);
        }
    }
    prundelHTMLText->setReport(normalityadvice(results, fmt));
    // An empty column would leave the user guessing why.
    const QString flat = normalityflatmessage(results, names);
    if (!flat.isEmpty()) showError(flat);
}

}  // namespace stelk
