#include "app/formats/tps.h"

#include <algorithm>
#include <cmath>

#include "app/formats/exchange.h"
#include "app/formats/textcodec.h"
#include "numlib/nlmessage.h"
#include "platform/numtext.h"

namespace stelk::formats {

namespace {

bool isTpsSep(int c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '='; }

// The next token; false at the end of the text.
bool tpsToken(TCharReader& in, std::string& out) {
    while (!in.eof() && isTpsSep(in.ch())) in.read();
    if (in.eof()) return false;
    out.clear();
    while (!in.eof() && !isTpsSep(in.ch())) {
        out += static_cast<char>(in.ch());
        in.read();
    }
    return true;
}

std::string localeCoordinate(std::string t) {
    if (localeDecimalSeparator() == ',') std::replace(t.begin(), t.end(), '.', ',');
    return t;
}

struct TSpecimen {
    long long line = 0;  // where its LM keyword stands
    int dim = 2;
    std::vector<std::string> coords;
    std::string id;
    bool named = false;
    double scale = 1;
};

constexpr const char* kNoLm = "No LM tags found in TPS file";
constexpr const char* kCombination = "No support for combination of landmarks/curves/outlines in one specimen";
constexpr const char* kMultiple = "No support for multiple curves/outlines in one specimen";

}  // namespace

bool isTpsFile(std::string_view bytes) {
    const std::string text = decodeText(bytes.substr(0, std::min<std::size_t>(bytes.size(), 4096)));
    TCharReader in(text);
    std::string t;
    if (!tpsToken(in, t)) return false;
    t = upperAscii(t);
    return t == "IMAGE" || t == "ID" || t == "LM" || t == "LM3";
}

int ReadTpsFile(std::string_view bytes, TSheet& sheet, TDocumentParts&, TReadReport& report) {
    if (!isTpsFile(bytes)) return 2;
    const std::string text = decodeText(bytes);
    TCharReader in(text);
    try {
        TReadLimits limits(bytes.size());

        // The whole file is parsed before the sheet is touched, so that a file
        // the layout cannot carry is refused with nothing written, and the
        // sheet is sized once.
        std::vector<TSpecimen> specimens;
        bool idsAbove = false;
        std::string pendingId;
        bool havePending = false;
        double scale = 1;
        std::string t;
        long long widest = 0;  // coordinates of the widest specimen
        // A count that no file of this size can hold is refused before a
        // coordinate is read: each one takes a character and a separator.
        auto count = [&](const std::string keyword, const char* what) -> long long {
            if (!tpsToken(in, t)) throw TLineError("the file ends where the number of " + std::string(what) + " of " +
                                                   keyword + " should stand.");
            const int n = toInteger(t);
            if (n < 0) throw TLineError("'" + keyword + "=" + t + "' is not a number of " + what + ".");
            return n;
        };
        // Reads the promised points of the current specimen; a point missing
        // is refused, never taken from the next specimen's lines.
        auto readCoords = [&](long long points, int dim, const std::string& keyword, const char* what) {
            TSpecimen& s = specimens.back();
            const long long values = points * dim;
            const std::string promise = keyword + "=" + std::to_string(points) + " promises " +
                                        std::to_string(points) + " " + what;
            if (values > static_cast<long long>(text.size() / 2) + 1)
                throw TLineError(promise + ", more than the file holds.");
            widest = std::max(widest, static_cast<long long>(s.coords.size()) + values);
            limits.check(widest + 4, static_cast<long long>(specimens.size()) + 3);
            const std::string specimen = "specimen " + std::to_string(specimens.size());
            for (long long k = 0; k < values; ++k) {
                const std::string had = std::to_string(k / dim);
                if (!tpsToken(in, t))
                    throw TLineError("the file ends inside " + specimen + ": " + promise + " and it has " + had + ".");
                double v = 0;
                if (!cellNumber(t, v))
                    throw TLineError(specimen + ": " + promise + " and it has " + had + ": '" + leftChars(t, 40) +
                                     "' is not a coordinate.");
                s.coords.push_back(localeCoordinate(t));
            }
            // Coordinates beyond the count would be passed over as unknown
            // words: numbers right after the promised ones are refused, with
            // how many points the specimen holds.
            TCharReader probe = in;
            long long surplus = 0, surplusLine = 0;
            double v = 0;
            while (tpsToken(probe, t) && cellNumber(t, v)) {
                if (surplus++ == 0) surplusLine = probe.line();
                in = probe;
            }
            if (surplus > 0)
                refuseAt(surplusLine, specimen + ": " + promise + " and it has " +
                                          std::to_string((values + surplus + dim - 1) / dim) + ".");
        };
        auto finishSpecimen = [&]() {
            if (!specimens.empty()) specimens.back().scale = scale;
        };
        while (tpsToken(in, t)) {
            const std::string key = upperAscii(t);
            if (key == "LM" || key == "LM3") {
                finishSpecimen();
                specimens.emplace_back();
                TSpecimen& s = specimens.back();
                s.line = in.line();
                s.dim = key == "LM" ? 2 : 3;
                if (idsAbove && havePending) {
                    s.id = pendingId;
                    s.named = true;
                    havePending = false;
                }
                const std::string keyword = t;
                const long long n = count(keyword, "landmarks");
                readCoords(n, s.dim, keyword, "landmarks");
            } else if (key == "IMAGE" || key == "COMMENT") {
                in.skipLine();
            } else if (key == "ID") {
                if (!tpsToken(in, t)) break;
                if (specimens.empty()) idsAbove = true;
                if (idsAbove) {
                    pendingId = t;
                    havePending = true;
                } else {
                    specimens.back().id = t;
                    specimens.back().named = true;
                }
            } else if (key == "SCALE" && !specimens.empty()) {
                if (!tpsToken(in, t)) break;
                scale = toReal(localeCoordinate(t));
            } else if ((key == "OUTLINES" || key == "CURVES") && !specimens.empty()) {
                if (!specimens.back().coords.empty()) {
                    report.messages.push_back(kCombination);
                    return 2;
                }
                const long long curves = count(t, "curves");
                if (curves > 1) {
                    report.messages.push_back(kMultiple);
                    return 2;
                }
                if (curves < 1) continue;  // no curve: nothing follows
                // The points keyword, then its count.
                if (!tpsToken(in, t)) throw TLineError("the file ends where the points of the curve should begin.");
                const std::string points = t;
                const long long p = count(points, "points");
                // Outline and curve points are two-dimensional, also in a
                // specimen opened by LM3, and are named like landmarks.
                specimens.back().dim = 2;
                readCoords(p, 2, points, "points");
            }
        }
        finishSpecimen();
        if (specimens.empty()) {
            report.messages.push_back(kNoLm);
            return 2;
        }

        const long long rows = static_cast<long long>(specimens.size()) + 3;
        limits.check(std::max<long long>(widest + 4, sheet.colCount()), rows);
        if (rows < sheet.rowCount()) sheet.setRowCount(static_cast<int>(rows));
        ensureRow(sheet, limits, rows - 1);
        ensureColumn(sheet, limits, widest + 3);
        const char mark = localeDecimalSeparator();
        for (std::size_t i = 0; i < specimens.size(); ++i) {
            const TSpecimen& s = specimens[i];
            const int row = static_cast<int>(i) + 3;
            const std::string name = s.named ? s.id : std::to_string(i + 1);
            setDataRow(sheet, row, &name);
            for (std::size_t k = 0; k < s.coords.size(); ++k) {
                const int col = static_cast<int>(k) + 4;
                static const char* axes[] = {"X", "Y", "Z"};
                sheet.setCell(col, 2,
                              axes[k % static_cast<std::size_t>(s.dim)] +
                                  std::to_string(k / static_cast<std::size_t>(s.dim) + 1));
                std::string value = s.coords[k];
                if (s.scale != 1) {
                    const double scaled = toRealAnyMark(value) * s.scale;
                    if (!std::isfinite(scaled))
                        refuseAt(s.line, "the coordinates of specimen " + std::to_string(i + 1) +
                                             " times its scale are beyond the range of numbers.");
                    value = formatGeneral(scaled, mark);
                }
                sheet.setCell(col, row, value);
            }
        }
        return 0;
    } catch (const TLineError& e) {
        refuseAt(in.line(), e.what());
    }
}

std::string tpsText(const std::vector<std::string>& rownames, const TarrayDD& values) {
    const std::size_t p = values.cols() / 2;
    const char mark = localeDecimalSeparator();
    TLineWriter w;
    TCellProgress progress(static_cast<double>(values.rows()) * static_cast<double>(2 * p));
    for (std::size_t i = 1; i <= values.rows(); ++i) {
        progress.add(static_cast<double>(2 * p));
        w.line("LM=" + std::to_string(p));
        for (std::size_t j = 1; j <= p; ++j)
            w.line(formatGeneral(values[i][2 * j - 1], mark) + " " + formatGeneral(values[i][2 * j], mark));
        w.line("ID=" + (i - 1 < rownames.size() ? rownames[i - 1] : std::string()));
    }
    return w.text();
}

}  // namespace stelk::formats
