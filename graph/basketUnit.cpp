#include "graph/basketUnit.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "graph/basketmergeUnit.h"
#include "graph/graphprefUnit.h"
#include "graph/grexportdialog.h"
#include "graph/grvaluestream.h"
#include "platform/dialogs.h"

namespace stelk {

TbasketForm* basketForm = nullptr;

QRect thumbnailrect(QSize size, QRect box) {
    if (size.isEmpty() || box.isEmpty()) return QRect();
    QSize fitted = size;
    if (size.width() > box.width() || size.height() > box.height())
        fitted = size.scaled(box.size(), Qt::KeepAspectRatio);
    return QRect(box.x() + (box.width() - fitted.width()) / 2, box.y() + (box.height() - fitted.height()) / 2,
                 fitted.width(), fitted.height());
}

QString thumbnailcaption(const QFontMetrics& fm, const QString& name, int width) {
    // A long name is shortened at its end, so that it still reads from its
    // start.
    return fm.elidedText(name, Qt::ElideRight, width);
}

namespace {

constexpr int itemwidth = 100, itemheight = 112, textheight = 18;

// Draws an item as its thumbnail above its name, on a light grey tile.
class Tthumbdelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QRect r = option.rect.adjusted(2, 2, -2, -2);
        QColor fill(0xE9, 0xE9, 0xE9);
        if (option.state & QStyle::State_Selected)
            fill = QColor(0x70, 0x80, 0x90);  // slate grey
        else if (option.state & QStyle::State_MouseOver)
            fill = QColor(0xB0, 0xC4, 0xDE);
        p->save();
        p->fillRect(r, fill);
        p->setPen(QColor(0x40, 0x40, 0x40));
        p->drawRect(r.adjusted(0, 0, -1, -1));
        const QImage image = index.data(Qt::DecorationRole).value<QImage>();
        const QRect box = r.adjusted(4, 4, -4, -4 - textheight);
        if (!image.isNull()) p->drawImage(thumbnailrect(image.size(), box), image);
        p->setPen(Qt::black);
        const QRect caption(r.left() + 2, r.bottom() - textheight, r.width() - 4, textheight);
        p->drawText(caption, Qt::AlignCenter,
                    thumbnailcaption(p->fontMetrics(), index.data(Qt::DisplayRole).toString(), caption.width()));
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(itemwidth, itemheight);
    }
};

QPushButton* button(const char* name, const char* caption, QWidget* parent) {
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(name);
    // 97 pixels wide at the least, wider where the caption needs it.
    b->setMinimumWidth(97);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}

}  // namespace

TbasketForm::TbasketForm(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName("basketForm");
    setWindowTitle("Graphic basket");
    resize(640, 385);
    TMSFNCBitmapSelector1 = new QListWidget(this);
    TMSFNCBitmapSelector1->setObjectName("TMSFNCBitmapSelector1");
    // Two rows of items at the window's own size; a larger window shows
    // more of them, the buttons staying below.
    TMSFNCBitmapSelector1->setMinimumHeight(240);
    TMSFNCBitmapSelector1->setViewMode(QListView::IconMode);
    // Two rows of items, scrolling sideways.
    TMSFNCBitmapSelector1->setFlow(QListView::TopToBottom);
    TMSFNCBitmapSelector1->setWrapping(true);
    TMSFNCBitmapSelector1->setResizeMode(QListView::Adjust);
    TMSFNCBitmapSelector1->setMovement(QListView::Static);
    TMSFNCBitmapSelector1->setUniformItemSizes(true);
    TMSFNCBitmapSelector1->setItemDelegate(new Tthumbdelegate(TMSFNCBitmapSelector1));
    TMSFNCBitmapSelector1->setMouseTracking(true);

    showButton = button("showButton", "Show", this);
    deleteButton = button("deleteButton", "Delete", this);
    mergeButton = button("mergeButton", "Show merged", this);
    loadButton = button("loadButton", "Load", this);
    saveButton = button("saveButton", "Save", this);
    closeButton = button("closeButton", "Close", this);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Selected graphic:", this), 0, 0, 1, 2);
    grid->addWidget(showButton, 1, 0);
    grid->addWidget(deleteButton, 1, 1);
    grid->addWidget(new QLabel("All graphics:", this), 0, 2);
    grid->addWidget(mergeButton, 1, 2);
    grid->addWidget(loadButton, 1, 3);
    grid->addWidget(saveButton, 1, 4);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(TMSFNCBitmapSelector1, 1);
    outer->addLayout(grid);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(closeButton);
    bottom->addStretch();
    outer->addLayout(bottom);

    connect(showButton, &QPushButton::clicked, this, &TbasketForm::showButtonClick);
    connect(deleteButton, &QPushButton::clicked, this, &TbasketForm::deleteButtonClick);
    connect(mergeButton, &QPushButton::clicked, this, &TbasketForm::mergeButtonClick);
    connect(loadButton, &QPushButton::clicked, this, &TbasketForm::loadButtonClick);
    connect(saveButton, &QPushButton::clicked, this, &TbasketForm::saveButtonClick);
    connect(closeButton, &QPushButton::clicked, this, &TbasketForm::closeButtonClick);

    basketForm = this;
    setbasketaddhook([this](grcontext& g) { add(g); });
}

TbasketForm::~TbasketForm() {
    if (basketForm == this) {
        basketForm = nullptr;
        setbasketaddhook({});
    }
}

int TbasketForm::selected() const { return TMSFNCBitmapSelector1->currentRow(); }

void TbasketForm::add(const grcontext& gr) {
    TMSFNCBitmapSelector1->setUpdatesEnabled(false);
    auto* item = new QListWidgetItem(gr.name);
    item->setData(Qt::DecorationRole, gr.thumbnail.copy());
    TMSFNCBitmapSelector1->addItem(item);
    TMSFNCBitmapSelector1->setUpdatesEnabled(true);
    grcontextU copy(copygraph(gr));
    // The basket's copy has no window to re-plot it.
    copy->plotcallback = {};
    basket.push_back(std::move(copy));
}

void TbasketForm::showButtonClick() {
    const int i = selected();
    if (basket.empty() || i < 0) return;
    mergewindow()->execute(i);
}

void TbasketForm::deleteButtonClick() {
    const int i = selected();
    if (i < 0 || i >= static_cast<int>(basket.size())) return;
    delete TMSFNCBitmapSelector1->takeItem(i);
    basket.erase(basket.begin() + i);
}

void TbasketForm::mergeButtonClick() { mergewindow()->execute(-1); }

TbasketmergeForm* TbasketForm::mergewindow() {
    // One merge window, made again after the user closed it (closing
    // destroys it), owned by the basket and brought to the front.
    if (!merge_) {
        merge_ = new TbasketmergeForm(this, basket);
        merge_->setWindowFlag(Qt::Window, true);
    }
    merge_->raise();
    if (merge_->isVisible()) merge_->activateWindow();
    return merge_;
}

void TbasketForm::saveButtonClick() {
    // The save dialog confirms replacing an existing file.
    const QString filename = getSaveFileName(QStringLiteral("Save"), QString());
    if (filename.isEmpty()) return;
    std::vector<const grcontext*> graphs;
    for (const grcontextU& g : basket) graphs.push_back(g.get());
    writewhole(filename, writebasketfile(graphs));
}

void TbasketForm::loadButtonClick() {
    const QString filename = getOpenFileName(QStringLiteral("Load"), QString());
    if (filename.isEmpty()) return;
    QByteArray bytes;
    if (!readwhole(filename, bytes)) return;
    std::vector<grcontextU> read;
    QString error;
    try {
        readbasketfile(bytes, read);
    } catch (const Tstreamerror& e) {
        error = QString::fromLatin1(e.what());
    }
    // Graphs read completely before an error stay.
    for (const grcontextU& g : read) add(*g);
    if (!error.isEmpty()) showError(error);
}

void TbasketForm::closeButtonClick() { close(); }

}  // namespace stelk
