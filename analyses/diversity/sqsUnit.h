// Shareholder quorum subsampling (Alroy, Paleobiology 36 (2010) 1): the
// richness of a subsample drawn individual by individual until the taxa
// seen carry a fixed share (the quorum) of the estimated frequency coverage,
// averaged (geometric mean) over many random trials.
#pragma once

#include <functional>

#include <QString>
#include <vector>

#include "app/selection.h"
#include "forms/analysisForm.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace stelk {

struct SqsOptions {
    double quota = 0.5;              // the quorum q, 0 < q < 1
    int trials = 1000;               // random trials T
    bool ignoreSingletons = false;   // singletons add no coverage
    bool ignoreDominant = false;     // the most abundant taxon adds no coverage
};

struct SqsColumn {
    long long N = 0;        // individuals
    int S = 0;              // taxa
    bool hasu = false;      // Good's u is defined (N > 0)
    double u = 0;           // Good's u
    bool hassqs = false;    // some trial counted a taxon
    double sqs = 0;         // S_SQS
};

struct SqsResult {
    std::vector<SqsColumn> columns;  // the columns computed, in order (the last may be incomplete)
    QString error;                   // the message that stopped the computation
};

// counts: per column the cells (slots 1..); a taxon is a known value whose
// truncated count is at least 1. Draws from the platform's generator.
// A sample of more than largestcounttotal individuals is refused with
// StelkError(toolargetext): the trials draw from an urn of them all.
// progress is called at a steady pace and may stop the trials.
SqsResult computesqs(const std::vector<TarrayD>& counts, const SqsOptions& opt,
                     const std::function<void(int)>& progress = {});

class TsqsForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TsqsForm(QWidget* owner);
    ~TsqsForm() override;

    QTableWidget* sqsGrid = nullptr;
    QLineEdit* quotaNumber = nullptr;
    QSpinBox* trialsNumber = nullptr;
    QCheckBox* singletonCheck = nullptr;
    QCheckBox* dominantCheck = nullptr;
    QPushButton* computeButton = nullptr;

    void execute();
    void compute();

private:
    TcolumnsP columns;
    int ncols = 0;
};

}  // namespace stelk
