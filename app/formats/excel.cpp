#include "app/formats/excel.h"

#include <QByteArray>
#include <algorithm>
#include <QXmlStreamReader>
#include <memory>
#include <vector>
#include <xlsxwriter.h>
#include <zip.h>

#include "app/formats/document.h"
#include "app/formats/exchange.h"
#include "numlib/nlmessage.h"
#include "platform/numtext.h"

namespace stelk::formats {

namespace {

// No part of a workbook this program can use is larger; a larger one is
// taken for a damaged or hostile file rather than unpacked.
constexpr zip_uint64_t kMaxPartBytes = 256ull << 20;

const char* kNotWorkbook = "The file is not an Excel workbook.";

struct TZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using TZip = std::unique_ptr<zip_t, TZipCloser>;

// The uncompressed bytes of a part; false when the workbook has no such part.
bool readPart(zip_t* z, const std::string& name, QByteArray& out) {
    const zip_int64_t index = zip_name_locate(z, name.c_str(), 0);
    if (index < 0) return false;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        throw StelkError(kNotWorkbook);
    if (st.size > kMaxPartBytes) throw StelkError("The file is too large for the data sheet.");
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(index), 0);
    if (!f) throw StelkError(kNotWorkbook);
    out.resize(static_cast<qsizetype>(st.size));
    const zip_int64_t got = zip_fread(f, out.data(), st.size);
    zip_fclose(f);
    if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) throw StelkError(kNotWorkbook);
    return true;
}

void checkXml(const QXmlStreamReader& xml) {
    if (xml.hasError()) throw StelkError(kNotWorkbook);
}

// The path of the first worksheet: the first sheet of the workbook part,
// found through the workbook's relationships.
std::string firstSheetPath(zip_t* z) {
    QByteArray workbook, rels;
    if (!readPart(z, "xl/workbook.xml", workbook)) throw StelkError(kNotWorkbook);
    QString rid;
    QXmlStreamReader xml(workbook);
    while (!xml.atEnd() && rid.isEmpty()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != u"sheet") continue;
        for (const QXmlStreamAttribute& a : xml.attributes())
            if (a.name() == u"id") rid = a.value().toString();
    }
    checkXml(xml);
    if (!rid.isEmpty() && readPart(z, "xl/_rels/workbook.xml.rels", rels)) {
        QXmlStreamReader r(rels);
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement() && r.name() == u"Relationship" && r.attributes().value("Id") == rid) {
                QString target = r.attributes().value("Target").toString();
                if (target.startsWith('/')) return target.mid(1).toStdString();
                return ("xl/" + target).toStdString();
            }
        }
        checkXml(r);
    }
    return "xl/worksheets/sheet1.xml";
}

// The text inside an <si> or <is> element: its <t> texts, phonetic runs
// left out. The reader stands on the element's start.
QString stringItem(QXmlStreamReader& xml) {
    QString text;
    const QString end = xml.name().toString();
    int skipDepth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"rPh") ++skipDepth;
            if (xml.name() == u"t" && skipDepth == 0) text += xml.readElementText();
        } else if (xml.isEndElement()) {
            if (xml.name() == u"rPh") --skipDepth;
            if (xml.name() == end) break;
        }
    }
    return text;
}

std::vector<QString> sharedStrings(zip_t* z) {
    std::vector<QString> out;
    QByteArray bytes;
    if (!readPart(z, "xl/sharedStrings.xml", bytes)) return out;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"si") out.push_back(stringItem(xml));
    }
    checkXml(xml);
    return out;
}

// "B12" as column 1 and row 11 (from 0); false when it is no cell reference.
bool cellRef(const QString& ref, long long& col, long long& row) {
    col = 0;
    row = 0;
    int i = 0;
    for (; i < ref.size() && ref[i].isLetter(); ++i) {
        col = col * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        if (col > 1'000'000) return false;
    }
    if (i == 0 || i == ref.size()) return false;
    for (; i < ref.size(); ++i) {
        if (!ref[i].isDigit()) return false;
        row = row * 10 + ref[i].digitValue();
        if (row > 100'000'000) return false;
    }
    if (row < 1) return false;
    --col;
    --row;
    return true;
}

std::string numberText(const QString& v) {
    double x = 0;
    const std::string t = v.trimmed().toStdString();
    if (!parseNumber(t, '.', x)) return t;
    return formatGeneral(x, localeDecimalSeparator());
}

}  // namespace

void readxlsx(std::string_view bytes, TSheet& sheet, int firstcol, int firstrow) {
    if (bytes.substr(0, 4) == "\xD0\xCF\x11\xE0")
        throw StelkError("Workbooks in the old Excel format (.xls) cannot be read. Save the workbook as an Excel "
                         "workbook (.xlsx) and open that.");
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
    if (!src) throw StelkError(kNotWorkbook);
    TZip z(zip_open_from_source(src, ZIP_RDONLY, &err));
    zip_error_fini(&err);
    if (!z) {
        zip_source_free(src);
        throw StelkError(kNotWorkbook);
    }
    const std::vector<QString> strings = sharedStrings(z.get());
    QByteArray part;
    if (!readPart(z.get(), firstSheetPath(z.get()), part)) throw StelkError(kNotWorkbook);
    TReadLimits limits(static_cast<std::size_t>(part.size()));

    QXmlStreamReader xml(part);
    long long nextRow = -1, nextCol = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == u"row") {
            bool ok = false;
            const long long r = xml.attributes().value("r").toLongLong(&ok);
            // A row without a number follows the one before.
            nextRow = ok && r >= 1 ? r - 1 : nextRow + 1;
            nextCol = 0;
            continue;
        }
        if (xml.name() != u"c") continue;
        long long col = nextCol, row = std::max(nextRow, 0LL);
        const QString ref = xml.attributes().value("r").toString();
        if (!ref.isEmpty() && !cellRef(ref, col, row)) throw StelkError(kNotWorkbook);
        nextCol = col + 1;
        const QString type = xml.attributes().value("t").toString();
        QString value, inlineText;
        bool haveInline = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"v") {
                value = xml.readElementText();
            } else if (xml.isStartElement() && xml.name() == u"is") {
                inlineText = stringItem(xml);
                haveInline = true;
            } else if (xml.isEndElement() && xml.name() == u"c") {
                break;
            }
        }
        std::string text;
        if (type == u"s") {
            bool ok = false;
            const long long k = value.trimmed().toLongLong(&ok);
            if (!ok || k < 0 || k >= static_cast<long long>(strings.size())) throw StelkError(kNotWorkbook);
            text = strings[static_cast<std::size_t>(k)].toStdString();
        } else if (type == u"inlineStr" || haveInline) {
            text = inlineText.toStdString();
        } else if (type == u"str" || type == u"e") {
            text = value.toStdString();
        } else if (type == u"b") {
            text = value.trimmed() == u"1" ? "TRUE" : "FALSE";
        } else {
            text = numberText(value);
        }
        if (text.empty()) continue;
        const long long c = firstcol + col, r = firstrow + row;
        ensureRow(sheet, limits, r, true);
        ensureColumn(sheet, limits, c, [](int k) { return std::to_string(k - 3); });
        sheet.setCell(static_cast<int>(c), static_cast<int>(r), std::move(text));
    }
    checkXml(xml);
}

void writexlsx(const std::string& path, const TSheet& sheet, int maxrow, int maxcol) {
    lxw_workbook* wb = workbook_new(path.c_str());
    if (!wb) throw StelkError("Cannot create file \"" + path + "\".");
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    maxrow = std::min(std::max(maxrow, 2), sheet.rowCount() - 1);
    maxcol = std::min(std::max(maxcol, 3), sheet.colCount() - 1);
    const char mark = localeDecimalSeparator();
    for (int r = 1; r <= maxrow && ws; ++r)
        for (int c = 1; c <= maxcol; ++c) {
            const std::string& t = sheet.cell(c, r);
            if (t.empty()) continue;
            double x = 0;
            const auto row = static_cast<lxw_row_t>(r - 1);
            const auto col = static_cast<lxw_col_t>(c - 1);
            // Only a text that reads back unchanged becomes a number: "007"
            // or "1.50" stay texts.
            if (parseNumber(t, mark, x) && formatGeneral(x, mark) == t)
                worksheet_write_number(ws, row, col, x, nullptr);
            else
                worksheet_write_string(ws, row, col, t.c_str(), nullptr);
        }
    const lxw_error e = workbook_close(wb);
    if (!ws || e != LXW_NO_ERROR)
        throw StelkError("Cannot create file \"" + path + "\". " + lxw_strerror(e));
}

}  // namespace stelk::formats
