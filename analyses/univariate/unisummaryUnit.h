// Summary statistics of one or several samples, with bootstrap confidence
// limits. The compute half works on plain sorted samples; the window reads
// the selection, runs it and fills the grid.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "forms/analysisForm.h"
#include "numlib/arrays.h"

class QCheckBox;
class QComboBox;
class QSpinBox;
class QTableWidget;

namespace stelk {

struct Tcolumns;

// The seventeen rows of the grid, in order (row index = array index + 1).
enum SummaryRow { rowN = 1, rowMin, rowMax, rowSum, rowMean, rowSE, rowVar, rowSD, rowMedian, rowP25, rowP75,
                  rowMode, rowSkew, rowKurt, rowGeomean, rowHarmmean, rowCV };
extern const std::array<const char*, 18> summaryRowCaptions;  // [1..17]

enum class BootType { Simple = 0, Percentile = 1, BCa = 2 };
extern const std::array<const char*, 3> bootTypeCaptions;

struct SummaryOptions {
    bool bootstrap = false;            // add the confidence-limit columns
    BootType boottype = BootType::Simple;  // method of the limits
    int bootn = 9999;                  // bootstrap replicates, 0..99999
};

// The statistics of one sorted sample; values[rowN..rowCV]. Mode is MISSING
// when there is no single mode.
struct SampleSummary {
    int n = 0;
    std::array<double, 18> values{};
};

// The statistics of a sample sorted ascending (slots 1..n, no missing values).
SampleSummary summarystats(const TarrayD& sorted);
// The mode of a sorted sample, or MISSING when no value occurs most often
// alone (also when no value occurs twice).
double vec_mode(const TarrayD& sorted);
// The jackknife acceleration of one statistic's leave-one-out values.
double bcavalue(const TarrayD& jack);

// 95 % limits for each row; `present[row]` false where the limit cells stay
// empty (Min, Max, Mode).
struct SummaryLimits {
    std::array<double, 18> lower{}, upper{};
    std::array<bool, 18> present{};
};

// Called every 1000 replicates with the replicate number; drawing from the
// library's shared stream.
using BootProgress = std::function<void(int replicate)>;
SummaryLimits bootstraplimits(const TarrayD& sorted, const SampleSummary& point, BootType type, int B,
                              const BootProgress& progress = {});

// The samples of a selection: one per data column, or one per group (or
// group pair) of a single data column. Each is sorted, without missing
// values; a sample with no number is empty.
struct SummarySample {
    QString name;
    TarrayD sorted;
};
std::vector<SummarySample> summarysamples(const Tcolumns& cols);

// One sample's column (or three columns with the bootstrap) of the grid.
struct SummaryColumn {
    QString name;
    SampleSummary stats;
    SummaryLimits limits;  // with the bootstrap only
};

// The whole table of one computation: the samples of the selection, their
// statistics and, when the options ask for it, their bootstrap limits.
// progress(percent) is told the share done, between samples and every 1000
// replicates.
std::vector<SummaryColumn> summarycolumns(const Tcolumns& cols, const SummaryOptions& opt,
                                          const std::function<void(int percent)>& progress = {});

class TunisummaryForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TunisummaryForm(QWidget* owner);
    ~TunisummaryForm() override;

    QTableWidget* univarGrid = nullptr;
    QCheckBox* bootCheck = nullptr;
    QComboBox* bootComb = nullptr;
    QSpinBox* bootnNumber = nullptr;
    QPushButton* computeButton = nullptr;

    void execute();
    void compute();

private:
    void fillgrid(const std::vector<SummaryColumn>& table, const SummaryOptions& opt);

    // Shared with the computation that runs in the background.
    std::shared_ptr<const Tcolumns> columns;
};

}  // namespace stelk
