// The layout of a data sheet: three attribute rows (header, type, name) and
// four attribute columns (header, colour, symbol, name) around the data, the
// column types with their header pictures, the row symbols, and the repair
// of attributes after a file was read.
#include <QCheckBox>
#include <QFont>
#include <QPainter>
#include <QTabWidget>
#include <cctype>
#include <cstddef>
#include <map>

#include "app/formats/exchange.h"
#include "app/mainUnit.h"
#include "platform/colortext.h"
#include "platform/datagrid.h"
#include "platform/numtext.h"
#include "platform/workprogress.h"

namespace stelk {

const std::array<const char*, 25> rowSymbolNames = {
    "Dot",         "Plus",        "Square",       "Fill square",   "X",            "O",       "Diamond",
    "Star",        "Triangle",    "Dash",         "Bar",           "Oval",         "Fill triang",
    "Inv. triang", "Fill inv. tri", "Fill diamond", "Label text",   "Image 1",      "Image 2", "Image 3",
    "Image 4",     "Image 5",     "Image 6",      "Image 7",       "Image 8"};

const std::array<const char*, 6> columnTypeNames = {"-", "Group", "Ordinal", "Nominal", "Binary", "String"};

namespace {

constexpr TColor kAttributeColor = 0xFFFAEBD7;  // antique white
constexpr TColor kBlack = 0xFF000000;
constexpr int kNewRows = 102, kNewCols = 30;

QPixmap drawTypePicture(char letter) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1E, 0x5A, 0xC8));
    p.drawRoundedRect(QRectF(0, 0, 16, 16), 2, 2);
    QFont f;
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString(QChar(letter)));
    return pm;
}

bool isColumnType(const std::string& s) {
    for (const char* t : columnTypeNames)
        if (s == t) return true;
    return false;
}

}  // namespace

std::string TmainForm::typePicture(const std::string& type) {
    if (type == "Group") return "g_blue.png";
    if (type == "Ordinal") return "o_blue.png";
    if (type == "Nominal") return "n_blue.png";
    if (type == "Binary") return "b_blue.png";
    if (type == "String") return "s_blue.png";
    return std::string();
}

void TmainForm::settypepicture(TSheet& sheet, int col, const std::string& type) {
    sheet.setPicture(col, 0, typePicture(type));
}

const QPixmap& TmainForm::typePixmap(const std::string& name) {
    static const std::map<std::string, QPixmap> pictures = {
        {"g_blue.png", drawTypePicture('G')}, {"o_blue.png", drawTypePicture('O')},
        {"n_blue.png", drawTypePicture('N')}, {"b_blue.png", drawTypePicture('B')},
        {"s_blue.png", drawTypePicture('S')},
    };
    static const QPixmap none;
    auto it = pictures.find(name);
    return it == pictures.end() ? none : it->second;
}

void TmainForm::initializeGrid(int sheetNo) {
    TDataGrid* grid = gridOf(sheetNo);
    TSheet& s = grid->sheet();
    s.beginUpdate();
    s.setSize(kNewCols, kNewRows);
    for (int r = 1; r < kNewRows; ++r)
        for (int c = 1; c < kNewCols; ++c) {
            s.setCell(c, r, std::string());
            s.setColor(c, r, 0);
        }
    for (int r = 3; r < kNewRows; ++r) {
        const std::string n = std::to_string(r - 2);
        s.setCell(0, r, n);
        s.setCell(3, r, n);
        s.setCell(1, r, "Black");
        s.setCell(2, r, "Dot");
        s.setColor(1, r, kBlack);
        s.setColor(2, r, kAttributeColor);
        s.setColor(3, r, kAttributeColor);
    }
    for (int c = 4; c < kNewCols; ++c) {
        const std::string letter(1, static_cast<char>(c + 61));
        s.setCell(c, 0, letter);
        s.setCell(c, 2, letter);
        s.setCell(c, 1, "-");
        s.setColor(c, 1, kAttributeColor);
        s.setColor(c, 2, kAttributeColor);
        s.removePicture(c, 0);
    }
    s.setCell(1, 0, "Color");
    s.setCell(2, 0, "Symbol");
    s.setCell(3, 0, "Name");
    s.setCell(0, 1, "Type");
    s.setCell(0, 2, "Name");
    for (int r = 0; r < kNewRows; ++r) s.setRowHeight(r, r == 1 || r == 2 ? 0 : TSheet::defaultRowHeight);
    for (int c = 0; c < kNewCols; ++c) s.setColWidth(c, c >= 1 && c <= 3 ? 0 : TSheet::defaultColWidth);
    s.setFixed(4, 3);
    // Unticking runs the boxes' own handlers, which hide the attributes
    // again and move the find position back to the data.
    if (rowAttribCheck) rowAttribCheck->setChecked(false);
    if (colAttribCheck) colAttribCheck->setChecked(false);
    s.setFocus(1, 1);
    TSelection sel;
    sel.mode = TSelectionMode::CellRange;
    sel.left = sel.right = 4;
    sel.top = sel.bottom = 3;
    s.setSelection(sel);
    s.endUpdate();
}

void TmainForm::boundgrid(int sheetNo, int& maxrow, int& maxcol) const {
    formats::usedArea(gridOf(sheetNo)->sheet(), maxrow, maxcol);
}

void TmainForm::fixgrid() {
    TSheet& s = currentSheet();
    s.beginUpdate();
    // Rows mostly share a few colours: the last one read is not looked up
    // again among the names (a table of a million rows).
    std::string lastText;
    std::optional<TColor> lastColour;
    for (int r = 3; r < s.rowCount(); ++r) {
        if (r % 65536 == 0) reportprogress(static_cast<double>(r) / s.rowCount());
        std::string colour = s.cell(1, r);
        if (colour.empty()) colour = "Black";
        if (!lastColour || colour != lastText) {
            lastText = colour;
            lastColour = colorFromText(colour);
        }
        std::optional<TColor> c = lastColour;
        if (!c) {
            colour = "Black";
            c = kBlack;
        }
        s.setCell(1, r, colour);
        s.setColor(1, r, *c);
        if (validsymbol(s.cell(2, r)) != s.cell(2, r)) s.setCell(2, r, "Dot");
        if (s.cell(3, r).empty()) s.setCell(3, r, std::to_string(r - 2));
    }
    for (int c = 4; c < s.colCount(); ++c)
        if (!isColumnType(s.cell(c, 1))) s.setCell(c, 1, "-");
    s.endUpdate();
}

std::string TmainForm::validsymbol(const std::string& s) {
    for (const char* name : rowSymbolNames)
        if (s == name) return s;
    return "Dot";
}

void TmainForm::changecommas(std::string& s) {
    // Trim blanks and control characters.
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    s = s.substr(b, e - b);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (localeDecimalSeparator() == ',') {
        for (char& c : s)
            if (c == '.') c = ',';
    } else {
        for (char& c : s)
            if (c == ',') c = '.';
    }
    // Nucleotides read as the codes 1 to 4.
    if (s == "A")
        s = "1";
    else if (s == "T" || s == "U")
        s = "2";
    else if (s == "C")
        s = "3";
    else if (s == "G")
        s = "4";
}

}  // namespace stelk
