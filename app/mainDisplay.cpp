// How the two data sheets look and behave: the text each cell shows, the row
// symbols in the row headers, the black and white "Binary" view, the editors
// of the attribute cells, the bookkeeping after an edit, the ways of
// selecting and dragging, the attribute check boxes, the sort order and
// files dropped on a sheet. Both grids share every handler; a handler acts
// on the grid that raised the event, the tool-bar handlers on both grids.
#include <QCheckBox>
#include <QMimeData>
#include <QPainter>
#include <QRadioButton>
#include <QTabWidget>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "app/mainUnit.h"
#include "platform/colortext.h"
#include "platform/datagrid.h"
#include "platform/numtext.h"

namespace stelk {

namespace {

constexpr int kFirstDataRow = 3, kFirstDataCol = 4;
constexpr int kAttributeWidth = 100;
// Decimals a data file may ask for beyond what the settings offer are shown
// as the largest offered, so the sheet and the settings window agree.
constexpr int kMaxDecimals = 4;
constexpr TColor kOpaqueBlack = 0xFF000000;

// The number in fixed notation with the given decimals, after rounding to 15
// significant digits, with the locale's separator.
QString fixedText(double v, int decimals, char sep) {
    const double rounded = QString::number(v, 'g', 15).toDouble();
    QString s = QString::number(rounded, 'f', decimals);
    // A value that rounds to zero shows no sign.
    if (s.startsWith('-')) {
        bool allZero = true;
        for (QChar ch : s.mid(1))
            if (ch != '0' && ch != '.') allZero = false;
        if (allZero) s.remove(0, 1);
    }
    if (sep != '.') s.replace('.', QChar(sep));
    return s;
}

std::set<int> columnsOf(const TSelection& sel) {
    std::set<int> cols;
    if (sel.mode == TSelectionMode::CellRange)
        for (int c = std::min(sel.left, sel.right); c <= std::max(sel.left, sel.right); ++c) cols.insert(c);
    return cols;
}

}  // namespace

void TmainForm::connectsheethandlers() {
    for (TDataGrid* g : {mainGrid, mainGrid2}) {
        TSheetTableModel* m = g->sheetModel();
        m->displayText = [this, g](int c, int r) { return mainGridGetCellData(g, c, r); };
        m->afterEdit = [this, g](int c, int r) { mainGridCellEditDone(g, c, r); };
        m->userChangedCells = [this, g] { mainGridCellsChanged(g); };
        m->pictureImage = [](const std::string& name) { return typePixmap(name); };
        g->cellAfterDraw = [this, g](QPainter& p, const QRect& rect, int c, int r) {
            mainGridCellAfterDraw(g, p, rect, c, r);
        };
        g->cellEditorType = [this, g](int c, int r) { return mainGridGetCellEditorType(g, c, r); };
        g->cellEditorProperties = [this, g](int c, int r, QStringList& items) {
            mainGridGetCellEditorProperties(g, c, r, items);
        };
        g->cellClick = [this, g](int c, int r) { mainGridCellClick(g, c, r); };
        g->fixedCellClick = [this, g](int c, int r) { mainGridFixedCellClick(g, c, r); };
        g->fixedCellDblClick = [this, g](int c, int r) { mainGridFixedCellDblClick(g, c, r); };
        g->canDragRow = &TmainForm::mainGridCanDragRow;
        g->canDragColumn = &TmainForm::mainGridCanDragColumn;
        g->sortKey = &TmainForm::mainGridSortFormat;
        g->dragOver = &TmainForm::mainGridDragOver;
        g->filesDropped = [this, g](const QStringList& files) { mainGridDragDrop(g, files); };
        // A moved row or column is a change like any other: it is marked,
        // and recorded so that Undo takes back the move and nothing before.
        g->movedByDrag = [this, g] {
            mainGridCellsChanged(g);
            if (g == currentGrid()) undosave(false);
        };
        // The data file keeps the widths of the data columns.
        g->columnResized = [this, g](int c) {
            if (c >= kFirstDataCol) markchanged(g);
        };
        g->deletePressed = [this, g] {
            if (g == currentGrid()) clearselection();
        };
    }
    connect(rowAttribCheck, &QCheckBox::toggled, this, &TmainForm::rowAttribCheckChange);
    connect(colAttribCheck, &QCheckBox::toggled, this, &TmainForm::colAttribCheckChange);
    connect(bandCheck, &QCheckBox::toggled, this, &TmainForm::bandCheckChange);
    connect(squareCheck, &QCheckBox::toggled, this, &TmainForm::squareCheckChange);
    connect(selectRadio, &QRadioButton::toggled, this, &TmainForm::selectRadioChange);
    connect(dragRadio, &QRadioButton::toggled, this, &TmainForm::dragRadioChange);
}

// ---- What a cell shows ----------------------------------------------------------

QString TmainForm::mainGridGetCellData(const TDataGrid* grid, int col, int row) const {
    const TSheet& s = grid->sheet();
    if (col == 0 && row >= kFirstDataRow) return QString::fromStdString(s.cell(3, row));
    if (row == 0 && col >= kFirstDataCol) return QString::fromStdString(s.cell(col, 2));
    const std::string& text = s.cell(col, row);
    if (col >= kFirstDataCol && row >= kFirstDataRow && decimalsindex >= 0 && !text.empty() && text != "?") {
        const std::string& type = s.cell(col, 1);
        if (type != "Group" && type != "String") {
            // Either mark is read as the locale's; nothing else is changed.
            const char sep = localeDecimalSeparator();
            std::string copy = text;
            for (char& ch : copy)
                if (ch == (sep == ',' ? '.' : ',')) ch = sep;
            double v = 0;
            if (parseNumber(copy, sep, v) && std::isfinite(v))
                return fixedText(v, std::min(decimalsindex, kMaxDecimals), sep);
        }
    }
    return QString::fromStdString(text);
}

void TmainForm::drawrowsymbol(QPainter& p, const QRect& rect, const std::string& colour,
                              const std::string& symbol) const {
    QColor c = QColor::fromRgba(kOpaqueBlack);
    if (!colour.empty())
        if (std::optional<TColor> read = colorFromText(colour)) c = QColor::fromRgba(*read);
    const double R = rect.x() + rect.width();
    const double m = rect.y() + rect.height() / 2;
    const QRectF box(R - 10, m - 3, 6, 6);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(c, 1));
    p.setBrush(Qt::NoBrush);
    auto line = [&](double x1, double y1, double x2, double y2) { p.drawLine(QPointF(x1, y1), QPointF(x2, y2)); };
    auto polygon = [&](std::initializer_list<QPointF> pts, bool filled) {
        p.setBrush(filled ? QBrush(c) : Qt::NoBrush);
        p.drawPolygon(QPolygonF(QList<QPointF>(pts)));
    };
    const std::initializer_list<QPointF> diamond = {{R - 7, m - 3}, {R - 4, m}, {R - 7, m + 3}, {R - 10, m}};
    const std::initializer_list<QPointF> triangle = {{R - 7, m - 3}, {R - 10, m + 3}, {R - 4, m + 3}};
    const std::initializer_list<QPointF> invTriangle = {{R - 10, m - 3}, {R - 4, m - 3}, {R - 7, m + 3}};

    if (symbol == "Plus") {
        line(R - 10, m, R - 4, m);
        line(R - 7, m - 3, R - 7, m + 3);
    } else if (symbol == "Square") {
        p.drawRect(box);
    } else if (symbol == "Fill square") {
        p.setBrush(c);
        p.drawRect(box);
    } else if (symbol == "X") {
        line(R - 10, m - 3, R - 4, m + 3);
        line(R - 10, m + 3, R - 4, m - 3);
    } else if (symbol == "O") {
        p.drawEllipse(box);
    } else if (symbol == "Diamond") {
        polygon(diamond, false);
    } else if (symbol == "Star") {
        line(R - 11, m, R - 3, m);
        line(R - 7, m - 4, R - 7, m + 4);
        line(R - 10, m - 3, R - 4, m + 3);
        line(R - 10, m + 3, R - 4, m - 3);
    } else if (symbol == "Triangle") {
        polygon(triangle, false);
    } else if (symbol == "Dash") {
        p.fillRect(QRectF(QPointF(R - 10, m - 1), QPointF(R - 4, m + 1)), c);
    } else if (symbol == "Bar") {
        p.fillRect(QRectF(QPointF(R - 8, m - 3), QPointF(R - 6, m + 3)), c);
    } else if (symbol == "Oval") {
        p.drawEllipse(QRectF(QPointF(R - 9, m - 3), QPointF(R - 5, m + 3)));
    } else if (symbol == "Fill triang") {
        polygon(triangle, true);
    } else if (symbol == "Inv. triang") {
        polygon(invTriangle, false);
    } else if (symbol == "Fill inv. tri") {
        polygon(invTriangle, true);
    } else if (symbol == "Fill diamond") {
        polygon(diamond, true);
    } else if (symbol.size() == 7 && symbol.compare(0, 6, "Image ") == 0 && symbol[6] >= '1' && symbol[6] <= '8') {
        const QPixmap& pm = symbitmaps[symbol[6] - '0'];
        if (!pm.isNull() && pm.height() > 0) {
            const double a = static_cast<double>(pm.width()) / pm.height();
            const double h = rect.height();
            p.drawPixmap(QRectF(QPointF(R - a * (h - 1), rect.top() + 1), QPointF(R - 1, rect.bottom() - 1)), pm,
                         QRectF(pm.rect()));
        }
    } else if (symbol == "Label text") {
        QFont f = p.font();
        f.setPixelSize(9);
        p.setFont(f);
        p.drawText(QRectF(QPointF(R - 10, m - 4), QPointF(R - 3, m + 4)), Qt::AlignCenter, "T");
    } else {
        // "Dot", and any text that is none of the symbols.
        p.setBrush(c);
        p.drawEllipse(box);
    }
    p.restore();
}

void TmainForm::mainGridCellAfterDraw(const TDataGrid* grid, QPainter& p, const QRect& rect, int col, int row) const {
    const TSheet& s = grid->sheet();
    if (col == 0 && row >= kFirstDataRow) {
        drawrowsymbol(p, rect, s.cell(1, row), s.cell(2, row));
        return;
    }
    if (col < kFirstDataCol || row < kFirstDataRow || !squareCheck || !squareCheck->isChecked()) return;
    if (s.cell(col, 1) == "Group") return;
    double v = 0;
    // The stored text as it is; what does not read is missing and unmarked.
    if (!parseNumber(s.cell(col, row), v)) return;
    const double right = rect.x() + rect.width(), bottom = rect.y() + rect.height();
    p.fillRect(QRectF(QPointF(rect.x() + 2, rect.y() + 2), QPointF(right - 3, bottom - 3)),
               v != 0 ? Qt::black : Qt::white);
}

// ---- Editing ------------------------------------------------------------------------

TCellEditorKind TmainForm::mainGridGetCellEditorType(const TDataGrid*, int col, int row) const {
    if (col == 1 && row >= kFirstDataRow) return TCellEditorKind::Color;
    if (col == 2 && row >= 2) return TCellEditorKind::List;
    if (row == 1 && col >= kFirstDataCol) return TCellEditorKind::List;
    return TCellEditorKind::Text;
}

void TmainForm::mainGridGetCellEditorProperties(const TDataGrid*, int col, int row, QStringList& items) const {
    items.clear();
    if (col == 2 && row >= kFirstDataRow) {
        for (const char* name : rowSymbolNames) items << name;
    } else if (row == 1 && col >= kFirstDataCol) {
        for (const char* type : columnTypeNames) items << type;
    }
}

void TmainForm::mainGridCellEditDone(TDataGrid* grid, int col, int row) {
    TSheet& s = grid->sheet();
    if (row == 1 && col >= kFirstDataCol) settypepicture(s, col, s.cell(col, 1));
    if (col == 1 && row >= kFirstDataRow) s.setCell(1, row, colorToText(s.color(1, row)));
    if (grid == currentGrid()) undosavecell(col, row);
    markchanged(grid);
}

void TmainForm::mainGridCellsChanged(TDataGrid* grid) { markchanged(grid); }

// ---- Selecting ------------------------------------------------------------------------

void TmainForm::mainGridCellClick(TDataGrid* grid, int col, int row) {
    TSheet& s = grid->sheet();
    const TSelectionMode mode = s.selection().mode;
    // The row (column) in view stays where it is while the mode changes:
    // nothing here scrolls.
    auto switchMode = [grid](const std::function<void()>& change) {
        grid->stopEditing();
        grid->setUpdatesEnabled(false);
        change();
        grid->setUpdatesEnabled(true);
    };
    if (col > 0 && row > 0) {
        if (mode != TSelectionMode::CellRange) grid->selectCell(col, row);
    } else if (col == 0 && row > 0) {
        if (mode == TSelectionMode::Columns) switchMode([grid, row] { grid->selectRows({row}); });
    } else if (row == 0 && col > 0) {
        if (mode == TSelectionMode::Rows) switchMode([grid, col] { grid->selectColumns({col}); });
    }
}

void TmainForm::mainGridFixedCellClick(TDataGrid* grid, int col, int row) {
    if (grid->sheet().selection().mode != TSelectionMode::CellRange) return;
    if (col == 0 && row > 0) {
        grid->stopEditing();
        grid->setUpdatesEnabled(false);
        grid->selectRows({row});
        grid->setUpdatesEnabled(true);
    } else if (row == 0 && col > 0) {
        grid->stopEditing();
        grid->setUpdatesEnabled(false);
        grid->selectColumns({col});
        grid->setUpdatesEnabled(true);
    }
}

void TmainForm::mainGridFixedCellDblClick(TDataGrid*, int col, int row) {
    if (col == 0)
        rowAttribCheck->setChecked(!rowAttribCheck->isChecked());
    else if (row == 0 && col >= 1)
        colAttribCheck->setChecked(!colAttribCheck->isChecked());
}

bool TmainForm::mainGridCanDeleteRow(int row) { return row >= kFirstDataRow; }
bool TmainForm::mainGridCanInsertRow(int row) { return row >= kFirstDataRow; }
bool TmainForm::mainGridCanDragColumn(int col) { return col >= kFirstDataCol; }
// The column-name row may be dragged too.
bool TmainForm::mainGridCanDragRow(int row) { return row >= 2; }

// ---- Sorting ------------------------------------------------------------------------

TSortKey TmainForm::mainGridSortFormat(const std::string& text) {
    // A cell reads as a number as the readers read it (blanks around it
    // ignored, either decimal mark as the locale's), but sorting orders what
    // the cells say: a label column of single letters sorts as letters (D,
    // C, B, A as A, B, C, D), so the letters that sequence data read as
    // nucleotide codes are no numbers here. A sort asks this of every cell:
    // the text is copied only where a mark must change.
    TSortKey key;
    std::string_view t = text;
    while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ') t.remove_prefix(1);
    while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ') t.remove_suffix(1);
    const char mark = localeDecimalSeparator(), other = mark == ',' ? '.' : ',';
    // A plain loop: the texts are a few characters long, shorter than what
    // a library search pays to start.
    if (std::none_of(t.begin(), t.end(), [other](char ch) { return ch == other; })) {
        key.number = parseNumber(t, mark, key.value);
    } else {
        std::string copy(t);
        std::replace(copy.begin(), copy.end(), other, mark);
        key.number = parseNumber(copy, mark, key.value);
    }
    key.number = key.number && !std::isnan(key.value);
    return key;
}

int TmainForm::mainGridCustomCompare(const std::string& Value1, const std::string& Value2) {
    // Numbers and texts are ordered apart (numbers first): comparing a
    // number with a text by its characters would make the order depend on
    // which cells meet ("2" < "10" < "1a" < "2"), and no sort can keep that.
    if (Value1.empty() || Value2.empty()) return Value1.empty() == Value2.empty() ? 0 : (Value1.empty() ? 1 : -1);
    return compareSortKeys(mainGridSortFormat(Value1), Value1, mainGridSortFormat(Value2), Value2);
}

// ---- Dropped files ------------------------------------------------------------------------

bool TmainForm::mainGridDragOver(const QMimeData* data) {
    if (!data || !data->hasUrls()) return false;
    for (const QUrl& u : data->urls())
        if (u.isLocalFile()) return true;
    return false;
}

void TmainForm::mainGridDragDrop(TDataGrid*, const QStringList& files) {
    if (!files.isEmpty()) openfile(files.first());
}

// ---- Tool-bar controls -----------------------------------------------------------------------

void TmainForm::rowAttribCheckChange() {
    const bool on = rowAttribCheck->isChecked();
    for (TDataGrid* g : {mainGrid, mainGrid2}) {
        TSheet& s = g->sheet();
        for (int c = 1; c <= 3; ++c) s.setColWidth(c, on ? kAttributeWidth : 0);
        s.setFixed(on ? 1 : 4, s.fixedRows());
    }
    findstartcol = on ? 1 : 4;
    redrawgrids();
}

void TmainForm::colAttribCheckChange() {
    const bool on = colAttribCheck->isChecked();
    for (TDataGrid* g : {mainGrid, mainGrid2}) {
        TSheet& s = g->sheet();
        for (int r = 1; r <= 2; ++r) s.setRowHeight(r, on ? TSheet::defaultRowHeight : 0);
        s.setFixed(s.fixedCols(), on ? 1 : 3);
    }
    findstartrow = on ? 1 : 3;
    redrawgrids();
}

void TmainForm::bandCheckChange() {
    for (TDataGrid* g : {mainGrid, mainGrid2}) g->setBands(bandCheck->isChecked());
}

void TmainForm::squareCheckChange() { redrawgrids(); }

void TmainForm::selectRadioChange() {
    if (!selectRadio->isChecked()) return;
    for (TDataGrid* g : {mainGrid, mainGrid2}) {
        g->setDragging(false);
        g->selectColumns(columnsOf(g->sheet().selection()));
    }
}

void TmainForm::dragRadioChange() {
    if (!dragRadio->isChecked()) return;
    for (TDataGrid* g : {mainGrid, mainGrid2}) {
        g->stopEditing();
        g->setDragging(true);
        TSelection none;
        none.mode = TSelectionMode::None;
        g->sheet().setSelection(none);
    }
}

void TmainForm::redrawgrids() {
    for (TDataGrid* g : {mainGrid, mainGrid2})
        if (g) g->redraw();
}

}  // namespace stelk
