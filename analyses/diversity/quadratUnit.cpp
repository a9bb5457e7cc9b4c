#include "analyses/diversity/quadratUnit.h"

#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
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

// The estimators from the incidence count q of every taxon.
QuadratStats statsfromcounts(const std::vector<int>& q, int m) {
    QuadratStats s;
    const double dm = m;
    for (int c : q) {
        if (c > 0) {
            ++s.Sobs;
            s.B += std::pow(1 - c / dm, m);
        }
        if (c == 1) ++s.Q1;
        if (c == 2) ++s.Q2;
        s.M += c;
    }
    const double S = s.Sobs, Q1 = s.Q1, Q2 = s.Q2;
    s.estimate[qChao2] = S + ((dm - 1) / dm) * Q1 * (Q1 - 1) / (2 * (Q2 + 1));
    s.estimate[qJack1] = S + Q1 * (dm - 1) / dm;
    s.estimate[qJack2] = S + Q1 * (2 * dm - 3) / dm - Q2 * (dm - 2) * (dm - 2) / (dm * (dm - 1));
    s.estimate[qBoot] = S + s.B;
    return s;
}

// Incidence counts of the columns cols[1..m] of x.
void incidences(const TarrayDD& x, int n, const std::vector<int>& cols, std::vector<int>& q) {
    q.assign(static_cast<std::size_t>(n), 0);
    for (int i = 1; i <= n; ++i) {
        const auto row = x[i];
        int c = 0;
        for (std::size_t r = 1; r < cols.size(); ++r) c += present(row[cols[r]]);
        q[i - 1] = c;
    }
}

}  // namespace

QuadratStats quadratstats(const TarrayDD& x, int n, int m) {
    std::vector<int> cols(static_cast<std::size_t>(m) + 1), q;
    for (int j = 1; j <= m; ++j) cols[j] = j;
    incidences(x, n, cols, q);
    return statsfromcounts(q, m);
}

QuadratResult computequadrat(const TarrayDD& x, int n, int m, int replicates) {
    QuadratResult r;
    std::vector<int> cols(static_cast<std::size_t>(m) + 1), q;
    for (int j = 1; j <= m; ++j) cols[j] = j;
    incidences(x, n, cols, q);
    r.data = statsfromcounts(q, m);

    // U[u]: the number of quadrats holding exactly u uniques.
    std::vector<double> U(static_cast<std::size_t>(n) + 1, 0.0);
    for (int j = 1; j <= m; ++j) {
        int u = 0;
        for (int i = 1; i <= n; ++i) u += q[i - 1] == 1 && present(x[i][j]);
        U[u] += 1;
    }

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
    // stream and holding it for the batch only; each replicate's counts,
    // which read the whole table, are then made on all cores.
    constexpr int batch = 64;
    std::vector<std::vector<int>> drawn(static_cast<std::size_t>(batch), std::vector<int>(static_cast<std::size_t>(m) + 1));
    for (int first = 1; first <= replicates; first += batch) {
        const int count = std::min(batch, replicates - first + 1);
        {
            RandomStreamLock stream;
            for (int t = 0; t < count; ++t)
                for (int j = 1; j <= m; ++j) drawn[static_cast<std::size_t>(t)][static_cast<std::size_t>(j)] = static_cast<int>(stream.uniform() * m) + 1;
        }
        parallelfor(count, [&](int t) {
            std::vector<int> counts;
            incidences(x, n, drawn[static_cast<std::size_t>(t)], counts);
            const QuadratStats s = statsfromcounts(counts, m);
            for (int e = 0; e < qCount; ++e) rep[e][first + t] = s.estimate[e];
        });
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
    arr = std::move(fresh);
    n = arr->numrows;
    m = arr->numcolumns;
    compute();
    show();
}

void TquadratForm::compute() {
    if (!arr) return;
    TMSFNCHTMLText1->setReport(quadratreport(computequadrat(arr->arr, n, m), resultformat()));
}

}  // namespace stelk
