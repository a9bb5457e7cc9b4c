// The landmark data shared by the morphometrics tests: twelve specimens of
// five two-dimensional landmarks in two groups of six, with a size each
// (drawn once with numpy.random.default_rng(7): a pentagon, noise, a size
// effect and a group offset; the values are stored as printed), as a
// selection record and written into a sheet.
#pragma once

#include <QApplication>
#include <QClipboard>
#include <QTabWidget>
#include <string>
#include <vector>

#include "app/selection.h"
#include "forms/tabbedForm.h"
#include "sheetfill.h"

namespace stelk::test {

inline const std::vector<std::vector<double>> kLandmarks = {
    {0.026, -0.233, 4.055, 0.174, 3.726, 2.917, -0.475, 2.709, 1.571, 4.504},
    {-0.317, 0.068, 4.238, -0.047, 3.569, 2.965, -0.012, 3.128, 1.717, 4.579},
    {-0.245, -0.202, 4.403, -0.202, 4.13, 3.29, -0.146, 3.041, 2.097, 4.654},
    {-0.306, 0.019, 4.202, -0.387, 4.077, 2.961, -0.16, 3.431, 2.122, 4.063},
    {0.019, 0.144, 3.853, 0.171, 3.883, 3.117, 0.36, 2.781, 2.001, 4.284},
    {0.032, -0.297, 4.042, -0.049, 4.412, 3.38, -0.331, 2.895, 2.255, 4.189},
    {0.184, -0.024, 4.367, 0.172, 3.971, 2.784, 0.237, 3.257, 2.069, 4.177},
    {0.388, -0.03, 4.411, -0.279, 4.458, 2.969, 0.592, 3.244, 2.374, 4.828},
    {0.215, 0.263, 4.447, 0.146, 4.126, 3.161, -0.122, 2.565, 2.298, 4.424},
    {0.341, 0.561, 4.076, -0.156, 4.335, 3.115, 0.256, 2.941, 2.468, 4.614},
    {0.042, -0.02, 4.21, -0.264, 4.266, 2.736, 0.543, 2.999, 2.273, 4.254},
    {0.27, -0.499, 3.906, 0.091, 3.657, 3.156, -0.137, 3.134, 2.033, 4.584}};
inline const std::vector<double> kSizes = {11.25, 13.97, 12.76, 7.25, 8.0,  13.74,
                                           5.05,  13.21, 12.97, 9.68, 8.03, 7.78};
inline const std::vector<int> kGroups = {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2};

// A selection of specimens r1, r2, ...: each row's sizes (when given) then
// its coordinates, under the given column names; with groups, the codes
// 1 and 2 as the groups A and B.
inline Tmyarray specimenblock(const std::vector<std::vector<double>>& coords, const std::vector<double>* sizes,
                              const std::vector<int>* groups, const std::vector<std::string>& names) {
    Tmyarray a;
    const int M = static_cast<int>(coords.size()), N = static_cast<int>(names.size());
    a.numrows = M;
    a.numcolumns = N;
    a.arr = TarrayDD(M + 1, N + 1, 0.0);
    for (int i = 1; i <= M; ++i) {
        const std::size_t r = static_cast<std::size_t>(i - 1);
        int j = 1;
        if (sizes) a.arr[i][j++] = (*sizes)[r];
        for (int c = 0; j <= N; ++c) a.arr[i][j++] = coords[r][static_cast<std::size_t>(c)];
        a.rownames.push_back("r" + std::to_string(i));
        a.rowsymbols.push_back("Dot");
    }
    a.colnames = names;
    a.rowcolors = TarrayCol(M + 1, 0xFF000000u);
    a.group1nums = TarrayI(M + 1, 1);
    a.numgroups1 = 1;
    a.group1names = {"All"};
    if (groups) {
        a.numgroups1 = 2;
        a.group1names = {"A", "B"};
        for (int i = 1; i <= M; ++i) a.group1nums[i] = (*groups)[static_cast<std::size_t>(i - 1)];
    }
    return a;
}

// The landmarks as a selection (columns c1..c10, rows r1..r12), with the
// groups A and B when grouped; with size, the sizes come first as column
// "size".
inline Tmyarray landmarkblock(bool grouped, bool size = false) {
    std::vector<std::string> names;
    if (size) names.push_back("size");
    for (int j = 1; j <= 10; ++j) names.push_back("c" + std::to_string(j));
    return specimenblock(kLandmarks, size ? &kSizes : nullptr, grouped ? &kGroups : nullptr, names);
}

class LandmarkWindowTest : public SheetWindowTest {
protected:
    // The landmarks from sheet column first on (names c1..c10), optionally
    // after a size column and after a group column; returns the last column.
    int filllandmarks(int first, bool grouped, bool size) {
        TSheet& s = form->currentSheet();
        int col = first;
        if (grouped) {
            s.setCell(col, 1, "Group");
            for (int i = 0; i < 12; ++i) s.setCell(col, 3 + i, kGroups[static_cast<std::size_t>(i)] == 1 ? "A" : "B");
            ++col;
        }
        if (size) {
            s.setCell(col, 2, "size");
            fill(col++, kSizes);
        }
        for (int j = 0; j < 10; ++j, ++col) {
            s.setCell(col, 2, "c" + std::to_string(j + 1));
            std::vector<double> v;
            for (const auto& row : kLandmarks) v.push_back(row[static_cast<std::size_t>(j)]);
            fill(col, v);
        }
        for (int i = 0; i < 12; ++i) s.setCell(3, 3 + i, "r" + std::to_string(i + 1));
        return col - 1;
    }
};

}  // namespace stelk::test
