// The preferences window of one graph: appearance, range, axes, size,
// colours and fonts of its context, zoom and pan, export and the basket.
//
// Every context gets its own window once installgraphprefwindow() has
// installed the factory (at start-up). Windows only call init() and show
// it; the handlers write the context and render it again ("redraw": the
// render pass, then a repaint of the paint box). Only the discrete palette
// and "Filled regions" call the owning window's plotcallback instead, since
// those change which objects the window builds.
#pragma once

#include <QString>
#include <functional>

#include "graph/grcontext.h"
#include "graph/grprefwindow.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace stelk {

// Makes every new graph context get a TgraphprefForm. Called once by the
// application at start-up (a static library cannot register itself).
void installgraphprefwindow();

// How "Put in basket" hands a graph to the graphics basket; installed by the
// basket. Without it the button is disabled.
using basketaddhook = std::function<void(grcontext& g)>;
basketaddhook setbasketaddhook(basketaddhook hook);

// The graph a preferences window edits: every use first gives up a
// picture of it being drawn on a worker (grpaintbox.h), so that no edit
// reaches the graph while it is drawn and every value read is the one the
// last finished picture left; the edit draws it anew.
class settledgraph {
public:
    settledgraph(grcontext* g) : g_(g) {}
    grcontext* operator->() const { return settled(); }
    grcontext& operator*() const { return *settled(); }
    operator grcontext*() const { return settled(); }

private:
    grcontext* settled() const;
    grcontext* g_;
};

class TgraphprefForm : public grprefwindow {
    Q_OBJECT
public:
    // The window of g, owned by the graph's window `owner` (a separate
    // top-level window shown without waiting).
    TgraphprefForm(grcontext& g, QWidget* owner);

    settledgraph mygrc;

    void init() override;
    void showrange() override;

    // Default extension of the export file dialog, from ComboBox1.
    QString exportextension() const { return imdefaultext; }

    // Appearance
    QCheckBox* colorsCheck;
    QCheckBox* thickCheck;
    QCheckBox* filledregionsCheck;
    QCheckBox* frameCheck;
    QCheckBox* pointCheck;
    QComboBox* TMSFNCFontNamePicker1;  // font family
    QComboBox* TMSFNCFontSizePicker1;  // font size
    QDoubleSpinBox* symbolsizeSpin;
    QSpinBox* rotationSpin;
    QSpinBox* ellipseSpin;
    QSpinBox* repelSpin;
    QLineEdit* titleEdit;
    // Viewport
    QLineEdit* xstartEdit;
    QLineEdit* xendEdit;
    QLineEdit* ystartEdit;
    QLineEdit* yendEdit;
    QPushButton* equalButton;
    QToolButton* zoominButton;
    QToolButton* zoomoutButton;
    QToolButton* leftpanButton;
    QToolButton* rightpanButton;
    QToolButton* uppanButton;
    QToolButton* downpanButton;
    QSpinBox* xmarginNumberBox;
    QSpinBox* ymarginNumberBox;
    // Axes
    QCheckBox* axesCheck;
    QCheckBox* centerAxCheck;
    QCheckBox* gridCheck;
    QCheckBox* logxCheck;
    QCheckBox* logyCheck;
    QSpinBox* xtickSpinBox;
    QSpinBox* ytickSpinBox;
    QLineEdit* xlabelEdit;
    QLineEdit* ylabelEdit;
    // Size (pixels)
    QSpinBox* widthNumberBox;
    QSpinBox* heightNumberBox;
    // Color gradient
    QComboBox* colorCombo;
    QLineEdit* colorminEdit;
    QLineEdit* colormaxEdit;
    QCheckBox* invertCheck;
    // Color scheme
    QComboBox* schemeCombo;
    // Export
    QPushButton* expImageButton;
    QComboBox* ComboBox1;
    QPushButton* basketButton;
    QPushButton* expEllipsButton;
    // Bottom row
    QPushButton* closeButton;
    QPushButton* openButton;
    QPushButton* saveButton;

    // Button actions, public so that scripts and tests reach them directly.
    void zoominButtonClick() { zoom(0.4); }
    void zoomoutButtonClick() { zoom(0.625); }
    void leftpanButtonClick() { pan(-0.1, 0); }
    void rightpanButtonClick() { pan(0.1, 0); }
    void uppanButtonClick() { pan(0, 0.1); }
    void downpanButtonClick() { pan(0, -0.1); }
    void equalButtonClick();
    void basketButtonClick();
    void expImageButtonClick();
    void expEllipsButtonClick();
    // "Open settings file" and "Save settings file" (grsettingsfile.h).
    void openButtonClick();
    void saveButtonClick();

private:
    void buildlayout();
    void connecthandlers();
    void redraw();
    void rangeedited(QLineEdit* edit, double grcontext::*field);
    void colorrangeedited(QLineEdit* edit, double grcontext::*field);
    void sizeedited(bool horizontal, int value);
    void zoom(double half);
    void pan(double fx, double fy);
    // The paint box's size in pixels (the bitmap's without a paint box).
    QSize paintboxsize() const;

    QString imdefaultext;
};

// The number rule of the numeric edits: a text that starts or ends with
// "," or "." is still being typed; otherwise it must read as a number with
// the program's decimal mark.
bool numberedittext(const QString& text, double& value);
// A range end as the range edits show it: in the general number format,
// rounded to the digits that tell a thousandth of the range's span apart,
// and at least its whole number's digits (at most 15); exactly as the
// general format where the span or the value is zero or not finite.
QString rangeendtext(double v, double span);

}  // namespace stelk
