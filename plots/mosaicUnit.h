// The "Mosaic plot" window: a two- or three-way contingency table drawn as
// a square of 100 x 100 world units cut into tiles whose areas follow the
// counts, first into columns by one factor, then each column by the next.
#pragma once

#include <vector>

#include "forms/graphFrame.h"

class QCheckBox;
class QLabel;
class QRadioButton;
class QSlider;

namespace stelk {

// The most tiles a mosaic is drawn with: beyond some thousands they are too
// thin to see, and their names and values take seconds to place.
inline constexpr int mosttiles = 2000;

// The counts of a mosaic: the categories of its factors and, for every
// combination, whether a row gives it (a tile) and its count.
struct Tmosaictable {
    int dims = 2;                // 2 or 3 factors
    int N1 = 0, N2 = 0, N3 = 1;  // categories of the factors
    std::vector<double> counts;  // [(i * N2 + j) * N3 + k], from 0
    std::vector<char> present;   // the combination has a row
    QStringList names1, names2, names3;
    double count(int i, int j, int k = 1) const { return counts[index(i, j, k)]; }
    bool has(int i, int j, int k = 1) const { return present[index(i, j, k)] != 0; }
    std::size_t index(int i, int j, int k) const {
        return (static_cast<std::size_t>(i - 1) * N2 + (j - 1)) * N3 + (k - 1);
    }
};

// Reads the table from the selection: two data columns are a table of
// counts (rows by the two columns, missing cells 0), one data column with
// two or three group columns gives a count per combination of group codes;
// rows with a missing group code or count give no tile. Returns the message
// of a refused selection, or an empty text.
QString readmosaic(const Tmyarray& a, Tmosaictable& t);

class TmosaicForm : public TgraphFrame {
    Q_OBJECT
public:
    explicit TmosaicForm(QWidget* owner);

    QSlider* spacingTrack = nullptr;  // 0..5
    QLabel* Label1 = nullptr;
    QRadioButton* noneRadio = nullptr;
    QRadioButton* givenRadio = nullptr;
    QRadioButton* percentRadio = nullptr;
    QCheckBox* hidezeroCheck = nullptr;

    Tmosaictable table;
    int dims = 2;
    int N1 = 0, N2 = 0, N3 = 0, N4 = 0;

    void execute();
    void columnsplot() override;

private:
    QString annotation(double count, double total) const;
};

}  // namespace stelk
