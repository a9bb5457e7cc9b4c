#include "forms/virtualGrid.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QClipboard>
#include <QColor>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHeaderView>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "app/output.h"

namespace stelk {

namespace {

// Text widths in one type, added up from the advances of their characters,
// each looked up once: a table of a million numbers, or a row of 200,000
// captions, is measured without shaping every text. Characters whose forms
// depend on their context are measured in their text.
class Tadvances {
public:
    explicit Tadvances(const QFont& font) : metrics_(font), advance_(tablesize, -1.0) {}
    double width(const QString& text) {
        double w = 0;
        for (QChar ch : text) {
            if (ch.unicode() >= tablesize) return metrics_.horizontalAdvance(text);
            double& a = advance_[ch.unicode()];
            if (a < 0) a = metrics_.horizontalAdvance(ch);
            w += a;
        }
        return w;
    }

private:
    static constexpr int tablesize = 0x0250;
    QFontMetricsF metrics_;
    std::vector<double> advance_;
};

}  // namespace

class TvirtualGridModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void reset(int cols, int rows, TvirtualGrid::CellText text, TvirtualGrid::CellFill fill) {
        beginResetModel();
        cols_ = cols;
        rows_ = rows;
        text_ = std::move(text);
        fill_ = std::move(fill);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : cols_;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || !text_) return {};
        if (role == Qt::DisplayRole) return text_(index.column(), index.row());
        if (role == Qt::BackgroundRole && fill_)
            if (const unsigned argb = fill_(index.column(), index.row())) return QBrush(QColor::fromRgba(argb));
        if (role == Qt::FontRole && caption(index.column(), index.row())) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    }
    unsigned fill(int col, int row) const {
        if (!fill_ || col < 0 || row < 0 || col >= cols_ || row >= rows_) return 0;
        return fill_(col, row);
    }
    QString text(int col, int row) const {
        if (!text_ || col < 0 || row < 0 || col >= cols_ || row >= rows_) return {};
        return text_(col, row);
    }

    // Whether cell (col, row) is a caption, drawn in bold.
    bool caption(int col, int row) const { return (row == 0 && captionrow) || (col == 0 && captioncolumn); }
    bool captionrow = true, captioncolumn = true;

private:
    int cols_ = 0, rows_ = 0;
    TvirtualGrid::CellText text_;
    TvirtualGrid::CellFill fill_;
};

namespace {

// Runs a step each time the watched widget is about to be painted.
class Tbeforepaint : public QObject {
public:
    Tbeforepaint(QObject* parent, std::function<void()> step) : QObject(parent), step_(std::move(step)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) step_();
        return false;
    }

private:
    std::function<void()> step_;
};

}  // namespace

TvirtualGrid::TvirtualGrid(const char* name, QWidget* parent) : QTableView(parent) {
    setObjectName(name);
    model_ = new TvirtualGridModel(this);
    setModel(model_);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setDefaultSectionSize(100);
    verticalHeader()->setDefaultSectionSize(20);
    // Every section keeps the default size, so the views never measure
    // the cells of a large table.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Nothing to pick or type in: Tab goes on to the next control.
    setTabKeyNavigation(false);
    // A table of a million rows is not measured whole when it is filled;
    // instead, before each drawing, the cells on view widen their columns
    // where they need it, so that no entry the user sees is cut.
    viewport()->installEventFilter(new Tbeforepaint(this, [this] {
        const int rows = rowCount(), cols = columnCount();
        if (rows <= 0 || cols <= 0) return;
        const int top = std::max(0, rowAt(0));
        const int bottom = rowAt(viewport()->height() - 1) < 0 ? rows - 1 : rowAt(viewport()->height() - 1);
        const int left = std::max(0, columnAt(0));
        const int right = columnAt(viewport()->width() - 1) < 0 ? cols - 1 : columnAt(viewport()->width() - 1);
        const QFontMetricsF plain(celltype(1, 1)), bold(celltype(0, 0));
        for (int col = left; col <= right; ++col) {
            double widest = 0;
            for (int row = top; row <= bottom; ++row) {
                const bool header = model_->caption(col, row);
                widest = std::max(widest, (header ? bold : plain).horizontalAdvance(cell(col, row)));
            }
            widento(col, widest);
        }
    }));
}

void TvirtualGrid::setcaptions(bool rowzero, bool columnzero) {
    model_->captionrow = rowzero;
    model_->captioncolumn = columnzero;
    viewport()->update();
}

void TvirtualGrid::setcells(int cols, int rows, CellText text, CellFill fill) {
    model_->reset(cols, rows, std::move(text), std::move(fill));
    // The first row is measured, in the type it is drawn in (bold where it
    // holds captions), the way an item grid measures every entry.
    if (rows <= 0) return;
    Tadvances plain(celltype(1, 1)), bold(celltype(0, 0));
    for (int c = 0; c < cols; ++c) {
        const QString caption = model_->text(c, 0);
        if (caption.isEmpty()) continue;
        widento(c, (model_->caption(c, 0) ? bold : plain).width(caption));
    }
}

QFont TvirtualGrid::celltype(int col, int row) const {
    QFont f = font();
    f.setBold(model_->caption(col, row));
    return f;
}

void TvirtualGrid::widento(int col, double textwidth) {
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int need = static_cast<int>(std::ceil(textwidth)) + 2 * margin + 8;
    if (need > columnWidth(col)) setColumnWidth(col, need);
}

int TvirtualGrid::columnCount() const { return model_->columnCount(); }

int TvirtualGrid::rowCount() const { return model_->rowCount(); }

QString TvirtualGrid::cell(int col, int row) const { return model_->text(col, row); }

unsigned TvirtualGrid::fill(int col, int row) const { return model_->fill(col, row); }

void TvirtualGrid::fitcolumns() {
    Tadvances plain(celltype(1, 1)), bold(celltype(0, 0));
    const int cols = columnCount(), rows = rowCount();
    for (int col = 0; col < cols; ++col) {
        double widest = 0;
        // Without captions the first row and column are plain values, and
        // are drawn so.
        for (int row = 0; row < rows; ++row)
            widest = std::max(widest, (model_->caption(col, row) ? bold : plain).width(cell(col, row)));
        widento(col, widest);
    }
}

bool copyvirtualgrid(QWidget* output) {
    auto* grid = qobject_cast<TvirtualGrid*>(output);
    if (!grid) return false;
    if (QClipboard* cb = QGuiApplication::clipboard()) cb->setText(gridtotext(grid->model()));
    return true;
}

}  // namespace stelk
