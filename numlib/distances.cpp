// The catalogue tables, the conversions between distance and similarity, the
// entry point indexmatrix, the user-supplied matrices and the Mixed index.
#include "distances.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include "distcommon.h"
#include "distprogress.h"
#include "nlmessage.h"
#include "parallel.h"

namespace stelk {

using namespace distdetail;

const std::array<DistIndexInfo, DIST_INDEX_COUNT> distIndexTable = {{
    {DistIndex::Euclidean, "Euclidean", DistConversion::Negate},
    {DistIndex::Gower, "Gower", DistConversion::Negate},
    {DistIndex::Chord, "Chord", DistConversion::Negate},
    {DistIndex::Manhattan, "Manhattan", DistConversion::Negate},
    {DistIndex::BrayCurtis, "Bray-Curtis", DistConversion::OneMinus},
    {DistIndex::Cosine, "Cosine", DistConversion::OneMinus},
    {DistIndex::Morisita, "Morisita", DistConversion::OneMinus},
    {DistIndex::Horn, "Horn", DistConversion::OneMinus},
    {DistIndex::Mahalanobis, "Mahalanobis", DistConversion::Negate},
    {DistIndex::Correlation, "Correlation", DistConversion::OneMinus},
    {DistIndex::Rho, "Rho", DistConversion::OneMinus},
    {DistIndex::Dice, "Dice", DistConversion::OneMinus},
    {DistIndex::Jaccard, "Jaccard", DistConversion::OneMinus},
    {DistIndex::Ochiai, "Ochiai", DistConversion::OneMinus},
    {DistIndex::Kulczynski, "Kulczynski", DistConversion::OneMinus},
    {DistIndex::Simpson, "Simpson", DistConversion::OneMinus},
    {DistIndex::RaupCrick, "Raup-Crick", DistConversion::OneMinus},
    {DistIndex::Hamming, "Hamming/p-distance", DistConversion::Negate},
    {DistIndex::JukesCantor, "Jukes-Cantor", DistConversion::Negate},
    {DistIndex::Kimura, "Kimura", DistConversion::Negate},
    {DistIndex::TajimaNei, "Tajima-Nei", DistConversion::Negate},
    {DistIndex::Tamura, "Tamura", DistConversion::Negate},
    {DistIndex::Mixed, "Mixed", DistConversion::OneMinus},
    {DistIndex::UserSimilarity, "User-supplied similarity", DistConversion::UserSimilarity},
    {DistIndex::UserDistance, "User-supplied distance", DistConversion::UserDistance},
    {DistIndex::Geographical, "Geographical distance", DistConversion::DistanceOnly},
}};

const std::array<MixedTypeInfo, MIXED_TYPE_COUNT> mixedTypeTable = {{
    {MixedType::Continuous,
     "-",
     "Continuous or unspecified variables",
     {{"Gower", DistIndex::Gower},
      {"Chord", DistIndex::Chord},
      {"Bray-Curtis", DistIndex::BrayCurtis},
      {"Cosine", DistIndex::Cosine},
      {"Morisita", DistIndex::Morisita},
      {"Horn", DistIndex::Horn},
      {"Correlation", DistIndex::Correlation},
      {"Rho", DistIndex::Rho},
      {"Dice", DistIndex::Dice},
      {"Jaccard", DistIndex::Jaccard},
      {"Ochiai", DistIndex::Ochiai},
      {"Kulczynski", DistIndex::Kulczynski},
      {"Simpson", DistIndex::Simpson},
      {"Raup-Crick", DistIndex::RaupCrick},
      {"Hamming/p-distance", DistIndex::Hamming},
      {"Jukes-Cantor", DistIndex::JukesCantor},
      {"Kimura", DistIndex::Kimura},
      {"Tajima-Nei", DistIndex::TajimaNei}}},
    {MixedType::Ordinal,
     "Ordinal",
     "Ordinal variates",
     {{"Gower", DistIndex::Gower},
      {"Correlation", DistIndex::Correlation},
      {"Rho", DistIndex::Rho},
      {"Hamming", DistIndex::Hamming},
      {"Chord", DistIndex::Chord}}},
    {MixedType::Nominal,
     "Nominal",
     "Nominal variates",
     {{"Hamming/p-distance", DistIndex::Hamming},
      {"Jukes-Cantor", DistIndex::JukesCantor},
      {"Kimura", DistIndex::Kimura},
      {"Tajima-Nei", DistIndex::TajimaNei}}},
    {MixedType::Binary,
     "Binary",
     "Binary variates",
     {{"Jaccard", DistIndex::Jaccard},
      {"Dice", DistIndex::Dice},
      {"Ochiai", DistIndex::Ochiai},
      {"Kulczynski", DistIndex::Kulczynski},
      {"Simpson", DistIndex::Simpson},
      {"Raup-Crick", DistIndex::RaupCrick},
      {"Hamming/p-distance", DistIndex::Hamming}}},
}};

const char* distindexcaption(DistIndex index) {
    const int code = static_cast<int>(index);
    if (code < 0 || code >= DIST_INDEX_COUNT) throw StelkError("Unknown distance index");
    return distIndexTable[code].caption;
}

DistIndex distindexfromcaption(const std::string& caption) {
    for (const DistIndexInfo& info : distIndexTable)
        if (caption == info.caption) return info.index;
    throw StelkError("Unknown distance index: " + caption);
}

namespace distdetail {

void prepare(const TarrayDD& data, TarrayDD& result, int n, int m) {
    if (n < 0) throw TarrayBoundsError(0, 0);
    if (n > 0) {
        // Touch the far corner once, so that every later unchecked access to
        // rows 1..n, columns 1..m is known to be inside the matrix.
        (void)data(static_cast<std::size_t>(n), static_cast<std::size_t>(std::max(m, 0)));
    }
    result.setlength(static_cast<std::size_t>(n) + 1, static_cast<std::size_t>(n) + 1);
}

namespace {

// Below this many operations a matrix is filled on one core.
constexpr double parallelwork = 2e5;

}  // namespace

namespace {

thread_local const DistanceTick* currenttick = nullptr;
thread_local std::chrono::steady_clock::time_point lasttick;

}  // namespace

void rowdone(int i, int n) {
    if (!currenttick) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lasttick < std::chrono::milliseconds(10)) return;
    lasttick = now;
    (*currenttick)(n > 0 ? static_cast<double>(i) / n : 1.0);
}

void eachrow(int n, double pairwork, const std::function<void(int i)>& rowpairs) {
    if (0.5 * n * n * pairwork < parallelwork) {
        for (int i = 1; i <= n; ++i) {
            rowpairs(i);
            rowdone(i, n);
        }
        return;
    }
    // Handed out from row 1, which has the most pairs, so the cores finish
    // together. Only the calling thread has a tick: it hears it once before
    // the rows (the other cores may take every row of a short matrix), then
    // after the rows it takes; a tick that throws there ends the handing
    // out, and the loop passes the throw on.
    rowdone(0, n);
    parallelfor(n, [&](int k) {
        rowpairs(k + 1);
        rowdone(k + 1, n);
    });
}

void tosimilarity(TarrayDD& result, int n, DistConversion conversion) {
    const bool oneminus = conversion == DistConversion::OneMinus;
    eachrow(n, 2.0, [&](int i) {
        double* r = row(result, i);
        for (int j = 1; j <= n; ++j) {
            if (ismissing(r[j])) continue;
            r[j] = oneminus ? 1.0 - r[j] : -r[j];
        }
    });
}

void mirrorupper(TarrayDD& result, int n) {
    if (n < 2) return;
    (void)result(static_cast<std::size_t>(n), static_cast<std::size_t>(n));
    // In square tiles, so that the rows read and the rows written both stay
    // in the cache; a band of tile rows at a time, on all cores when large.
    constexpr int tile = 64;
    double* base = result.data();
    const std::size_t stride = result.rowlength();
    const int bands = (n + tile - 1) / tile;
    auto band = [&](int b) {
        const int i0 = 1 + b * tile, i1 = std::min(n, i0 + tile - 1);
        for (int j0 = 1; j0 <= i1; j0 += tile) {
            const int j1 = std::min(i1, j0 + tile - 1);
            for (int i = std::max(i0, j0 + 1); i <= i1; ++i) {
                double* r = base + static_cast<std::size_t>(i) * stride;
                const double* c = base + static_cast<std::size_t>(i);
                for (int j = j0; j <= std::min(j1, i - 1); ++j) r[j] = c[static_cast<std::size_t>(j) * stride];
            }
        }
        rowdone(b + 1, bands);
    };
    if (0.5 * n * n < parallelwork) {
        for (int b = 0; b < bands; ++b) band(b);
        return;
    }
    parallelfor(bands, band);
}

void fail(int& err, bool quiet, const char* message) {
    err = 1;
    if (!quiet) nlmessage(message);
}

}  // namespace distdetail

// ---- User-supplied matrices -------------------------------------------------

namespace {

// The user-supplied entries read the block as an n x n matrix; a block of any
// other shape is refused rather than read beyond its columns.
void prepareuser(const TarrayDD& data, TarrayDD& result, int n) {
    if (n < 0 || data.rows() != static_cast<std::size_t>(n) ||
        data.cols() != static_cast<std::size_t>(n))
        throw StelkError(
            "A user-supplied distance or similarity matrix must be square: select as many "
            "columns as rows");
    result.setlength(static_cast<std::size_t>(n) + 1, static_cast<std::size_t>(n) + 1);
}

template <class F>
void usertransform(const TarrayDD& data, TarrayDD& result, int n, F f) {
    prepareuser(data, result, n);
    for (int i = 1; i <= n; ++i) {
        const double* x = row(data, i);
        double* r = row(result, i);
        for (int j = 1; j <= n; ++j) r[j] = f(x[j]);
        rowdone(i, n);
    }
}

}  // namespace

void userdist(const TarrayDD& data, TarrayDD& result, int n, int /*m*/) {
    usertransform(data, result, n, [](double x) { return x; });
}

void userdisttosim(const TarrayDD& data, TarrayDD& result, int n, int /*m*/) {
    usertransform(data, result, n, [](double x) { return -x; });
}

void usersim(const TarrayDD& data, TarrayDD& result, int n, int /*m*/) {
    usertransform(data, result, n, [](double x) { return x; });
}

void usersimtodist(const TarrayDD& data, TarrayDD& result, int n, int /*m*/) {
    prepareuser(data, result, n);
    if (n == 0) return;
    const double top = data(1, 1);
    usertransform(data, result, n, [top](double x) { return top - x; });
}

// ---- Progress and size -------------------------------------------------------

DistanceProgress::DistanceProgress(DistanceTick tick) : tick_(std::move(tick)), outer_(currenttick) {
    currenttick = tick_ ? &tick_ : nullptr;
    // The first row done tells at once.
    lasttick = {};
}

DistanceProgress::~DistanceProgress() {
    currenttick = outer_;
    lasttick = {};
}

int indexmatrices(DistIndex index, const std::vector<std::string>& datatypes) {
    if (index != DistIndex::Mixed) return 1;
    int types = 0;
    for (const MixedTypeInfo& info : mixedTypeTable)
        if (std::find(datatypes.begin(), datatypes.end(), info.typetext) != datatypes.end()) ++types;
    return 1 + types;
}

// ---- Dispatch ---------------------------------------------------------------

void indexdistance(DistIndex index, const TarrayDD& data, TarrayDD& result, int n, int m,
                   int& err, bool quiet) {
    switch (index) {
        case DistIndex::Euclidean: euclideandist(data, result, n, m, err); return;
        case DistIndex::Gower: gowerdist(data, result, n, m, err, quiet); return;
        case DistIndex::Chord: chorddist(data, result, n, m); return;
        case DistIndex::Manhattan: manhattandist(data, result, n, m); return;
        case DistIndex::BrayCurtis: braycurtisdist(data, result, n, m); return;
        case DistIndex::Cosine: cosinedist(data, result, n, m); return;
        case DistIndex::Morisita: morisitadist(data, result, n, m); return;
        case DistIndex::Horn: horndist(data, result, n, m); return;
        case DistIndex::Mahalanobis: mahalanobisdist(data, result, n, m, err); return;
        case DistIndex::Correlation: correlationdist(data, result, n, m); return;
        case DistIndex::Rho: rhodist(data, result, n, m); return;
        case DistIndex::Dice: dicedist(data, result, n, m); return;
        case DistIndex::Jaccard: jaccarddist(data, result, n, m); return;
        case DistIndex::Ochiai: ochiaidist(data, result, n, m); return;
        case DistIndex::Kulczynski: kulczynskidist(data, result, n, m); return;
        case DistIndex::Simpson: simpsondist(data, result, n, m); return;
        case DistIndex::RaupCrick: raupcrickdist(data, result, n, m); return;
        case DistIndex::Hamming: hammingdist(data, result, n, m, err, quiet); return;
        case DistIndex::JukesCantor: jukescantordist(data, result, n, m, err, quiet); return;
        case DistIndex::Kimura: kimuradist(data, result, n, m, err, quiet); return;
        case DistIndex::TajimaNei: tajimaneidist(data, result, n, m, err, quiet); return;
        case DistIndex::Tamura: tamuradist(data, result, n, m, err, quiet); return;
        case DistIndex::UserSimilarity: usersimtodist(data, result, n, m); return;
        case DistIndex::UserDistance: userdist(data, result, n, m); return;
        case DistIndex::Geographical: geodist(data, result, n, m, err); return;
        case DistIndex::Mixed: break;
    }
    throw StelkError("The Mixed index needs the column types");
}

void indexmatrix(const TarrayDD& data, TarrayDD& result, int n, int m, DistIndex index,
                 DistForm form, int& err, bool quiet, const MixedOptions* mixed) {
    err = 0;
    const int code = static_cast<int>(index);
    if (code < 0 || code >= DIST_INDEX_COUNT) throw StelkError("Unknown distance index");
    if (index == DistIndex::Mixed) {
        if (!mixed) throw StelkError("The Mixed index needs the column types");
        if (form == DistForm::Distance)
            mixeddist(data, result, n, m, mixed->datatypes, err, mixed->choices);
        else
            mixedsim(data, result, n, m, mixed->datatypes, err, mixed->choices);
        return;
    }
    if (form == DistForm::Distance) {
        indexdistance(index, data, result, n, m, err, quiet);
        return;
    }
    switch (index) {
        case DistIndex::Euclidean: euclideansim(data, result, n, m, err); return;
        case DistIndex::Gower: gowersim(data, result, n, m, err, quiet); return;
        case DistIndex::Chord: chordsim(data, result, n, m, err); return;
        case DistIndex::Manhattan: manhattansim(data, result, n, m, err); return;
        case DistIndex::BrayCurtis: braycurtissim(data, result, n, m, err); return;
        case DistIndex::Cosine: cosinesim(data, result, n, m, err); return;
        case DistIndex::Morisita: morisitasim(data, result, n, m, err); return;
        case DistIndex::Horn: hornsim(data, result, n, m, err); return;
        case DistIndex::Mahalanobis: mahalanobissim(data, result, n, m, err); return;
        case DistIndex::Correlation: correlationsim(data, result, n, m, err); return;
        case DistIndex::Rho: rhosim(data, result, n, m, err); return;
        case DistIndex::Dice: dicesim(data, result, n, m, err); return;
        case DistIndex::Jaccard: jaccardsim(data, result, n, m, err); return;
        case DistIndex::Ochiai: ochiaisim(data, result, n, m, err); return;
        case DistIndex::Kulczynski: kulczynskisim(data, result, n, m, err); return;
        case DistIndex::Simpson: simpsonsim(data, result, n, m, err); return;
        case DistIndex::RaupCrick: raupcricksim(data, result, n, m, err, quiet); return;
        case DistIndex::Hamming: hammingsim(data, result, n, m, err, quiet); return;
        case DistIndex::JukesCantor: jukescantorsim(data, result, n, m, err, quiet); return;
        case DistIndex::Kimura: kimurasim(data, result, n, m, err, quiet); return;
        case DistIndex::TajimaNei: tajimaneisim(data, result, n, m, err, quiet); return;
        case DistIndex::Tamura:
            // Tamura has no similarity routine of its own.
            tamuradist(data, result, n, m, err, quiet);
            if (err == 0) tosimilarity(result, n, DistConversion::Negate);
            return;
        case DistIndex::UserSimilarity: usersim(data, result, n, m); return;
        case DistIndex::UserDistance: userdisttosim(data, result, n, m); return;
        case DistIndex::Geographical:
            throw StelkError("Geographical distance has no similarity form");
        case DistIndex::Mixed: break;
    }
}

// ---- Mixed ------------------------------------------------------------------

void mixeddist(const TarrayDD& data, TarrayDD& result, int n, int m,
               const std::vector<std::string>& datatypes, int& err,
               const MixedChoices& choices) {
    prepare(data, result, n, m);
    struct TypeMatrix {
        TarrayDD d;
        double weight = 0;
    };
    std::array<TypeMatrix, MIXED_TYPE_COUNT> parts;
    const int typed = std::min<int>(m, static_cast<int>(datatypes.size()));
    for (int t = 0; t < MIXED_TYPE_COUNT; ++t) {
        const MixedTypeInfo& info = mixedTypeTable[t];
        std::vector<int> columns;
        for (int c = 1; c <= typed; ++c)
            if (datatypes[c - 1] == info.typetext) columns.push_back(c);
        if (columns.empty()) continue;
        const int choice = choices[t];
        if (choice < 0 || choice >= static_cast<int>(info.choices.size()))
            throw StelkError(std::string("No such index for ") + info.label);
        const int c = static_cast<int>(columns.size());
        TarrayDD sub(static_cast<std::size_t>(n) + 1, static_cast<std::size_t>(c) + 1);
        for (int i = 1; i <= n; ++i) {
            const double* x = row(data, i);
            double* s = row(sub, i);
            for (int k = 0; k < c; ++k) s[k + 1] = x[columns[k]];
        }
        int localerr = 0;
        indexdistance(info.choices[choice].index, sub, parts[t].d, n, c, localerr, true);
        parts[t].weight = localerr ? 0.0 : static_cast<double>(c);
    }
    for (int i = 1; i <= n; ++i) {
        double* r = row(result, i);
        for (int j = 1; j <= n; ++j) {
            double s = 0, w = 0;
            for (const TypeMatrix& p : parts) {
                if (p.weight <= 0) continue;
                s += p.weight * p.d(i, j);
                w += p.weight;
            }
            if (w < 1) {
                fail(err, false, "Matrix contains too many unknowns");
                return;
            }
            r[j] = s / w;
        }
        rowdone(i, n);
    }
}

void mixedsim(const TarrayDD& data, TarrayDD& result, int n, int m,
              const std::vector<std::string>& datatypes, int& err,
              const MixedChoices& choices) {
    mixeddist(data, result, n, m, datatypes, err, choices);
    if (err == 0) tosimilarity(result, n, DistConversion::OneMinus);
}

}  // namespace stelk
