#include "analyses/clustering/similarityUnit.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

#include "app/mainUnit.h"
#include "app/output.h"
#include "app/selection.h"
#include "forms/matrixroom.h"
#include "forms/mixeddistForm.h"
#include "forms/multitest.h"
#include "forms/negativecounts.h"
#include "forms/valuerange.h"
#include "forms/virtualGrid.h"
#include "numlib/distprogress.h"
#include "numlib/nlmessage.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"

namespace stelk {

DistForm similarityform(DistIndex index) {
    const int code = static_cast<int>(index);
    const bool similarity = code >= static_cast<int>(DistIndex::BrayCurtis) &&
                            code <= static_cast<int>(DistIndex::RaupCrick) && index != DistIndex::Mahalanobis;
    return similarity ? DistForm::Similarity : DistForm::Distance;
}

int similaritymatrix(const Tmyarray& arr, DistIndex index, const MixedChoices* mixed, TarrayDD& out) {
    const int M = arr.numrows, N = arr.numcolumns;
    int err = 0;
    if (index == DistIndex::UserSimilarity || index == DistIndex::UserDistance) {
        // rowblock refuses a block with fewer columns than rows.
        const TarrayDD square = rowblock(arr.arr, allrows(M), N, index);
        indexmatrix(square, out, M, M, index, DistForm::Distance, err);
        return err;
    }
    if (index == DistIndex::Geographical && N < 2)
        throw StelkError("Geographical distance needs two columns: latitude and longitude");
    warnnegativecounts(arr.arr, M, N, index);
    MixedOptions options;
    if (index == DistIndex::Mixed) {
        options.datatypes = arr.datatypes;
        if (mixed) options.choices = *mixed;
    }
    indexmatrix(arr.arr, out, M, N, index, similarityform(index), err, false,
                index == DistIndex::Mixed ? &options : nullptr);
    return err;
}

TsimilarityForm::TsimilarityForm(QWidget* owner)
    : TanalysisForm(owner, "Similarity and distance indices", "similarity.html", QSize(575, 360)) {
    auto* row = new QHBoxLayout;
    simGrid = new TvirtualGrid("simGrid", this);
    simGrid->horizontalHeader()->setDefaultSectionSize(68);
    row->addWidget(simGrid, 1);
    auto* panel = new QVBoxLayout;
    panel->addWidget(new QLabel("Similarity or distance index"));
    corrCombo = makeindexcombo("corrCombo", IndexList::WithGeographical);
    corrCombo->setMaxVisibleItems(24);
    panel->addWidget(corrCombo);
    noteLabel = new QLabel(this);
    noteLabel->setObjectName("noteLabel");
    noteLabel->setWordWrap(true);
    noteLabel->setMaximumWidth(200);
    panel->addWidget(noteLabel);
    panel->addStretch();
    row->addLayout(panel);
    contentLayout()->addLayout(row);
    connect(corrCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (arr) recompute();
    });
}

TsimilarityForm::~TsimilarityForm() = default;

QWidget* TsimilarityForm::currentOutput() const { return simGrid; }

void TsimilarityForm::copyButtonClick() {
    if (QClipboard* cb = QGuiApplication::clipboard()) cb->setText(gridtotext(simGrid->model()));
}

void TsimilarityForm::execute() {
    if (processing) return;
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    if (!magnitudesok(*fresh)) return;
    // A window already open keeps the data and matrix it shows.
    QString refusal = fresh->numrows < 2 ? QString("At least two rows required") : roomrefusal(*fresh);
    if (!refusal.isEmpty()) {
        showError(refusal);
        mainForm->freearray(fresh);
        return;
    }
    arr = std::move(fresh);
    M = arr->numrows;
    N = arr->numcolumns;
    show();
    recompute();
}

QString TsimilarityForm::roomrefusal(const Tmyarray& data) const {
    // The index's work, its result included, and the square copy a
    // user-supplied matrix is read from.
    const DistIndex index = comboindex(corrCombo);
    const bool square = index == DistIndex::UserSimilarity || index == DistIndex::UserDistance;
    return pairmatrixrefusal(data.numrows, "matrix", indexmatrices(index, data.datatypes) + (square ? 1 : 0));
}

void TsimilarityForm::dropmatrix() {
    if (!shown_) return;
    showmatrix(nullptr, 1);
}

void TsimilarityForm::recompute() {
    // A choice made while a matrix is computed is taken up when it is done.
    if (!arr || processing) return;
    const DistIndex index = comboindex(corrCombo);
    if (const QString refusal = roomrefusal(*arr); !refusal.isEmpty()) {
        showError(refusal);
        return dropmatrix();
    }
    // The matrix on view stays until the new one is complete when there is
    // room for both; else it goes first.
    if (!pairmatrixrefusal(M, "matrix", 2).isEmpty()) dropmatrix();
    auto choices = std::make_shared<MixedChoices>(MixedChoices{0, 0, 0, 0});
    if (index == DistIndex::Mixed) *choices = choosemixedindices(arr->datatypes, this);
    auto matrix = std::make_shared<TarrayDD>();
    auto err = std::make_shared<int>(0);
    auto refusal = std::make_shared<QString>();
    auto undefined = std::make_shared<bool>(false);
    // The matrix of many rows takes long: it is computed, and looked over,
    // in the background, from the data as they were when it started. A
    // refused selection leaves the names with empty cells.
    startbackground(
        [data = arr, index, choices, matrix, err, refusal, undefined](const BusyProgress& progress) {
            try {
                *err = similaritymatrix(*data, index, choices.get(), *matrix);
            } catch (const StelkError& e) {
                *refusal = QString::fromStdString(e.what());
                *err = 1;
            }
            // Geographical distance flags, without a word, the pairs for
            // which the ellipsoid's solution does not settle (points nearly
            // opposite on the globe): those cells stay empty, the rest of
            // the matrix is sound.
            if (index == DistIndex::Geographical && refusal->isEmpty()) *err = 0;
            if (*err != 0) {
                *matrix = TarrayDD();
                return;
            }
            // A pair that the index leaves undefined (Manhattan without a
            // common column, Mahalanobis where the covariances cannot be
            // inverted) stays empty.
            const int M = data->numrows;
            for (int r = 1; r <= M; ++r) {
                if (r % 256 == 0) progress(-1);
                double* row = (*matrix)[r].data();
                for (int c = 1; c <= M; ++c) {
                    if (!ismissing(row[c]) && !std::isfinite(row[c])) row[c] = MISSING;
                    if (ismissing(row[c])) *undefined = true;
                }
            }
        },
        [this, index, matrix, err, refusal, undefined] {
            if (!refusal->isEmpty()) showError(*refusal);
            showmatrix(*err == 0 ? std::const_pointer_cast<const TarrayDD>(matrix) : nullptr, *err, *undefined);
            if (comboindex(corrCombo) != index) recompute();
        });
}

void TsimilarityForm::showmatrix(std::shared_ptr<const TarrayDD> matrix, int err, bool undefined) {
    QStringList names;
    for (const std::string& n : arr->rownames) names << QString::fromStdString(n);
    names = names.mid(0, M);
    const int dsep = mainForm ? mainForm->decimalsep : 0;
    // Row i of the matrix is shown in grid column i, as a matrix that is
    // not symmetric (user-supplied) has always been shown: the cell of
    // column c and row r holds entry [c][r].
    simGrid->setcells(M + 1, M + 1, [names, values = matrix, dsep](int col, int row) -> QString {
        if (row == 0) return col == 0 ? QString() : names.value(col - 1);
        if (col == 0) return names.value(row - 1);
        if (!values || static_cast<std::size_t>(row) > values->cols() || static_cast<std::size_t>(col) > values->rows())
            return {};
        const double v = (*values)[static_cast<std::size_t>(col)][static_cast<std::size_t>(row)];
        return ismissing(v) ? QString() : myfloat(v, 8, 2, dsep);
    });
    // The matrix replaced goes on a thread of its own: giving back
    // gigabytes takes a while.
    if (auto old = std::exchange(shown_, std::move(matrix))) releaseinbackground(std::const_pointer_cast<TarrayDD>(old));
    noteLabel->setText(err == 0 && undefined ? "Empty cells: the index is not defined for these pairs of rows "
                                                "(no values in common, or values it cannot take)."
                                              : QString());
}

}  // namespace stelk
