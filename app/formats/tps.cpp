#include "app/formats/tps.h"

#include <algorithm>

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
        // the layout cannot carry is refused with nothing written.
        std::vector<TSpecimen> specimens;
        bool idsAbove = false;
        std::string pendingId;
        bool havePending = false;
        double scale = 1;
        std::string t;
        // Reads count coordinate tokens into the current specimen; the end of
        // the file ends them early.
        auto readCoords = [&](long long count) {
            TSpecimen& s = specimens.back();
            for (long long k = 0; k < count; ++k) {
                if (!tpsToken(in, t)) return;
                limits.grow(sheet, static_cast<long long>(s.coords.size()) + 5,
                            static_cast<long long>(specimens.size()) + 3);
                s.coords.push_back(localeCoordinate(t));
            }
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
                if (!tpsToken(in, t)) break;
                const int n = toInteger(t);
                readCoords(static_cast<long long>(std::max(n, 0)) * s.dim);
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
                if (!tpsToken(in, t)) break;
                const int curves = toInteger(t);
                if (curves > 1) {
                    report.messages.push_back(kMultiple);
                    return 2;
                }
                if (curves < 1) continue;                         // no curve: nothing follows
                if (!tpsToken(in, t) || !tpsToken(in, t)) break;  // the points keyword, then the count
                const int p = toInteger(t);
                // Outline and curve points are two-dimensional, also in a
                // specimen opened by LM3, and are named like landmarks.
                specimens.back().dim = 2;
                readCoords(static_cast<long long>(std::max(p, 0)) * 2);
            }
        }
        finishSpecimen();
        if (specimens.empty()) {
            report.messages.push_back(kNoLm);
            return 2;
        }

        const long long rows = static_cast<long long>(specimens.size()) + 3;
        if (rows < sheet.rowCount()) sheet.setRowCount(static_cast<int>(rows));
        ensureRow(sheet, limits, rows - 1);
        const char mark = localeDecimalSeparator();
        for (std::size_t i = 0; i < specimens.size(); ++i) {
            const TSpecimen& s = specimens[i];
            const int row = static_cast<int>(i) + 3;
            const std::string name = s.named ? s.id : std::to_string(i + 1);
            setDataRow(sheet, row, &name);
            for (std::size_t k = 0; k < s.coords.size(); ++k) {
                const int col = static_cast<int>(k) + 4;
                ensureColumn(sheet, limits, col);
                static const char* axes[] = {"X", "Y", "Z"};
                sheet.setCell(col, 2,
                              axes[k % static_cast<std::size_t>(s.dim)] +
                                  std::to_string(k / static_cast<std::size_t>(s.dim) + 1));
                std::string value = s.coords[k];
                if (s.scale != 1 && !value.empty()) {
                    try {
                        value = formatGeneral(toReal(value) * s.scale, mark);
                    } catch (const TLineError& e) {
                        refuseAt(s.line, e.what());
                    }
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
    for (std::size_t i = 1; i <= values.rows(); ++i) {
        w.line("LM=" + std::to_string(p));
        for (std::size_t j = 1; j <= p; ++j)
            w.line(formatGeneral(values[i][2 * j - 1], mark) + " " + formatGeneral(values[i][2 * j], mark));
        w.line("ID=" + (i - 1 < rownames.size() ? rownames[i - 1] : std::string()));
    }
    return w.text();
}

}  // namespace stelk::formats
