// Exact (Clopper-Pearson) 95 % intervals of several proportions, one per
// selected row (percentage and sample size), as a table and as a plot of
// the percentages with their intervals against the row names.
#pragma once

#include <memory>

#include "forms/analysiscommon.h"
#include "forms/analysisForm.h"
#include "numlib/arrays.h"

class QCheckBox;
class QTabWidget;

namespace stelk {

struct Tmyarray;
class grpaintbox;

// The refusal of a selection (column 1 percentages, column 2 sizes), or ""
// when it can be used.
QString multipropcheck(const TarrayDD& arr);

// Per row: the percentage, the integer part of the size, and the limits as
// proportions (MISSING when the percentage or the size is missing).
struct MultipropResult {
    TarrayD propvec, lovec, hivec;
    TarrayI nvec;
};
MultipropResult multipleprop(const TarrayDD& arr);

class TmultiplepropForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TmultiplepropForm(QWidget* owner);
    ~TmultiplepropForm() override;

    QTabWidget* TabControl1 = nullptr;
    grpaintbox* PaintBox1 = nullptr;
    QCheckBox* confidenceCheck = nullptr;
    QCheckBox* fenceCheck = nullptr;
    QCheckBox* flipCheck = nullptr;
    QPushButton* graphsetButton = nullptr;
    QTableWidget* TMSFNCGrid1 = nullptr;

    int M = 0;  // rows
    int N = 0;  // data columns
    TarrayD propvec, lovec, hivec;
    TarrayI nvec;

    void execute();
    void columnsplot();

protected:
    QWidget* currentOutput() const override;

private:
    std::unique_ptr<Tmyarray> arr;
};

}  // namespace stelk
