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

#include "app/mainUnit.h"
#include "app/output.h"
#include "app/selection.h"
#include "forms/matrixroom.h"
#include "forms/mixeddistForm.h"
#include "forms/multitest.h"
#include "forms/negativecounts.h"
#include "forms/valuerange.h"
#include "forms/virtualGrid.h"
#include "numlib/nlmessage.h"
#include "platform/dialogs.h"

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
    QString refusal = fresh->numrows < 2 ? QString("At least two rows required") : pairmatrixrefusal(fresh->numrows, "matrix");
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

void TsimilarityForm::recompute() {
    // A choice made while a matrix is computed is taken up when it is done.
    if (!arr || processing) return;
    const DistIndex index = comboindex(corrCombo);
    auto choices = std::make_shared<MixedChoices>(MixedChoices{0, 0, 0, 0});
    if (index == DistIndex::Mixed) *choices = choosemixedindices(arr->datatypes, this);
    auto matrix = std::make_shared<TarrayDD>();
    auto err = std::make_shared<int>(0);
    auto refusal = std::make_shared<QString>();
    // The matrix of many rows takes long: it is computed in the background,
    // from the data as they were when it started. A refused selection
    // leaves the names with empty cells.
    startbackground(
        [data = arr, index, choices, matrix, err, refusal](const BusyProgress&) {
            try {
                *err = similaritymatrix(*data, index, choices.get(), *matrix);
            } catch (const StelkError& e) {
                *refusal = QString::fromStdString(e.what());
                *err = 1;
            }
        },
        [this, index, matrix, err, refusal] {
            if (!refusal->isEmpty()) showError(*refusal);
            // Geographical distance flags, without a word, the pairs for
            // which the ellipsoid's solution does not settle (points nearly
            // opposite on the globe): those cells stay empty, the rest of
            // the matrix is sound.
            if (index == DistIndex::Geographical && refusal->isEmpty()) *err = 0;
            showmatrix(std::move(*matrix), *err);
            if (comboindex(corrCombo) != index) recompute();
        });
}

void TsimilarityForm::showmatrix(TarrayDD matrix, int err) {
    QStringList names;
    for (const std::string& n : arr->rownames) names << QString::fromStdString(n);
    names = names.mid(0, M);
    bool undefined = err != 0;
    if (err == 0) {
        // A pair that the index leaves undefined (Manhattan without a
        // common column, Mahalanobis where the covariances cannot be
        // inverted) stays empty.
        for (int r = 1; r <= M; ++r)
            for (int c = 1; c <= M; ++c)
                if (double& v = matrix[r][c]; !ismissing(v) && !std::isfinite(v)) v = MISSING;
        for (int r = 1; r <= M && !undefined; ++r)
            for (int c = 1; c <= M && !undefined; ++c) undefined = ismissing(matrix[r][c]);
    } else {
        matrix = TarrayDD();
    }
    // Row i of the matrix is shown in grid column i, as a matrix that is
    // not symmetric (user-supplied) has always been shown.
    TarrayDD shown;
    if (err == 0) {
        shown = TarrayDD(static_cast<std::size_t>(M) + 1, static_cast<std::size_t>(M) + 1);
        for (int r = 1; r <= M; ++r)
            for (int c = 1; c <= M; ++c) shown[c][r] = matrix[r][c];
    }
    const int dsep = mainForm ? mainForm->decimalsep : 0;
    auto values = std::make_shared<const TarrayDD>(std::move(shown));
    simGrid->setcells(M + 1, M + 1, [names, values, dsep](int col, int row) -> QString {
        if (row == 0) return col == 0 ? QString() : names.value(col - 1);
        if (col == 0) return names.value(row - 1);
        if (static_cast<std::size_t>(row) > values->rows() || static_cast<std::size_t>(col) > values->cols()) return {};
        const double v = (*values)[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
        return ismissing(v) ? QString() : myfloat(v, 8, 2, dsep);
    });
    noteLabel->setText(err == 0 && undefined ? "Empty cells: the index is not defined for these pairs of rows "
                                                "(no values in common, or values it cannot take)."
                                              : QString());
}

}  // namespace stelk
