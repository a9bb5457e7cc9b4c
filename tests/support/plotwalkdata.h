// Small sheets for the Plot menu's windows, one per command, that the
// option walk and the figure check both open them on: each column from
// grid column 4, its name first, with the empty cells and odd values
// (a missing value, a negative, zero) that the windows must take.
#pragma once

#include <QStringList>
#include <string>
#include <vector>

namespace stelk::test {

struct Twalkcase {
    const char* caption;
    std::vector<std::vector<std::string>> columns;  // from grid column 4, first entry the name
    // Messages the window may give for these data while options change.
    QStringList allowed;
};

inline const Twalkcase plotwalkcases[] = {
    {"Barchart/Boxplot",
     {{"a", "4.2", "1.5", "9.8", "", "7.1", "2.6", "5.9", "30"}, {"b", "3", "4", "5", "6", "7", "8", "9", "10"}},
     {}},
    {"Pie chart", {{"a", "3", "1", "2", "5"}, {"b", "1", "", "4", "2"}}, {}},
    {"Stacked chart", {{"x", "1", "2", "4", "7"}, {"a", "3", "1", "2", "5"}, {"b", "-1", "", "4", "2"}}, {}},
    {"Percentiles", {{"a", "4.2", "1.5", "9.8", "", "7.1"}, {"b", "3", "4", "5", "6", "7"}}, {}},
    {"Normal probability plot", {{"a", "4.2", "1.5", "9.8", "", "7.1"}, {"b", "3", "4", "5", "6", "7"}}, {}},
    {"Ternary plot",
     {{"a", "1", "0", "0", "1", "2", "3", "1"},
      {"b", "0", "1", "0", "1", "2", "1", "4"},
      {"c", "0", "0", "1", "1", "2", "2", "1"},
      {"v", "5", "7", "9", "4", "6", "", "8"}},
     {}},
    {"Bubble plot", {{"x", "1", "2", "3", "4", "5"}, {"y", "2", "1", "4", "3", "5"}, {"z", "5", "0", "-1", "9", ""}},
     {}},
    {"Matrix plot", {{"a", "1", "2", "", "4"}, {"b", "5", "1e7", "3", "2"}, {"c", "0", "2", "8", "1"}}, {}},
    {"Mosaic plot", {{"a", "10", "30", "0"}, {"b", "30", "10", "5"}}, {}},
    {"Venn diagram", {{"A", "1", "1", "0", "1", "0"}, {"B", "0", "1", "1", "1", "0"}, {"C", "1", "0", "1", "1", "0"}},
     {}},
    {"Radar chart", {{"a", "3", "1", "2", "5"}, {"b", "1", "", "4", "2"}, {"c", "2", "2", "2", "2"}}, {}},
    {"Polar plot", {{"angle", "0", "90", "200", "", "300"}, {"radius", "1", "2", "-1", "3", "0.5"}}, {}},
    {"Vector plot",
     {{"x", "0", "1", "2", "3"}, {"y", "0", "1", "0", "1"}, {"u", "1", "90", "-1", "45"}, {"v", "1", "2", "0.5", "1"}},
     {}},
    {"Network plot",
     {{"a", "5", "4", "0", "1", "9", "3"},
      {"b", "3", "2", "6", "5", "1", "2"},
      {"c", "0", "1", "7", "6", "0", "3"},
      {"d", "2", "3", "1", "0", "4", "4"}},
     // Indices that these counts do not suit say so.
     {"*"}},
    {"Scatter/bubble/line",
     {{"x", "1", "2", "3", "4", "5"}, {"y", "2", "1", "4", "3", "5"}, {"z", "5", "0", "1", "9", "2"},
      {"w", "1", "2", "3", "4", "5"}},
     {}},
    {"Surface plot", {{"a", "1", "2", "3"}, {"b", "2", "", "4"}, {"c", "3", "4", "6"}}, {}},
    {"Parametric surface",
     {{"x1", "0", "0", "0"}, {"y1", "0", "1", "2"}, {"z1", "1", "2", "1"}, {"x2", "1", "1", "1"}, {"y2", "0", "1", "2"},
      {"z2", "2", "3", "2"}},
     {}},
};

}  // namespace stelk::test
