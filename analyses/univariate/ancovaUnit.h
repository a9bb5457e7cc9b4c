// One-way analysis of covariance: k groups, each a pair of adjacent
// columns (covariate x, response y), compared on their means adjusted to a
// common within-group slope, with the test of equal slopes, a scatter plot
// with each group's own line and a table of plain and adjusted means.
#pragma once

#include <memory>
#include <vector>

#include "analyses/univariate/twowayanovaCompute.h"
#include "app/selection.h"
#include "forms/analysisForm.h"

class QCheckBox;
class QTabWidget;

namespace stelk {

class TreportView;
class grpaintbox;
struct grcontext;

struct AncovaGroup {
    TarrayD x, y;  // rows 1..Nall; a row counts when both are present
    QString name;  // the y column's name
};

struct AncovaInput;

struct AncovaResult {
    int k = 0, N = 0;
    TarrayI n;                 // pairs of each group
    TarrayD intercepts, slopes;  // each group's own line
    TarrayD xmin, xmax;        // extent of each group's present x values
    double bwg = 0;            // common within-group slope
    AnovaLine means, error;    // adjusted means (tested) and adjusted error
    double sstotal = 0;        // adjusted total, df N - 2
    double Fslopes = 0, pslopes = 0;
    QString report;
    GridTable groups;          // "Mean", "Adjusted mean", "Slope" per group
};

// The analysis, its report and the groups table. Refusals (a group with
// fewer than three pairs, with all x equal, or a pooled residual of zero)
// throw StelkError with the message.
AncovaResult computeancova(const std::vector<AncovaGroup>& groups, const NumFormat& fmt);

class TancovaForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TancovaForm(QWidget* owner);
    ~TancovaForm() override;

    QTabWidget* TabControl1 = nullptr;
    TreportView* ancova_HTMLText = nullptr;
    grpaintbox* PaintBox1 = nullptr;
    QCheckBox* labelsCheck = nullptr;
    QPushButton* graphsetButton = nullptr;
    QTableWidget* TMSFNCGrid1 = nullptr;

    int N2 = 0;   // groups
    int err = 0;  // set when the analysis refused the data
    TarrayI Nall, Nnonmiss;
    TarrayD slopes;
    double bwg = 0;

    void execute();
    void columnsplot();
    void filltable(const GridTable& table);

protected:
    QWidget* currentOutput() const override;

private:
    // The plot of the shown results; `made`: its objects, made with them
    // in the background, else they are made now.
    void showplot(grcontext* made);
    // The groups, names and symbols of the selection the shown results
    // were computed from; null before the first results.
    std::shared_ptr<const AncovaInput> input_;
    AncovaResult last_;
};

}  // namespace stelk
