#include "datagrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <string_view>
#include <vector>

#include "numlib/bigadvise.h"
#include "numlib/parallel.h"
#include "numlib/radixsort.h"
#include "platform/colortext.h"
#include "platform/workprogress.h"

namespace stelk {

namespace {

// The colours of the sheet (ARGB).
const QColor kFixedFill = QColor::fromRgba(0xFFEEF2F9);
const QColor kFixedText = QColor::fromRgba(0xFF454545);
const QColor kNormalFill = QColor::fromRgba(0xFFF6F8FC);
const QColor kNormalText = QColor::fromRgba(0xFF7A7A7A);
const QColor kSelectedFill = QColor::fromRgba(0xFFBBDEFA);
const QColor kFocusedFill = QColor::fromRgba(0xFF74BDF4);
const QColor kSelectedFixedFill = QColor(0xB0, 0xC4, 0xDE);  // Lightsteelblue
const QColor kBandFill = QColor::fromRgba(0xFFFFFFFE);
const QColor kFixedLine = QColor(0xD0, 0xD7, 0xE5);
constexpr int kFixedFontPixels = 14;
constexpr int kGripMargin = 6;
constexpr int kTextPadding = 3;
constexpr int kSymbolRoom = 12;

QFont fixedFont(const QFont& base) {
    QFont f = base;
    f.setPixelSize(kFixedFontPixels);
    return f;
}

}  // namespace

// True when the text, drawn in the painter's font, is narrower than width
// beyond doubt. Shaping a text is most of what drawing a cell costs, and
// eliding it first would shape it a second time: a text of printable ASCII
// characters (the numbers that fill most sheets) is measured instead by
// adding the widths of its characters, kept for each font, with room to
// spare for kerning and the rounding of shaped advances. A text that may not
// fit is left to the elision.
bool textSurelyFits(const QPainter& p, const QString& text, int width) {
    struct Widths {
        QFont font;
        int dpi;
        std::array<qreal, 95> of;
    };
    static thread_local std::vector<Widths> known;
    const QFont& font = p.font();
    const int dpi = p.device() ? p.device()->logicalDpiX() : 0;
    auto w = std::find_if(known.begin(), known.end(), [&](const Widths& k) { return k.dpi == dpi && k.font == font; });
    if (w == known.end()) {
        // A handful of fonts is all a grid uses; the list never grows long.
        if (known.size() >= 8) known.clear();
        Widths k{font, dpi, {}};
        const QFontMetricsF metrics = p.device() ? QFontMetricsF(font, p.device()) : QFontMetricsF(font);
        for (int c = 0; c < 95; ++c) k.of[static_cast<std::size_t>(c)] = metrics.horizontalAdvance(QChar(c + 32));
        known.push_back(k);
        w = known.end() - 1;
    }
    qreal sum = 0;
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 32 || u > 126) return false;
        sum += w->of[static_cast<std::size_t>(u - 32)];
    }
    return sum * 1.05 + 2 <= width;
}

namespace {

// Draws text in rect, ended by an ellipsis where it is too wide.
void drawElided(QPainter& p, const QRect& rect, Qt::Alignment align, const QString& text) {
    p.drawText(rect, align,
               textSurelyFits(p, text, rect.width()) ? text : p.fontMetrics().elidedText(text, Qt::ElideRight, rect.width()));
}

}  // namespace

namespace {

// A number and its row, for sorting.
struct TNumberRow {
    std::uint64_t key;  // orders as the number does (see orderKey)
    int row;
};

// Bits of x that order as x does; -0 and +0 get the same bits, as they
// compare equal.
std::uint64_t orderKey(double x) { return orderbits(x + 0.0); }

}  // namespace

int compareSortKeys(const TSortKey& a, const std::string& texta, const TSortKey& b, const std::string& textb) {
    if (a.number && b.number) return a.value < b.value ? -1 : (a.value > b.value ? 1 : 0);
    if (a.number) return -1;
    if (b.number) return 1;
    const int c = texta.compare(textb);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// ---- Model ------------------------------------------------------------------

TSheetTableModel::TSheetTableModel(TSheet* sheet, QObject* parent) : QAbstractTableModel(parent), sheet_(sheet) {
    shownRows_ = sheet_->rowCount();
    shownCols_ = sheet_->colCount();
    sheet_->addObserver(this);
}

TSheetTableModel::~TSheetTableModel() { sheet_->removeObserver(this); }

int TSheetTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : std::max(0, shownRows_ - 1);
}

int TSheetTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : std::max(0, shownCols_ - 1);
}

QModelIndex TSheetTableModel::cellIndex(int col, int row) const {
    if (col < 1 || row < 1 || col >= shownCols_ || row >= shownRows_) return {};
    return index(row - 1, col - 1);
}

QString TSheetTableModel::shownText(int col, int row) const {
    if (displayText) return displayText(col, row);
    return QString::fromStdString(sheet_->cell(col, row));
}

QVariant TSheetTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int col = index.column() + 1, row = index.row() + 1;
    switch (role) {
        case Qt::DisplayRole:
            return shownText(col, row);
        case Qt::EditRole:
            return QString::fromStdString(sheet_->cell(col, row));
        case Qt::BackgroundRole: {
            const TColor c = sheet_->color(col, row);
            if (c == 0) return {};
            return QColor::fromRgba(c);
        }
        default:
            return {};
    }
}

QVariant TSheetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    const int col = orientation == Qt::Horizontal ? section + 1 : 0;
    const int row = orientation == Qt::Horizontal ? 0 : section + 1;
    switch (role) {
        case Qt::DisplayRole:
            return shownText(col, row);
        case Qt::DecorationRole: {
            const std::string pic = sheet_->picture(col, row);
            if (pic.empty() || !pictureImage) return {};
            return pictureImage(pic);
        }
        default:
            return {};
    }
}

bool TSheetTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid()) return false;
    const int col = index.column() + 1, row = index.row() + 1;
    if (role == Qt::EditRole) {
        std::string text = value.toString().toStdString();
        // Closing an editor without a change is no edit.
        if (text == sheet_->cell(col, row)) return true;
        sheet_->setCell(col, row, std::move(text));
    } else if (role == Qt::BackgroundRole) {
        const QColor c = value.value<QColor>();
        if (!c.isValid()) return false;
        const TColor argb = c.rgba();
        if (argb == sheet_->color(col, row)) return true;
        sheet_->setColor(col, row, argb);
    } else {
        return false;
    }
    if (afterEdit) afterEdit(col, row);
    if (userChangedCells) userChangedCells();
    return true;
}

Qt::ItemFlags TSheetTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Fixed cells (the hidden attribute rows and columns) are never edited.
    if (index.row() + 1 >= sheet_->fixedRows() && index.column() + 1 >= sheet_->fixedCols()) f |= Qt::ItemIsEditable;
    return f;
}

void TSheetTableModel::cellsChanged(int left, int top, int right, int bottom) {
    if (right >= shownCols_ || bottom >= shownRows_) return;
    if (top == 0 && right >= 1) emit headerDataChanged(Qt::Horizontal, std::max(0, left - 1), right - 1);
    if (left == 0 && bottom >= 1) emit headerDataChanged(Qt::Vertical, std::max(0, top - 1), bottom - 1);
    const int l = std::max(left, 1), t = std::max(top, 1);
    if (l <= right && t <= bottom) emit dataChanged(index(t - 1, l - 1), index(bottom - 1, right - 1));
}

void TSheetTableModel::layoutChanged() {
    beginResetModel();
    shownRows_ = sheet_->rowCount();
    shownCols_ = sheet_->colCount();
    endResetModel();
}

// ---- Headers ------------------------------------------------------------------

// A header of the grid: row 0 (horizontal) or column 0 (vertical) of the
// sheet. Clicking selects whole rows or columns through the grid, dragging
// a section's edge resizes it, dragging the far edge resizes the header
// itself, and in drag mode a section is moved by dragging it.
class TSheetHeader : public QHeaderView {
public:
    TSheetHeader(Qt::Orientation o, TDataGrid* grid) : QHeaderView(o, grid), grid_(grid) {
        setSectionsClickable(false);
        setHighlightSections(false);
        setMouseTracking(true);
    }

    QSize sizeHint() const override {
        const TSheet& s = grid_->sheet();
        if (orientation() == Qt::Horizontal)
            return QSize(length(), s.rowCount() > 0 ? s.rowHeight(0) : TSheet::defaultRowHeight);
        return QSize(s.colCount() > 0 ? s.colWidth(0) : TSheet::defaultColWidth, length());
    }

protected:
    void paintSection(QPainter* p, const QRect& rect, int logical) const override {
        if (orientation() == Qt::Horizontal)
            grid_->paintFixedCell(*p, rect, logical + 1, 0);
        else
            grid_->paintFixedCell(*p, rect, 0, logical + 1);
    }

    void mousePressEvent(QMouseEvent* e) override {
        const QPoint p = e->position().toPoint();
        if (e->button() != Qt::LeftButton) {
            QHeaderView::mousePressEvent(e);
            return;
        }
        if (nearFarEdge(p)) {
            resizingThickness_ = true;
            return;
        }
        const int pos = along(p);
        const int sec = logicalIndexAt(pos);
        if (sec < 0 || onSectionEdge(pos, sec) || sectionsMovable()) {
            clickSection_ = sectionsMovable() && !onSectionEdge(pos, sec) ? sec : -1;
            pressPos_ = p;
            QHeaderView::mousePressEvent(e);
            return;
        }
        selecting_ = true;
        grid_->headerPressed(orientation(), sec + 1, e->modifiers());
    }

    void mouseMoveEvent(QMouseEvent* e) override {
        const QPoint p = e->position().toPoint();
        if (resizingThickness_) {
            grid_->setHeaderThickness(orientation(), std::max(kGripMargin, across(p)));
            return;
        }
        if (selecting_) {
            const int sec = logicalIndexAt(along(p));
            if (sec >= 0) grid_->headerDragged(orientation(), sec + 1);
            return;
        }
        if (!(e->buttons() & Qt::LeftButton)) {
            if (nearFarEdge(p))
                setCursor(orientation() == Qt::Horizontal ? Qt::SplitVCursor : Qt::SplitHCursor);
            else
                unsetCursor();
        }
        QHeaderView::mouseMoveEvent(e);
    }

    void mouseReleaseEvent(QMouseEvent* e) override {
        if (resizingThickness_) {
            resizingThickness_ = false;
            return;
        }
        if (selecting_) {
            selecting_ = false;
            return;
        }
        QHeaderView::mouseReleaseEvent(e);
        // In drag mode a press without a move is still a click.
        const QPoint p = e->position().toPoint();
        if (clickSection_ >= 0 && (p - pressPos_).manhattanLength() < QApplication::startDragDistance() &&
            logicalIndexAt(along(p)) == clickSection_)
            grid_->headerPressed(orientation(), clickSection_ + 1, e->modifiers());
        clickSection_ = -1;
    }

private:
    int along(const QPoint& p) const { return orientation() == Qt::Horizontal ? p.x() : p.y(); }
    int across(const QPoint& p) const { return orientation() == Qt::Horizontal ? p.y() : p.x(); }
    bool nearFarEdge(const QPoint& p) const {
        const int extent = orientation() == Qt::Horizontal ? height() : width();
        return across(p) >= extent - kGripMargin;
    }
    // Within the grip margin of a section boundary, where the base class
    // starts resizing the section.
    bool onSectionEdge(int pos, int sec) const {
        if (sec < 0) return false;
        const int margin = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
        const int start = sectionViewportPosition(sec), end = start + sectionSize(sec);
        return pos >= end - margin || (pos < start + margin && visualIndex(sec) > 0);
    }

    TDataGrid* grid_;
    bool selecting_ = false;
    bool resizingThickness_ = false;
    int clickSection_ = -1;
    QPoint pressPos_;
};

// ---- Cells: painting and editors ---------------------------------------------

class TSheetDelegate : public QStyledItemDelegate {
public:
    explicit TSheetDelegate(TDataGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        const bool focused = selected && index == grid_->currentIndex();
        p->save();
        grid_->paintCell(*p, option.rect, index.column() + 1, index.row() + 1, selected, focused);
        p->restore();
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int col = index.column() + 1, row = index.row() + 1;
        const TCellEditorKind kind = grid_->cellEditorType ? grid_->cellEditorType(col, row) : TCellEditorKind::Text;
        if (kind == TCellEditorKind::Text) return QStyledItemDelegate::createEditor(parent, option, index);
        auto* combo = new QComboBox(parent);
        combo->setObjectName(kind == TCellEditorKind::Color ? "colorEditor" : "listEditor");
        if (kind == TCellEditorKind::List) {
            QStringList items;
            if (grid_->cellEditorProperties) grid_->cellEditorProperties(col, row, items);
            combo->addItems(items);
        } else {
            int count = 0;
            const TNamedColor* named = namedColors(&count);
            for (int i = 0; i < count; ++i) {
                QPixmap swatch(12, 12);
                swatch.fill(QColor::fromRgba(named[i].argb));
                combo->addItem(QIcon(swatch), QString::fromStdString(colorToText(named[i].argb)),
                               QColor::fromRgba(named[i].argb));
            }
        }
        // A drop-down editor opens at once and closes with the choice.
        QObject::connect(combo, &QComboBox::activated, combo, [this, combo](int) {
            auto* self = const_cast<TSheetDelegate*>(this);
            emit self->commitData(combo);
            emit self->closeEditor(combo);
        });
        QTimer::singleShot(0, combo, [combo] {
            if (combo->isVisible()) combo->showPopup();
        });
        return combo;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* combo = qobject_cast<QComboBox*>(editor);
        if (!combo) {
            QStyledItemDelegate::setEditorData(editor, index);
            return;
        }
        const TSheet& s = grid_->sheet();
        const int col = index.column() + 1, row = index.row() + 1;
        if (combo->objectName() == "colorEditor") {
            const QColor c = QColor::fromRgba(s.color(col, row));
            int at = combo->findData(c);
            if (at < 0) {
                combo->addItem(QString::fromStdString(colorToText(c.rgba())), c);
                at = combo->count() - 1;
            }
            combo->setCurrentIndex(at);
        } else {
            combo->setCurrentIndex(combo->findText(QString::fromStdString(s.cell(col, row)), Qt::MatchExactly));
        }
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        auto* combo = qobject_cast<QComboBox*>(editor);
        if (!combo) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        if (combo->currentIndex() < 0) return;
        if (combo->objectName() == "colorEditor")
            model->setData(index, combo->currentData(), Qt::BackgroundRole);
        else
            model->setData(index, combo->currentText(), Qt::EditRole);
    }

private:
    TDataGrid* grid_;
};

// ---- Grid ---------------------------------------------------------------------

TDataGrid::TDataGrid(QWidget* parent) : QTableView(parent), model_(std::make_unique<TSheetTableModel>(&sheet_)) {
    setModel(model_.get());
    auto* hh = new TSheetHeader(Qt::Horizontal, this);
    auto* vh = new TSheetHeader(Qt::Vertical, this);
    setHorizontalHeader(hh);
    setVerticalHeader(vh);
    for (QHeaderView* h : {static_cast<QHeaderView*>(hh), static_cast<QHeaderView*>(vh)}) {
        h->setMinimumSectionSize(0);
        h->setSectionResizeMode(QHeaderView::Interactive);
    }
    hh->setDefaultSectionSize(TSheet::defaultColWidth);
    vh->setDefaultSectionSize(TSheet::defaultRowHeight);
    delegate_ = new TSheetDelegate(this);
    setItemDelegate(delegate_);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    // Scrolling moves by whole rows and columns.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    if (auto* corner = findChild<QAbstractButton*>()) corner->installEventFilter(this);

    connect(hh, &QHeaderView::sectionResized, this,
            [this](int logical, int, int size) { sectionResized(Qt::Horizontal, logical, size); });
    connect(vh, &QHeaderView::sectionResized, this,
            [this](int logical, int, int size) { sectionResized(Qt::Vertical, logical, size); });
    connect(hh, &QHeaderView::sectionMoved, this,
            [this](int logical, int from, int to) { sectionMoved(Qt::Horizontal, logical, from, to); });
    connect(vh, &QHeaderView::sectionMoved, this,
            [this](int logical, int from, int to) { sectionMoved(Qt::Vertical, logical, from, to); });
    connect(hh, &QHeaderView::sectionDoubleClicked, this, [this](int logical) {
        if (fixedCellDblClick) fixedCellDblClick(logical + 1, 0);
    });
    connect(vh, &QHeaderView::sectionDoubleClicked, this, [this](int logical) {
        if (fixedCellDblClick) fixedCellDblClick(0, logical + 1);
    });
    sheet_.addObserver(this);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { syncSelectionToSheet(); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& cur) {
        if (!syncing_ && cur.isValid()) sheet_.setFocus(cur.column() + 1, cur.row() + 1);
        // Going anywhere but along the row by Tab ends the row's typing.
        if (!tabbing_) entryCol_ = -1;
    });
    syncLayout();
}

TDataGrid::~TDataGrid() { sheet_.removeObserver(this); }

void TDataGrid::layoutChanged() {
    // The model observer resets first (it registered first), then this lays
    // out sizes again.
    syncLayout();
}

void TDataGrid::sizesChanged() {
    if (writingBack_) return;
    syncLayout();
    viewport()->update();
}

void TDataGrid::cellsChanged(int left, int top, int, int) {
    // The row headers show the name, colour and symbol columns; the column
    // headers and the data cells depend on the type and name rows.
    if (left <= 3) verticalHeader()->viewport()->update();
    if (top <= 2) {
        horizontalHeader()->viewport()->update();
        viewport()->update();
    }
}

void TDataGrid::syncLayout() {
    // After a model reset every section is visible at its default size, so
    // only the rows and columns that differ from the default need a call:
    // a sheet of 100,000 rows costs one pass over its heights.
    syncing_ = true;
    QHeaderView* vh = verticalHeader();
    QHeaderView* hh = horizontalHeader();
    if (vh->defaultSectionSize() != TSheet::defaultRowHeight) vh->setDefaultSectionSize(TSheet::defaultRowHeight);
    if (hh->defaultSectionSize() != TSheet::defaultColWidth) hh->setDefaultSectionSize(TSheet::defaultColWidth);
    auto apply = [](QHeaderView* h, int i, int size) {
        if (size == 0) {
            if (!h->isSectionHidden(i)) h->hideSection(i);
            return;
        }
        if (h->isSectionHidden(i)) h->showSection(i);
        if (h->sectionSize(i) != size) h->resizeSection(i, size);
    };
    // Model section i is sheet row (column) i + 1.
    const int rows = std::min(sheet_.rowCount() - 1, vh->count()), cols = std::min(sheet_.colCount() - 1, hh->count());
    for (int i = 0; i < rows; ++i) {
        const int h = sheet_.rowHeight(i + 1);
        if (h != TSheet::defaultRowHeight || vh->isSectionHidden(i) || vh->sectionSize(i) != h) apply(vh, i, h);
    }
    for (int i = 0; i < cols; ++i) {
        const int w = sheet_.colWidth(i + 1);
        if (w != TSheet::defaultColWidth || hh->isSectionHidden(i) || hh->sectionSize(i) != w) apply(hh, i, w);
    }
    // Row 0 and column 0 are the headers: their sizes are the headers'
    // thickness, and 0 hides them.
    const bool showTop = sheet_.rowCount() > 0 && sheet_.rowHeight(0) > 0;
    const bool showLeft = sheet_.colCount() > 0 && sheet_.colWidth(0) > 0;
    if (hh->isVisibleTo(this) != showTop) hh->setVisible(showTop);
    if (vh->isVisibleTo(this) != showLeft) vh->setVisible(showLeft);
    hh->updateGeometry();
    vh->updateGeometry();
    updateGeometries();
    syncing_ = false;
    selectionChanged();
}

void TDataGrid::setHeaderThickness(Qt::Orientation o, int size) {
    if (o == Qt::Horizontal)
        sheet_.setRowHeight(0, size);
    else
        sheet_.setColWidth(0, size);
}

void TDataGrid::sectionResized(Qt::Orientation o, int logical, int newSize) {
    if (syncing_) return;
    // The user's sizes go back into the sheet, which keeps them.
    writingBack_ = true;
    if (o == Qt::Horizontal)
        sheet_.setColWidth(logical + 1, newSize);
    else
        sheet_.setRowHeight(logical + 1, newSize);
    writingBack_ = false;
    if (o == Qt::Horizontal && columnResized) columnResized(logical + 1);
}

void TDataGrid::selectionChanged() {
    if (syncing_ || !selectionModel()) return;
    syncing_ = true;
    const TSelection& s = sheet_.selection();
    QItemSelection qs;
    const int lastRow = model_->rowCount() - 1, lastCol = model_->columnCount() - 1;
    // Whole rows or columns picked one by one go in as runs, so that a set
    // of 100,000 rows costs one range.
    auto addRuns = [&](const std::set<int>& picked, bool rows) {
        int runStart = -1, prev = -2;
        auto flush = [&] {
            if (runStart < 0) return;
            if (rows)
                qs.select(model_->index(runStart, 0), model_->index(prev, lastCol));
            else
                qs.select(model_->index(0, runStart), model_->index(lastRow, prev));
        };
        for (int k : picked) {
            const int i = k - 1;
            if (i < 0 || i > (rows ? lastRow : lastCol)) continue;
            if (i != prev + 1) {
                flush();
                runStart = i;
            }
            prev = i;
        }
        flush();
    };
    if (lastRow >= 0 && lastCol >= 0) {
        switch (s.mode) {
            case TSelectionMode::CellRange: {
                const int l = std::max(s.left, 1) - 1, t = std::max(s.top, 1) - 1;
                const int r = std::min(s.right - 1, lastCol), b = std::min(s.bottom - 1, lastRow);
                if (l <= r && t <= b) qs.select(model_->index(t, l), model_->index(b, r));
                break;
            }
            case TSelectionMode::Rows:
                addRuns(s.rows, true);
                break;
            case TSelectionMode::Columns:
                addRuns(s.cols, false);
                break;
            case TSelectionMode::None:
                break;
        }
    }
    selectionModel()->select(qs, QItemSelectionModel::ClearAndSelect);
    const QModelIndex focus = model_->cellIndex(sheet_.focusCol(), sheet_.focusRow());
    if (focus.isValid() && focus != currentIndex()) selectionModel()->setCurrentIndex(focus, QItemSelectionModel::NoUpdate);
    syncing_ = false;
    horizontalHeader()->viewport()->update();
    verticalHeader()->viewport()->update();
}

void TDataGrid::syncSelectionToSheet() {
    if (syncing_) return;
    // A user's range selection becomes the sheet's bounding range of the
    // selected cells.
    const QItemSelection sel = selectionModel()->selection();
    if (sel.isEmpty()) return;
    int l = sel.first().left(), r = sel.first().right(), t = sel.first().top(), b = sel.first().bottom();
    for (const QItemSelectionRange& range : sel) {
        l = std::min(l, range.left());
        r = std::max(r, range.right());
        t = std::min(t, range.top());
        b = std::max(b, range.bottom());
    }
    syncing_ = true;
    sheet_.selectRange(l + 1, t + 1, r + 1, b + 1);
    syncing_ = false;
    horizontalHeader()->viewport()->update();
    verticalHeader()->viewport()->update();
}

void TDataGrid::selectCell(int col, int row) {
    sheet_.setFocus(col, row);
    sheet_.selectRange(col, row, col, row);
}

void TDataGrid::selectRows(const std::set<int>& rows) {
    TSelection s;
    s.mode = TSelectionMode::Rows;
    s.rows = rows;
    s.left = 0;
    s.right = sheet_.colCount() - 1;
    if (!rows.empty()) {
        s.top = *rows.begin();
        s.bottom = *rows.rbegin();
    }
    sheet_.setSelection(s);
}

void TDataGrid::selectColumns(const std::set<int>& cols) {
    TSelection s;
    s.mode = TSelectionMode::Columns;
    s.cols = cols;
    s.top = 0;
    s.bottom = sheet_.rowCount() - 1;
    if (!cols.empty()) {
        s.left = *cols.begin();
        s.right = *cols.rbegin();
    }
    sheet_.setSelection(s);
}

void TDataGrid::selectAll() {
    // The corner cell and Ctrl+A select the whole sheet as one range.
    if (sheet_.rowCount() < 2 || sheet_.colCount() < 2) return;
    stopEditing();
    sheet_.setFocus(1, 1);
    sheet_.selectRange(1, 1, sheet_.colCount() - 1, sheet_.rowCount() - 1);
}

void TDataGrid::stopEditing() {
    if (state() != QAbstractItemView::EditingState) return;
    QWidget* editor = indexWidget(currentIndex());
    if (!editor) editor = QApplication::focusWidget();
    if (editor && viewport()->isAncestorOf(editor)) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void TDataGrid::headerPressed(Qt::Orientation o, int index, Qt::KeyboardModifiers mods) {
    stopEditing();
    const bool rows = o == Qt::Vertical;
    const int col = rows ? 0 : index, row = rows ? index : 0;
    const TSelectionMode want = rows ? TSelectionMode::Rows : TSelectionMode::Columns;
    const TSelectionMode before = sheet_.selection().mode;
    if (cellClick) cellClick(col, row);
    if (fixedCellClick) fixedCellClick(col, row);
    const TSelection& now = sheet_.selection();
    std::set<int> picked = rows ? now.rows : now.cols;
    if (before == want && now.mode == want) {
        // The grid's own clicking in a set: Ctrl adds or removes one, Shift
        // adds the run from the anchor, a plain click starts a new set.
        if (mods & Qt::ShiftModifier && anchor_ >= 1) {
            if (!(mods & Qt::ControlModifier)) picked.clear();
            for (int k = std::min(anchor_, index); k <= std::max(anchor_, index); ++k) picked.insert(k);
        } else if (mods & Qt::ControlModifier) {
            if (!picked.erase(index)) picked.insert(index);
            anchor_ = index;
        } else {
            picked = {index};
            anchor_ = index;
        }
    } else if (!cellClick && !fixedCellClick && before != TSelectionMode::None) {
        picked = {index};
        anchor_ = index;
    } else {
        if (now.mode == want) anchor_ = index;
        pressSet_ = picked;
        return;
    }
    if (rows)
        selectRows(picked);
    else
        selectColumns(picked);
    pressSet_ = picked;
    if (!(mods & Qt::ShiftModifier)) pressSet_.erase(index);
}

void TDataGrid::headerDragged(Qt::Orientation o, int index) {
    // Sweeping over headers with the button down adds the run from the
    // anchor to the set the press left.
    const bool rows = o == Qt::Vertical;
    const TSelectionMode want = rows ? TSelectionMode::Rows : TSelectionMode::Columns;
    if (sheet_.selection().mode != want || anchor_ < 1) return;
    std::set<int> picked = pressSet_;
    for (int k = std::min(anchor_, index); k <= std::max(anchor_, index); ++k) picked.insert(k);
    if (picked == (rows ? sheet_.selection().rows : sheet_.selection().cols)) return;
    if (rows)
        selectRows(picked);
    else
        selectColumns(picked);
}

bool TDataGrid::headerSelected(Qt::Orientation o, int index) const {
    const TSelection& s = sheet_.selection();
    switch (s.mode) {
        case TSelectionMode::Rows:
            return o == Qt::Vertical && s.rows.count(index) > 0;
        case TSelectionMode::Columns:
            return o == Qt::Horizontal && s.cols.count(index) > 0;
        case TSelectionMode::CellRange:
            return o == Qt::Vertical ? index >= s.top && index <= s.bottom : index >= s.left && index <= s.right;
        case TSelectionMode::None:
            break;
    }
    return false;
}

void TDataGrid::keyPressEvent(QKeyEvent* e) {
    if (state() != QAbstractItemView::EditingState) {
        switch (e->key()) {
            case Qt::Key_Tab:
            case Qt::Key_Backtab: {
                tabAlongRow();
                tabbing_ = true;
                QTableView::keyPressEvent(e);
                tabbing_ = false;
                return;
            }
            case Qt::Key_Return:
            case Qt::Key_Enter:
                moveDown();
                e->accept();
                return;
            case Qt::Key_Delete:
            case Qt::Key_Backspace:
                if (deletePressed) {
                    deletePressed();
                    e->accept();
                    return;
                }
                break;
            default:
                break;
        }
    }
    QTableView::keyPressEvent(e);
}

void TDataGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // Tab and Shift+Tab commit the text and edit the next cell of the row.
    if (hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem) {
        tabAlongRow();
        tabbing_ = true;
        QTableView::closeEditor(editor, hint);
        tabbing_ = false;
        return;
    }
    QTableView::closeEditor(editor, hint);
    // The text editor ends with this hint on Enter (its data committed).
    if (hint == QAbstractItemDelegate::SubmitModelCache) moveDown();
}

void TDataGrid::tabAlongRow() {
    const QModelIndex cur = currentIndex();
    if (!cur.isValid()) return;
    if (entryCol_ < 0 || entryRow_ != cur.row()) {
        entryCol_ = cur.column();
        entryRow_ = cur.row();
    }
}

void TDataGrid::moveDown() {
    const QModelIndex cur = currentIndex();
    if (!cur.isValid()) return;
    // After a row typed along with Tab, the next row begins in the column
    // where this one began, as in a spreadsheet.
    const int col = entryCol_ >= 0 && entryRow_ == cur.row() ? entryCol_ : cur.column();
    entryCol_ = -1;
    QModelIndex next = moveCursor(QAbstractItemView::MoveDown, Qt::NoModifier);
    if (!next.isValid() || next.row() == cur.row()) return;
    next = model()->index(next.row(), col);
    if (!next.isValid()) return;
    selectionModel()->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect);
    scrollTo(next);
}

void TDataGrid::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && cellClick) {
        const QModelIndex i = indexAt(e->position().toPoint());
        if (i.isValid()) cellClick(i.column() + 1, i.row() + 1);
    }
    QTableView::mousePressEvent(e);
}

bool TDataGrid::eventFilter(QObject* o, QEvent* e) {
    // The corner button is cell (0, 0).
    if (e->type() == QEvent::MouseButtonDblClick && qobject_cast<QAbstractButton*>(o) && fixedCellDblClick) {
        fixedCellDblClick(0, 0);
        return true;
    }
    return QTableView::eventFilter(o, e);
}

// ---- Painting -------------------------------------------------------------------

void TDataGrid::paintFixedCell(QPainter& p, const QRect& rect, int col, int row) const {
    const TColor own = sheet_.color(col, row);
    const bool selected = col == 0 ? headerSelected(Qt::Vertical, row) : headerSelected(Qt::Horizontal, col);
    p.fillRect(rect, selected ? kSelectedFixedFill : (own ? QColor::fromRgba(own) : kFixedFill));
    p.setPen(kFixedLine);
    p.drawLine(rect.topRight(), rect.bottomRight());
    p.drawLine(rect.bottomLeft(), rect.bottomRight());
    // Row headers keep their right edge free for the row's symbol.
    QRect textRect = rect.adjusted(kTextPadding, 0, col == 0 ? -kSymbolRoom : -kTextPadding, 0);
    const std::string pic = sheet_.picture(col, row);
    if (!pic.empty() && model_->pictureImage) {
        const QPixmap pm = model_->pictureImage(pic);
        if (!pm.isNull()) {
            p.drawPixmap(textRect.left(), rect.top() + (rect.height() - pm.height()) / 2, pm);
            textRect.setLeft(textRect.left() + pm.width() + kTextPadding);
        }
    }
    p.setFont(fixedFont(font()));
    p.setPen(kFixedText);
    const QString text = model_->shownText(col, row);
    const Qt::Alignment align = Qt::AlignVCenter | (col == 0 ? Qt::AlignLeft : Qt::AlignHCenter);
    drawElided(p, textRect, align, text);
    if (cellAfterDraw) cellAfterDraw(p, rect, col, row);
}

void TDataGrid::paintCell(QPainter& p, const QRect& rect, int col, int row, bool selected, bool focused) const {
    const bool fixed = row < sheet_.fixedRows() || col < sheet_.fixedCols();
    QColor fill;
    if (focused)
        fill = kFocusedFill;
    else if (selected)
        fill = kSelectedFill;
    else if (const TColor own = sheet_.color(col, row))
        fill = QColor::fromRgba(own);
    else if (fixed)
        fill = kFixedFill;
    else if (bands_ && (row - sheet_.fixedRows()) % 2 == 1)
        fill = kBandFill;
    else
        fill = kNormalFill;
    p.fillRect(rect, fill);
    p.setPen(selected || focused || fixed ? kFixedText : kNormalText);
    if (fixed) p.setFont(fixedFont(font()));
    const QRect textRect = rect.adjusted(kTextPadding, 0, -kTextPadding, 0);
    const QString text = model_->shownText(col, row);
    drawElided(p, textRect, Qt::AlignVCenter | Qt::AlignLeft, text);
    if (cellAfterDraw) cellAfterDraw(p, rect, col, row);
}

void TDataGrid::setBands(bool on) {
    if (bands_ == on) return;
    bands_ = on;
    viewport()->update();
}

void TDataGrid::redraw() {
    viewport()->update();
    horizontalHeader()->viewport()->update();
    verticalHeader()->viewport()->update();
}

// ---- Dragging rows and columns ----------------------------------------------

void TDataGrid::setDragging(bool on) {
    dragging_ = on;
    horizontalHeader()->setSectionsMovable(on);
    verticalHeader()->setSectionsMovable(on);
}

void TDataGrid::sectionMoved(Qt::Orientation o, int logical, int oldVisual, int newVisual) {
    if (syncing_) return;
    // The header has moved only its picture of the section; put it back and
    // move the sheet's row or column instead, once the header is done.
    QHeaderView* h = o == Qt::Horizontal ? horizontalHeader() : verticalHeader();
    syncing_ = true;
    h->moveSection(newVisual, oldVisual);
    syncing_ = false;
    (void)logical;
    const int from = oldVisual + 1, to = newVisual + 1;
    QTimer::singleShot(0, this, [this, o, from, to] {
        if (o == Qt::Horizontal)
            dragColumn(from, to);
        else
            dragRow(from, to);
    });
}

bool TDataGrid::dragRow(int from, int to) {
    if (from == to || from < 1 || to < 1 || from >= sheet_.rowCount() || to >= sheet_.rowCount()) return false;
    if (canDragRow && (!canDragRow(from) || !canDragRow(to))) return false;
    sheet_.moveRow(from, to);
    if (movedByDrag) movedByDrag();
    return true;
}

bool TDataGrid::dragColumn(int from, int to) {
    if (from == to || from < 1 || to < 1 || from >= sheet_.colCount() || to >= sheet_.colCount()) return false;
    if (canDragColumn && (!canDragColumn(from) || !canDragColumn(to))) return false;
    sheet_.moveCol(from, to);
    if (movedByDrag) movedByDrag();
    return true;
}

// ---- Sorting ----------------------------------------------------------------------

namespace {

// Sorts v by less, a strict order that leaves no two elements equal, as
// std::sort does, but in pieces that a sort of a million texts can report
// between: the pieces of a few thousand are sorted, then merged in pairs,
// level by level, through spare. told(fraction) follows the work.
template <class T, class Less, class Told>
void sortinpieces(std::vector<T>& v, std::vector<T>& spare, Less less, Told told) {
    constexpr std::size_t kPiece = std::size_t(1) << 14;
    const std::size_t n = v.size();
    std::size_t levels = 0;
    for (std::size_t w = kPiece; w < n; w *= 2) ++levels;
    const double sorting = levels == 0 ? 1.0 : 0.5;
    for (std::size_t lo = 0; lo < n; lo += kPiece) {
        const std::size_t hi = std::min(n, lo + kPiece);
        std::sort(v.begin() + static_cast<std::ptrdiff_t>(lo), v.begin() + static_cast<std::ptrdiff_t>(hi), less);
        told(sorting * static_cast<double>(hi) / static_cast<double>(n));
    }
    if (levels == 0) return;
    spare.resize(n);
    std::size_t level = 0;
    for (std::size_t width = kPiece; width < n; width *= 2, ++level) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            const std::size_t mid = std::min(n, lo + width), hi = std::min(n, lo + 2 * width);
            std::merge(v.begin() + static_cast<std::ptrdiff_t>(lo), v.begin() + static_cast<std::ptrdiff_t>(mid),
                       v.begin() + static_cast<std::ptrdiff_t>(mid), v.begin() + static_cast<std::ptrdiff_t>(hi),
                       spare.begin() + static_cast<std::ptrdiff_t>(lo), less);
            told(0.5 + 0.5 * (static_cast<double>(level) + static_cast<double>(hi) / static_cast<double>(n)) /
                           static_cast<double>(levels));
        }
        v.swap(spare);
    }
}

}  // namespace

void TDataGrid::sortRows(int col, int firstRow, int lastRow, bool ascending) {
    firstRow = std::max(firstRow, 0);
    lastRow = std::min(lastRow, sheet_.rowCount() - 1);
    if (col < 0 || col >= sheet_.colCount() || lastRow <= firstRow) return;
    // The order of compareSortKeys, found without a comparison that reaches
    // into the sheet: each cell is read once into one of three groups
    // (numbers, texts, empty cells) and only the texts are compared by their
    // characters. Equal cells keep the order of their rows in either
    // direction, as a stable sort keeps them.
    // A sort of a million rows tells how far it is all along (every step
    // below reports at least every few hundredths of a second) and may be
    // stopped until the rows move, which leaves the sheet as it was.
    struct Text {
        std::string_view text;
        int row;
    };
    enum : std::uint8_t { kNumber, kText, kEmpty };
    // The working room of the last sort is kept for the next: memory fresh
    // from the system costs more than sorting 100,000 rows.
    struct Scratch {
        std::vector<TNumberRow> keys, spare;
        std::vector<std::uint8_t> group;
        std::vector<int> order;
    };
    static thread_local Scratch scratch;
    std::vector<TNumberRow>& keys = scratch.keys;
    std::vector<std::uint8_t>& group = scratch.group;
    const int count = lastRow - firstRow + 1;
    // Room taken from the system for the first time is faulted in on all
    // cores: one core takes longer over it than the sort over the rows.
    for (std::vector<TNumberRow>* v : {&keys, &scratch.spare}) bigreservefaulted(*v, static_cast<std::size_t>(count));
    bigreservefaulted(group, static_cast<std::size_t>(count));
    bigreservefaulted(scratch.order, static_cast<std::size_t>(count));
    keys.resize(static_cast<std::size_t>(count));
    group.resize(static_cast<std::size_t>(count));
    reportprogress(0);
    // Each cell read once, on all cores (a piece of the rows each), into
    // what the sort needs of it: its group and, for a number, bits that
    // order as the number does in the chosen direction. Rows that were
    // sorted before lie scattered in memory: each cell is asked for a few
    // rows ahead, so that it has arrived when it is read.
    const int pieces = std::min(64, count / 4096 + 1);
    parallelfor(pieces, [&](int p) {
        constexpr int kAhead = 16;
        const int lo = firstRow + static_cast<int>(static_cast<long long>(count) * p / pieces),
                  hi = firstRow + static_cast<int>(static_cast<long long>(count) * (p + 1) / pieces);
        for (int r = lo; r < hi; ++r) {
            if (r + kAhead < hi) __builtin_prefetch(sheet_.cellPtr(col, r + kAhead));
            const std::string& t = sheet_.cell(col, r);
            const auto i = static_cast<std::size_t>(r - firstRow);
            group[i] = t.empty() ? kEmpty : kText;
            if (t.empty() || !sortKey) continue;
            // A key that is not a number cannot be placed among numbers; it
            // sorts by its text.
            const TSortKey key = sortKey(t);
            if (key.number && !std::isnan(key.value)) {
                group[i] = kNumber;
                keys[i] = {ascending ? orderKey(key.value) : ~orderKey(key.value), r};
            }
        }
        // Only the pieces of the interface thread are heard.
        reportprogress(0.3 * (p + 1) / pieces);
    });
    // The numbers close up at the front of keys, in the order of their rows.
    constexpr int kReportRows = 1 << 16;
    std::vector<Text> texts;
    std::vector<int> empty;
    std::size_t numbers = 0;
    for (int i = 0; i < count; ++i) {
        if (i % kReportRows == 0) reportprogress(0.3 + 0.1 * i / count);
        const int row = firstRow + i;
        if (group[static_cast<std::size_t>(i)] == kNumber)
            keys[numbers++] = keys[static_cast<std::size_t>(i)];
        else if (group[static_cast<std::size_t>(i)] == kText)
            texts.push_back({sheet_.cell(col, row), row});
        else
            empty.push_back(row);
    }
    keys.resize(numbers);
    // Stable, so rows with equal numbers keep their order.
    radixsort(keys, [](const TNumberRow& e) { return e.key; }, scratch.spare,
              [](int pass) { reportprogress(0.4 + 0.3 * pass / 9); });
    std::vector<Text> sparetexts;
    sortinpieces(
        texts, sparetexts,
        [ascending](const Text& a, const Text& b) {
            const int c = a.text.compare(b.text);
            return c == 0 ? a.row < b.row : (ascending ? c < 0 : c > 0);
        },
        [](double f) { reportprogress(0.7 + 0.2 * f); });
    // Numbers come before texts going up, after them going down; empty
    // cells go last either way.
    std::vector<int>& order = scratch.order;
    order.clear();
    auto addNumbers = [&] {
        for (const TNumberRow& n : keys) order.push_back(n.row);
    };
    auto addTexts = [&] {
        for (const Text& t : texts) order.push_back(t.row);
    };
    if (ascending) {
        addNumbers();
        addTexts();
    } else {
        addTexts();
        addNumbers();
    }
    order.insert(order.end(), empty.begin(), empty.end());
    // The last moment Stop leaves the sheet as it was: the rows move now.
    reportprogress(0.9);
    sheet_.permuteRows(firstRow, order);
}

// ---- Dropped files -----------------------------------------------------------------

bool TDataGrid::acceptsDrag(const QMimeData* data) const {
    if (!data) return false;
    if (dragOver) return dragOver(data);
    return data->hasUrls();
}

void TDataGrid::dragEnterEvent(QDragEnterEvent* e) {
    if (!acceptsDrag(e->mimeData())) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::MoveAction);
    e->accept();
}

void TDataGrid::dragMoveEvent(QDragMoveEvent* e) {
    if (!acceptsDrag(e->mimeData())) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::MoveAction);
    e->accept();
}

void TDataGrid::dropEvent(QDropEvent* e) {
    if (!acceptsDrag(e->mimeData())) {
        e->ignore();
        return;
    }
    QStringList files;
    for (const QUrl& u : e->mimeData()->urls())
        if (u.isLocalFile()) files << u.toLocalFile();
    e->setDropAction(Qt::MoveAction);
    e->accept();
    if (!files.isEmpty() && filesDropped) filesDropped(files);
}

}  // namespace stelk

namespace stelk {

int TDataGrid::firstVisibleRow() const {
    const int r = rowAt(0);
    return std::max(r < 0 ? 0 : r + 1, sheet_.fixedRows());
}

int TDataGrid::firstVisibleCol() const {
    const int c = columnAt(0);
    return std::max(c < 0 ? 0 : c + 1, sheet_.fixedCols());
}

void TDataGrid::scrollToTopLeft(int col, int row) {
    if (row < 1 || col < 1 || row >= sheet_.rowCount() || col >= sheet_.colCount()) return;
    // Scrolling is by items: a scroll bar's value counts the shown sections
    // before the first one in view.
    auto shownBefore = [](const QHeaderView* h, int logical) {
        const int visual = h->visualIndex(logical);
        int n = 0;
        for (int v = 0; v < visual; ++v)
            if (!h->isSectionHidden(h->logicalIndex(v))) ++n;
        return n;
    };
    updateGeometries();
    verticalScrollBar()->setValue(shownBefore(verticalHeader(), row - 1));
    horizontalScrollBar()->setValue(shownBefore(horizontalHeader(), col - 1));
}

}  // namespace stelk
