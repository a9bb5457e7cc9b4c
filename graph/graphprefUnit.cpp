#include "graph/graphprefUnit.h"
#include "graph/grpaintbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "graph/grexportdialog.h"
#include "graph/grformat.h"
#include "graph/grrender.h"
#include "graph/grscale.h"
#include "graph/grsettingsfile.h"
#include "graph/grvaluestream.h"
#include "platform/dialogs.h"
#include "platform/graphtype.h"
#include "platform/numtext.h"
#include "platform/windowkeys.h"

namespace stelk {

namespace {

basketaddhook& basketslot() {
    static basketaddhook h;
    return h;
}

const char* const gradientnames[] = {"Cold-hot", "Grayscale", "Flame", "Autumn", "Correlation", "Blue-yellow"};
const char* const palettenames[] = {"Blue-yellow", "Pastels", "Primaries", "Grays"};
const int fontsizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

QCheckBox* makecheck(const char* name, const char* caption, QWidget* parent) {
    return named(new QCheckBox(QString::fromLatin1(caption), parent), name);
}

QSpinBox* makespin(const char* name, int lo, int hi, QWidget* parent) {
    auto* s = named(new QSpinBox(parent), name);
    s->setRange(lo, hi);
    return s;
}

QToolButton* makearrow(const char* name, Qt::ArrowType arrow, QWidget* parent) {
    auto* b = named(new QToolButton(parent), name);
    b->setArrowType(arrow);
    return b;
}

QToolButton* makezoom(const char* name, const QString& sign, QWidget* parent) {
    auto* b = named(new QToolButton(parent), name);
    b->setText(sign);
    return b;
}

QLabel* label(const char* caption, QWidget* parent) { return new QLabel(QString::fromLatin1(caption), parent); }

// Shows a font size as the size list writes it.
QString sizetext(double size) { return generalformat(size, 7); }

// An edit of a range end, wide enough for the end rounded to its range
// (rangeendtext) at any size of the window.
QLineEdit* rangeedit(const char* name, QWidget* parent) {
    auto* e = named(new QLineEdit(parent), name);
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("-0.000000000")) + 12);
    return e;
}

}  // namespace

void installgraphprefwindow() {
    setprefwindowfactory([](grcontext& g, QWidget* owner) -> grprefwindow* { return new TgraphprefForm(g, owner); });
}

basketaddhook setbasketaddhook(basketaddhook hook) {
    std::swap(hook, basketslot());
    return hook;
}

bool numberedittext(const QString& text, double& value) {
    if (text.isEmpty()) return false;
    const QChar first = text.front(), last = text.back();
    if (first == QLatin1Char(',') || first == QLatin1Char('.') || last == QLatin1Char(',') || last == QLatin1Char('.'))
        return false;
    const QByteArray bytes = text.toUtf8();
    return parseNumber(std::string_view(bytes.constData(), bytes.size()), decimalmark().toLatin1(), value);
}

TgraphprefForm::TgraphprefForm(grcontext& g, QWidget* owner)
    : grprefwindow(owner, Qt::Window), mygrc(&g), imdefaultext(QStringLiteral("svg")) {
    setObjectName(QStringLiteral("graphprefForm"));
    setWindowTitle(QStringLiteral("Graph preferences"));
    buildlayout();
    connecthandlers();
    resize(632, 547);
}

void TgraphprefForm::buildlayout() {
    // Appearance
    auto* appearance = new QGroupBox(QStringLiteral("Appearance"), this);
    colorsCheck = makecheck("colorsCheck", "Colors", appearance);
    thickCheck = makecheck("thickCheck", "Thick lines", appearance);
    filledregionsCheck = makecheck("filledregionsCheck", "Filled regions", appearance);
    frameCheck = makecheck("frameCheck", "Frame", appearance);
    pointCheck = makecheck("pointCheck", "Point symbols", appearance);
    TMSFNCFontNamePicker1 = named(new QComboBox(appearance), "TMSFNCFontNamePicker1");
    TMSFNCFontNamePicker1->addItems(graphfontchoices());
    TMSFNCFontSizePicker1 = named(new QComboBox(appearance), "TMSFNCFontSizePicker1");
    for (int s : fontsizes) TMSFNCFontSizePicker1->addItem(sizetext(s), double(s));
    symbolsizeSpin = named(new QDoubleSpinBox(appearance), "symbolsizeSpin");
    symbolsizeSpin->setRange(0, 15);
    symbolsizeSpin->setDecimals(1);
    symbolsizeSpin->setSingleStep(0.5);
    rotationSpin = makespin("rotationSpin", 0, 90, appearance);
    ellipseSpin = makespin("ellipseSpin", 1, 99, appearance);
    repelSpin = makespin("repelSpin", 0, 40, appearance);
    titleEdit = named(new QLineEdit(appearance), "titleEdit");
    {
        auto* l = new QFormLayout(appearance);
        l->addRow(colorsCheck);
        l->addRow(thickCheck);
        l->addRow(filledregionsCheck);
        l->addRow(frameCheck);
        l->addRow(pointCheck);
        l->addRow(label("Font", appearance));
        auto* fonts = new QHBoxLayout;
        fonts->addWidget(TMSFNCFontNamePicker1, 1);
        fonts->addWidget(TMSFNCFontSizePicker1);
        l->addRow(fonts);
        l->addRow(label("Symbol size:", appearance), symbolsizeSpin);
        l->addRow(label("Font rotation:", appearance), rotationSpin);
        l->addRow(label("Conc. ellipse %:", appearance), ellipseSpin);
        l->addRow(label("Repel force:", appearance), repelSpin);
        l->addRow(label("Title:", appearance), titleEdit);
    }

    // Viewport
    auto* viewport = new QGroupBox(QStringLiteral("Viewport"), this);
    xstartEdit = rangeedit("xstartEdit", viewport);
    xendEdit = rangeedit("xendEdit", viewport);
    ystartEdit = rangeedit("ystartEdit", viewport);
    yendEdit = rangeedit("yendEdit", viewport);
    equalButton = named(new QPushButton(QStringLiteral("Equal axes"), viewport), "equalButton");
    zoominButton = makezoom("zoominButton", QStringLiteral("+"), viewport);
    zoomoutButton = makezoom("zoomoutButton", QString(QChar(0x2212)), viewport);
    leftpanButton = makearrow("leftpanButton", Qt::LeftArrow, viewport);
    rightpanButton = makearrow("rightpanButton", Qt::RightArrow, viewport);
    uppanButton = makearrow("uppanButton", Qt::UpArrow, viewport);
    downpanButton = makearrow("downpanButton", Qt::DownArrow, viewport);
    xmarginNumberBox = makespin("xmarginNumberBox", 0, 200, viewport);
    ymarginNumberBox = makespin("ymarginNumberBox", 0, 200, viewport);
    {
        auto* l = new QGridLayout(viewport);
        l->addWidget(label("X start:", viewport), 0, 0);
        l->addWidget(xstartEdit, 0, 1);
        l->addWidget(label("X end:", viewport), 0, 2);
        l->addWidget(xendEdit, 0, 3);
        l->addWidget(label("Y start:", viewport), 1, 0);
        l->addWidget(ystartEdit, 1, 1);
        l->addWidget(label("Y end:", viewport), 1, 2);
        l->addWidget(yendEdit, 1, 3);
        l->addWidget(equalButton, 2, 0, 1, 2);
        auto* zoomrow = new QHBoxLayout;
        zoomrow->addWidget(label("Zoom", viewport));
        zoomrow->addWidget(zoominButton);
        zoomrow->addWidget(zoomoutButton);
        zoomrow->addStretch();
        l->addLayout(zoomrow, 2, 2, 1, 2);
        auto* panrow = new QHBoxLayout;
        panrow->addWidget(label("Pan", viewport));
        panrow->addWidget(leftpanButton);
        panrow->addWidget(rightpanButton);
        panrow->addWidget(uppanButton);
        panrow->addWidget(downpanButton);
        panrow->addStretch();
        l->addLayout(panrow, 3, 0, 1, 4);
        l->addWidget(label("Left/right margin:", viewport), 4, 0, 1, 2);
        l->addWidget(xmarginNumberBox, 4, 2);
        l->addWidget(label("Top/bot margin:", viewport), 5, 0, 1, 2);
        l->addWidget(ymarginNumberBox, 5, 2);
    }

    // Axes
    auto* axesgroup = new QGroupBox(QStringLiteral("Axes"), this);
    axesCheck = makecheck("axesCheck", "Axes", axesgroup);
    centerAxCheck = makecheck("centerAxCheck", "Centered axes", axesgroup);
    gridCheck = makecheck("gridCheck", "Grid", axesgroup);
    logxCheck = makecheck("logxCheck", "Log x", axesgroup);
    logyCheck = makecheck("logyCheck", "Log y", axesgroup);
    xtickSpinBox = makespin("xtickSpinBox", 1, 25, axesgroup);
    ytickSpinBox = makespin("ytickSpinBox", 1, 25, axesgroup);
    xlabelEdit = named(new QLineEdit(axesgroup), "xlabelEdit");
    ylabelEdit = named(new QLineEdit(axesgroup), "ylabelEdit");
    {
        auto* l = new QGridLayout(axesgroup);
        l->addWidget(axesCheck, 0, 0);
        l->addWidget(centerAxCheck, 0, 1);
        l->addWidget(gridCheck, 0, 2);
        l->addWidget(logxCheck, 1, 0);
        l->addWidget(logyCheck, 1, 1);
        l->addWidget(label("Minimal tick marks x:", axesgroup), 2, 0, 1, 2);
        l->addWidget(xtickSpinBox, 2, 2);
        l->addWidget(label("Minimal tick marks y:", axesgroup), 3, 0, 1, 2);
        l->addWidget(ytickSpinBox, 3, 2);
        l->addWidget(label("X label:", axesgroup), 4, 0);
        l->addWidget(xlabelEdit, 4, 1, 1, 2);
        l->addWidget(label("Y label:", axesgroup), 5, 0);
        l->addWidget(ylabelEdit, 5, 1, 1, 2);
    }

    // Size (pixels)
    auto* sizegroup = new QGroupBox(QStringLiteral("Size (pixels)"), this);
    widthNumberBox = makespin("widthNumberBox", 1, 8000, sizegroup);
    heightNumberBox = makespin("heightNumberBox", 150, 8000, sizegroup);
    // Resizing the window at every keystroke would flicker through sizes
    // such as 8 and 80 on the way to 800: the size applies once typed.
    widthNumberBox->setKeyboardTracking(false);
    heightNumberBox->setKeyboardTracking(false);
    {
        auto* l = new QFormLayout(sizegroup);
        l->addRow(label("Width:", sizegroup), widthNumberBox);
        l->addRow(label("Height:", sizegroup), heightNumberBox);
    }

    // Color gradient
    auto* gradient = new QGroupBox(QStringLiteral("Color gradient"), this);
    colorCombo = named(new QComboBox(gradient), "colorCombo");
    for (const char* n : gradientnames) colorCombo->addItem(QString::fromLatin1(n));
    colorminEdit = rangeedit("colorminEdit", gradient);
    colormaxEdit = rangeedit("colormaxEdit", gradient);
    invertCheck = makecheck("invertCheck", "Invert", gradient);
    {
        auto* l = new QGridLayout(gradient);
        l->addWidget(colorCombo, 0, 0, 1, 3);
        l->addWidget(invertCheck, 0, 3);
        l->addWidget(label("Min:", gradient), 1, 0);
        l->addWidget(colorminEdit, 1, 1);
        l->addWidget(label("Max:", gradient), 1, 2);
        l->addWidget(colormaxEdit, 1, 3);
    }

    // Color scheme
    auto* scheme = new QGroupBox(QStringLiteral("Color scheme"), this);
    schemeCombo = named(new QComboBox(scheme), "schemeCombo");
    for (const char* n : palettenames) schemeCombo->addItem(QString::fromLatin1(n));
    (new QVBoxLayout(scheme))->addWidget(schemeCombo);

    // Export
    auto* exportgroup = new QGroupBox(QStringLiteral("Export"), this);
    expImageButton = named(new QPushButton(QStringLiteral("Save as..."), exportgroup), "expImageButton");
    ComboBox1 = named(new QComboBox(exportgroup), "ComboBox1");
    for (const graphexportformat& f : graphexportformats()) ComboBox1->addItem(QString::fromLatin1(f.caption));
    ComboBox1->setCurrentIndex(0);
    basketButton = named(new QPushButton(QStringLiteral("Put in basket"), exportgroup), "basketButton");
    basketButton->setEnabled(static_cast<bool>(basketslot()));
    expEllipsButton = named(new QPushButton(QStringLiteral("Save ellipses"), exportgroup), "expEllipsButton");
    {
        auto* l = new QGridLayout(exportgroup);
        l->addWidget(expImageButton, 0, 0);
        l->addWidget(ComboBox1, 0, 1);
        l->addWidget(label("(On Mac, you must add", exportgroup), 1, 0, 1, 2);
        l->addWidget(label("e.g .pdf to file name)", exportgroup), 2, 0, 1, 2);
        l->addWidget(basketButton, 0, 2);
        l->addWidget(expEllipsButton, 1, 2);
    }

    closeButton = named(new QPushButton(QStringLiteral("Close"), this), "closeButton");
    openButton = named(new QPushButton(QStringLiteral("Open settings file"), this), "openButton");
    saveButton = named(new QPushButton(QStringLiteral("Save settings file"), this), "saveButton");

    auto* grid = new QGridLayout;
    grid->addWidget(appearance, 0, 0, 3, 1);
    grid->addWidget(viewport, 0, 1);
    grid->addWidget(sizegroup, 1, 1);
    grid->addWidget(exportgroup, 2, 1);
    grid->addWidget(axesgroup, 0, 2);
    grid->addWidget(gradient, 1, 2);
    grid->addWidget(scheme, 2, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(closeButton);
    bottom->addWidget(openButton);
    bottom->addWidget(saveButton);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid, 1);
    outer->addLayout(bottom);
    setbuttonrow({closeButton, openButton, saveButton});
    makedialoglike(this);
}

void TgraphprefForm::connecthandlers() {
    auto flag = [this](QCheckBox* box, bool grcontext::*field) {
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
            mygrc->*field = on;
            redraw();
        });
    };
    flag(colorsCheck, &grcontext::colors);
    flag(frameCheck, &grcontext::frame);
    flag(pointCheck, &grcontext::pointsymbols);
    flag(gridCheck, &grcontext::grid);
    flag(axesCheck, &grcontext::axes);
    flag(centerAxCheck, &grcontext::centerAx);
    flag(invertCheck, &grcontext::invertgradient);
    connect(thickCheck, &QCheckBox::toggled, this, [this](bool on) {
        mygrc->penwidth = on ? 2 : 1;
        redraw();
    });
    // These change which objects the owning window builds: it re-plots.
    connect(filledregionsCheck, &QCheckBox::toggled, this, [this](bool on) {
        mygrc->filledpoly = on;
        if (mygrc->plotcallback) mygrc->plotcallback();
    });
    connect(schemeCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        mygrc->discretecolorscheme = index;
        if (mygrc->plotcallback) mygrc->plotcallback();
    });
    auto logflag = [this](QCheckBox* box, bool grcontext::*field) {
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
            mygrc->*field = on;
            autoscale(*mygrc, true, false);
            redraw();
        });
    };
    logflag(logxCheck, &grcontext::logx);
    logflag(logyCheck, &grcontext::logy);

    connect(symbolsizeSpin, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        mygrc->symbolsize = v / 2;
        redraw();
    });
    connect(repelSpin, &QSpinBox::valueChanged, this, [this](int v) {
        mygrc->repel = v;
        redraw();
    });
    connect(ellipseSpin, &QSpinBox::valueChanged, this, [this](int v) {
        mygrc->ellipselevel = v;
        redraw();
    });
    auto intfield = [this](QSpinBox* box, std::int32_t grcontext::*field) {
        connect(box, &QSpinBox::valueChanged, this, [this, field](int v) {
            mygrc->*field = v;
            redraw();
        });
    };
    intfield(rotationSpin, &grcontext::vertfontrotation);
    intfield(xtickSpinBox, &grcontext::mintick);
    intfield(ytickSpinBox, &grcontext::mintick2);

    auto textfield = [this](QLineEdit* edit, QString grcontext::*field) {
        connect(edit, &QLineEdit::textChanged, this, [this, field](const QString& text) {
            mygrc->*field = text;
            redraw();
        });
    };
    textfield(titleEdit, &grcontext::title);
    textfield(xlabelEdit, &grcontext::xlabeltext);
    textfield(ylabelEdit, &grcontext::ylabeltext);

    // The pickers act on the user's choice only; init shows the context's
    // values without feeding them back.
    connect(TMSFNCFontNamePicker1, &QComboBox::activated, this, [this](int index) {
        mygrc->font = TMSFNCFontNamePicker1->itemText(index);
        redraw();
    });
    connect(TMSFNCFontSizePicker1, &QComboBox::activated, this, [this](int index) {
        mygrc->fontsize = static_cast<float>(TMSFNCFontSizePicker1->itemData(index).toDouble());
        redraw();
    });
    connect(colorCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        mygrc->colorscheme = index;
        redraw();
    });

    connect(colorminEdit, &QLineEdit::textChanged, this,
            [this] { colorrangeedited(colorminEdit, &grcontext::colorscalemin); });
    connect(colormaxEdit, &QLineEdit::textChanged, this,
            [this] { colorrangeedited(colormaxEdit, &grcontext::colorscalemax); });
    connect(xstartEdit, &QLineEdit::textChanged, this, [this] { rangeedited(xstartEdit, &grcontext::xscalestart); });
    connect(xendEdit, &QLineEdit::textChanged, this, [this] { rangeedited(xendEdit, &grcontext::xscaleend); });
    connect(ystartEdit, &QLineEdit::textChanged, this, [this] { rangeedited(ystartEdit, &grcontext::yscalestart); });
    connect(yendEdit, &QLineEdit::textChanged, this, [this] { rangeedited(yendEdit, &grcontext::yscaleend); });

    auto margin = [this](QSpinBox* box, std::int32_t grcontext::*field) {
        connect(box, &QSpinBox::valueChanged, this, [this, field](int v) {
            mygrc->*field = v;
            setscale(*mygrc);
            redraw();
        });
    };
    margin(xmarginNumberBox, &grcontext::xmargin);
    margin(ymarginNumberBox, &grcontext::ymargin);
    connect(widthNumberBox, &QSpinBox::valueChanged, this, [this](int v) { sizeedited(true, v); });
    connect(heightNumberBox, &QSpinBox::valueChanged, this, [this](int v) { sizeedited(false, v); });

    connect(zoominButton, &QToolButton::clicked, this, [this] { zoominButtonClick(); });
    connect(zoomoutButton, &QToolButton::clicked, this, [this] { zoomoutButtonClick(); });
    connect(leftpanButton, &QToolButton::clicked, this, [this] { leftpanButtonClick(); });
    connect(rightpanButton, &QToolButton::clicked, this, [this] { rightpanButtonClick(); });
    connect(uppanButton, &QToolButton::clicked, this, [this] { uppanButtonClick(); });
    connect(downpanButton, &QToolButton::clicked, this, [this] { downpanButtonClick(); });
    connect(equalButton, &QPushButton::clicked, this, [this] { equalButtonClick(); });

    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this](int index) {
        const auto& formats = graphexportformats();
        if (index >= 0 && index < static_cast<int>(formats.size()))
            imdefaultext = QString::fromLatin1(formats[index].extension);
    });
    connect(expImageButton, &QPushButton::clicked, this, [this] { expImageButtonClick(); });
    connect(expEllipsButton, &QPushButton::clicked, this, [this] { expEllipsButtonClick(); });
    connect(basketButton, &QPushButton::clicked, this, [this] { basketButtonClick(); });
    connect(closeButton, &QPushButton::clicked, this, [this] { hide(); });
    connect(openButton, &QPushButton::clicked, this, [this] { openButtonClick(); });
    connect(saveButton, &QPushButton::clicked, this, [this] { saveButtonClick(); });
}

void TgraphprefForm::init() {
    grcontext& g = *mygrc;
    {
        const QSignalBlocker b1(gridCheck), b2(axesCheck), b3(centerAxCheck), b4(logxCheck), b5(logyCheck),
            b6(xtickSpinBox), b7(ytickSpinBox), b8(xlabelEdit), b9(ylabelEdit), b10(titleEdit), b11(colorsCheck),
            b12(thickCheck), b13(filledregionsCheck), b14(frameCheck), b15(symbolsizeSpin), b16(repelSpin),
            b17(pointCheck), b18(rotationSpin), b19(ellipseSpin), b20(widthNumberBox), b21(heightNumberBox),
            b22(xmarginNumberBox), b23(ymarginNumberBox);
        gridCheck->setChecked(g.grid);
        axesCheck->setChecked(g.axes);
        centerAxCheck->setChecked(g.centerAx);
        logxCheck->setChecked(g.logx);
        logyCheck->setChecked(g.logy);
        xtickSpinBox->setValue(g.mintick);
        ytickSpinBox->setValue(g.mintick2);
        xlabelEdit->setText(g.xlabeltext);
        ylabelEdit->setText(g.ylabeltext);
        titleEdit->setText(g.title);
        // A title or label the window wrote shows whole, up to a
        // reasonable width; a longer one scrolls in its box.
        for (QLineEdit* e : {xlabelEdit, ylabelEdit, titleEdit})
            e->setMinimumWidth(std::min(e->fontMetrics().horizontalAdvance(e->text()) + 16, 420));
        colorsCheck->setChecked(g.colors);
        thickCheck->setChecked(g.penwidth != 1);
        filledregionsCheck->setChecked(g.filledpoly);
        frameCheck->setChecked(g.frame);
        symbolsizeSpin->setValue(2 * g.symbolsize);
        repelSpin->setValue(static_cast<int>(std::lround(g.repel)));
        pointCheck->setChecked(g.pointsymbols);
        rotationSpin->setValue(g.vertfontrotation);
        ellipseSpin->setValue(static_cast<int>(std::lround(g.ellipselevel)));
        widthNumberBox->setValue(g.bitmap ? g.bitmap->width() : 0);
        heightNumberBox->setValue(g.bitmap ? g.bitmap->height() : 0);
        xmarginNumberBox->setValue(g.xmargin);
        ymarginNumberBox->setValue(g.ymargin);
    }

    // A font or size outside the lists is still shown.
    int fi = TMSFNCFontNamePicker1->findText(g.font);
    if (fi < 0 && !g.font.isEmpty()) {
        TMSFNCFontNamePicker1->insertItem(0, g.font);
        fi = 0;
    }
    TMSFNCFontNamePicker1->setCurrentIndex(fi);
    // The size asked for, not a smaller one a render chose to keep names.
    const float asked = askedfontsize(g);
    int si = TMSFNCFontSizePicker1->findData(double(asked));
    if (si < 0) {
        int at = 0;
        while (at < TMSFNCFontSizePicker1->count() && TMSFNCFontSizePicker1->itemData(at).toDouble() < asked)
            ++at;
        TMSFNCFontSizePicker1->insertItem(at, sizetext(asked), double(asked));
        si = at;
    }
    TMSFNCFontSizePicker1->setCurrentIndex(si);

    // A colour range end is shown rounded to its range, as the world range
    // is, while the scale keeps its exact ends; a text that differs from
    // the one shown redraws, as a user's change of it would.
    const double colourspan = std::fabs(g.colorscalemax - g.colorscalemin);
    for (const auto& [edit, value] : {std::pair{colorminEdit, g.colorscalemin}, std::pair{colormaxEdit, g.colorscalemax}}) {
        const QString text = rangeendtext(value, colourspan);
        if (edit->text() == text) continue;
        {
            const QSignalBlocker quiet(edit);
            edit->setText(text);
            edit->setCursorPosition(0);
        }
        redraw();
    }
    colorCombo->setCurrentIndex(g.colorscheme);
    schemeCombo->setCurrentIndex(g.discretecolorscheme);

    const QSignalBlocker b(invertCheck);
    invertCheck->setChecked(g.invertgradient);
}

QString rangeendtext(double v, double span) {
    if (!std::isfinite(v) || !std::isfinite(span) || !(span > 0) || v == 0) return generalformat(v);
    // The digits down to a thousandth of the span (finer than a plot of a
    // thousand pixels tells apart), and all of a whole number's: beyond them
    // a range end tells nothing the plot could show, and a box of a few
    // digits' width would show only the tail of a fitted end ("...8571429").
    const int lead = static_cast<int>(std::floor(std::log10(std::fabs(v))));
    const int last = static_cast<int>(std::floor(std::log10(span))) - 3;
    return generalformat(v, std::clamp(std::max(lead - last, lead) + 1, 1, 15));
}

void TgraphprefForm::showrange() {
    // An edit whose text already reads as the value keeps it: rewriting it
    // while the user types there would turn "0.0" back into "0" and make
    // "0.05" impossible to enter. The range keeps its exact ends until the
    // user types one.
    auto show = [](QLineEdit* edit, double v, double span) {
        const QString text = rangeendtext(v, span);
        double shown = 0;
        if (numberedittext(edit->text(), shown) && (shown == v || rangeendtext(shown, span) == text)) return;
        const QSignalBlocker b(edit);
        edit->setText(text);
        // Its start in view, should the box still be narrower than it.
        edit->setCursorPosition(0);
    };
    const grcontext& g = *mygrc;
    const double dx = g.xscaleend - g.xscalestart, dy = g.yscaleend - g.yscalestart;
    show(xstartEdit, g.xscalestart, std::fabs(dx));
    show(xendEdit, g.xscaleend, std::fabs(dx));
    show(ystartEdit, g.yscalestart, std::fabs(dy));
    show(yendEdit, g.yscaleend, std::fabs(dy));
}

grcontext* settledgraph::settled() const {
    if (g_)
        // The edit is drawn anew: the picture under way is given up, not
        // waited for.
        if (auto* box = qobject_cast<grpaintbox*>(g_->paintbox)) box->giveuppicture();
    return g_;
}

void TgraphprefForm::redraw() {
    // A large graph is drawn by its box on a worker, the window free
    // meanwhile.
    if (auto* box = qobject_cast<grpaintbox*>(mygrc->paintbox)) {
        box->restyle();
        return;
    }
    drawgraph(*mygrc);
    if (mygrc->paintbox) mygrc->paintbox->update();
}

void TgraphprefForm::rangeedited(QLineEdit* edit, double grcontext::*field) {
    double v = 0;
    if (!numberedittext(edit->text(), v)) return;
    mygrc->*field = v;
    setscale(*mygrc);
    redraw();
}

void TgraphprefForm::colorrangeedited(QLineEdit* edit, double grcontext::*field) {
    double v = 0;
    if (!numberedittext(edit->text(), v)) return;
    mygrc->*field = v;
    redraw();
}

QSize TgraphprefForm::paintboxsize() const {
    if (mygrc->paintbox) return mygrc->paintbox->size();
    if (mygrc->bitmap) return mygrc->bitmap->size();
    return QSize();
}

void TgraphprefForm::sizeedited(bool horizontal, int value) {
    if (mygrc->scrollbox) return;
    QWidget* box = mygrc->paintbox;
    if (!box) return;
    QWidget* owner = parentWidget() ? parentWidget() : box->window();
    // The owner's layout gives the paint box whatever the window gains; its
    // resize handling then fits the bitmap.
    if (horizontal)
        owner->resize(static_cast<int>(std::trunc(double(value) + owner->width() - box->width())), owner->height());
    else
        owner->resize(owner->width(), static_cast<int>(std::trunc(double(value) + owner->height() - box->height())));
    setscale(*mygrc);
    redraw();
}

void TgraphprefForm::zoom(double half) {
    const grcontext& g = *mygrc;
    const double cx = (g.xscalestart + g.xscaleend) / 2, cy = (g.yscalestart + g.yscaleend) / 2;
    const double dx = g.xscaleend - g.xscalestart, dy = g.yscaleend - g.yscalestart;
    // Each edit's own handler applies its value, rounded to what tells the
    // new range apart.
    xstartEdit->setText(rangeendtext(cx - half * dx, 2 * half * std::fabs(dx)));
    ystartEdit->setText(rangeendtext(cy - half * dy, 2 * half * std::fabs(dy)));
    xendEdit->setText(rangeendtext(cx + half * dx, 2 * half * std::fabs(dx)));
    yendEdit->setText(rangeendtext(cy + half * dy, 2 * half * std::fabs(dy)));
}

void TgraphprefForm::pan(double fx, double fy) {
    const grcontext& g = *mygrc;
    const double dx = g.xscaleend - g.xscalestart, dy = g.yscaleend - g.yscalestart;
    const double xs = g.xscalestart, xe = g.xscaleend, ys = g.yscalestart, ye = g.yscaleend;
    if (fx != 0) {
        xstartEdit->setText(rangeendtext(xs + fx * dx, std::fabs(dx)));
        xendEdit->setText(rangeendtext(xe + fx * dx, std::fabs(dx)));
    } else {
        ystartEdit->setText(rangeendtext(ys + fy * dy, std::fabs(dy)));
        yendEdit->setText(rangeendtext(ye + fy * dy, std::fabs(dy)));
    }
}

void TgraphprefForm::equalButtonClick() {
    grcontext& g = *mygrc;
    const QSize box = paintboxsize();
    // The plot area is the paint box less 120 and 140 pixels; a box no
    // larger than that has no aspect to match (the ratio would divide by
    // zero or turn negative and reverse the range).
    if (box.width() <= 120 || box.height() <= 140) return;
    const double dx = g.xscaleend - g.xscalestart, dy = g.yscaleend - g.yscalestart;
    if (!(dx > 0) || !(dy > 0) || !std::isfinite(dx) || !std::isfinite(dy)) return;
    const double r = (box.width() - 120.0) / (box.height() - 140.0);
    const double q = dx / dy;
    if (r > q) {
        const double c = (g.xscalestart + g.xscaleend) / 2, half = r * dy / 2;
        g.xscalestart = c - half;
        g.xscaleend = c + half;
    } else {
        const double c = (g.yscalestart + g.yscaleend) / 2, half = dx / r / 2;
        g.yscalestart = c - half;
        g.yscaleend = c + half;
    }
    setscale(g);
    redraw();
}

void TgraphprefForm::basketButtonClick() {
    const basketaddhook& add = basketslot();
    if (!add) return;
    const std::optional<QString> name =
        inputQuery(QStringLiteral("Add to basket"), QStringLiteral("Name of graphic:"), mygrc->name);
    if (!name) return;
    mygrc->name = *name;
    add(*mygrc);
}

void TgraphprefForm::expImageButtonClick() {
    const int index = ComboBox1->currentIndex();
    const auto& formats = graphexportformats();
    if (index < 0 || index >= static_cast<int>(formats.size())) return;
    const QString filename = askexportfilename(QStringLiteral("Save as"), imdefaultext);
    if (filename.isEmpty()) return;
    exportgraph(*this, *mygrc, formats[index].type, filename);
}

void TgraphprefForm::expEllipsButtonClick() {
    const QString filename = getSaveFileName(QStringLiteral("Save ellipses"), QString());
    if (filename.isEmpty()) return;
    saveellipsefile(*mygrc, filename);
}

void TgraphprefForm::saveButtonClick() {
    const QString filename =
        askexportfilename(QStringLiteral("Save settings file"), QStringLiteral("prf"), QStringLiteral("prf (*.prf)"));
    if (filename.isEmpty()) return;
    const QSize box = paintboxsize();
    writewhole(filename, writegraphsettings(graphsettingsof(*mygrc, box.height(), box.width())));
}

void TgraphprefForm::openButtonClick() {
    const QString filename = getOpenFileName(QStringLiteral("Open settings file"), QString());
    if (filename.isEmpty()) return;
    QByteArray bytes;
    if (!readwhole(filename, bytes)) return;
    Tgraphsettings s;
    try {
        s = readgraphsettings(bytes);
    } catch (const Tstreamerror& e) {
        // Every value is checked before any is applied: nothing changed.
        showError(QString::fromLatin1(e.what()));
        return;
    }
    grcontext& g = *mygrc;
    applygraphsettings(g, s);
    QWidget* box = g.paintbox;
    if (!g.scrollbox && box) {
        QWidget* owner = parentWidget() ? parentWidget() : box->window();
        owner->resize(static_cast<int>(std::trunc(s.boxwidth + owner->width() - box->width())),
                      static_cast<int>(std::trunc(s.boxheight + owner->height() - box->height())));
    }
    // The window shows the file's values; series colours of the file's make
    // it plot again, as a user's choice of them would, and that plot fits
    // the window's own range: the file's values, its axis ranges among
    // them, are set again over what the plot chose.
    init();
    applygraphsettings(g, s);
    setscale(g);
    redraw();
}

}  // namespace stelk
