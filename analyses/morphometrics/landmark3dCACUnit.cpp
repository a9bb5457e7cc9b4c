/*
 * Hands the shared common allometric component form a setup for x-y-z landmarks, then hides one
 * control that the base constructor has already made.
 */
#include "analyses/morphometrics/landmark3dCACUnit.h"

#include <QCheckBox>

namespace stelk {

namespace {

TlandmarkcacForm::Setup cac3dsetup() {
    TlandmarkcacForm::Setup s;
    s.helppage = "land3dcac.html";
    s.style.centredaxes = false;
    s.style.biplot = false;
    s.style.scaledtable = false;
    s.style.view3d = true;
    s.style.screecopy = false;
    s.style.scattercaption = "Scatter plot";
    s.dims = 3;
    // Two landmarks of three coordinates, which with the size column make the 7 columns of the
    // message below.
    s.minshape = 6;
    s.sizemessage = "At least 2 rows and 7 columns required";
    s.columnsmessage = "Incorrect number of columns (require size plus x-y-z landmarks)";
    s.numcompless = 5;
    s.centerbox = false;
    s.summarycolumns = 3;
    return s;
}

}  // namespace

Tlandmark3dCACForm::Tlandmark3dCACForm(QWidget* owner) : TlandmarkcacForm(owner, cac3dsetup()) {
    // The scatter plot has no group legend here.
    grouplegendCheck->setVisible(false);
}

}  // namespace stelk
