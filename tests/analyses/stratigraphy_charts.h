// Range charts for the unitary associations tests: hand-made ones from
// rows of presence strings, and random ones drawn from true ranges in time
// sampled with gaps in several sections, with optional marker beds and
// hard superpositions.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "analyses/stratigraphy/unitaryCompute.h"
#include "app/selection.h"

namespace stelk::test {

// A selection as getarray makes it: rows[k] = {section name, row name,
// presences}, presences a string of '1' (present), '0' (absent) and '.'
// (an empty cell) per taxon; taxa named t1, t2, ... unless names are given.
inline Tmyarray chartof(const std::vector<std::array<std::string, 3>>& rows,
                        std::vector<std::string> names = {}) {
    Tmyarray d;
    const int N = static_cast<int>(rows.front()[2].size());
    if (names.empty())
        for (int t = 1; t <= N; ++t) names.push_back("t" + std::to_string(t));
    d.numrows = static_cast<int>(rows.size());
    d.numcolumns = N;
    d.numgroups = 1;
    d.colnames = names;
    d.arr = TarrayDD(rows.size() + 1, static_cast<std::size_t>(N) + 1);
    d.group1nums = TarrayI(rows.size() + 1);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& [section, name, cells] = rows[r];
        auto at = std::find(d.group1names.begin(), d.group1names.end(), section);
        if (at == d.group1names.end()) {
            d.group1names.push_back(section);
            at = d.group1names.end() - 1;
        }
        d.group1nums[r + 1] = static_cast<int>(at - d.group1names.begin()) + 1;
        d.rownames.push_back(name);
        for (int t = 1; t <= N; ++t) {
            const char c = cells[static_cast<std::size_t>(t) - 1];
            d.arr[r + 1][static_cast<std::size_t>(t)] = c == '.' ? MISSING : c - '0';
        }
    }
    d.numgroups1 = static_cast<int>(d.group1names.size());
    return d;
}

struct randomchart {
    Tmyarray data;
    UAoptions options;
};

// Taxa live over random spans of time 0..100; each section samples a window
// of time at random levels (youngest on top) and finds a living taxon with
// probability 0.7 (and a dead one with probability 0.04). Marker beds are dated horizons named in some sections by
// the sample just above or just below; hard superpositions name random
// pairs, now and then a taxon that is not among the columns.
// Busy charts have more taxa, sections and stray finds, so that their clique
// graphs hold cycles.
inline randomchart makerandomchart(std::mt19937& rng, bool markers, bool hard, bool busy = false) {
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
    const int N = busy ? uniform(16, 30) : uniform(4, 16);
    const int S = busy ? uniform(3, 6) : uniform(2, 4);
    const double stray = busy ? 0.1 : 0.04;
    std::vector<int> born(static_cast<std::size_t>(N) + 1), died(static_cast<std::size_t>(N) + 1);
    for (int t = 1; t <= N; ++t) {
        const int a = uniform(0, 100), b = uniform(0, 100);
        born[static_cast<std::size_t>(t)] = std::min(a, b);
        died[static_cast<std::size_t>(t)] = std::max(a, b) + uniform(5, 30);
    }
    std::vector<std::array<std::string, 3>> rows;
    std::vector<std::vector<int>> times(static_cast<std::size_t>(S));
    for (int s = 0; s < S; ++s) {
        const int from = uniform(0, 50), to = uniform(60, 130), levels = uniform(3, 9);
        std::vector<int>& ts = times[static_cast<std::size_t>(s)];
        for (int k = 0; k < levels; ++k) ts.push_back(uniform(from, to));
        std::sort(ts.begin(), ts.end());
        ts.erase(std::unique(ts.begin(), ts.end()), ts.end());
        // Youngest (largest time) on top.
        std::reverse(ts.begin(), ts.end());
        for (std::size_t k = 0; k < ts.size(); ++k) {
            std::string cells;
            for (int t = 1; t <= N; ++t) {
                const bool alive = born[static_cast<std::size_t>(t)] <= ts[k] && ts[k] <= died[static_cast<std::size_t>(t)];
                // Now and then a stray find outside the true range (reworked
                // or misidentified), which makes the sections disagree.
                const bool found = alive ? chance(0.7) : chance(stray);
                cells += found ? '1' : (chance(0.1) ? '.' : '0');
            }
            rows.push_back({"S" + std::to_string(s + 1), "S" + std::to_string(s + 1) + "-" + std::to_string(k + 1), cells});
        }
    }
    randomchart c;
    c.data = chartof(rows);
    if (markers) {
        const int beds = uniform(1, 3);
        for (int m = 1; m <= beds; ++m) {
            const int when = uniform(40, 90);
            for (int s = 0; s < S; ++s) {
                if (!chance(0.7)) continue;
                const std::vector<int>& ts = times[static_cast<std::size_t>(s)];
                const std::string sec = "S" + std::to_string(s + 1) + "-";
                // The sample just above the bed (younger) or just below it.
                int above = -1, below = -1;
                for (std::size_t k = 0; k < ts.size(); ++k) {
                    if (ts[k] > when) above = static_cast<int>(k);
                    if (ts[k] <= when && below < 0) below = static_cast<int>(k);
                }
                if (chance(0.5) && above >= 0)
                    c.options.markers.push_back({"", sec + std::to_string(above + 1), "m" + std::to_string(m)});
                else if (below >= 0)
                    c.options.markers.push_back({sec + std::to_string(below + 1), "", "m" + std::to_string(m)});
            }
        }
    }
    if (hard) {
        const int pairs = uniform(1, 3);
        for (int k = 0; k < pairs; ++k) {
            const std::string a = chance(0.1) ? "nobody" : "t" + std::to_string(uniform(1, N));
            const std::string b = "t" + std::to_string(uniform(1, N));
            // Two taxa given above each other are refused before computing.
            const bool reverse = std::any_of(c.options.hard.begin(), c.options.hard.end(),
                                             [&](const auto& h) { return h[0] == b && h[1] == a; });
            if (!reverse) c.options.hard.push_back({a, b});
        }
    }
    c.options.endemic = chance(0.3);
    c.options.skipmax = chance(0.2);
    c.options.mergethreshold = std::vector<double>{0, 30, 100}[static_cast<std::size_t>(uniform(0, 2))];
    return c;
}

}  // namespace stelk::test
