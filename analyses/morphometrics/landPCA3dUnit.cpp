#include "analyses/morphometrics/landPCA3dUnit.h"

namespace stelk {

namespace {

TlandmarkpcaForm::Setup pca3dsetup() {
    TlandmarkpcaForm::Setup s;
    s.caption = "3D landmarks PCA";
    s.helppage = "landpca3d.html";
    s.style.view3d = true;
    s.style.scaledtable = false;
    s.style.screecopy = false;
    s.mincolumns = 3;
    s.sizemessage = "At least 2 rows and 3 columns required";
    s.maxboot = 9999999;
    return s;
}

}  // namespace

TlandPCA3dForm::TlandPCA3dForm(QWidget* owner) : TlandmarkpcaForm(owner, pca3dsetup()) {}

}  // namespace stelk
