// The data of the 3D landmark tests: twelve specimens of eight landmarks in
// three dimensions (a box of 4 x 3 x 2 with noise, an allometric change
// with size and an offset of group 2), drawn once with
// numpy.random.default_rng(29) and stored as printed, with their sizes and
// two groups of six; and fifteen specimens of five positive measurements
// for multivariate allometry (numpy.random.default_rng(205): each the
// power 1, 1.3, 0.8, 1.1, 0.6 of a common size, with noise).
#pragma once

#include <string>
#include <vector>

#include "app/selection.h"
#include "morphfixture.h"

namespace stelk::test {

inline const std::vector<std::vector<double>> kLandmarks3d = {
    {-0.146, 0.047, 0.075, 4.118, -0.047, -0.098, 3.759, 3.134, 0.181, -0.105, 3.003, -0.227, -0.141, -0.068, 1.946, 3.95, 0.079, 2.032, 3.956, 3.233, 2.261, 0.185, 3.28, 2.106},
    {0.06, -0.146, 0.11, 3.88, 0.031, -0.038, 4.091, 3.205, 0.13, -0.09, 3.039, -0.085, -0.392, -0.476, 1.943, 4.143, -0.121, 2.011, 4.202, 2.906, 2.241, 0.209, 3.41, 2.149},
    {-0.261, 0.021, -0.193, 4.034, -0.021, -0.061, 4.077, 2.784, 0.026, 0.24, 3.112, -0.143, -0.002, -0.091, 2.061, 3.831, 0.033, 1.982, 3.873, 3.101, 2.186, 0.167, 2.776, 2.051},
    {0.031, -0.022, -0.026, 4.046, 0.083, -0.094, 4.036, 2.97, -0.072, 0.023, 2.919, -0.24, -0.119, -0.286, 2.112, 3.939, 0.095, 1.737, 4.207, 3.076, 1.885, 0.277, 3.01, 1.871},
    {0.017, 0.044, 0.12, 4.297, -0.11, -0.197, 4.009, 2.851, -0.215, 0.055, 3.193, -0.023, 0.067, 0.182, 1.952, 4.211, 0.072, 1.902, 4.248, 2.87, 1.735, -0.016, 2.725, 2.047},
    {0.02, -0.001, 0.033, 4.122, -0.272, 0.033, 3.977, 3.269, -0.134, 0.202, 3.142, -0.014, 0.205, 0.284, 2.151, 4.177, 0.054, 2.114, 3.893, 2.847, 1.893, -0.157, 2.665, 2.177},
    {-0.198, 0.045, 0.057, 4.018, 0.165, -0.259, 4.016, 2.798, -0.188, 0.076, 3.05, 0.071, -0.082, 0.188, 1.929, 4.272, 0.117, 1.898, 4.025, 2.754, 2.06, 0.266, 2.874, 1.94},
    {0.088, 0.152, -0.097, 4.085, 0.098, -0.062, 4.179, 2.971, 0.015, 0.052, 2.968, 0.003, -0.031, 0.022, 1.996, 4.098, -0.015, 1.836, 3.89, 2.921, 1.991, 0.24, 3.05, 1.667},
    {0.298, 0.041, -0.048, 4.153, 0.004, -0.159, 4.089, 3.055, 0.057, 0.244, 2.866, 0.048, -0.07, -0.257, 1.771, 4.134, 0.047, 1.774, 4.002, 2.99, 2.121, 0.246, 3.013, 1.924},
    {0.082, 0.051, -0.07, 4.285, 0.161, -0.365, 4.066, 3.007, -0.109, 0.241, 3.025, 0.037, 0.261, 0.108, 2.073, 4.321, 0.218, 1.736, 3.985, 2.815, 1.977, 0.019, 2.641, 1.938},
    {0.126, -0.261, 0.155, 4.231, -0.003, -0.001, 4.037, 3.052, 0.075, 0.081, 3.031, -0.332, 0.074, -0.045, 2.062, 4.031, -0.098, 1.879, 4.186, 2.834, 1.826, 0.091, 3.194, 1.873},
    {0.113, -0.02, -0.125, 4.103, 0.06, -0.301, 4.062, 3.004, 0.048, 0.144, 2.791, -0.349, -0.129, -0.232, 2.072, 4.152, 0.151, 1.885, 4.216, 3.065, 2.188, 0.3, 3.278, 1.865},
};
inline const std::vector<double> kSizes3d = {12.61, 14.72, 11.09, 11.14, 7.31, 7.68, 8.81, 10.69, 12.33, 5.47, 10.61, 14.66};
inline const std::vector<int> kGroups3d = {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2};
inline const std::vector<std::vector<double>> kAllometry = {
    {7.908, 5.387, 9.705, 2.128, 8.095},
    {3.949, 2.592, 5.082, 1.161, 6.193},
    {6.356, 4.906, 7.986, 2.016, 8.552},
    {3.831, 2.282, 5.035, 1.105, 5.903},
    {4.893, 3.314, 6.878, 1.42, 6.274},
    {3.87, 2.289, 4.849, 0.927, 5.814},
    {4.54, 3.724, 6.335, 1.452, 7.594},
    {3.524, 2.016, 4.42, 0.951, 5.378},
    {4.99, 3.154, 6.48, 1.324, 7.506},
    {7.368, 5.932, 8.519, 2.256, 9.352},
    {7.299, 5.959, 8.954, 2.23, 8.681},
    {6.004, 4.239, 7.28, 1.558, 7.244},
    {5.369, 3.371, 6.637, 1.451, 7.436},
    {7.225, 5.105, 8.754, 2.143, 8.562},
    {7.304, 5.886, 8.039, 2.101, 8.761},
};

// The coordinate names x1, y1, z1, x2, ...
inline std::string coordname(int j) { return std::string(1, "xyz"[(j - 1) % 3]) + std::to_string((j - 1) / 3 + 1); }

// The first `landmarks` landmarks as a selection (rows r1..r12), with the
// groups A and B when grouped; with size, the sizes come first as column
// "size".
inline Tmyarray block3d(bool grouped, bool size = false, int landmarks = 8) {
    std::vector<std::string> names;
    if (size) names.push_back("size");
    for (int j = 1; j <= 3 * landmarks; ++j) names.push_back(coordname(j));
    return specimenblock(kLandmarks3d, size ? &kSizes3d : nullptr, grouped ? &kGroups3d : nullptr, names);
}

class Landmark3dWindowTest : public SheetWindowTest {
protected:
    // Rows of values into the sheet from column `first` on, under the given
    // column names, with the row names r1, r2, ...; returns the last column.
    int fillrows(int first, const std::vector<std::vector<double>>& rows, const std::vector<std::string>& names) {
        TSheet& s = form->currentSheet();
        for (std::size_t j = 0; j < names.size(); ++j) {
            const int col = first + static_cast<int>(j);
            s.setCell(col, 2, names[j]);
            std::vector<double> v;
            for (const auto& row : rows) v.push_back(row[j]);
            fill(col, v);
        }
        for (std::size_t i = 0; i < rows.size(); ++i) s.setCell(3, 3 + static_cast<int>(i), "r" + std::to_string(i + 1));
        return first + static_cast<int>(names.size()) - 1;
    }
    // The 3D landmarks from column `first` on, after a group column when
    // grouped and a size column when sized; returns the last column.
    int fill3d(int first, bool grouped, bool size, int landmarks = 8) {
        const Tmyarray a = block3d(false, size, landmarks);
        std::vector<std::vector<double>> rows;
        for (int i = 1; i <= a.numrows; ++i) {
            std::vector<double> r;
            for (int j = 1; j <= a.numcolumns; ++j) r.push_back(a.arr[i][j]);
            rows.push_back(r);
        }
        int col = first;
        if (grouped) {
            TSheet& s = form->currentSheet();
            s.setCell(col, 1, "Group");
            for (int i = 0; i < 12; ++i) s.setCell(col, 3 + i, kGroups3d[static_cast<std::size_t>(i)] == 1 ? "A" : "B");
            ++col;
        }
        return fillrows(col, rows, a.colnames);
    }
};

}  // namespace stelk::test
