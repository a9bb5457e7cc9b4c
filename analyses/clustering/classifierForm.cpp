#include "analyses/clustering/classifierForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "numlib/parallel.h"
#include "platform/dialogs.h"

namespace stelk {

ClassifyResult classifyrows(const TarrayI& groups, int m, const std::function<int(int r)>& unknown,
                            const std::function<int(int r)>& leftout, const std::function<void(int)>& progress) {
    // Leaving out each of thousands of rows retrains on all the others: the
    // rows, each decided on its own, go in stretches to all cores.
    std::vector<int> decision(static_cast<std::size_t>(std::max(m, 0)) + 1, 0);
    constexpr int stretch = 64;
    for (int first = 1; first <= m; first += stretch) {
        if (progress) progress(static_cast<int>((first - 1) * 100LL / m));
        parallelfor(std::min(stretch, m - first + 1), [&](int k) {
            const int r = first + k;
            decision[static_cast<std::size_t>(r)] = groups[r] == MISSING_INT ? unknown(r) : leftout(r);
        });
    }
    ClassifyResult res;
    int training = 0, correct = 0;
    for (int r = 1; r <= m; ++r) {
        if (groups[r] == MISSING_INT) {
            res.unknowns.push_back(r);
            res.decided.push_back(decision[static_cast<std::size_t>(r)]);
        } else {
            ++training;
            if (decision[static_cast<std::size_t>(r)] == groups[r]) ++correct;
        }
    }
    res.correct = training > 0 ? correct * 100.0 / training : 0;
    return res;
}

TclassifierForm::TclassifierForm(QWidget* owner, const QString& caption, const QString& helppage, QSize size)
    : TanalysisForm(owner, caption, helppage, size) {
    auto* row = new QHBoxLayout;
    knnGrid = makeResultGrid("knnGrid");
    row->addWidget(knnGrid, 1);
    panel_ = new QVBoxLayout;
    row->addLayout(panel_);
    contentLayout()->addLayout(row);
}

void TclassifierForm::addcorrect() {
    auto* jl = new QHBoxLayout;
    jl->addWidget(new QLabel("% correct:"));
    jackLabel = new QLabel("-");
    jackLabel->setObjectName("jackLabel");
    jl->addWidget(jackLabel);
    panel_->addLayout(jl);
}

QRadioButton* TclassifierForm::addradio(QVBoxLayout* box, const char* caption, const char* name) {
    auto* b = new QRadioButton(caption);
    b->setObjectName(name);
    box->addWidget(b);
    return b;
}

QWidget* TclassifierForm::currentOutput() const { return knnGrid; }

TmyarrayP TclassifierForm::classifyselection(bool acceptempty, int& missing) {
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, acceptempty)) return nullptr;
    const int rows = fresh->numrows;
    missing = 0;
    for (int i = 1; i <= rows; ++i)
        if (fresh->group1nums[i] == MISSING_INT) ++missing;
    const char* refusal = nullptr;
    if (rows <= 3)
        refusal = "Must have at least 4 rows";
    else if (fresh->numgroups1 <= 1)
        refusal = "Must have at least two groups, and unknowns";
    else if (missing == 0)
        refusal = "No rows with missing group (\"?\") to classify";
    else if (rows - missing <= 2)
        refusal = "Too few rows in training set";
    if (refusal) {
        showError(refusal);
        mainForm->freearray(fresh);
    }
    return fresh;
}

void TclassifierForm::takeselection(TmyarrayP fresh, int missing) {
    arr = std::move(fresh);
    m = arr->numrows;
    n = arr->numcolumns;
    misscnt = missing;
}

void TclassifierForm::showclassification(const ClassifyResult& r) {
    knnGrid->clearContents();
    setgridsize(knnGrid, 2, misscnt + 1);
    setgridcell(knnGrid, 0, 0, "Row");
    setgridcell(knnGrid, 1, 0, "Group");
    for (std::size_t j = 0; j < r.unknowns.size(); ++j) {
        const int row = static_cast<int>(j) + 1, g = r.decided[j];
        setgridcell(knnGrid, 0, row, QString::fromStdString(arr->rownames[r.unknowns[j] - 1]));
        setgridcell(knnGrid, 1, row, g > 0 ? QString::fromStdString(arr->group1names[g - 1]) : QString());
    }
    jackLabel->setText(resultformat()(r.correct, 4));
}

}  // namespace stelk
