#include "plots/surfacesteps.h"

#include "app/mainUnit.h"
#include "platform/dialogs.h"
#include "platform/viewport3d.h"
#include "plots/surfaceView.h"

namespace stelk {

TmyarrayP takesurfaceblock() {
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return nullptr;
    if (fresh->numrows < 2 || fresh->numcolumns < 2) {
        showError("Need at least 2 rows and 2 columns");
        mainForm->freearray(fresh);
        return nullptr;
    }
    return fresh;
}

void showsurface(TsurfaceviewForm& form) {
    form.generatetexture();
    form.setstyle();
    form.setcamera();
    form.setlight();
    form.Viewport3D1->invalidate();
    form.show();
}

}  // namespace stelk
