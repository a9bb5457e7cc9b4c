#include "analyses/diversity/betadivUnit.h"

#include <QComboBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "analyses/diversity/divformhelpers.h"
#include "analyses/diversity/samplecolumnsintake.h"
#include "app/mainUnit.h"
#include "app/output.h"
#include "numlib/parallel.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

const std::array<const char*, 8> betaIndexCaptions = {"Whittaker",     "Harrison", "Cody",       "Routledge",
                                                      "Wilson-Shmida", "Mourelle", "Harrison 2", "Williams"};

BetaDiversity betadiversity(const TarrayDD& x, int ntaxa, const std::vector<int>& samples) {
    BetaDiversity b;
    const int K = static_cast<int>(samples.size());
    auto present = [&](int r, int k) {
        const double v = x[r][samples[k]];
        return !ismissing(v) && v > 0;
    };
    std::vector<double> s(K, 0.0);
    double S = 0, T = 0, elog = 0, gl = 0;
    for (int r = 1; r <= ntaxa; ++r) {
        int e = 0;
        for (int k = 0; k < K; ++k)
            if (present(r, k)) {
                ++e;
                s[k] += 1;
            }
        for (int k = 1; k < K; ++k) gl += present(r, k) != present(r, k - 1);
        if (e > 0) {
            S += 1;
            T += e;
            elog += e * std::log10(double(e));
        }
    }
    double slog = 0, amax = 0;
    for (double sc : s) {
        if (sc > 0) slog += sc * std::log10(sc);
        amax = std::max(amax, sc);
    }
    const double abar = T / K;
    b.defined = abar > 0;
    if (!b.defined) return b;
    auto& v = b.values;
    v[int(BetaIndex::Whittaker)] = S / abar - 1;
    v[int(BetaIndex::Harrison)] = (S / abar - 1) / (K - 1);
    v[int(BetaIndex::Cody)] = gl / 2;
    v[int(BetaIndex::Routledge)] = std::log10(T) - elog / T - slog / T;
    v[int(BetaIndex::WilsonShmida)] = gl / (2 * abar);
    v[int(BetaIndex::Mourelle)] = gl / (2 * abar * (K - 1));
    v[int(BetaIndex::Harrison2)] = (S / amax - 1) / (K - 1);
    v[int(BetaIndex::Williams)] = 1 - amax / S;
    return b;
}

QString betadivreport(const BetaDiversity& b, const NumFormat& fmt) {
    QString r = "<b>Global beta diversities</b><br><br>";
    for (int i = 0; i < 8; ++i)
        r += QString("<b>") + betaIndexCaptions[i] + ":</b><ind x=\"150\">" + (b.defined ? fmt(b.values[i], 5) : "NA") +
             "<br>";
    return r;
}

TbetadivForm::TbetadivForm(QWidget* owner) : TanalysisForm(owner, "Beta diversity", "betadiversity.html", QSize(520, 420)) {
    TabControl1 = new QTabWidget;
    TabControl1->setObjectName("TabControl1");
    TMSFNCHTMLText1 = new TreportView;
    TMSFNCHTMLText1->setObjectName("TMSFNCHTMLText1");
    TMSFNCHTMLText1->setReport("Computing ...");
    TabControl1->addTab(TMSFNCHTMLText1, "Summary");
    auto* pairPage = new QWidget;
    auto* col = new QVBoxLayout(pairPage);
    QStringList items;
    for (const char* c : betaIndexCaptions) items << c;
    indexCombo = divform::combo("indexCombo", items, 0);
    col->addWidget(indexCombo);
    TMSFNCGrid1 = makeResultGrid("TMSFNCGrid1");
    col->addWidget(TMSFNCGrid1, 1);
    TabControl1->addTab(pairPage, "Pairwise comparisons");
    contentLayout()->addWidget(TabControl1);
    connect(indexCombo, &QComboBox::currentIndexChanged, this, [this] { pairwise(); });
}

TbetadivForm::~TbetadivForm() = default;

QWidget* TbetadivForm::currentOutput() const {
    return TabControl1->currentIndex() == 0 ? static_cast<QWidget*>(TMSFNCHTMLText1) : TMSFNCGrid1;
}

void TbetadivForm::execute() {
    TmyarrayP fresh = takesamplecolumns();
    if (!fresh) return;
    arr = std::move(fresh);
    N = arr->numrows;
    M = arr->numcolumns;
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= M; ++j)
            if (ismissing(arr->arr[i][j])) arr->arr[i][j] = 0;
    compute();
    pairwise();
    show();
}

void TbetadivForm::compute() {
    if (!arr) return;
    std::vector<int> all(M);
    for (int j = 0; j < M; ++j) all[j] = j + 1;
    TMSFNCHTMLText1->setReport(betadivreport(betadiversity(arr->arr, N, all), resultformat()));
}

void TbetadivForm::pairwise() {
    if (!arr) return;
    const int index = indexCombo->currentIndex();
    QTableWidget* g = TMSFNCGrid1;
    g->setUpdatesEnabled(false);
    g->clearContents();
    setgridsize(g, M + 1, M + 1);
    for (int i = 1; i <= M; ++i) {
        const QString name = QString::fromStdString(arr->colnames[i - 1]);
        setgridcell(g, i, 0, name);
        setgridcell(g, 0, i, name);
        setgridcell(g, i, i, "0");
    }
    // Tens of thousands of pairs of samples of thousands of taxa: each pair's
    // values are its own, made on all cores before the grid is filled.
    std::vector<BetaDiversity> pairs(static_cast<std::size_t>(M) * static_cast<std::size_t>(std::max(M - 1, 0)) / 2);
    auto at = [](int i, int j) { return static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(i - 2) / 2 + static_cast<std::size_t>(j - 1); };
    parallelfor(std::max(M - 1, 0), [&](int k) {
        const int i = k + 2;
        for (int j = 1; j < i; ++j) pairs[at(i, j)] = betadiversity(arr->arr, N, {i, j});
    });
    for (int i = 2; i <= M; ++i)
        for (int j = 1; j < i; ++j) {
            const BetaDiversity& b = pairs[at(i, j)];
            // This table keeps the system locale's decimal mark, whatever the
            // program's decimal-mark setting says.
            const QString text = b.defined ? myfloat(b.values[index], 5, 2, 0) : QString("NA");
            setgridcell(g, i, j, text);
            setgridcell(g, j, i, text);
        }
    g->setUpdatesEnabled(true);
}

}  // namespace stelk
