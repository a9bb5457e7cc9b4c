// The "Box plot" window: samples side by side (the selected columns, or one
// column split by one or two group columns) as a bar chart of means, box
// plots, means with whiskers, jittered points, boxes with jitter, violins,
// or violins with a narrow box.
#pragma once

#include <array>

#include "forms/graphFrame.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QSlider;

namespace stelk {

// The plot types in the order of the type list.
enum class boxplottype { barchart, boxplot, meanwhisker, jitter, boxjitter, violin, violinbox };
inline constexpr std::array<const char*, 7> boxplottypenames = {
    "Bar chart", "Box plot", "Mean and whisker", "Jitter plot", "Box and jitter", "Violin plot", "Violin and box"};

// Levels of a violin's outline.
inline constexpr int violinlevels = 200;

// The outline of a violin of the values vals[1..m] with kernel bandwidth
// h > 0 and width w: levels[i] = min + (i - 1)(max - min)/199 for i =
// 1..200 and halfwidths[i] = 0.4 w d_i / max d, d_i the sum over the values
// v of exp(-((levels[i] - v)/h)^2 / 2). The sum runs along the evenly spaced
// levels by a product recurrence (three exponentials per value), so a
// million values take a fraction of a second; it agrees with the direct sum
// to about 1e-13 relative.
void violinoutline(const TarrayD& vals, double h, double w, TarrayD& levels, TarrayD& halfwidths);

// Whisker half-length of the bar and mean plots: the sample standard
// deviation of vals, times 1.96 for the 95 % interval, divided by sqrt(m)
// for the standard error (m the number of values averaged).
double whiskerlength(const TarrayD& vals, bool conf95, bool stderror);

class TboxplotForm : public TgraphFrame {
    Q_OBJECT
public:
    explicit TboxplotForm(QWidget* owner);

    QComboBox* typeComboBox = nullptr;
    QGroupBox* GroupBox1 = nullptr;  // "Whisker type"
    QCheckBox* stderrCheck = nullptr;
    QCheckBox* stdevCheck = nullptr;
    QGroupBox* GroupBox2 = nullptr;  // "Whisker length"
    QRadioButton* onesigmaRadio = nullptr;
    QRadioButton* conf95Radio = nullptr;
    QCheckBox* notchCheck = nullptr;
    QCheckBox* outlierCheck = nullptr;
    QGroupBox* quartileGroup = nullptr;
    QRadioButton* roundingButton = nullptr;
    QRadioButton* interpolButton = nullptr;
    QSlider* jitterTrack = nullptr;
    QLabel* jitterLabel = nullptr;
    QSlider* widthTrack = nullptr;
    QLabel* widthLabel = nullptr;
    QCheckBox* wScaleCheck = nullptr;
    QCheckBox* flipCheck = nullptr;
    QCheckBox* xposCheck = nullptr;
    QCheckBox* connectCheck = nullptr;

    TcolumnsP columns2;            // the selection as fetched (its group lists and counts)
    bool groupdata = false;        // columns is one column split into more than one sample
    bool twogroupcolumns = false;  // two group columns and a split: clustered layout
    int numberofgroups = 1, numberof2groups = 1;

    void execute();
    void columnsplot() override;

protected:
    void releasedata() override;

private:
    // The rows' symbols and names as the graph takes them, made once per run.
    QStringList rowsymbols, rownames;

    void enableoptions(boxplottype type);
};

}  // namespace stelk
