#include "analyses/morphometrics/landlink3dUnit.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/helpUnit.h"
#include "app/mainUnit.h"
#include "platform/windowkeys.h"

namespace stelk {

TlandmarkList::TlandmarkList(QWidget* parent) : QListWidget(parent) {
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void TlandmarkList::addlandmark(int n) {
    auto* item = new QListWidgetItem(QString::number(n), this);
    item->setData(Qt::UserRole, n);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
}

std::vector<int> TlandmarkList::landmarks() const {
    std::vector<int> v;
    for (int i = 0; i < count(); ++i) v.push_back(item(i)->data(Qt::UserRole).toInt());
    return v;
}

void TlandmarkList::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete) {
        delete currentItem();
        return;
    }
    QListWidget::keyPressEvent(event);
}

Tlandlink3DForm::Tcpanel::Tcpanel(int K, QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
    setFixedSize(520, 48);
    addpointLabel = new QLabel("Add landmark", this);
    addpointLabel->setObjectName("addpointLabel");
    addpointLabel->move(4, 2);
    addpointCombo = new QComboBox(this);
    addpointCombo->setObjectName("addpointCombo");
    for (int k = 1; k <= K; ++k) addpointCombo->addItem(QString::number(k));
    // Nothing chosen yet: choosing any number is a change and adds it.
    addpointCombo->setCurrentIndex(-1);
    addpointCombo->setGeometry(4, 20, 100, addpointCombo->sizeHint().height());
    deletebutton = new QPushButton("Delete polygon", this);
    deletebutton->setObjectName("deletebutton");
    deletebutton->setGeometry(120, 12, 120, deletebutton->sizeHint().height());
    listeditor = new TlandmarkList(this);
    listeditor->setObjectName("listeditor");
    listeditor->setGeometry(260, 4, 250, 40);
}

Tlandlink3DForm::Tlandlink3DForm(QWidget* owner) : QWidget(owner, Qt::Window) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Edit landmark lines/polygons");
    resize(540, 400);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName("ScrollBox1");
    content_ = new QWidget;
    ScrollBox1->setWidget(content_);
    layout->addWidget(ScrollBox1, 1);
    auto* bottom = new QHBoxLayout;
    layout->addLayout(bottom);
    auto button = [&](const char* caption, const char* name) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        bottom->addWidget(b);
        return b;
    };
    addButton = button("Add line/polygon", "addButton");
    closeButton = button("Update and close", "closeButton");
    helpButton = button("Help", "helpButton");
    bottom->addStretch();
    connect(addButton, &QPushButton::clicked, this, [this] { addpanel(); });
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(helpButton, &QPushButton::clicked, this, [this] {
        auto* help = new ThelpForm(this);
        help->execute("landlink.html");
    });
    fitcontent();
    // The window opens with the focus on its first landmark list, or else
    // on adding a line, not on the frame around the lists.
    focusatshowing(this);
}

void Tlandlink3DForm::fitcontent() { content_->resize(522, std::max(50 * N + 4, 4)); }

void Tlandlink3DForm::clearpanels() {
    for (Tcpanel* p : cpanels) delete p;
    cpanels.clear();
    N = 0;
    fitcontent();
}

void Tlandlink3DForm::execute(int dims) {
    TmyarrayP fresh;
    if (!mainForm || !mainForm->getarray(fresh, false)) return;
    // An editor on screen keeps what was done in it before it shows the
    // stored entries again.
    if (!cpanels.empty()) writeback();
    clearpanels();
    if (arr) mainForm->freearray(arr);
    arr = std::move(fresh);
    d = dims;
    K_ = d > 0 ? arr->numcolumns / d : 0;
    for (const std::vector<int>& entry : mainForm->landmarkpolygons) {
        Tcpanel* p = addpanel();
        for (int n : entry) p->listeditor->addlandmark(n);
    }
    show();
    raise();
}

Tlandlink3DForm::Tcpanel* Tlandlink3DForm::addpanel() {
    ++N;
    auto* p = new Tcpanel(K_, content_);
    p->index = N;
    p->move(2, 50 * N - 46);
    connect(p->addpointCombo, &QComboBox::currentIndexChanged, this, [this, p] { addpointComboChange(p); });
    connect(p->deletebutton, &QPushButton::clicked, this, [this, p] { deleteButtonClick(p); });
    cpanels.push_back(p);
    fitcontent();
    p->show();
    return p;
}

void Tlandlink3DForm::addpointComboChange(Tcpanel* strip) {
    const int i = strip->addpointCombo->currentIndex();
    if (i >= 0) strip->listeditor->addlandmark(i + 1);
}

void Tlandlink3DForm::deleteButtonClick(Tcpanel* strip) {
    const std::size_t at = static_cast<std::size_t>(strip->index - 1);
    if (at >= cpanels.size() || cpanels[at] != strip) return;
    cpanels.erase(cpanels.begin() + static_cast<std::ptrdiff_t>(at));
    // The button's own click is still being delivered.
    strip->hide();
    strip->deleteLater();
    for (std::size_t k = 0; k < cpanels.size(); ++k) {
        cpanels[k]->index = static_cast<int>(k) + 1;
        cpanels[k]->move(2, 50 * static_cast<int>(k) + 4);
    }
    --N;
    fitcontent();
}

void Tlandlink3DForm::writeback() {
    if (!mainForm) return;
    std::vector<std::vector<int>> list;
    for (const Tcpanel* p : cpanels) {
        std::vector<int> entry = p->listeditor->landmarks();
        if (entry.size() >= 2) list.push_back(std::move(entry));
    }
    if (list == mainForm->landmarkpolygons) return;
    mainForm->landmarkpolygons = std::move(list);
    // The links travel in the data file: a change unsaved is a change lost.
    mainForm->dirtyflag = true;
}

void Tlandlink3DForm::closeEvent(QCloseEvent* event) {
    writeback();
    clearpanels();
    if (arr && mainForm) mainForm->freearray(arr);
    event->accept();
}

}  // namespace stelk
