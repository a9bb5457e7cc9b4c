/*
 * Configures the shared landmark regression form for x-y-z landmarks: the 3D view shows the
 * predicted shape, and the odd-column check for x-y pairs is off.
 */
#include "analyses/morphometrics/landlinreg3dUnit.h"

namespace stelk {

namespace {

TlandmarkregForm::Setup linreg3dsetup() {
    TlandmarkregForm::Setup s;
    s.helppage = "landlinreg3d.html";
    s.view3d = true;
    s.mincolumns = 4;
    s.sizemessage = "At least 3 rows and 4 columns required";
    s.xypairs = false;
    return s;
}

}  // namespace

Tlandlinreg3dForm::Tlandlinreg3dForm(QWidget* owner) : TlandmarkregForm(owner, linreg3dsetup()) {}

}  // namespace stelk
