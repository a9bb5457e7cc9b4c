// The one table of main-menu commands.
//
// A row's last column is the function that runs it. Nearly every command
// opens its window and runs `execute` on it: `&openWindow<TpcaForm>`, with
// the window's header included above. Commands of the main window itself
// call its handler: `[] { mainForm->MenuItemUndoClick(); }`. A row with
// nullptr is shown disabled until its window is built.
#include "menu/menuTable.h"

#include <array>

#include "app/aboutUnit.h"
#include "app/helpUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "app/settingsUnit.h"
#include "analyses/univariate/onesampleUnit.h"
#include "analyses/univariate/unisummaryUnit.h"
#include "plots/histogramUnit.h"
#include "plots/graphXYerrorUnit.h"
#include "plots/graphXYUnit.h"
#include "plots/graphUnit.h"
#include "plots/boxplotUnit.h"
#include "plots/percentilesUnit.h"
#include "plots/normprobUnit.h"
#include "plots/piechartUnit.h"
#include "plots/stackedchartUnit.h"
#include "plots/matrixplotUnit.h"
#include "plots/bubbleplotUnit.h"
#include "plots/mosaicUnit.h"
#include "plots/ternaryUnit.h"
#include "plots/vennUnit.h"
#include "plots/radarUnit.h"
#include "plots/polarplotUnit.h"
#include "plots/vectorUnit.h"
#include "plots/plot3dUnit.h"
#include "plots/surfaceUnit.h"
#include "plots/paramsurfaceUnit.h"
#include "plots/networkUnit.h"
#include "graph/basketUnit.h"
#include "scripting/scriptUnit.h"
#include "analyses/fitting/loessUnit.h"
#include "analyses/fitting/deboorUnit.h"
#include "analyses/spatial/circcorrUnit.h"
#include "analyses/spatial/circoneUnit.h"
#include "analyses/spatial/circtwoUnit.h"
#include "analyses/spatial/corrlengthUnit.h"
#include "analyses/spatial/kerneldens2dUnit.h"
#include "analyses/spatial/mstUnit.h"
#include "analyses/spatial/neighbourUnit.h"
#include "analyses/spatial/ripleyUnit.h"
#include "analyses/spatial/sphericalUnit.h"
#include "analyses/timeseries/walshUnit.h"
#include "analyses/timeseries/spectralUnit.h"
#include "analyses/timeseries/multitaper2Unit.h"
#include "analyses/timeseries/pointspectrumUnit.h"
#include "analyses/timeseries/redfitUnit.h"
#include "analyses/timeseries/stftUnit.h"
#include "analyses/timeseries/waveletUnit.h"
#include "analyses/timeseries/waveletunequalUnit.h"
#include "analyses/timeseries/armaUnit.h"
#include "analyses/timeseries/autoassocUnit.h"
#include "analyses/timeseries/autocorrUnit.h"
#include "analyses/timeseries/crosscorrUnit.h"
#include "analyses/timeseries/filterUnit.h"
#include "analyses/timeseries/insolationUnit.h"
#include "analyses/timeseries/mantelcorrUnit.h"
#include "analyses/timeseries/mannkendallUnit.h"
#include "analyses/timeseries/markovUnit.h"
#include "analyses/timeseries/pointeventsUnit.h"
#include "analyses/timeseries/runsUnit.h"
#include "analyses/timeseries/smoothUnit.h"
#include "analyses/timeseries/timetransUnit.h"
#include "analyses/fitting/sinusoidalUnit.h"
#include "analyses/fitting/nonlinearUnit.h"
#include "analyses/fitting/abundanceUnit.h"
#include "analyses/fitting/speciespackUnit.h"
#include "analyses/fitting/mixtureUnit.h"
#include "analyses/fitting/logspiralUnit.h"
#include "analyses/fitting/changepointUnit.h"
#include "analyses/ordination/rdaUnit.h"
#include "analyses/ordination/ccaUnit.h"
#include "analyses/linear/polynomialUnit.h"
#include "analyses/linear/glimUnit.h"
#include "analyses/ordination/detrendUnit.h"
#include "analyses/ordination/correspondUnit.h"
#include "analyses/ordination/isomapUnit.h"
#include "analyses/ordination/nmdsUnit.h"
#include "analyses/ordination/umapUnit.h"
#include "analyses/ordination/seriationUnit.h"
#include "analyses/stratigraphy/unitaryUnit.h"
#include "analyses/stratigraphy/rankingUnit.h"
#include "analyses/stratigraphy/rangeconfUnit.h"
#include "analyses/stratigraphy/rangefreeUnit.h"
#include "analyses/stratigraphy/conopUnit.h"
#include "analyses/stratigraphy/radiocarbonUnit.h"
#include "analyses/stratigraphy/grainsizeUnit.h"
#include "analyses/ordination/plsUnit.h"
#include "analyses/ordination/discrimUnit.h"
#include "analyses/linear/linmultimultiUnit.h"
#include "analyses/linear/linmultivarUnit.h"
#include "analyses/linear/multipleUnit.h"
#include "analyses/ordination/cabfacUnit.h"
#include "analyses/calibration/cabreconUnit.h"
#include "analyses/calibration/matUnit.h"
#include "analyses/calibration/waPLSUnit.h"
#include "analyses/calibration/waUnit.h"
#include "analyses/spatial/coordtransUnit.h"
#include "analyses/spatial/fncmapsUnit.h"
#include "analyses/spatial/griddingUnit.h"
#include "analyses/spatial/measureUnit.h"
#include "analyses/spatial/pointalignUnit.h"
#include "analyses/spatial/quadratcountUnit.h"
#include "analyses/spatial/spatautocorrUnit.h"
#include "analyses/clustering/naivebayesUnit.h"
#include "analyses/clustering/knnUnit.h"
#include "analyses/clustering/dbscanUnit.h"
#include "analyses/clustering/multinormUnit.h"
#include "analyses/clustering/pairhotelUnit.h"
#include "analyses/clustering/boxmUnit.h"
#include "analyses/clustering/manovaUnit.h"
#include "analyses/clustering/indvalUnit.h"
#include "analyses/clustering/simperUnit.h"
#include "analyses/clustering/mantelUnit.h"
#include "analyses/clustering/genestatUnit.h"
#include "analyses/clustering/similarityUnit.h"
#include "analyses/clustering/permdispUnit.h"
#include "analyses/clustering/twowaypermanovaUnit.h"
#include "analyses/clustering/twowayanosimNorepUnit.h"
#include "analyses/clustering/twowayanosimUnit.h"
#include "analyses/clustering/permanovaUnit.h"
#include "analyses/clustering/anosimUnit.h"
#include "analyses/ordination/pcoUnit.h"
#include "analyses/ordination/pcaUnit.h"
#include "analyses/clustering/clusterUnit.h"
#include "analyses/diversity/quadratUnit.h"
#include "analyses/diversity/diversityUnit.h"
#include "analyses/diversity/divfamilyUnit.h"
#include "analyses/diversity/divttestUnit.h"
#include "analyses/diversity/divcompareUnit.h"
#include "analyses/diversity/sheUnit.h"
#include "analyses/diversity/samprarefactUnit.h"
#include "analyses/diversity/sqsUnit.h"
#include "analyses/diversity/rarefactUnit.h"
#include "analyses/diversity/distinctUnit.h"
#include "analyses/diversity/betadivUnit.h"
#include "analyses/clustering/neighjoinUnit.h"
#include "analyses/clustering/kmedoidsUnit.h"
#include "analyses/clustering/kmeansUnit.h"
#include "analyses/linear/linmodUnit.h"
#include "analyses/univariate/countratioUnit.h"
#include "analyses/univariate/multiplepropUnit.h"
#include "analyses/univariate/proportionUnit.h"
#include "analyses/univariate/riskoddsUnit.h"
#include "analyses/univariate/mantelcochranUnit.h"
#include "analyses/univariate/normalityUnit.h"
#include "analyses/univariate/propagateUnit.h"
#include "analyses/univariate/survivalUnit.h"
#include "analyses/univariate/outlierUnit.h"
#include "analyses/univariate/combineerrorsUnit.h"
#include "analyses/univariate/contingencyUnit.h"
#include "analyses/univariate/fandtUnit.h"
#include "analyses/univariate/twosamplepairedUnit.h"
#include "analyses/univariate/correlationUnit.h"
#include "analyses/univariate/ancovaUnit.h"
#include "analyses/univariate/twowayrepmeasUnit.h"
#include "analyses/univariate/twowayanovaUnit.h"
#include "analyses/univariate/intraclassUnit.h"
#include "analyses/univariate/twowaynorepUnit.h"
#include "analyses/univariate/onewayrepmeasUnit.h"
#include "analyses/univariate/anovaUnit.h"
#include "analyses/univariate/twosampleUnit.h"
#include "tools/boxcoxUnit.h"
#include "tools/compositionalUnit.h"
#include "tools/counterUnit.h"
#include "tools/expressionUnit.h"
#include "tools/reginterpolUnit.h"
#include "tools/removenodataUnit.h"
#include "tools/removesizedistUnit.h"
#include "tools/rowcolsymUnit.h"
#include "analyses/phylogenetics/parsimonyUnit.h"
#include "analyses/phylogenetics/treecollUnit.h"
#include "analyses/phylogenetics/contrastsUnit.h"
#include "analyses/phylogenetics/pglsUnit.h"
#include "analyses/morphometrics/efacacUnit.h"
#include "analyses/morphometrics/efacoeffUnit.h"
#include "analyses/morphometrics/efapcaUnit.h"
#include "analyses/morphometrics/land2dcacUnit.h"
#include "analyses/morphometrics/landlinregUnit.h"
#include "analyses/morphometrics/landpcaUnit.h"
#include "analyses/morphometrics/landtpsUnit.h"
#include "analyses/morphometrics/landlink3dUnit.h"
#include "analyses/morphometrics/landPCA3dUnit.h"
#include "analyses/morphometrics/landlinreg3dUnit.h"
#include "analyses/morphometrics/landmark3dCACUnit.h"
#include "analyses/morphometrics/multallometryUnit.h"
#include "analyses/morphometrics/eigenshapesUnit.h"
#include "analyses/morphometrics/hangleUnit.h"
#include "tools/landtransUnit.h"
#include "tools/procrustesUnit.h"
#include "analyses/stratigraphy/stratchartUnit.h"

namespace stelk {

namespace {

// openform with the main window as owner, then execute.
template <class K>
void openWindow() {
    openAndExecute<K>(mainForm);
}

// The same with the one argument that a few windows' execute takes.
template <class K, auto Arg>
void openWindowWith() {
    openAndExecute<K>(mainForm, Arg);
}

// Closing the main window asks about unsaved changes.
void exitProgram() {
    if (mainForm) mainForm->close();
}

// The graphics basket is made at start-up and only shown here.
void showbasket() {
    if (!basketForm) return;
    basketForm->show();
    basketForm->raise();
}

// The script editor is made at start-up and only shown here.
void openScripting() {
    if (!scriptForm) createscriptwindows(mainForm);
    scriptForm->execute();
}

// The chart window is made at start-up and executed here; a main window
// made without the program's start-up gets it on first use.
void runstratchart() {
    if (!stratchartForm && mainForm) createstratchartForm(*mainForm);
    if (stratchartForm) stratchartForm->execute();
}

// Every Manual command opens a new help window.
void openManual() {
    auto* help = new ThelpForm(mainForm);
    help->execute("stelk5manual.html");
}

constexpr const char* F = "File";
constexpr const char* E = "Edit";
constexpr const char* ER = "Edit > Rearrange";
constexpr const char* T = "Transform";
constexpr const char* TL = "Transform > Landmarks";
constexpr const char* P = "Plot";
constexpr const char* P3 = "Plot > 3D plots";
constexpr const char* U = "Univariate";
constexpr const char* U2 = "Univariate > Two-sample tests";
constexpr const char* UA = "Univariate > ANOVA etc. (several samples)";
constexpr const char* M = "Multivariate";
constexpr const char* MO = "Multivariate > Ordination";
constexpr const char* MC = "Multivariate > Clustering";
constexpr const char* MK = "Multivariate > Classifiers";
constexpr const char* MT = "Multivariate > Tests";
constexpr const char* MB = "Multivariate > Calibration";
constexpr const char* MP = "Multivariate > Phylogenetic";
constexpr const char* D = "Model";
constexpr const char* DL = "Model > Linear";
constexpr const char* V = "Diversity";
constexpr const char* S = "Timeseries";
constexpr const char* SS = "Timeseries > Spectral analysis";
constexpr const char* SC = "Timeseries > Correlation";
constexpr const char* G = "Geometry";
constexpr const char* GD = "Geometry > Directional analysis";
constexpr const char* GP = "Geometry > Point pattern analysis (2D)";
constexpr const char* GZ = "Geometry > Points with z values (2D+z)";
constexpr const char* G2 = "Geometry > Landmarks (2D)";
constexpr const char* G3 = "Geometry > Landmarks (3D)";
constexpr const char* GE = "Geometry > Outlines (2D) > Elliptic Fourier";
constexpr const char* GH = "Geometry > Outlines (2D) > Hangle Fourier";
constexpr const char* GO = "Geometry > Outlines (2D)";
constexpr const char* R = "Stratigraphy";
constexpr const char* C = "Script";
constexpr const char* H = "Help";

// clang-format off
const std::array<TmenuRow, menuCommandCount + 1> rows{{
    // path, caption, shortcut, script name, target, run
    {F, "New", "", "NEW", "TmainForm::MenuNewClick", [] { mainForm->MenuNewClick(); }},
    {F, "Open ...", "Ctrl+O", "OPEN", "TmainForm::MenuOpenClick", [] { mainForm->MenuOpenClick(); }},
    {F, "Save", "Ctrl+S", "SAVE", "TmainForm::MenuSaveClick", [] { mainForm->MenuSaveClick(); }},
    {F, "Save as ...", "", "SAVE AS", "TmainForm::MenuSaveAsClick", [] { mainForm->MenuSaveAsClick(); }},
    {F, "Exit", "Ctrl+Q", "EXIT", "closes the main window", &exitProgram},

    {E, "Undo", "Ctrl+Z", "", "TmainForm::MenuItemUndoClick", [] { mainForm->MenuItemUndoClick(); }},
    {E, "Redo", "", "", "TmainForm::MenuItemRedoClick", [] { mainForm->MenuItemRedoClick(); }},
    {E, "Cut", "Ctrl+X", "CUT", "TmainForm::MenuItemCutClick", [] { mainForm->MenuItemCutClick(); }},
    {E, "Copy", "Ctrl+C", "COPY", "TmainForm::MenuItemCopyClick", [] { mainForm->MenuItemCopyClick(); }},
    {E, "Paste", "Ctrl+V", "PASTE", "TmainForm::MenuItemPasteClick", [] { mainForm->MenuItemPasteClick(); }},
    {E, "Select all", "Ctrl+A", "SELECT ALL", "TmainForm::MenuItemSelallClick", [] { mainForm->MenuItemSelallClick(); }},
    {E, "Insert more rows ...", "", "", "TmainForm::MenuItemInsertrowsClick", [] { mainForm->MenuItemInsertrowsClick(); }},
    {E, "Insert more columns ...", "", "", "TmainForm::MenuItemInsertcolsClick", [] { mainForm->MenuItemInsertcolsClick(); }},
    {E, "Remove", "", "", "TmainForm::MenuItemRemoveClick", [] { mainForm->MenuItemRemoveClick(); }},
    {E, "Remove uninformative rows/columns ...", "", "", "TremovenodataForm", &openWindow<TremovenodataForm>},
    {E, "Row colors/symbols ...", "", "", "TrowcolsymForm", &openWindow<TrowcolsymForm>},
    {E, "Find ...", "", "", "TmainForm::MenuItemFindClick", [] { mainForm->MenuItemFindClick(); }},
    {E, "Replace ...", "", "", "TmainForm::MenuItemReplaceClick", [] { mainForm->MenuItemReplaceClick(); }},
    {E, "Fill ...", "", "", "TmainForm::MenuItemFillClick", [] { mainForm->MenuItemFillClick(); }},
    {E, "Counter ...", "", "", "TcounterForm", &openWindow<TcounterForm>},
    {E, "Settings ...", "", "", "TsettingsForm", &openWindow<TsettingsForm>},
    {ER, "Transpose", "", "TRANSPOSE", "TmainForm::MenuItemTransposeClick", [] { mainForm->MenuItemTransposeClick(); }},
    {ER, "Grouped columns to multivar ...", "", "", "TmainForm::MenuItemGroupcolMultiClick", [] { mainForm->MenuItemGroupcolMultiClick(); }},
    {ER, "Grouped rows to multivar ...", "", "", "TmainForm::MenuItemGrouprowMultivarClick", [] { mainForm->MenuItemGrouprowMultivarClick(); }},
    {ER, "Observations to contingency table", "", "", "TmainForm::MenuItemNomtoContingClick", [] { mainForm->MenuItemNomtoContingClick(); }},
    {ER, "Stack grouped rows into columns", "", "", "TmainForm::MenuItemStackGroupsClick", [] { mainForm->MenuItemStackGroupsClick(); }},
    {ER, "Value pairs to matrix", "", "", "TmainForm::MenuItemValuePairsClick", [] { mainForm->MenuItemValuePairsClick(); }},
    {ER, "Sort ascending", "", "SORT ASCENDING", "TmainForm::sortascMenuItemClick", [] { mainForm->sortascMenuItemClick(); }},
    {ER, "Sort descending", "", "SORT DESCENDING", "TmainForm::MenuItemSortdescClick", [] { mainForm->MenuItemSortdescClick(); }},

    {T, "Log 10", "", "LOG", "TmainForm::MenuItemLogtransClick", [] { mainForm->MenuItemLogtransClick(); }},
    {T, "Subtract mean", "", "SUBTRACT MEAN", "TmainForm::MenuItemSubtractmeanClick", [] { mainForm->MenuItemSubtractmeanClick(); }},
    {T, "Remove trend", "", "REMOVE TREND", "TmainForm::MenuItemRemovetrendClick", [] { mainForm->MenuItemRemovetrendClick(); }},
    {T, "Convert to ranks", "", "CONVERT TO RANKS", "TmainForm::MenuItemRankClick", [] { mainForm->MenuItemRankClick(); }},
    {T, "Row percentage", "", "ROW PERCENTAGE", "TmainForm::MenuItemRowpercClick", [] { mainForm->MenuItemRowpercClick(); }},
    {T, "Row normalize length", "", "ROW NORMALIZE LENGTH", "TmainForm::MenuItemRownormalizeClick", [] { mainForm->MenuItemRownormalizeClick(); }},
    {T, "Box-Cox", "", "BOX-COX", "TboxcoxForm", &openWindow<TboxcoxForm>},
    {T, "Compositional data transforms", "", "COMPOSITIONAL DATA TRANSFORMS", "TcompositionalForm", &openWindow<TcompositionalForm>},
    {T, "Remove size from distances", "", "REMOVE SIZE FROM DISTANCES", "TremovesizedistForm", &openWindow<TremovesizedistForm>},
    {TL, "Procrustes (2D+3D)", "", "PROCRUSTES", "TprocrustesForm", &openWindow<TprocrustesForm>},
    {TL, "Bookstein fitting (2D)", "", "BOOKSTEIN FITTING", "TmainForm::MenuItemBooksteinClick", [] { mainForm->MenuItemBooksteinClick(); }},
    {TL, "Transform (2D)", "", "LANDMARKS TRANSFORM", "TlandtransForm", &openWindow<TlandtransForm>},
    {T, "Regular interpolation", "", "REGULAR INTERPOLATION", "TreginterpolForm", &openWindow<TreginterpolForm>},
    {T, "Evaluate expression", "", "EVALUATE EXPRESSION", "TexpressionForm", &openWindow<TexpressionForm>},

    {P, "Graph", "", "GRAPH", "TgraphForm", &openWindow<TgraphForm>},
    {P, "XY graph", "", "XY GRAPH", "TgraphXYForm", &openWindow<TgraphXYForm>},
    {P, "XY with error bars", "", "XY GRAPH WITH ERROR BARS", "TgraphXYerrorForm", &openWindow<TgraphXYerrorForm>},
    {P, "Histogram", "", "HISTOGRAM", "ThistogramForm", &openWindow<ThistogramForm>},
    {P, "Barchart/Boxplot", "", "BARCHART/BOXPLOT", "TboxplotForm", &openWindow<TboxplotForm>},
    {P, "Pie chart", "", "PIE CHART", "TpiechartForm", &openWindow<TpiechartForm>},
    {P, "Stacked chart", "", "STACKED CHART", "TstackedchartForm", &openWindow<TstackedchartForm>},
    {P, "Percentiles", "", "PERCENTILES", "TpercentilesForm", &openWindow<TpercentilesForm>},
    {P, "Normal probability plot", "", "NORMAL PROBABILITY PLOT", "TnormprobForm", &openWindow<TnormprobForm>},
    {P, "Ternary plot", "", "TERNARY PLOT", "TternaryForm", &openWindow<TternaryForm>},
    {P, "Bubble plot", "", "BUBBLE PLOT", "TbubbleplotForm", &openWindow<TbubbleplotForm>},
    {P, "Matrix plot", "", "MATRIX PLOT", "TmatrixplotForm", &openWindow<TmatrixplotForm>},
    {P, "Mosaic plot", "", "MOSAIC PLOT", "TmosaicForm", &openWindow<TmosaicForm>},
    {P, "Venn diagram", "", "VENN DIAGRAM", "TvennForm", &openWindow<TvennForm>},
    {P, "Radar chart", "", "RADAR CHART", "TradarForm", &openWindow<TradarForm>},
    {P, "Polar plot", "", "POLAR PLOT", "TpolarplotForm", &openWindow<TpolarplotForm>},
    {P, "Vector plot", "", "", "TvectorForm", &openWindow<TvectorForm>},
    {P, "Network plot", "", "NETWORK PLOT", "TnetworkForm", &openWindow<TnetworkForm>},
    {P3, "Scatter/bubble/line", "", "SCATTER/BUBBLE/LINE", "Tplot3dForm", &openWindow<Tplot3dForm>},
    {P3, "Surface plot", "", "SURFACE PLOT", "TsurfaceForm", &openWindow<TsurfaceForm>},
    {P3, "Parametric surface", "", "PARAMETRIC SURFACE", "TparamsurfaceForm", &openWindow<TparamsurfaceForm>},
    {P, "Graphics basket", "", "GRAPHICS BASKET", "basketForm (shown)", &showbasket},

    {U, "Summary statistics", "", "SUMMARY STATISTICS", "TunisummaryForm", &openWindow<TunisummaryForm>},
    {U, "One-sample tests (t, Wilcoxon, single-case)", "", "ONE-SAMPLE TESTS", "TonesampleForm", &openWindow<TonesampleForm>},
    {U2, "Two-sample tests (F, t, Mann-Wh, Kolm-Sm etc.)", "", "TWO-SAMPLE TESTS", "TtwosampleForm", &openWindow<TtwosampleForm>},
    {U2, "Two-sample paired tests", "", "TWO-SAMPLE PAIRED TESTS", "TtwosamplepairedForm", &openWindow<TtwosamplepairedForm>},
    {U2, "F and t tests from parameters", "", "F AND T TESTS FROM PARAMETERS", "TfandtForm", &openWindow<TfandtForm>},
    {UA, "Several-sample tests (ANOVA, Kruskal-Wallis)", "", "SEVERAL-SAMPLE TESTS", "TanovaForm", &openWindow<TanovaForm>},
    {UA, "Several-sample repeated measures tests", "", "SEVERAL-SAMPLE REPEATED MEASURES TESTS", "TonewayrepmeasForm", &openWindow<TonewayrepmeasForm>},
    {UA, "Two-way ANOVA", "", "TWO-WAY ANOVA", "TtwowayANOVAForm", &openWindow<TtwowayANOVAForm>},
    {UA, "Two-way ANOVA without replication", "", "TWO-WAY ANOVA WITHOUT REPLICATION", "TtwowaynorepForm", &openWindow<TtwowaynorepForm>},
    {UA, "Two-way repeated measures ANOVA", "", "TWO-WAY REPEATED MEASURES ANOVA", "TtwowayrepmeasForm", &openWindow<TtwowayrepmeasForm>},
    {UA, "One-way ANCOVA", "", "ONE-WAY ANCOVA", "TancovaForm", &openWindow<TancovaForm>},
    {U, "Correlation", "", "CORRELATION", "TcorrelationForm", &openWindow<TcorrelationForm>},
    {U, "Intraclass correlation", "", "INTRACLASS CORRELATION", "TintraclassForm", &openWindow<TintraclassForm>},
    {U, "Normality tests", "", "NORMALITY TESTS", "TnormalityForm", &openWindow<TnormalityForm>},
    {U, "Outlier tests", "", "OUTLIER TESTS", "ToutlierForm", &openWindow<ToutlierForm>},
    {U, "Contingency table (chi^2 etc.)", "", "CONTINGENCY TABLE", "TcontingencyForm", &openWindow<TcontingencyForm>},
    {U, "Mantel-Cochran-Haenszel test", "", "MANTEL-COCHRAN-HAENSZEL TEST", "TmantelcochranForm", &openWindow<TmantelcochranForm>},
    {U, "Risk/odds", "", "RISK/ODDS", "TriskoddsForm", &openWindow<TriskoddsForm>},
    {U, "Single proportion test", "", "SINGLE PROPORTION TEST", "TproportionForm", &openWindow<TproportionForm>},
    {U, "Multiple proportion CIs", "", "MULTIPLE PROPORTION CIS", "TmultiplepropForm", &openWindow<TmultiplepropForm>},
    {U, "Ratios of counts CI", "", "RATIOS OF COUNTS CI", "TcountratioForm", &openWindow<TcountratioForm>},
    {U, "Survival analysis", "", "SURVIVAL ANALYSIS", "TsurvivalForm", &openWindow<TsurvivalForm>},
    {U, "Combine errors", "", "COMBINE ERRORS", "TcombineerrorsForm", &openWindow<TcombineerrorsForm>},
    {U, "Propagate errors", "", "", "TpropagateForm", &openWindow<TpropagateForm>},

    {MO, "Principal components (PCA)", "", "PRINCIPAL COMPONENTS", "TpcaForm", &openWindow<TpcaForm>},
    {MO, "Principal coordinates (PCoA)", "", "PRINCIPAL COORDINATES", "TpcoForm", &openWindow<TpcoForm>},
    {MO, "Non-metric MDS", "", "NON-METRIC MDS", "TnmdsForm", &openWindow<TnmdsForm>},
    {MO, "Correspondence (CA)", "", "CORRESPONDENCE", "TcorrespondForm", &openWindow<TcorrespondForm>},
    {MO, "Detrended correspondence (DCA)", "", "DETRENDED CORRESPONDENCE", "TdetrendForm", &openWindow<TdetrendForm>},
    {MO, "Canonical correspondence (CCA)", "", "CANONICAL CORRESPONDENCE", "TccaForm", &openWindow<TccaForm>},
    {MO, "Seriation", "", "SERIATION", "TseriationForm", &openWindow<TseriationForm>},
    {MO, "Discriminant analysis (LDA)", "", "DISCRIMINANT ANALYSIS", "TdiscrimForm", &openWindow<TdiscrimForm>},
    {MO, "Partial Least Squares (PLS)", "", "PARTIAL LEAST SQUARES", "TplsForm", &openWindow<TplsForm>},
    {MO, "Factor analysis (CABFAC)", "", "FACTOR ANALYSIS", "TcabfacForm", &openWindow<TcabfacForm>},
    {MO, "Redundancy Analysis (RDA)", "", "REDUNDANCY ANALYSIS", "TrdaForm", &openWindow<TrdaForm>},
    {MO, "Nonlinear ordination (UMAP)", "", "NONLINEAR ORDINATION", "TumapForm", &openWindow<TumapForm>},
    {MO, "Nonlinear ordination (ISOMAP)", "", "", "TisomapForm", &openWindow<TisomapForm>},
    {MC, "Classical clustering", "", "CLASSICAL CLUSTERING", "TclusterForm", &openWindow<TclusterForm>},
    {MC, "Neighbour  joining", "", "NEIGHBOUR JOINING", "TneighjoinForm", &openWindow<TneighjoinForm>},
    {MC, "K-means", "", "K-MEANS", "TkmeansForm", &openWindow<TkmeansForm>},
    {MC, "K-medoids", "", "", "TkmedoidsForm", &openWindow<TkmedoidsForm>},
    {MC, "DBSCAN", "", "", "TdbscanForm", &openWindow<TdbscanForm>},
    {MK, "K-nearest neighbors", "", "", "TknnForm", &openWindow<TknnForm>},
    {MK, "Naive Bayes", "", "", "TnaivebayesForm", &openWindow<TnaivebayesForm>},
    {MT, "Multivariate normality", "", "MULTIVARIATE NORMALITY", "TmultinormForm", &openWindow<TmultinormForm>},
    {MT, "Box's M for equal var-covar", "", "BOX M", "TboxmForm", &openWindow<TboxmForm>},
    {MT, "MANOVA", "", "MANOVA", "TmanovaForm", &openWindow<TmanovaForm>},
    {MT, "One-way ANOSIM", "", "ONE-WAY ANOSIM", "TanosimForm", &openWindow<TanosimForm>},
    {MT, "One-way PERMANOVA", "", "ONE-WAY PERMANOVA", "TpermanovaForm", &openWindow<TpermanovaForm>},
    {MT, "Two-way ANOSIM", "", "TWO-WAY ANOSIM", "TtwowayanosimForm", &openWindow<TtwowayanosimForm>},
    {MT, "Two-way ANOSIM without replication", "", "TWO-WAY ANOSIM WITHOUT REPLICATION", "TtwowayanosimNorepForm", &openWindow<TtwowayanosimNorepForm>},
    {MT, "Two-way PERMANOVA", "", "TWO-WAY PERMANOVA", "TtwowaypermanovaForm", &openWindow<TtwowaypermanovaForm>},
    {MT, "Multivariate dispersion", "", "MULTIVARIATE DISPERSION", "TpermdispForm", &openWindow<TpermdispForm>},
    {MT, "Mantel test", "", "MANTEL TEST", "TmantelForm", &openWindow<TmantelForm>},
    {MT, "Paired Hotelling", "", "PAIRED HOTELLING", "TpairhotelForm", &openWindow<TpairhotelForm>},
    {MT, "SIMPER", "", "SIMPER", "TsimperForm", &openWindow<TsimperForm>},
    {MT, "Indicator species", "", "INDICATOR SPECIES", "TindvalForm", &openWindow<TindvalForm>},
    {MB, "Modern Analog Technique", "", "MODERN ANALOG TECHNIQUE", "TMATForm", &openWindow<TMATForm>},
    {MB, "Weighted average (WA)", "", "", "TwaForm", &openWindow<TwaForm>},
    {MB, "WA-PLS", "", "WA-PLS", "TwaPLSForm", &openWindow<TwaPLSForm>},
    {MB, "Reconstruction from CABFAC", "", "RECONSTRUCTION FROM CABFAC", "TcabreconForm", &openWindow<TcabreconForm>},
    {MP, "Parsimony (cladistic)", "", "PARSIMONY", "TparsimonyForm", &openWindow<TparsimonyForm>},
    {MP, "View tree collection", "", "", "TtreecollForm", &openWindow<TtreecollForm>},
    {MP, "Phyl. indep. contrasts", "", "PHYL. INDEP. CONTRASTS", "TcontrastsForm", &openWindow<TcontrastsForm>},
    {MP, "PGLS", "", "", "TpglsForm", &openWindow<TpglsForm>},
    {M, "Similarity and distance indices", "", "SIMILARITY AND DISTANCE INDICES", "TsimilarityForm", &openWindow<TsimilarityForm>},
    {M, "Genetic sequence stats", "", "GENETIC SEQUENCE STATS", "TgenestatForm", &openWindow<TgenestatForm>},

    {DL, "Bivariate regression", "", "BIVARIATE REGRESSION", "TlinmodForm", &openWindow<TlinmodForm>},
    {DL, "Multivariate regression (1 independent, n dependent)", "", "MULTIVARIATE REGRESSION", "TlinmultivarForm", &openWindow<TlinmultivarForm>},
    {DL, "Multiple regression (1 dependent, n independent)", "", "MULTIPLE REGRESSION", "TmultipleForm", &openWindow<TmultipleForm>},
    {DL, "Multivariate multiple (m indep., n dep.)", "", "MULTIVARIATE MULTIPLE", "TlinmultimultiForm", &openWindow<TlinmultimultiForm>},
    {D, "Generalized Linear Model", "", "GENERALIZED LINEAR MODEL", "TglimForm", &openWindow<TglimForm>},
    {D, "Polynomial", "", "POLYNOMIAL", "TpolynomialForm", &openWindow<TpolynomialForm>},
    {D, "Nonlinear fit", "", "NONLINEAR FIT", "TnonlinearForm", &openWindow<TnonlinearForm>},
    {D, "Sum-of-sinusoids", "", "SUM-OF-SINUSOIDS", "TsinusoidalForm", &openWindow<TsinusoidalForm>},
    {D, "Smoothing spline", "", "SMOOTHING SPLINE", "TdeboorForm", &openWindow<TdeboorForm>},
    {D, "LOESS smoothing", "", "LOESS SMOOTHING", "TloessForm", &openWindow<TloessForm>},
    {D, "Abundance distribution", "", "ABUNDANCE DISTRIBUTION", "TabundanceForm", &openWindow<TabundanceForm>},
    {D, "Species packing (Gaussian)", "", "SPECIES PACKING", "TspeciespackForm", &openWindow<TspeciespackForm>},
    {D, "Mixture analysis", "", "MIXTURE ANALYSIS", "TmixtureForm", &openWindow<TmixtureForm>},
    {D, "Fit spiral", "", "LOGARITHMIC SPIRAL", "TlogspiralForm", &openWindow<TlogspiralForm>},
    {D, "Change-point", "", "CHANGE-POINT", "TchangepointForm", &openWindow<TchangepointForm>},

    {V, "Diversity indices", "", "DIVERSITY INDICES", "TdiversityForm", &openWindow<TdiversityForm>},
    {V, "Quadrat richness", "", "QUADRAT RICHNESS", "TquadratForm", &openWindow<TquadratForm>},
    {V, "Beta diversity", "", "BETA DIVERSITY", "TbetadivForm", &openWindow<TbetadivForm>},
    {V, "Taxonomic distinctness", "", "TAXONOMIC DISTINCTNESS", "TdistinctForm", &openWindow<TdistinctForm>},
    {V, "Individual rarefaction", "", "INDIVIDUAL RAREFACTION", "TrarefactForm", &openWindow<TrarefactForm>},
    {V, "Shareholder quorum subsampling", "", "SHAREHOLDER QUORUM SUBSAMPLING", "TsqsForm", &openWindow<TsqsForm>},
    {V, "Sample rarefaction (Mao's tau)", "", "SAMPLE RAREFACTION", "TsamprarefactForm", &openWindow<TsamprarefactForm>},
    {V, "SHE analysis", "", "SHE ANALYSIS", "TsheForm", &openWindow<TsheForm>},
    {V, "Diversity permutation test", "", "DIVERSITY PERMUTATION TEST", "TdivcompareForm", &openWindow<TdivcompareForm>},
    {V, "Diversity t test", "", "DIVERSITY T TEST", "TdivttestForm", &openWindow<TdivttestForm>},
    {V, "Diversity profiles", "", "DIVERSITY PROFILES", "TdivfamilyForm", &openWindow<TdivfamilyForm>},

    {SS, "Simple periodogram", "", "SIMPLE PERIODOGRAM", "TspectralForm", &openWindow<TspectralForm>},
    {SS, "REDFIT", "", "REDFIT", "TredfitForm", &openWindow<TredfitForm>},
    {SS, "Multitaper", "", "MULTITAPER", "Tmultitaper2Form", &openWindow<Tmultitaper2Form>},
    {SS, "Walsh transform", "", "WALSH TRANSFORM", "TwalshForm", &openWindow<TwalshForm>},
    {SS, "Evolutive Fourier", "", "EVOLUTIVE FOURIER", "TstftForm", &openWindow<TstftForm>},
    {SS, "Wavelet transform", "", "WAVELET TRANSFORM", "TwaveletForm", &openWindow<TwaveletForm>},
    {SS, "Wavelets for unequal spacing", "", "WAVELETS FOR UNEQUAL SPACING", "TwaveletunequalForm", &openWindow<TwaveletunequalForm>},
    {SS, "Point events spectrum", "", "POINT EVENTS SPECTRUM", "TpointspectrumForm", &openWindow<TpointspectrumForm>},
    {SC, "Autocorrelation", "", "AUTOCORRELATION", "TautocorrForm", &openWindow<TautocorrForm>},
    {SC, "Autoassociation", "", "AUTOASSOCIATION", "TautoassocForm", &openWindow<TautoassocForm>},
    {SC, "Cross correlation", "", "CROSS CORRELATION", "TcrosscorrForm", &openWindow<TcrosscorrForm>},
    {SC, "Mantel correlogram", "", "MANTEL CORRELOGRAM", "TmantelcorrForm", &openWindow<TmantelcorrForm>},
    {S, "Runs test", "", "RUNS TEST", "TrunsForm", &openWindow<TrunsForm>},
    {S, "Mann-Kendall trend test", "", "MANN-KENDALL TREND TEST", "TmannkendallForm", &openWindow<TmannkendallForm>},
    {S, "Point events", "", "POINT EVENTS", "TpointeventsForm", &openWindow<TpointeventsForm>},
    {S, "Markov chain", "", "MARKOV CHAIN", "TmarkovForm", &openWindow<TmarkovForm>},
    {S, "ARMA", "", "ARMA", "TarmaForm", &openWindow<TarmaForm>},
    {S, "Simple smoothers", "", "SIMPLE SMOOTHERS", "TsmoothForm", &openWindow<TsmoothForm>},
    {S, "FIR filter", "", "FIR FILTER", "TfilterForm", &openWindow<TfilterForm>},
    {S, "Insolation", "", "INSOLATION", "TinsolationForm", &openWindow<TinsolationForm>},
    {S, "Date/time conversion", "", "DATE/TIME CONVERSION", "TtimetransForm", &openWindow<TtimetransForm>},

    {GD, "Circular, one sample", "", "CIRCULAR, ONE SAMPLE", "TcirconeForm", &openWindow<TcirconeForm>},
    {GD, "Circular, two samples", "", "CIRCULAR, TWO SAMPLES", "TcirctwoForm", &openWindow<TcirctwoForm>},
    {GD, "Circular correlation", "", "CIRCULAR CORRELATION", "TcirccorrForm", &openWindow<TcirccorrForm>},
    {GD, "Spherical, one sample", "", "SPHERICAL, ONE SAMPLE", "TsphericalForm", &openWindow<TsphericalForm>},
    {GP, "Nearest neighbours", "", "NEAREST NEIGHBOURS", "TneighbourForm", &openWindow<TneighbourForm>},
    {GP, "Ripley's K", "", "RIPLEYS K", "TripleyForm", &openWindow<TripleyForm>},
    {GP, "Correlation length analysis", "", "CORRELATION LENGTH ANALYSIS", "TcorrlengthForm", &openWindow<TcorrlengthForm>},
    {GP, "Minimal Spanning Tree", "", "MINIMAL SPANNING TREE", "TmstForm", &openWindow<TmstForm>},
    {GP, "Kernel density", "", "KERNEL DENSITY", "Tkerneldens2dForm", &openWindow<Tkerneldens2dForm>},
    {GP, "Point alignments", "", "POINT ALIGNMENTS", "TpointalignForm", &openWindow<TpointalignForm>},
    {GP, "Quadrat counts", "", "QUADRAT COUNTS", "TquadratcountForm", &openWindow<TquadratcountForm>},
    {GZ, "Spatial autocorrelation", "", "SPATIAL AUTOCORRELATION", "TspatautocorrForm", &openWindow<TspatautocorrForm>},
    {GZ, "Gridding", "", "GRIDDING", "TgriddingForm", &openWindow<TgriddingForm>},
    {G2, "2D PCA (relative warps)", "", "2D PCA", "TlandpcaForm", &openWindow<TlandpcaForm>},
    {G2, "Thin-plate splines", "", "THIN-PLATE SPLINES", "TlandtpsForm", &openWindow<TlandtpsForm>},
    {G2, "2D Linear regression, 1 indep.", "", "2D LINEAR REGRESSION, 1 INDEP.", "TlandlinregForm", &openWindow<TlandlinregForm>},
    {G2, "2D Common Allometric Component", "", "2D COMMON ALLOMETRIC COMPONENT", "Tland2dcacForm", &openWindow<Tland2dcacForm>},
    {G2, "2D Edit landmark lines/polygons", "", "2D EDIT LANDMARK LINES/POLYGONS", "Tlandlink3DForm(2)", &openWindowWith<Tlandlink3DForm, 2>},
    {G3, "3D PCA (relative warps)", "", "3D PCA", "TlandPCA3dForm", &openWindow<TlandPCA3dForm>},
    {G3, "3D Linear regression, 1 indep.", "", "3D LINEAR REGRESSION, 1 INDEP.", "Tlandlinreg3dForm", &openWindow<Tlandlinreg3dForm>},
    {G3, "Common Allometric Component", "", "", "Tlandmark3dCACForm", &openWindow<Tlandmark3dCACForm>},
    {G3, "Edit landmark lines/polygons", "", "", "Tlandlink3DForm(3)", &openWindowWith<Tlandlink3DForm, 3>},
    {GE, "EFA coefficients", "", "", "TefacoeffForm", &openWindow<TefacoeffForm>},
    {GE, "EFA PCA", "", "", "TefapcaForm", &openWindow<TefapcaForm>},
    {GE, "EFA linear regression, 1 indep.", "", "", "", nullptr, false},
    {GE, "EFA Common Allom. Component", "", "", "TefacacForm", &openWindow<TefacacForm>},
    {GH, "Hangle coefficients", "", "", "ThangleForm", &openWindow<ThangleForm>},
    {GO, "Eigenshapes", "", "", "TeigenshapesForm", &openWindow<TeigenshapesForm>},
    {G, "Multivariate allometry", "", "", "TmultallometryForm", &openWindow<TmultallometryForm>},
    {G, "Map coordinate transformation", "", "MAP COORDINATE TRANSFORMATION", "TcoordtransForm", &openWindow<TcoordtransForm>},
    {G, "Open Street Maps", "", "OPEN STREET MAPS", "TfncmapsForm", &openWindow<TfncmapsForm>},
    {G, "Measure on image", "", "", "TmeasureForm", &openWindow<TmeasureForm>},

    {R, "Unitary Associations", "", "", "TunitaryForm", &openWindow<TunitaryForm>},
    {R, "Ranking-Scaling", "", "", "TrankingForm", &openWindow<TrankingForm>},
    {R, "Constrained optimization", "", "", "TconopForm", &openWindow<TconopForm>},
    {R, "Range confidence interval", "", "", "TrangeconfForm", &openWindow<TrangeconfForm>},
    {R, "Distrib. free range conf. interval", "", "", "TrangefreeForm", &openWindow<TrangefreeForm>},
    {R, "Stratigraphic chart", "", "", "stratchartForm (execute, no lookup)", &runstratchart},
    {R, "Radiocarbon calibration", "", "", "TradiocarbonForm", &openWindow<TradiocarbonForm>},
    {R, "Grain size analysis", "", "", "TgrainsizeForm", &openWindow<TgrainsizeForm>},

    {C, "Open scripting", "", "", "scriptForm (execute, no lookup)", &openScripting},

    {H, "Manual", "", "", "ThelpForm (new each time)", &openManual},
    {H, "About Stelk", "", "", "TaboutForm", &openWindow<TaboutForm>},
}};
// clang-format on

}  // namespace

std::span<const TmenuRow> menuTable() { return rows; }

}  // namespace stelk
