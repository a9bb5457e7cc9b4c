#include "forms/view3dFrame.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/viewport3d.h"

namespace stelk {

T3dviewForm::T3dviewForm(QWidget* owner, const QString& caption, QSize size, const T3dpanelsetup& setup)
    : TanalysisForm(owner, caption, QString(), size) {
    helpButton->setVisible(false);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    Viewport3D1 = new TViewport3D(Layout1);
    Viewport3D1->setObjectName("Viewport3D1");
    row->addWidget(Viewport3D1, 1);
    panel = new T3dpanel(setup, Layout1);
    row->addWidget(panel);
    contentLayout()->addLayout(row, 1);
    connect(panel->savejpgButton, &QPushButton::clicked, this, &T3dviewForm::savejpgButtonClick);
}

void T3dviewForm::savejpgButtonClick() { savejpgimage(*Viewport3D1); }

}  // namespace stelk
