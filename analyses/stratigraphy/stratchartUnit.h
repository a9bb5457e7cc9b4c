// The stratigraphic chart window: panels drawn side by side against one
// level axis (depth or height), each with its own strip of controls below
// the chart. One window for the whole program, made at start-up and hidden
// when closed, so its panels and data copy live on between uses; the native
// data file keeps its set-up as a chart line and one line per panel.
//
// Every control acts at once and redraws the whole chart (stratchartDraw.h).
// A handler that sets other boxes, whose own handlers redraw too, draws once
// at its end.
#pragma once

#include <QImage>
#include <QWidget>
#include <array>
#include <string>
#include <vector>

#include "analyses/stratigraphy/stratchartDraw.h"
#include "app/mainUnit.h"
#include "app/selection.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QToolButton;

namespace stelk {

// One panel's strip of controls; its settings live in the controls and are
// read at every redraw.
class Tspanel : public QWidget {
public:
    explicit Tspanel(QWidget* parent);

    QLabel* namelabel = nullptr;  // never made
    QToolButton* leftbutton = nullptr;
    QToolButton* rightbutton = nullptr;
    QToolButton* deletebutton = nullptr;
    QLabel* widthLabel = nullptr;
    QLabel* titleLabel = nullptr;
    QLabel* depthLabel = nullptr;
    QLabel* dataLabel = nullptr;
    QLabel* data2Label = nullptr;
    QLabel* typeLabel = nullptr;
    QLabel* xstartlabel = nullptr;
    QLabel* xendlabel = nullptr;
    QLineEdit* widthEdit = nullptr;
    QLineEdit* xstartEdit = nullptr;
    QLineEdit* xendEdit = nullptr;
    QLineEdit* titleEdit = nullptr;
    QComboBox* depthCombo = nullptr;
    QComboBox* dataCombo = nullptr;
    QComboBox* data2combo = nullptr;
    QComboBox* typecombo = nullptr;
    QCheckBox* levelsCheck = nullptr;
    QCheckBox* levelsrCheck = nullptr;

    int index = 0;         // position in the chart's panels, from 0
    int graphwidth = 100;  // pixels, the "Width:" box
    double xstart = 100, xend = 100;
    // The X box texts a rescaling redraw wrote, which stand for the exact
    // data range (the boxes show it to 5 digits only).
    QString xstartwritten, xendwritten;
};

// The chart line of the data file names the sheet columns of the chart's
// selection ("cols:2:3:5"), since its panels name columns by their place in
// that selection and reopening the file selects the whole sheet.
std::string chartcolumnstoken(const Tcolumns& columns);
// The sheet columns of such a token; none for an older file's token.
std::vector<int> chartcolumnsfromtoken(const std::string& token);
// The place in columns of the column a panel had at place index among the
// saved sheet columns; index itself when the file named none or the column
// is not among columns.
int chartcolumnnow(const Tcolumns& columns, const std::vector<int>& saved, int index);

class TstratchartForm : public QWidget, public Tstratchartlink {
    Q_OBJECT
public:
    explicit TstratchartForm(QWidget* owner);
    ~TstratchartForm() override;

    // ---- Controls ----------------------------------------------------------
    QWidget* Panel1 = nullptr;
    QPushButton* addgraphButton = nullptr;
    QLineEdit* heightNumber = nullptr;
    QLineEdit* bottomlevelNumber = nullptr;
    QLineEdit* toplevelNumber = nullptr;
    QCheckBox* depthCheck = nullptr;
    QSpinBox* leveltickSpinBox = nullptr;
    QComboBox* FontNamePicker1 = nullptr;
    QComboBox* FontSizePicker1 = nullptr;
    QPushButton* expImageButton = nullptr;
    QComboBox* ComboBox1 = nullptr;  // the export formats
    QToolButton* copyButton = nullptr;
    QToolButton* closeButton = nullptr;
    QToolButton* zoominButton = nullptr;
    QToolButton* zoomoutButton = nullptr;
    QScrollArea* ScrollBox1 = nullptr;  // shows PaintBox1
    QScrollArea* ScrollBox2 = nullptr;  // the panels' strips
    QWidget* PaintBox1 = nullptr;

    // ---- Fields --------------------------------------------------------------
    QImage bitmap;        // the whole chart, chartwidth x chartheight
    int chartwidth = 60;  // leftmargin + rightmargin + the panels' widths
    const int leftmargin = 50, rightmargin = 10, topmargin = 40, botmargin = 40;
    Tchartscale levelscale;                   // valmin, step, valmax and maxdecimals of the level axis
    int fontsize = 9;                         // the font size of SVG and PDF texts
    double chartscale = 1;                    // zoom of the view
    bool svgwrite = false, pdfwrite = false;  // set only while an export pass runs
    std::array<TColor, 9> colrs = stackcolours;
    std::vector<Tspanel*> graphs;  // left to right; owned through ScrollBox2
    TcolumnsP columns;             // the data copy of the last successful execute
    int chartheight = 375;
    double bottomlevel = 0, toplevel = 0;

    // ---- Entry points ----------------------------------------------------------
    // Takes the selection (cells that are not numbers become missing values),
    // redraws with rescaling and shows the window; "No data selected" when
    // the selection holds no data column.
    void execute();
    // Appends a panel whose boxes list the names of `columns`, which must be
    // set. Draws nothing.
    void addgraph();
    // The whole drawing pass; resetscale makes every panel take its X range
    // from the data and show it in its X boxes.
    void redrawchart(bool resetscale);

    // The level range of the panels' level columns into the level boxes
    // (whose handlers store it).
    void bracket();
    // Widens the level range to the panels' level columns.
    void extendlevels();

    // ---- Handlers ----------------------------------------------------------------
    void addgraphButtonClick();
    void heightNumberChange();
    void bottomlevelNumberChange();
    void toplevelNumberChange();
    void depthCheckChange();
    void leveltickSpinBoxChange();
    void FontNamePicker1FontNameSelected();
    void FontSizePicker1FontSizeSelected();
    void widthEditChange(Tspanel* p);
    void titleEditChange(Tspanel* p);
    void depthComboChange(Tspanel* p);
    void dataComboChange(Tspanel* p);
    void data2ComboChange(Tspanel* p);
    void typeComboChange(Tspanel* p);
    void xstartEditChange(Tspanel* p);
    void xendEditChange(Tspanel* p);
    void levelsCheckChange(Tspanel* p);
    void levelsrCheckChange(Tspanel* p);
    void leftButtonClick(Tspanel* p);
    void rightButtonClick(Tspanel* p);
    void deleteButtonClick(Tspanel* p);
    void zoominButtonClick();
    void zoomoutButtonClick();
    void copyButtonClick();
    void closeButtonClick();
    void expImageButtonClick();
    // The export after the file dialog: the format of graphexportformats()
    // at `format`, to `filename` as given.
    void exportchart(int format, const QString& filename);

    // The font name and size the pickers show, a name or size not in their
    // lists being added.
    QString fontname() const;
    double fontsizevalue() const;
    void selectfont(const QString& name);
    void selectfontsize(double size);

    // ---- The native data file ---------------------------------------------------
    void readchartlines(const std::vector<std::string>& lines) override;
    std::vector<std::string> writechartlines() const override;

private:
    void buildLayout();
    void FormCreate();
    // Panels are renumbered and their strips placed at 301 x index.
    void placepanels();
    // The paint box's size for the chart and the zoom.
    void sizepaintbox();
    void freepanels();
    // The X ranges a rescaling pass would find, into the X boxes of every
    // panel or only of the one given, without drawing.
    void rescaleboxes(const Tspanel* only = nullptr);
    // The panels' settings from their controls; without resetscale the X
    // ranges are read from the X boxes.
    std::vector<Tchartpanel> readpanels(bool resetscale);
    void fitbitmap();
    // A range into a panel's X boxes, remembered as exact.
    void writexboxes(Tspanel* sp, double xstart, double xend);
    Tchartsettings settings() const;
    void writelevelboxes();

    // Redraws requested while a handler runs are drawn once at its end.
    friend class Tchartbatch;
    int batch_ = 0;
    bool pending_ = false, pendingrescale_ = false;
    Tchartwriter* writer_ = nullptr;  // the export target while svgwrite or pdfwrite is set
    bool lithologydrawn_ = false;     // the last pass drew a Lithology panel
};

// The one chart window (null before it is made).
extern TstratchartForm* stratchartForm;
// Makes the chart window, owned by the main window, and hands it the chart's
// share of the native data file.
TstratchartForm* createstratchartForm(TmainForm& owner);

}  // namespace stelk
