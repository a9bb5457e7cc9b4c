// Fixtures and helpers shared by the distance catalogue tests.
#pragma once

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "numlib/arrays.h"
#include "numlib/nlmessage.h"

namespace stelk::disttest {

inline constexpr double NA = MISSING;

inline TarrayDD matrix(std::initializer_list<std::initializer_list<double>> rows) {
    const std::size_t n = rows.size(), m = rows.begin()->size();
    TarrayDD a(n + 1, m + 1);
    std::size_t i = 0;
    for (const auto& r : rows) {
        ++i;
        std::size_t j = 0;
        for (double v : r) a(i, ++j) = v;
    }
    return a;
}

// The lower triangle in the order of R's dist objects and SciPy's condensed
// form: (2,1), (3,1), ..., (n,1), (3,2), ..., (n,n-1).
inline std::vector<double> lowerbycolumn(const TarrayDD& d, int n) {
    std::vector<double> v;
    for (int j = 1; j <= n; ++j)
        for (int i = j + 1; i <= n; ++i) v.push_back(d(i, j));
    return v;
}

// Sequences as the sheet stores them (A 1, T 2, C 3, G 4, gap missing).
inline TarrayDD sequences(const std::vector<std::string>& s) {
    TarrayDD a(s.size() + 1, s[0].size() + 1);
    for (std::size_t i = 0; i < s.size(); ++i)
        for (std::size_t j = 0; j < s[i].size(); ++j) {
            const char c = s[i][j];
            a(i + 1, j + 1) = c == 'A' ? 1 : c == 'T' ? 2 : c == 'C' ? 3 : c == 'G' ? 4 : NA;
        }
    return a;
}

// Records every library message for the lifetime of the object.
class MessageRecorder {
public:
    MessageRecorder() {
        previous_ = setNlMessageSink([this](const std::string& s) { messages.push_back(s); });
    }
    ~MessageRecorder() { setNlMessageSink(previous_); }
    std::vector<std::string> messages;

private:
    NlMessageSink previous_;
};

// Abundances of five samples over six taxa, and the same with three entries
// missing.
inline TarrayDD abundances() {
    return matrix({{5, 0, 3, 2, 0, 1}, {2, 1, 0, 4, 3, 0}, {0, 0, 7, 1, 1, 2}, {8, 2, 1, 0, 0, 4},
                   {1, 6, 0, 3, 2, 2}});
}
inline TarrayDD abundancesNA() {
    return matrix({{5, NA, 3, 2, 0, 1}, {2, 1, 0, 4, 3, 0}, {0, 0, 7, 1, NA, 2},
                   {NA, 2, 1, 0, 0, 4}, {1, 6, 0, 3, 2, 2}});
}
// Measurements of eight specimens, with negative values; the second has two
// entries missing.
inline TarrayDD measurements() {
    return matrix({{1.2, 3.4, -0.5}, {2.8, 1.1, 0.7}, {-0.3, 2.2, 1.9}, {4.1, 0.5, -1.2},
                   {0.9, -1.4, 2.6}, {3.3, 2.7, 0.1}, {2.0, 0.3, 1.1}, {-1.1, 1.7, 0.4}});
}
inline TarrayDD measurementsNA() {
    TarrayDD a = measurements();
    a(2, 1) = NA;
    a(7, 3) = NA;
    return a;
}
inline const std::vector<std::string> alignment = {
    "ACGTACGTTACGGACTTAGC", "ACGTTCGAAACGGACTCAGC", "GCGTAC-TTATGGACTTGGC",
    "ACATACGTCACGG-CTTAGA"};

}  // namespace stelk::disttest
