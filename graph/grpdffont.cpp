#include "graph/grpdffont.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QRawFont>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "graph/grformat.h"
#include "graph/grpdflines.h"
#include "graph/grvaluestream.h"
#include "platform/graphtype.h"

namespace stelk {

namespace {

// Big-endian reads of font tables; callers check the bounds first.
quint32 be16(const QByteArray& b, qsizetype at) {
    return (static_cast<quint32>(static_cast<uchar>(b[at])) << 8) | static_cast<uchar>(b[at + 1]);
}
qint32 bes16(const QByteArray& b, qsizetype at) { return static_cast<qint16>(be16(b, at)); }
quint32 be32(const QByteArray& b, qsizetype at) { return (be16(b, at) << 16) | be16(b, at + 2); }

void put16(QByteArray& b, quint32 v) {
    b.append(static_cast<char>((v >> 8) & 0xFF));
    b.append(static_cast<char>(v & 0xFF));
}
void put32(QByteArray& b, quint32 v) {
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
}
void set32(QByteArray& b, qsizetype at, quint32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

// The TrueType checksum: the sum of the table's big-endian 32-bit words,
// the last one padded with zeros.
quint32 checksum(const QByteArray& b) {
    quint32 sum = 0;
    for (qsizetype i = 0; i < b.size(); i += 4) {
        quint32 word = 0;
        for (qsizetype k = 0; k < 4; ++k)
            word = (word << 8) | (i + k < b.size() ? static_cast<uchar>(b[i + k]) : 0u);
        sum += word;
    }
    return sum;
}

void padto4(QByteArray& b) {
    while (b.size() % 4 != 0) b.append('\0');
}

// A table's count for binary search: the largest power of two not above
// n, and its logarithm.
std::pair<quint32, quint32> searchpower(quint32 n) {
    quint32 power = 1, log2 = 0;
    while (power * 2 <= n) {
        power *= 2;
        ++log2;
    }
    return {power, log2};
}

// A cmap table with one Windows Unicode subtable (format 4) mapping each
// character to its glyph: a page font reached through a code page finds
// its glyphs by their characters. Runs of characters whose glyphs follow
// one another share a segment.
QByteArray cmaptable(const std::map<char32_t, quint32>& glyphs) {
    struct segment {
        quint32 start, end, delta;
    };
    std::vector<segment> segments;
    for (const auto& [u, gid] : glyphs) {
        if (u >= 0xFFFF) continue;  // format 4 reaches the basic plane only
        const quint32 delta = (gid - u) & 0xFFFF;
        if (!segments.empty() && segments.back().end + 1 == u && segments.back().delta == delta)
            segments.back().end = u;
        else
            segments.push_back({u, u, delta});
    }
    segments.push_back({0xFFFF, 0xFFFF, 1});  // the closing segment the format asks for
    const quint32 n = static_cast<quint32>(segments.size());
    const auto [power, log2] = searchpower(n);
    QByteArray table;
    put16(table, 0);  // version
    put16(table, 1);  // one subtable
    put16(table, 3);  // Windows
    put16(table, 1);  // Unicode, basic plane
    put32(table, 12);
    put16(table, 4);
    put16(table, 16 + 8 * n);
    put16(table, 0);  // language
    put16(table, 2 * n);
    put16(table, 2 * power);
    put16(table, log2);
    put16(table, 2 * n - 2 * power);
    for (const segment& s : segments) put16(table, s.end);
    put16(table, 0);
    for (const segment& s : segments) put16(table, s.start);
    for (const segment& s : segments) put16(table, s.delta);
    for (std::size_t i = 0; i < segments.size(); ++i) put16(table, 0);  // no glyph index array
    return table;
}

// A PDF name without blanks, delimiters or characters that need escapes;
// `otherwise` where none is left.
QString pdfname(const QString& name, const QString& otherwise) {
    QString clean;
    for (QChar c : name)
        if (c.unicode() > 32 && c.unicode() < 127 && !QStringLiteral("[](){}<>/%#").contains(c)) clean += c;
    return clean.isEmpty() ? otherwise : clean.left(60);
}

// Composite glyph flags (the TrueType glyf table).
constexpr quint32 argsarewords = 0x0001, hasscale = 0x0008, morecomponents = 0x0020, hasxyscale = 0x0040,
                  hastwobytwo = 0x0080;

// One TrueType font the PDF writer may embed. The tables are read and
// checked only when the font is first chosen for a text.
class fontsource {
public:
    explicit fontsource(QRawFont raw) : raw_(std::move(raw)) {}

    bool covers(char32_t u) const { return raw_.supportsCharacter(u); }
    // Tells the fonts apart: the platform's fonts repeat the files', but two
    // versions of one family may differ in the characters they hold.
    QString key() const {
        const QByteArray maxp = raw_.fontTable("maxp");
        return raw_.familyName() + QLatin1Char('/') + raw_.styleName() + QLatin1Char('/') +
               QString::number(maxp.size() >= 6 ? be16(maxp, 4) : 0);
    }

    // False for a font that cannot be embedded as TrueType: outlines of
    // another kind, missing or inconsistent tables.
    bool usable() {
        if (state_ == 0) state_ = load() ? 1 : -1;
        return state_ > 0;
    }

    quint32 glyph(char32_t u) const {
        const QList<quint32> g = raw_.glyphIndexesForString(QString::fromUcs4(&u, 1));
        return g.isEmpty() ? 0 : g.first();
    }

    // Advance of a glyph in thousandths of an em, as PDF widths count.
    long width(quint32 gid) const {
        const quint32 m = std::min(gid, nhmetrics_ - 1);
        return std::lround(be16(hmtx_, 4 * static_cast<qsizetype>(m)) * 1000.0 / upem_);
    }
    long scaled(qint32 units) const { return std::lround(units * 1000.0 / upem_); }

    // A TrueType file with the given glyphs and the components they are
    // built from; every other glyph is left empty (those past the last kept
    // dropped), so that glyph indices stay those of the whole font. With
    // `characters` it holds a cmap of them.
    QByteArray subset(const std::set<quint32>& wanted, const std::map<char32_t, quint32>& characters = {}) const;

    QString postscriptname() const;
    // FontDescriptor entries from /Flags to /StemV; `symbolic` for glyphs
    // reached by index rather than through a Latin code page.
    QString descriptor(bool symbolic) const;

private:
    bool load();
    QByteArray glyphdata(quint32 gid) const {
        return glyf_.mid(offsets_[gid], offsets_[gid + 1] - offsets_[gid]);
    }

    QRawFont raw_;
    int state_ = 0;  // 0 not yet loaded, 1 usable, -1 not usable
    QByteArray head_, hhea_, maxp_, loca_, glyf_, hmtx_, cvt_, fpgm_, prep_, os2_, post_, name_;
    quint32 upem_ = 0, numglyphs_ = 0, nhmetrics_ = 0;
    std::vector<quint32> offsets_;  // glyph g occupies glyf bytes offsets_[g] .. offsets_[g + 1]
};

bool fontsource::load() {
    if (!raw_.isValid()) return false;
    head_ = raw_.fontTable("head");
    hhea_ = raw_.fontTable("hhea");
    maxp_ = raw_.fontTable("maxp");
    loca_ = raw_.fontTable("loca");
    glyf_ = raw_.fontTable("glyf");
    hmtx_ = raw_.fontTable("hmtx");
    cvt_ = raw_.fontTable("cvt ");
    fpgm_ = raw_.fontTable("fpgm");
    prep_ = raw_.fontTable("prep");
    os2_ = raw_.fontTable("OS/2");
    post_ = raw_.fontTable("post");
    name_ = raw_.fontTable("name");
    if (head_.size() < 54 || hhea_.size() < 36 || maxp_.size() < 6 || glyf_.isEmpty()) return false;
    upem_ = be16(head_, 18);
    const qint32 locformat = bes16(head_, 50);
    numglyphs_ = be16(maxp_, 4);
    nhmetrics_ = be16(hhea_, 34);
    if (upem_ < 16 || upem_ > 16384 || (locformat != 0 && locformat != 1) || numglyphs_ == 0) return false;
    if (nhmetrics_ == 0 || nhmetrics_ > numglyphs_ || hmtx_.size() < 4 * static_cast<qsizetype>(nhmetrics_))
        return false;
    const qsizetype entry = locformat == 0 ? 2 : 4;
    if (loca_.size() < entry * (numglyphs_ + 1)) return false;
    offsets_.resize(numglyphs_ + 1);
    for (quint32 g = 0; g <= numglyphs_; ++g) {
        offsets_[g] = locformat == 0 ? 2 * be16(loca_, 2 * g) : be32(loca_, 4 * g);
        if (offsets_[g] > static_cast<quint32>(glyf_.size()) || (g > 0 && offsets_[g] < offsets_[g - 1]))
            return false;
    }
    return true;
}

QByteArray fontsource::subset(const std::set<quint32>& wanted, const std::map<char32_t, quint32>& characters) const {
    std::set<quint32> keep{0};  // the missing-character glyph is always present
    std::vector<quint32> todo{0};
    for (quint32 g : wanted)
        if (g < numglyphs_ && keep.insert(g).second) todo.push_back(g);
    while (!todo.empty()) {
        const QByteArray d = glyphdata(todo.back());
        todo.pop_back();
        if (d.size() < 10 || bes16(d, 0) >= 0) continue;  // simple glyph or empty
        for (qsizetype p = 10; p + 4 <= d.size();) {
            const quint32 flags = be16(d, p), component = be16(d, p + 2);
            if (component < numglyphs_ && keep.insert(component).second) todo.push_back(component);
            if (!(flags & morecomponents)) break;
            p += 4 + ((flags & argsarewords) ? 4 : 2);
            if (flags & hasscale)
                p += 2;
            else if (flags & hasxyscale)
                p += 4;
            else if (flags & hastwobytwo)
                p += 8;
        }
    }

    // Glyphs past the last one kept are dropped altogether, with their
    // metrics; the indices of those kept stay as they are.
    const quint32 count = *keep.rbegin() + 1;
    QByteArray glyf, loca;
    for (quint32 g = 0; g < count; ++g) {
        put32(loca, static_cast<quint32>(glyf.size()));
        if (keep.count(g)) {
            glyf.append(glyphdata(g));
            padto4(glyf);
        }
    }
    put32(loca, static_cast<quint32>(glyf.size()));
    QByteArray head = head_.left(54);
    set32(head, 8, 0);  // checkSumAdjustment, set below over the whole file
    head[50] = 0;       // indexToLocFormat: long offsets
    head[51] = 1;
    QByteArray maxp = maxp_;
    maxp[4] = static_cast<char>(count >> 8);
    maxp[5] = static_cast<char>(count & 0xFF);
    // Full metrics for the first glyphs, then left side bearings alone.
    const quint32 metrics = std::min(nhmetrics_, count);
    QByteArray hhea = hhea_;
    hhea[34] = static_cast<char>(metrics >> 8);
    hhea[35] = static_cast<char>(metrics & 0xFF);
    QByteArray hmtx = hmtx_.left(4 * static_cast<qsizetype>(metrics));
    if (count > metrics) {
        hmtx.append(hmtx_.mid(4 * static_cast<qsizetype>(nhmetrics_), 2 * static_cast<qsizetype>(count - metrics)));
        hmtx.resize(4 * static_cast<qsizetype>(metrics) + 2 * static_cast<qsizetype>(count - metrics), '\0');
    }

    const QByteArray cmap = characters.empty() ? QByteArray() : cmaptable(characters);
    const std::map<QByteArray, const QByteArray*> tables = {
        {"cmap", &cmap}, {"cvt ", &cvt_}, {"fpgm", &fpgm_}, {"glyf", &glyf}, {"head", &head},
        {"hhea", &hhea}, {"hmtx", &hmtx}, {"loca", &loca},  {"maxp", &maxp}, {"prep", &prep_}};
    quint32 present = 0;
    for (const auto& t : tables) present += !t.second->isEmpty();
    const auto [power, log2] = searchpower(present);
    QByteArray font;
    put32(font, 0x00010000);
    put16(font, present);
    put16(font, power * 16);
    put16(font, log2);
    put16(font, present * 16 - power * 16);
    QByteArray body;
    qsizetype headat = 0;
    const qsizetype start = 12 + 16 * static_cast<qsizetype>(present);
    for (const auto& [tag, data] : tables) {
        if (data->isEmpty()) continue;
        font.append(tag);
        put32(font, checksum(*data));
        put32(font, static_cast<quint32>(start + body.size()));
        put32(font, static_cast<quint32>(data->size()));
        if (tag == "head") headat = start + body.size();
        body.append(*data);
        padto4(body);
    }
    font.append(body);
    set32(font, headat + 8, 0xB1B0AFBAu - checksum(font));
    return font;
}

QString fontsource::postscriptname() const {
    QString name;
    // The name table's record 6; Windows records are UTF-16, Macintosh ones 8-bit.
    if (name_.size() >= 6) {
        const quint32 count = be16(name_, 2), strings = be16(name_, 4);
        for (quint32 i = 0; i < count && name.isEmpty(); ++i) {
            const qsizetype r = 6 + 12 * static_cast<qsizetype>(i);
            if (r + 12 > name_.size()) break;
            const quint32 platform = be16(name_, r), id = be16(name_, r + 6);
            const qsizetype length = be16(name_, r + 8), at = strings + be16(name_, r + 10);
            if (id != 6 || at + length > name_.size()) continue;
            if (platform == 3 || platform == 0) {
                for (qsizetype k = 0; k + 1 < length; k += 2) name += QChar(static_cast<char16_t>(be16(name_, at + k)));
            } else if (platform == 1) {
                name = QString::fromLatin1(name_.mid(at, length));
            }
        }
    }
    if (name.isEmpty()) name = raw_.familyName() + QLatin1Char('-') + raw_.styleName();
    return pdfname(name, QStringLiteral("Unicode"));
}

QString fontsource::descriptor(bool symbolic) const {
    const bool italic = post_.size() >= 16 && be32(post_, 4) != 0;
    const bool fixed = post_.size() >= 16 && be32(post_, 12) != 0;
    const int flags = (symbolic ? 4 : 32) | (fixed ? 1 : 0) | (italic ? 64 : 0);
    const double angle = post_.size() >= 16 ? bes16(post_, 4) + be16(post_, 6) / 65536.0 : 0;
    const long ascent = scaled(bes16(hhea_, 4)), descent = scaled(bes16(hhea_, 6));
    const long capheight = os2_.size() >= 90 && be16(os2_, 0) >= 2 ? scaled(bes16(os2_, 88)) : ascent;
    // The stem width is not stored in the font; this common estimate grows
    // with the weight class (88 for a regular face).
    const double weight = os2_.size() >= 6 ? be16(os2_, 4) : 400;
    const long stemv = std::lround(50 + (weight / 65) * (weight / 65));
    return QStringLiteral("/Flags %1 /FontBBox [%2 %3 %4 %5] /ItalicAngle %6 /Ascent %7 /Descent %8 /CapHeight %9 "
                          "/StemV %10")
        .arg(flags)
        .arg(scaled(bes16(head_, 36)))
        .arg(scaled(bes16(head_, 38)))
        .arg(scaled(bes16(head_, 40)))
        .arg(scaled(bes16(head_, 42)))
        .arg(grnum(angle))
        .arg(ascent)
        .arg(descent)
        .arg(capheight)
        .arg(stemv);
}

// The fonts found so far, kept for the program's run: a font is looked up
// and read once, whatever number of graphs is saved.
struct fontregistry {
    pdffontsearch search = defaultpdffontsearch();
    std::vector<std::unique_ptr<fontsource>> sources;
    std::set<QString> keys;
    bool filesread = false;
    bool systemread = false;
    // The program's own type as the page font, read from its shipped file
    // whatever the search says.
    std::unique_ptr<fontsource> pagefont;

    fontsource* ownpagefont() {
        if (!pagefont) pagefont = std::make_unique<fontsource>(QRawFont(owntypefile(), 12));
        return pagefont->usable() ? pagefont.get() : nullptr;
    }

    void add(QRawFont raw) {
        if (!raw.isValid()) return;
        auto source = std::make_unique<fontsource>(std::move(raw));
        if (keys.insert(source->key()).second) sources.push_back(std::move(source));
    }
    void readfiles() {
        if (filesread) return;
        filesread = true;
        for (const QString& file : search.files)
            if (QFile::exists(file)) add(QRawFont(file, 12));
    }
    // The graph's own family first, then every family the platform knows.
    void readsystem(const QString& family) {
        if (systemread || !search.systemfonts) return;
        systemread = true;
        add(QRawFont::fromFont(QFont(family)));
        for (const QString& f : QFontDatabase::families()) add(QRawFont::fromFont(QFont(f)));
    }
};

fontregistry& registry() {
    static fontregistry r;
    // The fonts hang on the platform's font engines: let them go while the
    // application that made those still exists.
    static const bool cleanup = [] {
        qAddPostRoutine([] { registry() = fontregistry(); });
        return true;
    }();
    (void)cleanup;
    return r;
}

// The first font that holds the character, the files before the
// platform's fonts; -1 when none does.
int fontfor(char32_t u, const QString& family) {
    fontregistry& r = registry();
    r.readfiles();
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) r.readsystem(family);
        for (std::size_t i = 0; i < r.sources.size(); ++i)
            if (r.sources[i]->covers(u) && r.sources[i]->usable()) return static_cast<int>(i);
    }
    return -1;
}

QString hex4(quint32 v) { return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper(); }

// Six capital letters naming a subset (PDF asks subsets' font names to
// start with such a tag): a hash of the glyphs it holds.
template <class Glyphs>
QString subsettag(const Glyphs& glyphs) {
    quint32 h = 2166136261u;
    for (const auto& entry : glyphs) h = (h ^ entry.first) * 16777619u;
    QString tag;
    for (int i = 0; i < 6; ++i) {
        tag += QChar(u'A' + h % 26);
        h /= 26;
    }
    return tag;
}

// The ToUnicode map: each glyph shown stands for its character.
QByteArray tounicode(const pdffontuse& use) {
    QStringList map;
    for (const auto& [gid, u] : use.glyphs) {
        if (gid == 0 || u == 0) continue;  // the missing-character glyph stands for nothing
        QString utf16;
        for (QChar c : QString::fromUcs4(&u, 1)) utf16 += hex4(c.unicode());
        map << QStringLiteral("<%1> <%2>").arg(hex4(gid), utf16);
    }
    QStringList lines = {QStringLiteral("/CIDInit /ProcSet findresource begin"), QStringLiteral("12 dict begin"),
                         QStringLiteral("begincmap"),
                         QStringLiteral("/CIDSystemInfo <</Registry (Adobe) /Ordering (UCS) /Supplement 0>> def"),
                         QStringLiteral("/CMapName /Adobe-Identity-UCS def"), QStringLiteral("/CMapType 2 def"),
                         QStringLiteral("1 begincodespacerange"), QStringLiteral("<0000> <FFFF>"),
                         QStringLiteral("endcodespacerange")};
    // At most 100 entries per block.
    for (qsizetype i = 0; i < map.size(); i += 100) {
        const QStringList block = map.mid(i, 100);
        lines << QStringLiteral("%1 beginbfchar").arg(block.size()) << block << QStringLiteral("endbfchar");
    }
    lines << QStringLiteral("endcmap") << QStringLiteral("CMapName currentdict /CMap defineresource pop")
          << QStringLiteral("end") << QStringLiteral("end");
    return lines.join(QStringLiteral("\r\n")).toLatin1();
}

// A stream object: dictionary entries, then the data.
void pdfstream(grcontext& g, int number, const QString& entries, const QByteArray& data) {
    g.pdfw.objoffset[static_cast<std::size_t>(number)] = g.pdfw.offset;
    pdfline(g, QStringLiteral("%1 0 obj<</Length %2%3>>").arg(number).arg(data.size()).arg(entries));
    pdfline(g, QStringLiteral("stream"));
    pdfbytesline(g, data);
    pdfline(g, QStringLiteral("endstream"));
    pdfline(g, QStringLiteral("endobj"));
}

void pdfobject(grcontext& g, int number, const QStringList& lines) {
    g.pdfw.objoffset[static_cast<std::size_t>(number)] = g.pdfw.offset;
    for (qsizetype i = 0; i < lines.size(); ++i)
        pdfline(g, (i == 0 ? QStringLiteral("%1 0 obj").arg(number) : QString()) + lines[i]);
    pdfline(g, QStringLiteral("endobj"));
}

// The descriptor (object `number`) of an embedded subset named `name`, and
// its font program (object number + 1).
void pdfembedfont(grcontext& g, int number, const QString& name, const fontsource& font, bool symbolic,
                  const QByteArray& program) {
    pdfobject(g, number,
              {QStringLiteral("<</Type /FontDescriptor /FontName /%1 %2 /FontFile2 %3 0 R>>")
                   .arg(name, font.descriptor(symbolic))
                   .arg(number + 1)});
    // Compressed: qCompress gives a zlib stream after a four-byte length of
    // its own, which PDF does not know.
    pdfstream(g, number + 1, QStringLiteral(" /Length1 %1 /Filter /FlateDecode").arg(program.size()),
              qCompress(program, 9).mid(4));
}

}  // namespace

pdffontsearch defaultpdffontsearch() {
    return {{owntypefile(), QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")}, true};
}

pdffontsearch setpdffontsearch(pdffontsearch search) {
    fontregistry& r = registry();
    pdffontsearch old = std::move(r.search);
    r = fontregistry();
    r.search = std::move(search);
    return old;
}

bool pdfunicodetext(grcontext& g, const QString& text, std::vector<pdfglyphrun>& runs) {
    runs.clear();
    // Fonts are read through the platform's font database, which only a
    // graphical application has.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    const QList<uint> chars = text.toUcs4();
    // Each character keeps the font of the one before while that font holds
    // it, else takes the first font that does, as the screen falls back
    // from font to font; one that no font holds shows the missing-character
    // glyph of its neighbour's font.
    std::vector<int> font(static_cast<std::size_t>(chars.size()), -1);
    const fontregistry& r = registry();
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const int before = i > 0 ? font[static_cast<std::size_t>(i - 1)] : -1;
        font[static_cast<std::size_t>(i)] =
            before >= 0 && r.sources[static_cast<std::size_t>(before)]->covers(chars[i]) ? before
                                                                                          : fontfor(chars[i], g.font);
    }
    int known = -1;
    for (int& f : font)
        if (f >= 0) {
            known = f;
            break;
        }
    if (known < 0) return false;
    for (int& f : font) {
        if (f < 0) f = known;
        known = f;
    }

    for (qsizetype i = 0; i < chars.size(); ++i) {
        const int source = font[static_cast<std::size_t>(i)];
        std::size_t k = 0;
        while (k < g.pdfw.fonts.size() && g.pdfw.fonts[k].source != source) ++k;
        if (k == g.pdfw.fonts.size()) g.pdfw.fonts.push_back({source, {}});
        const QString resource = QStringLiteral("/F%1").arg(k + 2);
        if (runs.empty() || runs.back().resource != resource) runs.push_back({resource, QString()});
        const char32_t u = chars[i];
        const quint32 gid = r.sources[static_cast<std::size_t>(source)]->glyph(u);
        g.pdfw.fonts[k].glyphs.emplace(gid, gid == 0 ? 0 : u);  // the first character a glyph showed names it
        runs.back().operand += hex4(gid);
    }
    for (pdfglyphrun& run : runs) run.operand = QLatin1Char('<') + run.operand + QLatin1Char('>');
    return true;
}

int pdffontobjectcount(const grcontext& g) { return 5 * static_cast<int>(g.pdfw.fonts.size()); }

QString pdffontresources(const grcontext& g, int firstobject) {
    QString out;
    for (std::size_t k = 0; k < g.pdfw.fonts.size(); ++k)
        out += QStringLiteral(" /F%1 %2 0 R").arg(k + 2).arg(firstobject + 5 * static_cast<int>(k));
    return out;
}

void pdfwritefonts(grcontext& g, int firstobject) {
    for (std::size_t k = 0; k < g.pdfw.fonts.size(); ++k) {
        const pdffontuse& use = g.pdfw.fonts[k];
        const fontsource& font = *registry().sources[static_cast<std::size_t>(use.source)];
        const int n = firstobject + 5 * static_cast<int>(k);
        const QString name = subsettag(use.glyphs) + QLatin1Char('+') + font.postscriptname();
        pdfobject(g, n,
                  {QStringLiteral("<</Type /Font /Subtype /Type0 /BaseFont /%1 /Encoding /Identity-H "
                                  "/DescendantFonts [%2 0 R] /ToUnicode %3 0 R>>")
                       .arg(name)
                       .arg(n + 1)
                       .arg(n + 4)});
        // Widths of runs of consecutive glyphs: "first [w w ...]".
        QStringList widths;
        QString run;
        quint32 next = 0;
        std::set<quint32> glyphs;
        for (const auto& entry : use.glyphs) glyphs.insert(entry.first);
        for (quint32 gid : glyphs) {
            if (run.isEmpty() || gid != next) {
                if (!run.isEmpty()) widths << run + QLatin1Char(']');
                run = QStringLiteral("%1 [").arg(gid);
            } else {
                run += QLatin1Char(' ');
            }
            run += QString::number(font.width(gid));
            next = gid + 1;
        }
        if (!run.isEmpty()) widths << run + QLatin1Char(']');
        QStringList cid = {QStringLiteral("<</Type /Font /Subtype /CIDFontType2 /BaseFont /%1 /CIDSystemInfo "
                                          "<</Registry (Adobe) /Ordering (Identity) /Supplement 0>> "
                                          "/FontDescriptor %2 0 R /CIDToGIDMap /Identity /DW 1000")
                               .arg(name)
                               .arg(n + 2),
                           QStringLiteral("/W [")};
        for (qsizetype i = 0; i < widths.size(); i += 8) cid << widths.mid(i, 8).join(QLatin1Char(' '));
        cid << QStringLiteral("]>>");
        pdfobject(g, n + 1, cid);
        pdfembedfont(g, n + 2, name, font, true, font.subset(glyphs));
        pdfstream(g, n + 4, QString(), tounicode(use));
    }
}

namespace {

// The page font embeds the program's own type for a graph drawn in it whose
// PDF names its font as TrueType, once a text shows in it; the PostScript
// naming and a font of the machine leave the font to the reader.
fontsource* embeddedpagefont(const grcontext& g) {
    if (!g.truetypes || !isowntype(g.font) || g.pdfw.pagecodes.none()) return nullptr;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
    return registry().ownpagefont();
}

// What the embedded page font holds: each code the texts show, from the
// first to the last, with the width of its glyph (0 for codes not shown),
// the glyphs, and the characters they stand for.
struct pagefontplan {
    QString name;
    int first = -1, last = -1;
    QStringList widths;
    std::set<quint32> glyphs;
    std::map<char32_t, quint32> characters;
};

pagefontplan planpagefont(const grcontext& g, const fontsource& font) {
    pagefontplan plan;
    for (int code = 0; code < 256; ++code)
        if (g.pdfw.pagecodes.test(static_cast<std::size_t>(code))) {
            if (plan.first < 0) plan.first = code;
            plan.last = code;
        }
    for (int code = plan.first; code <= plan.last; ++code) {
        long width = 0;
        if (g.pdfw.pagecodes.test(static_cast<std::size_t>(code))) {
            const char32_t u = cp1252char(static_cast<std::uint8_t>(code));
            const quint32 gid = font.glyph(u);
            plan.glyphs.insert(gid);
            if (gid != 0) plan.characters.emplace(u, gid);
            width = font.width(gid);
        }
        plan.widths << QString::number(width);
    }
    // Named as the graph names its font, so that a program that edits the
    // page finds the font of that name, with the tag of a subset.
    plan.name = subsettag(plan.characters) + QLatin1Char('+') + pdfname(g.font, owntypename());
    return plan;
}

}  // namespace

void pdfpagefontshows(grcontext& g, const QByteArray& bytes) {
    for (char c : bytes) g.pdfw.pagecodes.set(static_cast<uchar>(c));
}

int pdfpagefontobjectcount(const grcontext& g) { return embeddedpagefont(g) ? 2 : 0; }

bool pdfwritepagefont(grcontext& g, int number, int firstobject) {
    const fontsource* font = embeddedpagefont(g);
    if (!font) return false;
    const pagefontplan plan = planpagefont(g, *font);
    QStringList lines = {QStringLiteral("<</Type /Font /Subtype /TrueType /BaseFont /%1 /FirstChar %2 /LastChar %3 "
                                        "/Encoding /WinAnsiEncoding /FontDescriptor %4 0 R")
                             .arg(plan.name)
                             .arg(plan.first)
                             .arg(plan.last)
                             .arg(firstobject),
                         QStringLiteral("/Widths [")};
    for (qsizetype i = 0; i < plan.widths.size(); i += 16) lines << plan.widths.mid(i, 16).join(QLatin1Char(' '));
    lines << QStringLiteral("]>>");
    pdfobject(g, number, lines);
    return true;
}

void pdfwritepagefontfile(grcontext& g, int firstobject) {
    const fontsource* font = embeddedpagefont(g);
    if (!font) return;
    const pagefontplan plan = planpagefont(g, *font);
    pdfembedfont(g, firstobject, plan.name, *font, false, font->subset(plan.glyphs, plan.characters));
}

}  // namespace stelk
