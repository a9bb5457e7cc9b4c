// The "3D plot" window: the points of the selected block as solids in a
// turnable 3D scene, with sticks to the floor, line segments through
// consecutive points, bubble sizes or a colour scale from a fourth column,
// and a box of axes. Three columns per point (x, y, z; any multiple of 3
// gives several points per row) or exactly four (x, y, z and the bubble
// value).
#pragma once

#include "forms/scatter3d.h"
#include "forms/view3dFrame.h"
#include "app/selection.h"

namespace stelk {

class Tplot3dForm : public T3dviewForm {
    Q_OBJECT
public:
    explicit Tplot3dForm(QWidget* owner);

    // The selection plotted, shared with a build of the scene under way.
    std::shared_ptr<const Tmyarray> arr;
    bool hasbubble = false;
    Tscatter3dscene scene;

    void execute();
    // Builds the scene from the data and applies the options, then shows
    // it: a scene of backgroundfrom points or more is built on the
    // background pool (with progress and Stop), and its first picture
    // painted there as the view sees it, the view showing its earlier
    // scene until the new one is complete; a later plot overtakes one
    // still being built.
    void plotpoints();
    static constexpr std::size_t backgroundfrom = 30000;
    void setcamera();
    // The display options applied to the built scene.
    void typeComboBoxChange();

private:
    Tscatter3dtype type() const;
    // The plots begun so far: a build is shown only while no later plot
    // has been begun.
    int plotsbegun_ = 0;
};

}  // namespace stelk
