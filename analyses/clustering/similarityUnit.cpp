#include "analyses/clustering/similarityUnit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/mainUnit.h"
#include "app/selection.h"
#include "forms/mixeddistForm.h"
#include "forms/multitest.h"
#include "forms/valuerange.h"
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
    simGrid = makeResultGrid("simGrid", this);
    simGrid->horizontalHeader()->setDefaultSectionSize(68);
    row->addWidget(simGrid, 1);
    auto* panel = new QVBoxLayout;
    panel->addWidget(new QLabel("Similarity or distance index"));
    corrCombo = makeindexcombo("corrCombo", IndexList::WithGeographical);
    corrCombo->setMaxVisibleItems(24);
    panel->addWidget(corrCombo);
    panel->addStretch();
    row->addLayout(panel);
    contentLayout()->addLayout(row);
    connect(corrCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (arr) recompute();
    });
}

TsimilarityForm::~TsimilarityForm() = default;

QWidget* TsimilarityForm::currentOutput() const { return simGrid; }

void TsimilarityForm::execute() {
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    if (!magnitudesok(*fresh)) return;
    if (fresh->numrows < 2) {
        // A window already open keeps the data and matrix it shows.
        showError("At least two rows required");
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
    const DistIndex index = comboindex(corrCombo);
    TarrayDD matrix;
    int err = 0;
    try {
        MixedChoices choices{0, 0, 0, 0};
        if (index == DistIndex::Mixed) choices = choosemixedindices(arr->datatypes, this);
        err = similaritymatrix(*arr, index, &choices, matrix);
    } catch (const StelkError& e) {
        showError(QString::fromStdString(e.what()));
        err = 1;
    }
    simGrid->setUpdatesEnabled(false);
    simGrid->clearContents();
    setgridsize(simGrid, M + 1, M + 1);
    for (int c = 1; c <= M; ++c) {
        const QString name = QString::fromStdString(arr->rownames.at(static_cast<std::size_t>(c - 1)));
        setgridcell(simGrid, c, 0, name);
        setgridcell(simGrid, 0, c, name);
    }
    if (err == 0)
        for (int c = 1; c <= M; ++c)
            for (int r = 1; r <= M; ++r) {
                // A pair that the index leaves undefined (Manhattan without a
                // common column) stays empty.
                const double v = matrix[c][r];
                if (!ismissing(v)) setgridcell(simGrid, c, r, mainForm->myfloat(v, 8, 2));
            }
    simGrid->setUpdatesEnabled(true);
}

}  // namespace stelk
