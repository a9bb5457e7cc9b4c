#include "tools/rowcolsymUnit.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/mainUnit.h"
#include "forms/analysisForm.h"
#include "graph/grcolors.h"
#include "graph/grcontext.h"
#include "graph/grsymbols.h"
#include "platform/colortext.h"
#include "platform/dialogs.h"
#include "tools/toolwindow.h"
#include "tools/writeback.h"

namespace stelk {

namespace {

constexpr TColor kBlack = 0xFF000000;

// The editors of the group table: a colour picker in the "Color" column, the
// list of the 25 row symbols in the "Symbol" column; the group names and the
// header row are not edited.
class TsymGridDelegate : public QStyledItemDelegate {
public:
    explicit TsymGridDelegate(TrowcolsymForm* form) : QStyledItemDelegate(form), form_(form) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        if (index.row() < 1) return nullptr;
        if (index.column() == 1) {
            auto* picker = new QColorDialog(parent);
            picker->setWindowFlags(Qt::Widget);
            picker->setOptions(QColorDialog::DontUseNativeDialog | QColorDialog::NoButtons);
            return picker;
        }
        if (index.column() == 2) {
            auto* list = new QComboBox(parent);
            for (const char* name : rowSymbolNames) list->addItem(QString::fromLatin1(name));
            return list;
        }
        return nullptr;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* picker = qobject_cast<QColorDialog*>(editor))
            picker->setCurrentColor(index.data(Qt::BackgroundRole).value<QBrush>().color());
        else if (auto* list = qobject_cast<QComboBox*>(editor))
            list->setCurrentText(index.data(Qt::DisplayRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* picker = qobject_cast<QColorDialog*>(editor))
            model->setData(index, QBrush(picker->currentColor()), Qt::BackgroundRole);
        else if (auto* list = qobject_cast<QComboBox*>(editor))
            model->setData(index, list->currentText(), Qt::DisplayRole);
        form_->symGridCellEditDone(index.column(), index.row());
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // The picker needs more room than a cell.
        const QSize want = qobject_cast<QColorDialog*>(editor) ? editor->sizeHint() : option.rect.size();
        editor->setGeometry(QRect(option.rect.topLeft(), want));
    }

private:
    TrowcolsymForm* form_;
};

// A table cell's colour: its text and its fill.
void setcolorcell(QTableWidget* g, int row, TColor c) {
    setgridcell(g, 1, row, QString::fromStdString(colorToText(c)));
    setgridfill(g, 1, row, c);
}

}  // namespace

TrowcolsymForm::TrowcolsymForm(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName("rowcolsymForm");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Row colors/symbols");

    Label2 = new QLabel("Set color and symbol according to group", this);
    symGrid = makeResultGrid("symGrid", this);
    symGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                             QAbstractItemView::EditKeyPressed);
    symGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    symGrid->setItemDelegate(new TsymGridDelegate(this));
    setgridsize(symGrid, 3, 1);
    keepcolCheck = new QCheckBox("Keep row colors", this);
    keepcolCheck->setObjectName("keepcolCheck");
    keepsymCheck = new QCheckBox("Keep row symbols", this);
    keepsymCheck->setObjectName("keepsymCheck");
    autocolorButton = new QPushButton("Auto colors", this);
    autocolorButton->setObjectName("autocolorButton");
    schemeCombo = new QComboBox(this);
    schemeCombo->setObjectName("schemeCombo");
    schemeCombo->addItems({"Blue-yellow", "Pastels", "Primaries", "Grays"});
    colscaleButton = new QPushButton("Value colors", this);
    colscaleButton->setObjectName("colscaleButton");
    colorCombo = new QComboBox(this);
    colorCombo->setObjectName("colorCombo");
    colorCombo->addItems({"Cold-hot", "Grayscale", "Flame", "Autumn", "Correlation", "Blue-yellow"});
    autosymbolButton = new QPushButton("Auto symbols", this);
    autosymbolButton->setObjectName("autosymbolButton");
    Label1 = new QLabel("Load image symbol", this);
    closeButton = makebutton(this, "Close", "closeButton");

    auto* imagesGrid = new QGridLayout;
    for (int n = 1; n <= 8; ++n) {
        imageButtons[n] = new QPushButton(QStringLiteral("Image %1").arg(n), this);
        imageButtons[n]->setObjectName(QStringLiteral("imageButton%1").arg(n));
        images[n] = new QLabel(this);
        images[n]->setObjectName(QStringLiteral("Image%1").arg(n));
        images[n]->setFixedSize(24, 24);
        images[n]->setScaledContents(true);
        imagesGrid->addWidget(imageButtons[n], n - 1, 0);
        imagesGrid->addWidget(images[n], n - 1, 1);
        connect(imageButtons[n], &QPushButton::clicked, this, [this, n] { imageButtonClick(n); });
    }

    auto* left = new QVBoxLayout;
    left->addWidget(Label2);
    left->addWidget(symGrid, 1);
    left->addWidget(keepcolCheck);
    left->addWidget(keepsymCheck);
    auto* tools = new QGridLayout;
    tools->addWidget(autocolorButton, 0, 0);
    tools->addWidget(schemeCombo, 0, 1);
    tools->addWidget(colscaleButton, 1, 0);
    tools->addWidget(colorCombo, 1, 1);
    tools->addWidget(autosymbolButton, 2, 0);
    left->addLayout(tools);
    auto* right = new QVBoxLayout;
    right->addWidget(Label1);
    right->addLayout(imagesGrid);
    right->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(right);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttonrow({}, {closeButton}));

    connect(keepcolCheck, &QCheckBox::toggled, this, &TrowcolsymForm::keepcolCheckChange);
    connect(keepsymCheck, &QCheckBox::toggled, this, &TrowcolsymForm::keepsymCheckChange);
    connect(autocolorButton, &QPushButton::clicked, this, &TrowcolsymForm::autocolorButtonClick);
    connect(autosymbolButton, &QPushButton::clicked, this, &TrowcolsymForm::autosymbolButtonClick);
    connect(colscaleButton, &QPushButton::clicked, this, &TrowcolsymForm::colscaleButtonClick);
    connect(closeButton, &QPushButton::clicked, this, &TrowcolsymForm::closeButtonClick);
}

void TrowcolsymForm::execute() {
    TmyarrayP taken;
    if (!mainForm->getarray(taken, true)) return;
    arr = std::move(taken);
    sheet = mainForm->currentsheetno();
    const Tmyarray& a = *arr;
    const int G = a.numgroups1;
    setgridsize(symGrid, 3, G + 1);
    setgridcell(symGrid, 0, 0, "Group");
    setgridcell(symGrid, 1, 0, "Color");
    setgridcell(symGrid, 2, 0, "Symbol");
    for (int g = 1; g <= G; ++g) {
        // A group whose rows all share a colour or a symbol shows it.
        std::string symbol;
        TColor colour = 0;
        bool onesymbol = true, onecolour = true, any = false;
        for (int i = 1; i <= a.numrows; ++i) {
            if (a.group1nums[i] != g) continue;
            if (!any) {
                symbol = a.rowsymbols[i - 1];
                colour = a.rowcolors[i];
                any = true;
            }
            onesymbol = onesymbol && a.rowsymbols[i - 1] == symbol;
            onecolour = onecolour && a.rowcolors[i] == colour;
        }
        setgridcell(symGrid, 0, g, QString::fromStdString(a.group1names.at(g - 1)));
        setcolorcell(symGrid, g, any && onecolour ? colour : kBlack);
        setgridcell(symGrid, 2, g, QString::fromStdString(any && onesymbol ? symbol : std::string("Dot")));
    }
    for (int r = 0; r <= G; ++r)
        for (int c = 0; c < 3; ++c)
            if (r == 0 || c == 0) symGrid->item(r, c)->setFlags(Qt::ItemIsEnabled);
    for (int n = 1; n <= 8; ++n) images[n]->setPixmap(mainForm->symbitmaps[n]);
    autocolorButton->setEnabled(!keepcolCheck->isChecked());
    autosymbolButton->setEnabled(!keepsymCheck->isChecked());
    showtool(this);
}

void TrowcolsymForm::updategrid() {
    if (!arr) return;
    const Tmyarray& a = *arr;
    TSheetChange change(sheet);
    // Rows outside every group (an empty or unknown group cell, or no Group
    // column in the selection) keep their colour and symbol.
    if (a.numgroups >= 1)
        for (int i = 1; i <= a.numrows; ++i) {
            const int g = a.group1nums[i];
            if (g < 1 || g > a.numgroups1 || g >= symGrid->rowCount() || a.group1names.at(g - 1).empty()) continue;
            if (!keepcolCheck->isChecked()) change.setrowcolor(a.gridrows[i], gridfill(symGrid, 1, g));
            if (!keepsymCheck->isChecked()) change.settext(2, a.gridrows[i], gridcell(symGrid, 2, g).toStdString());
        }
    applychange(*mainForm, change, true);
}

void TrowcolsymForm::autocolorButtonClick() {
    if (!arr) return;
    const std::vector<TColor> palette = getpalette(arr->numgroups1, schemeCombo->currentIndex());
    for (int g = 1; g <= static_cast<int>(palette.size()); ++g) setcolorcell(symGrid, g, palette[g - 1]);
    updategrid();
}

void TrowcolsymForm::autosymbolButtonClick() {
    if (!arr) return;
    for (int g = 1; g <= arr->numgroups1; ++g) setgridcell(symGrid, 2, g, symbolname((g - 1) % symbolcount));
    updategrid();
}

void TrowcolsymForm::colscaleButtonClick() {
    if (!arr || arr->numcolumns < 1) return;
    const Tmyarray& a = *arr;
    double lo = 0, hi = 0;
    bool any = false;
    for (int i = 1; i <= a.numrows; ++i) {
        const double v = a.arr[i][1];
        if (ismissing(v)) continue;
        lo = any ? std::min(lo, v) : v;
        hi = any ? std::max(hi, v) : v;
        any = true;
    }
    if (!any) return;
    TSheetChange change(sheet);
    for (int i = 1; i <= a.numrows; ++i)
        if (!ismissing(a.arr[i][1])) change.setrowcolor(a.gridrows[i], color_map(a.arr[i][1], lo, hi));
    applychange(*mainForm, change, true);
}

TColor TrowcolsymForm::color_map(double val, double minval, double maxval) const {
    grcontext g;
    g.colorscheme = colorCombo->currentIndex();
    g.colorscalemin = minval;
    g.colorscalemax = maxval;
    return gradientcolor(g, val);
}

void TrowcolsymForm::symGridCellEditDone(int ACol, int ARow) {
    if (ACol == 1 && ARow >= 1) setgridcell(symGrid, 1, ARow, QString::fromStdString(colorToText(gridfill(symGrid, 1, ARow))));
    updategrid();
}

void TrowcolsymForm::keepcolCheckChange() { autocolorButton->setEnabled(!keepcolCheck->isChecked()); }

void TrowcolsymForm::keepsymCheckChange() { autosymbolButton->setEnabled(!keepsymCheck->isChecked()); }

void TrowcolsymForm::imageButtonClick(int num) {
    const QString fname = getOpenFileName(QString(), QString());
    if (!fname.isEmpty()) openimage(fname, num);
}

void TrowcolsymForm::openimage(const QString& fname, int num) {
    if (num < 1 || num > 8) return;
    QPixmap picture;
    if (!picture.load(fname)) {
        mainForm->symbitmapnames[num].clear();
        return;
    }
    mainForm->symbitmaps[num] = picture;
    mainForm->symbitmapnames[num] = fname;
    images[num]->setPixmap(picture);
}

void TrowcolsymForm::closeButtonClick() { close(); }

}  // namespace stelk
