#include "analyses/diversity/quadratUnit.h"

#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "analyses/diversity/samplecolumnsintake.h"
#include "app/mainUnit.h"
#include "numlib/parallel.h"
#include "numlib/random.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

inline bool present(double v) { return v > 0 && !ismissing(v); }

// The estimators from hist[c], the number of taxa found in exactly c of
// the m quadrats (c = 0..m). Summed over counts rather than over taxa, the
// result does not depend on the order of the taxa, and (1 - c/m)^m is
// taken once per count instead of once per taxon.
QuadratStats statsfromcounts(const std::vector<std::int64_t>& hist, int m) {
    QuadratStats s;
    const double dm = m;
    for (int c = 1; c <= m; ++c) {
        const std::int64_t taxa = hist[static_cast<std::size_t>(c)];
        if (taxa == 0) continue;
        s.Sobs += static_cast<int>(taxa);
        s.B += static_cast<double>(taxa) * std::pow(1 - c / dm, m);
        s.M += static_cast<double>(taxa) * c;
    }
    s.Q1 = m >= 1 ? static_cast<int>(hist[1]) : 0;
    s.Q2 = m >= 2 ? static_cast<int>(hist[2]) : 0;
    const double S = s.Sobs, Q1 = s.Q1, Q2 = s.Q2;
    s.estimate[qChao2] = S + ((dm - 1) / dm) * Q1 * (Q1 - 1) / (2 * (Q2 + 1));
    s.estimate[qJack1] = S + Q1 * (dm - 1) / dm;
    s.estimate[qJack2] = S + Q1 * (2 * dm - 3) / dm - Q2 * (dm - 2) * (dm - 2) / (dm * (dm - 1));
    s.estimate[qBoot] = S + s.B;
    return s;
}

// The taxa grouped by the set of quadrats they occur in: a resampling of
// the quadrats gives every taxon of a group the same incidence, so each
// replicate counts the groups (at most 2^m, often far fewer than the taxa
// of a large table) instead of every taxon.
struct Tpatterns {
    std::vector<std::vector<int>> quadrats;  // the quadrats (1..m) of each group
    std::vector<std::int64_t> taxa;          // the number of taxa of each group
};

Tpatterns presencepatterns(const TarrayDD& x, int n, int m) {
    Tpatterns p;
    std::map<std::vector<int>, std::size_t> index;
    std::vector<int> row;
    for (int i = 1; i <= n; ++i) {
        row.clear();
        for (int j = 1; j <= m; ++j)
            if (present(x[i][j])) row.push_back(j);
        const auto [at, fresh] = index.try_emplace(row, p.quadrats.size());
        if (fresh) {
            p.quadrats.push_back(row);
            p.taxa.push_back(0);
        }
        ++p.taxa[at->second];
    }
    return p;
}

// The incidence histogram when quadrat j is taken times[j] times (the
// taxa of the whole table for times[j] = 1).
std::vector<std::int64_t> incidences(const Tpatterns& p, const std::vector<int>& times, int m) {
    std::vector<std::int64_t> hist(static_cast<std::size_t>(m) + 1, 0);
    for (std::size_t g = 0; g < p.quadrats.size(); ++g) {
        int c = 0;
        for (int j : p.quadrats[g]) c += times[static_cast<std::size_t>(j)];
        hist[static_cast<std::size_t>(c)] += p.taxa[g];
    }
    return hist;
}

}  // namespace

QuadratStats quadratstats(const TarrayDD& x, int n, int m) {
    const std::vector<int> once(static_cast<std::size_t>(m) + 1, 1);
    return statsfromcounts(incidences(presencepatterns(x, n, m), once, m), m);
}

QuadratResult computequadrat(const TarrayDD& x, int n, int m, int replicates, const std::function<void(int)>& progress) {
    QuadratResult r;
    const Tpatterns patterns = presencepatterns(x, n, m);
    const std::vector<int> once(static_cast<std::size_t>(m) + 1, 1);
    r.data = statsfromcounts(incidences(patterns, once, m), m);

    // U[u]: the number of quadrats holding exactly u uniques.
    std::vector<int> uniques(static_cast<std::size_t>(m) + 1, 0);
    for (std::size_t g = 0; g < patterns.quadrats.size(); ++g)
        if (patterns.quadrats[g].size() == 1) uniques[static_cast<std::size_t>(patterns.quadrats[g][0])] += static_cast<int>(patterns.taxa[g]);
    std::vector<double> U(static_cast<std::size_t>(n) + 1, 0.0);
    for (int j = 1; j <= m; ++j) U[static_cast<std::size_t>(uniques[static_cast<std::size_t>(j)])] += 1;

    const double dm = m, k = (dm - 1) / dm;
    const double S = r.data.Sobs, Q1 = r.data.Q1, Q2 = r.data.Q2;
    double var;
    if (Q1 > 0 && Q2 > 0) {
        const double q2 = Q2 + 1;
        var = k * Q1 * (Q1 - 1) / (2 * q2) + k * k * Q1 * (2 * Q1 - 1) * (2 * Q1 - 1) / (4 * q2 * q2) +
              k * k * Q1 * Q1 * Q2 * (Q1 - 1) * (Q1 - 1) / (4 * q2 * q2 * q2 * q2);
    } else if (Q1 > 0) {
        var = k * Q1 * (Q1 - 1) / 2 + k * k * Q1 * (2 * Q1 - 1) * (2 * Q1 - 1) / 4 -
              k * k * Q1 * Q1 * Q1 * Q1 / (4 * r.data.estimate[qChao2]);
    } else if (S > 0) {
        const double e = std::exp(-r.data.M / S);
        var = S * e * (1 - e);
    } else {
        var = 0;  // no taxon at all: nothing is uncertain (the formula would divide 0 by 0)
    }
    r.chao2sd = std::sqrt(var);
    double su2 = 0;
    for (std::size_t u = 0; u < U.size(); ++u) su2 += static_cast<double>(u * u) * U[u];
    r.jack1sd = std::sqrt(k * (su2 - Q1 * Q1 / dm));

    // Resample whole quadrats with replacement.
    std::array<TarrayD, qCount> rep;
    for (auto& a : rep) a.setlength(static_cast<std::size_t>(replicates) + 1, 0.0);
    // The replicates' quadrats are drawn in batches, in the order of the
    // stream and holding it for the batch only; each replicate's counts
    // are then made on all cores.
    constexpr int batch = 64;
    std::vector<std::vector<int>> times(static_cast<std::size_t>(batch), std::vector<int>(static_cast<std::size_t>(m) + 1));
    for (int first = 1; first <= replicates; first += batch) {
        const int count = std::min(batch, replicates - first + 1);
        {
            RandomStreamLock stream;
            for (int t = 0; t < count; ++t) {
                std::vector<int>& drawn = times[static_cast<std::size_t>(t)];
                std::fill(drawn.begin(), drawn.end(), 0);
                for (int j = 1; j <= m; ++j) ++drawn[static_cast<std::size_t>(static_cast<int>(stream.uniform() * m) + 1)];
            }
        }
        parallelfor(count, [&](int t) {
            const QuadratStats s = statsfromcounts(incidences(patterns, times[static_cast<std::size_t>(t)], m), m);
            for (int e = 0; e < qCount; ++e) rep[e][first + t] = s.estimate[e];
        });
        if (progress) progress(static_cast<int>(100.0 * (first + count - 1) / replicates));
    }
    for (int e = 0; e < qCount; ++e) {
        r.bootmean[e] = sumvec(rep[e]) / replicates;
        r.bootsd[e] = stdevvec(rep[e]);
    }
    return r;
}

QString quadratreport(const QuadratResult& r, const NumFormat& fmt) {
    auto f = [&fmt](double v) { return fmt(v, 6); };
    const char* labels[qCount] = {"<b>Chao 2:</b><ind x=\"100\">", "<b>Jackknife 1:</b><ind x=\"100\">",
                                  "<b>Jackknife 2:</b><ind x=\"100\">", "<b>Bootstrap:</b><ind x=\"100\">"};
    QString t = "<b>Original data set:<ind x=\"200\">Standard devs:</b><br><br><b>Observed S:</b><ind x=\"100\">" +
                QString::number(r.data.Sobs) + "<br>";
    t += labels[qChao2] + f(r.data.estimate[qChao2]) + "<ind x=\"200\">" + f(r.chao2sd) + "<br>";
    t += labels[qJack1] + f(r.data.estimate[qJack1]) + "<ind x=\"200\">" + f(r.jack1sd) + "<br>";
    t += labels[qJack2] + f(r.data.estimate[qJack2]) + "<ind x=\"200\">NA<br>";
    t += labels[qBoot] + f(r.data.estimate[qBoot]) + "<ind x=\"200\">NA<br><br>";
    t += "<b>Bootstrap replicates, means:<ind x=\"200\">Standard devs:</b><br><br>";
    for (int e = 0; e < qCount; ++e) t += labels[e] + f(r.bootmean[e]) + "<ind x=\"200\">" + f(r.bootsd[e]) + "<br>";
    return t;
}

TquadratForm::TquadratForm(QWidget* owner)
    : TanalysisForm(owner, "Quadrat richness", "quadratrichness.html", QSize(450, 330)) {
    TMSFNCHTMLText1 = new TreportView;
    TMSFNCHTMLText1->setObjectName("TMSFNCHTMLText1");
    TMSFNCHTMLText1->setLineWrapMode(QTextEdit::WidgetWidth);
    TMSFNCHTMLText1->document()->setDocumentMargin(10);
    TMSFNCHTMLText1->setReport("Computing ...");
    contentLayout()->addWidget(TMSFNCHTMLText1);
}

TquadratForm::~TquadratForm() = default;

QWidget* TquadratForm::currentOutput() const { return TMSFNCHTMLText1; }

void TquadratForm::execute() {
    TmyarrayP fresh = takesamplecolumns();
    if (!fresh) return;
    show();
    // The new table counts once its bootstrap has run: a stopped one leaves
    // the window with the table of the report it shows (a new window goes).
    if (compute(*fresh))
        arr = std::move(fresh);
    else if (!arr)
        close();
}

void TquadratForm::compute() {
    if (arr) compute(*arr);
}

bool TquadratForm::compute(const Tmyarray& table) {
    // The bootstrap of a large table reads it a thousand times: it shows its
    // progress, and Stop leaves the report as it was.
    QuadratResult r;
    if (!runbusy([&](const BusyProgress& progress) {
            r = computequadrat(table.arr, table.numrows, table.numcolumns, 1000, progress);
        }))
        return false;
    TMSFNCHTMLText1->setReport(quadratreport(r, resultformat()));
    return true;
}

}  // namespace stelk
