// The frame of the 3D plot windows: the viewport filling the window, the
// side panel on its right (forms/view3dpanel.h) and the bottom buttons
// Close, Copy (a snapshot of the view) and Print; the windows have no
// manual page. "Save JPG image" saves a snapshot.
#pragma once

#include "forms/analysisForm.h"
#include "forms/view3dpanel.h"

namespace stelk {

class TViewport3D;

class T3dviewForm : public TanalysisForm {
    Q_OBJECT
public:
    T3dviewForm(QWidget* owner, const QString& caption, QSize size, const T3dpanelsetup& setup);

    TViewport3D* Viewport3D1 = nullptr;
    T3dpanel* panel = nullptr;

    void savejpgButtonClick();
};

}  // namespace stelk
