#include "analyses/clustering/mantelUnit.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "app/mainUnit.h"
#include "app/selection.h"
#include "app/formats/document.h"
#include "forms/matrixroom.h"
#include "forms/valuerange.h"
#include "numlib/distprogress.h"
#include "numlib/nlmessage.h"
#include "numlib/permutation.h"
#include "platform/dialogs.h"
#include "platform/errortext.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

// Rows between two looks at Stop in the passes over a matrix: some
// hundredths of a second on a matrix of tens of thousands of rows.
constexpr int rowsperlook = 256;

// progress(-1) once every rowsperlook rows (row i), when given.
void lookat(const std::function<void(int)>& progress, int i) {
    if (progress && i % rowsperlook == 0) progress(-1);
}

void standardize(TarrayDD& c, int n, const std::function<void(int)>& progress) {
    const double P = n * (n - 1) / 2.0;
    double mean = 0;
    for (int i = 2; i <= n; ++i) {
        lookat(progress, i);
        for (int j = 1; j < i; ++j) mean += c[i][j];
    }
    mean /= P;
    double S = 0;
    for (int i = 2; i <= n; ++i) {
        lookat(progress, i);
        for (int j = 1; j < i; ++j) {
            c[i][j] -= mean;
            S += c[i][j] * c[i][j];
        }
    }
    const double sd = std::sqrt(S / (P - 1));
    for (int i = 2; i <= n; ++i) {
        lookat(progress, i);
        for (int j = 1; j < i; ++j) {
            c[i][j] /= sd;
            c[j][i] = c[i][j];
        }
    }
}

}  // namespace

void standardize(TarrayDD& c, int n) { standardize(c, n, {}); }

double matrixcorr(const TarrayDD& c1, const TarrayDD& c2, int n) {
    double s = 0;
    for (int i = 2; i <= n; ++i)
        for (int j = 1; j < i; ++j) s += c1[i][j] * c2[i][j];
    return s / (n * (n - 1) / 2.0 - 1);
}

namespace {

// The correlation of matrix 1 read through the arrangement `at` (row i of
// the rearranged matrix is row at[i] of the original) with matrix 2.
double permutedcorr(const TarrayDD& c1, const TarrayI& at, const TarrayDD& c2, int n,
                    const std::function<void(int)>& progress) {
    double s = 0;
    for (int i = 2; i <= n; ++i) {
        lookat(progress, i);
        for (int j = 1; j < i; ++j) s += c1[at[i]][at[j]] * c2[i][j];
    }
    return s / (n * (n - 1) / 2.0 - 1);
}

// Matrix k of `blocks`, standardised; its rows move the bar over the k-th
// share of the first third of the work.
void blockmatrix(const MantelBlock& b, int n, int k, int blocks, TarrayDD& c, const std::function<void(int)>& progress) {
    const DistanceProgress rows([&](double share) {
        if (progress) progress(static_cast<int>(100.0 / 3 * (k - 1 + share) / blocks));
    });
    if (!blockdistances(b.data, n, b.columns, b.dist, c))
        throw StelkError(QString("Error computing matrix %1").arg(k).toStdString());
    standardize(c, n, progress);
}

}  // namespace

PairMatrices mantelmatrices(int n, const std::vector<DistIndex>& indices, const std::vector<std::string>& datatypes) {
    PairMatrices m;
    m.rows = n;
    m.subject = formats::groupedNumber(static_cast<long long>(indices.size())) + " groups of " +
                formats::groupedNumber(n) + " rows";
    // The matrices already made stay while the next one is computed with
    // its index's work; a user-supplied block is a square copy of its own.
    int most = 0;
    int copies = 0;
    for (std::size_t b = 0; b < indices.size(); ++b) {
        most = std::max(most, static_cast<int>(b) + indexmatrices(indices[b], datatypes));
        if (indices[b] == DistIndex::UserSimilarity || indices[b] == DistIndex::UserDistance) ++copies;
    }
    m.count = most + copies;
    return m;
}

MantelTestResult manteltest(const MantelBlock& b1, const MantelBlock& b2, const MantelBlock* b3, int n,
                        int permutations, const std::function<void(int)>& progress) {
    const int blocks = b3 ? 3 : 2;
    TarrayDD c1, c2, c3;
    blockmatrix(b1, n, 1, blocks, c1, progress);
    blockmatrix(b2, n, 2, blocks, c2, progress);
    if (b3) blockmatrix(*b3, n, 3, blocks, c3, progress);
    MantelTestResult r;
    const double r12 = matrixcorr(c1, c2, n);
    double r23 = 0;
    if (!b3) {
        r.R = r12;
    } else {
        const double r13 = matrixcorr(c1, c3, n);
        r23 = matrixcorr(c2, c3, n);
        r.R = (r13 == 1 || r23 == 1) ? 0
                                     : (r12 - r13 * r23) / (std::sqrt(1 - r13 * r13) * std::sqrt(1 - r23 * r23));
    }
    // Swapping rows and columns a and b of matrix 1 is the same as swapping
    // entries a and b of the arrangement it is read through.
    TarrayI at(n + 1);
    for (int i = 1; i <= n; ++i) at[i] = i;
    const long long c = permutationcount(
        permutations, r.R, at, [&](TarrayI& perm) { exchangelabels(perm, n, n); },
        [&](const TarrayI& perm) {
            const double p12 = permutedcorr(c1, perm, c2, n, progress);
            if (!b3) return p12;
            const double p13 = permutedcorr(c1, perm, c3, n, progress);
            if (p13 == 0) return 0.0;
            return (p12 - p13 * r23) / (std::sqrt(1 - p13 * p13) * std::sqrt(1 - r23 * r23));
        },
        // Each permutation reads one or two triangles of n(n - 1)/2 values:
        // the step keeps the bar moving on large matrices.
        PermutationPace{progress ? PermutationYield([&](int i) {
            progress(static_cast<int>(100.0 / 3 + (200.0 / 3) * i / permutations));
        })
                                 : PermutationYield(),
                        permutationstep(static_cast<double>(blocks - 1) * n * (n - 1) / 2)});
    r.p = resamplingp(c, permutations);
    return r;
}

QString mantelreport(const MantelTestResult& r, bool partial, int permutations, const NumFormat& fmt) {
    QString s = QString("<b>Mantel test</b><br><br><b>Permutation <i>N</i>:</b><ind x=\"200\">%1<br>").arg(permutations);
    s += partial ? "<b>Partial correlation <i>R</i>:</b><ind x=\"200\">" : "<b>Correlation <i>R</i>:</b><ind x=\"200\">";
    s += fmt(r.R, 4) + "<br>";
    s += "<b><i>p</i> (uncorr; onetailed):</b><ind x=\"200\">" + fmt(r.p, 4) + "<br>";
    return s;
}

TmantelForm::TmantelForm(QWidget* owner) : TanalysisForm(owner, "Mantel test", "manteltest.html", QSize(560, 340)) {
    QVBoxLayout* panel = reportwithpanel(contentLayout(), TMSFNCHTMLText1);
    corrCombo1 = makeindexcombo("corrCombo1", IndexList::WithGeographical);
    addlabelled(panel, "Similarity index 1", corrCombo1);
    corrCombo2 = makeindexcombo("corrCombo2", IndexList::WithGeographical);
    addlabelled(panel, "Similarity index 2", corrCombo2);
    Label2 = new QLabel("Similarity index 3");
    Label2->setObjectName("Label2");
    Label2->setEnabled(false);
    panel->addWidget(Label2);
    corrCombo3 = makeindexcombo("corrCombo3", IndexList::GeographicalForTamura);
    corrCombo3->setEnabled(false);
    panel->addWidget(corrCombo3);
    nNumber = makecountbox("nNumber", 1, 1000000);
    addlabelled(panel, "Permutation N:", nNumber);
    recomputeButton = new QPushButton("Compute");
    recomputeButton->setObjectName("recomputeButton");
    panel->addWidget(recomputeButton);
    panel->addStretch();
    connect(recomputeButton, &QPushButton::clicked, this, &TmantelForm::compute);
}

TmantelForm::~TmantelForm() = default;

QWidget* TmantelForm::currentOutput() const { return TMSFNCHTMLText1; }

int TmantelForm::findN(int startrow, int endrow) const {
    for (int c = Ntotal_; c >= 1; --c)
        for (int r = startrow; r <= endrow; ++r)
            if (!ismissing((*arr_)[r][c])) return c;
    return 0;
}

void TmantelForm::execute() {
    if (processing) return;
    TmyarrayP arr;
    if (!mainForm->getarray(arr, false)) return;
    if (!magnitudesok(*arr)) return;
    const int M = arr->numrows;
    QString refusal;
    int m[4] = {0, 0, 0, 0};
    if (M < 6)
        refusal = "At least 6 rows required";
    else if (arr->numgroups != 1)
        refusal = "One group column required";
    else if (arr->numgroups1 != 2 && arr->numgroups1 != 3)
        refusal = "Two or three groups required";
    else {
        for (int i = 1; i <= M; ++i) {
            const int g = arr->group1nums[i];
            if (g >= 1 && g <= 3) ++m[g];
        }
        if (!(m[1] == m[2] && (m[3] == 0 || m[3] == m[1])))
            refusal = "The groups must have equal numbers of rows";
    }
    if (refusal.isEmpty())
        refusal = mantelmatrices(m[1], std::vector<DistIndex>(m[3] > 0 ? 3 : 2, DistIndex::Euclidean), arr->datatypes)
                      .refusal();
    if (!refusal.isEmpty()) {
        showError(refusal);
        mainForm->freearray(arr);
        return;
    }
    arr_ = std::make_shared<const TarrayDD>(std::move(arr->arr));
    Ntotal_ = arr->numcolumns;
    datatypes_ = arr->datatypes;
    M1 = m[1];
    M2 = m[2];
    M3 = m[3];
    N1 = findN(1, M1);
    N2 = findN(M1 + 1, M1 + M2);
    N3 = M3 > 0 ? findN(M1 + M2 + 1, M1 + M2 + M3) : 0;
    Label2->setEnabled(M3 > 0);
    corrCombo3->setEnabled(M3 > 0);
    mainForm->freearray(arr);
    show();
}

void TmantelForm::compute() {
    if (M1 == 0 || processing) return;
    const int n = M1;
    const bool third = M3 > 0;
    struct Block {
        int first, columns;
        QComboBox* combo;
        DistanceChoice dist;
    };
    std::vector<Block> blocks{{1, N1, corrCombo1, {}}, {M1 + 1, N2, corrCombo2, {}}};
    if (third) blocks.push_back({M1 + M2 + 1, N3, corrCombo3, {}});
    std::vector<DistIndex> indices;
    for (Block& b : blocks) {
        indices.push_back(comboindex(b.combo));
        // Mixed asks its dialog here, before anything is computed.
        if (!distancechoice(this, indices.back(), datatypes_, b.dist)) return;
    }
    if (const QString refusal = mantelmatrices(n, indices, datatypes_).refusal(); !refusal.isEmpty())
        return showError(refusal);
    // The blocks, their matrices and the permutations run in the background
    // with the bar and Stop; a stopped test keeps the previous report.
    const int permutations = nNumber->value();
    auto r = std::make_shared<MantelTestResult>();
    startbackground(
        [data = arr_, blocks, n, permutations, r](const BusyProgress& progress) {
            std::vector<MantelBlock> made(blocks.size());
            for (std::size_t k = 0; k < blocks.size(); ++k) {
                const Block& b = blocks[k];
                std::vector<int> rows(static_cast<std::size_t>(n));
                for (int i = 0; i < n; ++i) rows[static_cast<std::size_t>(i)] = b.first + i;
                // rowblock refuses a user-supplied matrix narrower than the block.
                made[k].data = rowblock(*data, rows, b.columns, b.dist.index);
                made[k].columns = blockcolumns(n, b.columns, b.dist.index);
                made[k].dist = b.dist;
            }
            *r = manteltest(made[0], made[1], made.size() > 2 ? &made[2] : nullptr, n, permutations, progress);
        },
        [this, r, third, permutations] {
            TMSFNCHTMLText1->setReport(mantelreport(*r, third, permutations, resultformat()));
        },
        {recomputeButton, corrCombo1, corrCombo2, corrCombo3, nNumber});
}

}  // namespace stelk
