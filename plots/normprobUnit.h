// The "Normal probability plot" window: the sorted values of each sample
// against the medians of the normal order statistics, a straight reference
// line per sample, the probability plot correlation coefficient in a report
// and the plotted pairs on a second tab.
#pragma once

#include "forms/graphFrame.h"

namespace stelk {

class TreportView;
class TvirtualGrid;
struct Tnormprobplot;

// One sample's probability plot: y the present values sorted ascending, M
// the normal order statistic medians (the standard normal quantiles of
// Filliben's plotting positions), rows the block row each sorted value came
// from. With n > 1 and both standard deviations above 0: the line through
// the means with slope s_y / s_M, and r = cov(M, y) / (s_M s_y).
struct Tnormprob {
    TarrayD M, y;
    TarrayI rows;
    bool zeroM = false, zeroY = false;  // a standard deviation is 0 (n > 1)
    // The values differ, but so little that their standard deviation
    // underflows to 0: there is no line, and the reason is not a spread of 0.
    bool tinyspread = false;
    bool hasline = false;
    double slope = 0, intercept = 0, r = 0;
};
Tnormprob computenormprob(const TarrayD& values, const TarrayI& rows);

class TnormprobForm : public TgraphFrame {
    Q_OBJECT
public:
    explicit TnormprobForm(QWidget* owner);

    TreportView* TMSFNCHTMLText1 = nullptr;
    // The Numbers tab: two columns per sample (the medians and the sorted
    // values), up to hundreds of thousands of cells, formatted as they are
    // shown. It takes the frame's place of the item grid of the same name.
    TvirtualGrid* TMSFNCGrid1 = nullptr;
    bool groupdata = false;  // the samples are the groups of one column

    void execute();
    void columnsplot() override;

private:
    // Shows a plot whose objects the graph holds: legend, report, the
    // Numbers tab (which takes the samples) and the range.
    void showplot(Tnormprobplot& plot);
};

}  // namespace stelk
