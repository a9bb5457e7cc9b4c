// Every window of the menu that draws a graph, on realistic data (the shared
// fixtures, support/figurewalk.h), every graph on every tab, at the
// window's own size and at 60 % of it: the figure check (rules 1 to 8 of
// support/figurecheck.h) on the screen's render, and the exported SVG file
// against that render (support/figureexport.h).
//
// The graph engine and the windows are being brought to the rules; until
// they all keep them, `breaks` lists each (window, tab, paint box, size,
// rule) that breaks a rule today, and the test fails both on a break that
// is not listed and on a listed one that no longer happens, so that the
// list only shrinks and stays true. A window with graphs that draws nothing
// on its fixture is listed with rule 0. When the test fails it prints the
// list as it stands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSet>
#include <cstring>
#include <set>

#include "app/mainUnit.h"
#include "forms/mixeddistForm.h"
#include "menu/mainMenu.h"
#include "menu/menuTable.h"
#include "support/figureexport.h"
#include "support/figurewalk.h"
#include "support/testdialogs.h"

using namespace stelk;
using namespace stelk::test;

namespace {

// Today's breaks: "caption|tab|paint box|size|rule".
const std::set<std::string> breaks = {
    "2D PCA (relative warps)|Deformations|PaintBox2|default|7",
    "2D PCA (relative warps)|Deformations|PaintBox2|small|7",
    "2D PCA (relative warps)|Scatter plot|PaintBox1|default|2",
    "2D PCA (relative warps)|Scatter plot|PaintBox1|default|7",
    "2D PCA (relative warps)|Scatter plot|PaintBox1|small|1",
    "2D PCA (relative warps)|Scatter plot|PaintBox1|small|2",
    "2D PCA (relative warps)|Scatter plot|PaintBox1|small|3",
    "2D PCA (relative warps)|Scatter plot|PaintBox1|small|7",
    "2D PCA (relative warps)|Scree plot|PaintBox3|default|3",
    "2D PCA (relative warps)|Scree plot|PaintBox3|default|7",
    "2D PCA (relative warps)|Scree plot|PaintBox3|small|3",
    "2D PCA (relative warps)|Scree plot|PaintBox3|small|7",
    "3D Linear regression, 1 indep.|Plot|PaintBox1|default|3",
    "3D Linear regression, 1 indep.|Plot|PaintBox1|default|7",
    "3D Linear regression, 1 indep.|Plot|PaintBox1|small|3",
    "3D Linear regression, 1 indep.|Plot|PaintBox1|small|7",
    "3D PCA (relative warps)|Scatter plot|PaintBox1|default|2",
    "3D PCA (relative warps)|Scatter plot|PaintBox1|default|7",
    "3D PCA (relative warps)|Scatter plot|PaintBox1|small|2",
    "3D PCA (relative warps)|Scatter plot|PaintBox1|small|3",
    "3D PCA (relative warps)|Scatter plot|PaintBox1|small|7",
    "3D PCA (relative warps)|Scree plot|PaintBox3|default|3",
    "3D PCA (relative warps)|Scree plot|PaintBox3|default|7",
    "3D PCA (relative warps)|Scree plot|PaintBox3|small|3",
    "3D PCA (relative warps)|Scree plot|PaintBox3|small|7",
    "Abundance distribution|Plot|PaintBox1|default|3",
    "Abundance distribution|Plot|PaintBox1|default|7",
    "Abundance distribution|Plot|PaintBox1|default|8",
    "Abundance distribution|Plot|PaintBox1|small|3",
    "Abundance distribution|Plot|PaintBox1|small|7",
    "Abundance distribution|Plot|PaintBox1|small|8",
    "Autocorrelation|Plot|PaintBox1|default|7",
    "Autocorrelation|Plot|PaintBox1|default|8",
    "Autocorrelation|Plot|PaintBox1|small|7",
    "Autocorrelation|Plot|PaintBox1|small|8",
    "Barchart/Boxplot||PaintBox1|default|7",
    "Barchart/Boxplot||PaintBox1|small|7",
    "Bivariate regression|Plot residuals|PaintBox2|default|7",
    "Bivariate regression|Plot residuals|PaintBox2|small|7",
    "Bivariate regression|Plot|PaintBox1|default|3",
    "Bivariate regression|Plot|PaintBox1|default|8",
    "Bivariate regression|Plot|PaintBox1|small|3",
    "Bivariate regression|Plot|PaintBox1|small|7",
    "Bivariate regression|Plot|PaintBox1|small|8",
    "Bubble plot||PaintBox1|default|7",
    "Bubble plot||PaintBox1|default|8",
    "Bubble plot||PaintBox1|default|9",
    "Bubble plot||PaintBox1|small|3",
    "Bubble plot||PaintBox1|small|7",
    "Bubble plot||PaintBox1|small|8",
    "Bubble plot||PaintBox1|small|9",
    "Canonical correspondence (CCA)|Scatter plot|PaintBox1|default|1",
    "Canonical correspondence (CCA)|Scatter plot|PaintBox1|default|2",
    "Canonical correspondence (CCA)|Scatter plot|PaintBox1|default|4",
    "Canonical correspondence (CCA)|Scatter plot|PaintBox1|default|5",
    "Canonical correspondence (CCA)|Scatter plot|PaintBox1|default|7",
    "Canonical correspondence (CCA)|Scatter plot|PaintBox1|small|1",
    "Canonical correspondence (CCA)|Scatter plot|PaintBox1|small|2",
    "Canonical correspondence (CCA)|Scatter plot|PaintBox1|small|4",
    "Canonical correspondence (CCA)|Scatter plot|PaintBox1|small|7",
    "Change-point|Plot|PaintBox1|default|7",
    "Change-point|Plot|PaintBox1|small|7",
    "Constrained optimization|Optimization history|PaintBox1|default|7",
    "Constrained optimization|Optimization history|PaintBox1|small|7",
    "Constrained optimization|Plot ranges|PaintBox2|default|7",
    "Constrained optimization|Plot ranges|PaintBox2|small|7",
    "Correlation|Plot|PaintBox1|default|7",
    "Correlation|Plot|PaintBox1|default|8",
    "Correlation|Plot|PaintBox1|default|9",
    "Correlation|Plot|PaintBox1|small|5",
    "Correlation|Plot|PaintBox1|small|7",
    "Correlation|Plot|PaintBox1|small|8",
    "Correlation|Plot|PaintBox1|small|9",
    "Correspondence (CA)|Relay plot|PaintBox2|default|7",
    "Correspondence (CA)|Relay plot|PaintBox2|small|3",
    "Correspondence (CA)|Relay plot|PaintBox2|small|7",
    "Correspondence (CA)|Scatter plot|PaintBox1|default|1",
    "Correspondence (CA)|Scatter plot|PaintBox1|default|2",
    "Correspondence (CA)|Scatter plot|PaintBox1|default|4",
    "Correspondence (CA)|Scatter plot|PaintBox1|default|7",
    "Correspondence (CA)|Scatter plot|PaintBox1|small|1",
    "Correspondence (CA)|Scatter plot|PaintBox1|small|2",
    "Correspondence (CA)|Scatter plot|PaintBox1|small|4",
    "Correspondence (CA)|Scatter plot|PaintBox1|small|7",
    "DBSCAN|Kdist graph|PaintBox1|default|7",
    "DBSCAN|Kdist graph|PaintBox1|small|7",
    "Detrended correspondence (DCA)|Scatter plot|PaintBox1|default|1",
    "Detrended correspondence (DCA)|Scatter plot|PaintBox1|default|2",
    "Detrended correspondence (DCA)|Scatter plot|PaintBox1|default|7",
    "Detrended correspondence (DCA)|Scatter plot|PaintBox1|small|1",
    "Detrended correspondence (DCA)|Scatter plot|PaintBox1|small|2",
    "Detrended correspondence (DCA)|Scatter plot|PaintBox1|small|4",
    "Detrended correspondence (DCA)|Scatter plot|PaintBox1|small|7",
    "Discriminant analysis (LDA)|Plot|PaintBox1|default|2",
    "Discriminant analysis (LDA)|Plot|PaintBox1|default|3",
    "Discriminant analysis (LDA)|Plot|PaintBox1|default|7",
    "Discriminant analysis (LDA)|Plot|PaintBox1|small|1",
    "Discriminant analysis (LDA)|Plot|PaintBox1|small|2",
    "Discriminant analysis (LDA)|Plot|PaintBox1|small|3",
    "Discriminant analysis (LDA)|Plot|PaintBox1|small|7",
    "Distrib. free range conf. interval|Plot|PaintBox1|default|3",
    "Distrib. free range conf. interval|Plot|PaintBox1|default|7",
    "Distrib. free range conf. interval|Plot|PaintBox1|small|3",
    "Distrib. free range conf. interval|Plot|PaintBox1|small|5",
    "Distrib. free range conf. interval|Plot|PaintBox1|small|7",
    "Diversity indices|Plot|PaintBox1|default|7",
    "Diversity indices|Plot|PaintBox1|small|7",
    "Diversity profiles|Plot|PaintBox1|default|7",
    "Diversity profiles|Plot|PaintBox1|default|8",
    "Diversity profiles|Plot|PaintBox1|small|7",
    "Diversity profiles|Plot|PaintBox1|small|8",
    "Factor analysis (CABFAC)|Scatter plot|PaintBox1|default|3",
    "Factor analysis (CABFAC)|Scatter plot|PaintBox1|default|7",
    "Factor analysis (CABFAC)|Scatter plot|PaintBox1|small|1",
    "Factor analysis (CABFAC)|Scatter plot|PaintBox1|small|3",
    "Factor analysis (CABFAC)|Scatter plot|PaintBox1|small|7",
    "Factor analysis (CABFAC)|Score plot|PaintBox2|default|7",
    "Factor analysis (CABFAC)|Score plot|PaintBox2|small|7",
    "Graph||PaintBox1|default|7",
    "Graph||PaintBox1|default|8",
    "Graph||PaintBox1|small|7",
    "Graph||PaintBox1|small|8",
    "Histogram|Histogram|PaintBox1|default|7",
    "Histogram|Histogram|PaintBox1|small|7",
    "Individual rarefaction|Plot|PaintBox1|default|1",
    "Individual rarefaction|Plot|PaintBox1|default|2",
    "Individual rarefaction|Plot|PaintBox1|default|7",
    "Individual rarefaction|Plot|PaintBox1|default|8",
    "Individual rarefaction|Plot|PaintBox1|small|1",
    "Individual rarefaction|Plot|PaintBox1|small|2",
    "Individual rarefaction|Plot|PaintBox1|small|4",
    "Individual rarefaction|Plot|PaintBox1|small|7",
    "Individual rarefaction|Plot|PaintBox1|small|8",
    "K-means|Silhouette|PaintBox1|default|2",
    "K-means|Silhouette|PaintBox1|default|7",
    "K-means|Silhouette|PaintBox1|small|2",
    "K-means|Silhouette|PaintBox1|small|7",
    "K-medoids|Silhouette|PaintBox1|default|2",
    "K-medoids|Silhouette|PaintBox1|default|7",
    "K-medoids|Silhouette|PaintBox1|small|2",
    "K-medoids|Silhouette|PaintBox1|small|7",
    "Mantel correlogram|Plot|PaintBox1|default|7",
    "Mantel correlogram|Plot|PaintBox1|small|7",
    "Mantel correlogram|Scalogram|PaintBox3|default|7",
    "Mantel correlogram|Scalogram|PaintBox3|default|8",
    "Mantel correlogram|Scalogram|PaintBox3|default|9",
    "Mantel correlogram|Scalogram|PaintBox3|small|7",
    "Mantel correlogram|Scalogram|PaintBox3|small|8",
    "Mantel correlogram|Scalogram|PaintBox3|small|9",
    "Mantel correlogram|Spectrum|PaintBox2|default|7",
    "Mantel correlogram|Spectrum|PaintBox2|small|7",
    "Matrix plot||PaintBox1|default|7",
    "Matrix plot||PaintBox1|default|8",
    "Matrix plot||PaintBox1|small|7",
    "Matrix plot||PaintBox1|small|8",
    "Mosaic plot||PaintBox1|default|1",
    "Mosaic plot||PaintBox1|default|2",
    "Mosaic plot||PaintBox1|default|3",
    "Mosaic plot||PaintBox1|default|4",
    "Mosaic plot||PaintBox1|default|5",
    "Mosaic plot||PaintBox1|default|6",
    "Mosaic plot||PaintBox1|default|7",
    "Mosaic plot||PaintBox1|default|8",
    "Mosaic plot||PaintBox1|small|1",
    "Mosaic plot||PaintBox1|small|2",
    "Mosaic plot||PaintBox1|small|3",
    "Mosaic plot||PaintBox1|small|4",
    "Mosaic plot||PaintBox1|small|5",
    "Mosaic plot||PaintBox1|small|6",
    "Mosaic plot||PaintBox1|small|7",
    "Mosaic plot||PaintBox1|small|8",
    "Multivariate allometry|Plot|PaintBox1|default|7",
    "Multivariate allometry|Plot|PaintBox1|small|5",
    "Multivariate allometry|Plot|PaintBox1|small|7",
    "Multivariate regression (1 independent, n dependent)|Plot|PaintBox1|default|3",
    "Multivariate regression (1 independent, n dependent)|Plot|PaintBox1|default|7",
    "Multivariate regression (1 independent, n dependent)|Plot|PaintBox1|small|3",
    "Multivariate regression (1 independent, n dependent)|Plot|PaintBox1|small|7",
    "Non-metric MDS|Scatter plot|PaintBox1|default|7",
    "Non-metric MDS|Scatter plot|PaintBox1|small|7",
    "Non-metric MDS|Shepard plot|PaintBox2|default|3",
    "Non-metric MDS|Shepard plot|PaintBox2|default|7",
    "Non-metric MDS|Shepard plot|PaintBox2|small|3",
    "Non-metric MDS|Shepard plot|PaintBox2|small|7",
    "Nonlinear ordination (ISOMAP)|Scatter plot|PaintBox1|default|3",
    "Nonlinear ordination (ISOMAP)|Scatter plot|PaintBox1|default|7",
    "Nonlinear ordination (ISOMAP)|Scatter plot|PaintBox1|small|3",
    "Nonlinear ordination (ISOMAP)|Scatter plot|PaintBox1|small|7",
    "Nonlinear ordination (UMAP)|Scatter plot|PaintBox1|default|7",
    "Nonlinear ordination (UMAP)|Scatter plot|PaintBox1|small|7",
    "Normal probability plot|Graph|PaintBox1|default|7",
    "Normal probability plot|Graph|PaintBox1|small|1",
    "Normal probability plot|Graph|PaintBox1|small|7",
    "One-way ANCOVA|Plot|PaintBox1|default|3",
    "One-way ANCOVA|Plot|PaintBox1|default|7",
    "One-way ANCOVA|Plot|PaintBox1|small|3",
    "One-way ANCOVA|Plot|PaintBox1|small|7",
    "PGLS||||0",
    "Partial Least Squares (PLS)|Loadings plot|PaintBox2|default|7",
    "Partial Least Squares (PLS)|Loadings plot|PaintBox2|small|7",
    "Partial Least Squares (PLS)|Scatter plot|PaintBox1|default|3",
    "Partial Least Squares (PLS)|Scatter plot|PaintBox1|default|7",
    "Partial Least Squares (PLS)|Scatter plot|PaintBox1|small|3",
    "Partial Least Squares (PLS)|Scatter plot|PaintBox1|small|7",
    "Percentiles|Graph|PaintBox1|default|7",
    "Percentiles|Graph|PaintBox1|default|8",
    "Percentiles|Graph|PaintBox1|small|2",
    "Percentiles|Graph|PaintBox1|small|7",
    "Percentiles|Graph|PaintBox1|small|8",
    "Pie chart||PaintBox1|default|1",
    "Pie chart||PaintBox1|default|2",
    "Pie chart||PaintBox1|default|3",
    "Pie chart||PaintBox1|default|4",
    "Pie chart||PaintBox1|default|5",
    "Pie chart||PaintBox1|default|6",
    "Pie chart||PaintBox1|default|7",
    "Pie chart||PaintBox1|default|8",
    "Pie chart||PaintBox1|default|9",
    "Pie chart||PaintBox1|small|1",
    "Pie chart||PaintBox1|small|2",
    "Pie chart||PaintBox1|small|3",
    "Pie chart||PaintBox1|small|4",
    "Pie chart||PaintBox1|small|5",
    "Pie chart||PaintBox1|small|6",
    "Pie chart||PaintBox1|small|7",
    "Pie chart||PaintBox1|small|8",
    "Pie chart||PaintBox1|small|9",
    "Polar plot||PaintBox1|default|7",
    "Polar plot||PaintBox1|small|1",
    "Polar plot||PaintBox1|small|2",
    "Polar plot||PaintBox1|small|3",
    "Polar plot||PaintBox1|small|4",
    "Polar plot||PaintBox1|small|7",
    "Principal components (PCA)|Loadings plot|PaintBox2|default|7",
    "Principal components (PCA)|Loadings plot|PaintBox2|small|7",
    "Principal components (PCA)|Scatter plot|PaintBox1|default|1",
    "Principal components (PCA)|Scatter plot|PaintBox1|default|2",
    "Principal components (PCA)|Scatter plot|PaintBox1|default|7",
    "Principal components (PCA)|Scatter plot|PaintBox1|small|1",
    "Principal components (PCA)|Scatter plot|PaintBox1|small|2",
    "Principal components (PCA)|Scatter plot|PaintBox1|small|3",
    "Principal components (PCA)|Scatter plot|PaintBox1|small|4",
    "Principal components (PCA)|Scatter plot|PaintBox1|small|7",
    "Principal components (PCA)|Scree plot|PaintBox3|default|3",
    "Principal components (PCA)|Scree plot|PaintBox3|default|7",
    "Principal components (PCA)|Scree plot|PaintBox3|small|3",
    "Principal components (PCA)|Scree plot|PaintBox3|small|7",
    "Principal coordinates (PCoA)|Scatter plot|PaintBox1|default|1",
    "Principal coordinates (PCoA)|Scatter plot|PaintBox1|default|2",
    "Principal coordinates (PCoA)|Scatter plot|PaintBox1|default|7",
    "Principal coordinates (PCoA)|Scatter plot|PaintBox1|small|1",
    "Principal coordinates (PCoA)|Scatter plot|PaintBox1|small|2",
    "Principal coordinates (PCoA)|Scatter plot|PaintBox1|small|4",
    "Principal coordinates (PCoA)|Scatter plot|PaintBox1|small|7",
    "Radar chart||PaintBox1|default|3",
    "Radar chart||PaintBox1|default|5",
    "Radar chart||PaintBox1|default|6",
    "Radar chart||PaintBox1|default|7",
    "Radar chart||PaintBox1|default|8",
    "Radar chart||PaintBox1|default|9",
    "Radar chart||PaintBox1|small|1",
    "Radar chart||PaintBox1|small|2",
    "Radar chart||PaintBox1|small|3",
    "Radar chart||PaintBox1|small|4",
    "Radar chart||PaintBox1|small|6",
    "Radar chart||PaintBox1|small|7",
    "Radar chart||PaintBox1|small|8",
    "Radar chart||PaintBox1|small|9",
    "Ranking-Scaling|Dendrogram|PaintBox3|default|7",
    "Ranking-Scaling|Dendrogram|PaintBox3|small|1",
    "Ranking-Scaling|Dendrogram|PaintBox3|small|2",
    "Ranking-Scaling|Dendrogram|PaintBox3|small|7",
    "Ranking-Scaling|Event distrib.|PaintBox1|default|7",
    "Ranking-Scaling|Event distrib.|PaintBox1|small|7",
    "Ranking-Scaling|Scattergrams|PaintBox2|default|3",
    "Ranking-Scaling|Scattergrams|PaintBox2|default|7",
    "Ranking-Scaling|Scattergrams|PaintBox2|small|3",
    "Ranking-Scaling|Scattergrams|PaintBox2|small|7",
    "Ranking-Scaling|Variance|PaintBox4|default|4",
    "Ranking-Scaling|Variance|PaintBox4|default|7",
    "Ranking-Scaling|Variance|PaintBox4|small|1",
    "Ranking-Scaling|Variance|PaintBox4|small|4",
    "Ranking-Scaling|Variance|PaintBox4|small|7",
    "Redundancy Analysis (RDA)|Scatter plot|PaintBox1|default|1",
    "Redundancy Analysis (RDA)|Scatter plot|PaintBox1|default|2",
    "Redundancy Analysis (RDA)|Scatter plot|PaintBox1|default|3",
    "Redundancy Analysis (RDA)|Scatter plot|PaintBox1|default|4",
    "Redundancy Analysis (RDA)|Scatter plot|PaintBox1|default|7",
    "Redundancy Analysis (RDA)|Scatter plot|PaintBox1|small|1",
    "Redundancy Analysis (RDA)|Scatter plot|PaintBox1|small|2",
    "Redundancy Analysis (RDA)|Scatter plot|PaintBox1|small|3",
    "Redundancy Analysis (RDA)|Scatter plot|PaintBox1|small|4",
    "Redundancy Analysis (RDA)|Scatter plot|PaintBox1|small|7",
    "SHE analysis|Plot|PaintBox1|default|3",
    "SHE analysis|Plot|PaintBox1|default|7",
    "SHE analysis|Plot|PaintBox1|default|8",
    "SHE analysis|Plot|PaintBox1|small|3",
    "SHE analysis|Plot|PaintBox1|small|7",
    "SHE analysis|Plot|PaintBox1|small|8",
    "Sample rarefaction (Mao's tau)|Plot|PaintBox1|default|7",
    "Sample rarefaction (Mao's tau)|Plot|PaintBox1|small|7",
    "Several-sample tests (ANOVA, Kruskal-Wallis)|Residuals|PaintBox1|default|7",
    "Several-sample tests (ANOVA, Kruskal-Wallis)|Residuals|PaintBox1|small|7",
    "Smoothing spline|Plot|PaintBox1|default|3",
    "Smoothing spline|Plot|PaintBox1|default|7",
    "Smoothing spline|Plot|PaintBox1|small|1",
    "Smoothing spline|Plot|PaintBox1|small|3",
    "Smoothing spline|Plot|PaintBox1|small|7",
    "Species packing (Gaussian)|Plot|PaintBox1|default|7",
    "Species packing (Gaussian)|Plot|PaintBox1|default|8",
    "Species packing (Gaussian)|Plot|PaintBox1|small|7",
    "Species packing (Gaussian)|Plot|PaintBox1|small|8",
    "Stacked chart||PaintBox1|default|5",
    "Stacked chart||PaintBox1|default|6",
    "Stacked chart||PaintBox1|default|7",
    "Stacked chart||PaintBox1|default|8",
    "Stacked chart||PaintBox1|small|4",
    "Stacked chart||PaintBox1|small|5",
    "Stacked chart||PaintBox1|small|6",
    "Stacked chart||PaintBox1|small|7",
    "Stacked chart||PaintBox1|small|8",
    "Survival analysis|Kaplan-Meier plot|PaintBox1|default|7",
    "Survival analysis|Kaplan-Meier plot|PaintBox1|default|8",
    "Survival analysis|Kaplan-Meier plot|PaintBox1|small|1",
    "Survival analysis|Kaplan-Meier plot|PaintBox1|small|7",
    "Survival analysis|Kaplan-Meier plot|PaintBox1|small|8",
    "Ternary plot||PaintBox1|default|2",
    "Ternary plot||PaintBox1|default|9",
    "Ternary plot||PaintBox1|small|1",
    "Ternary plot||PaintBox1|small|2",
    "Ternary plot||PaintBox1|small|4",
    "Ternary plot||PaintBox1|small|9",
    "Vector plot||PaintBox1|default|7",
    "Vector plot||PaintBox1|small|7",
    "Venn diagram||PaintBox1|default|2",
    "Venn diagram||PaintBox1|default|3",
    "Venn diagram||PaintBox1|default|6",
    "Venn diagram||PaintBox1|default|8",
    "Venn diagram||PaintBox1|small|2",
    "Venn diagram||PaintBox1|small|3",
    "Venn diagram||PaintBox1|small|6",
    "Venn diagram||PaintBox1|small|7",
    "Venn diagram||PaintBox1|small|8",
    "WA-PLS|Plot|PaintBox1|default|3",
    "WA-PLS|Plot|PaintBox1|default|7",
    "WA-PLS|Plot|PaintBox1|small|3",
    "WA-PLS|Plot|PaintBox1|small|7",
    "Weighted average (WA)|Plot|PaintBox1|default|3",
    "Weighted average (WA)|Plot|PaintBox1|default|7",
    "Weighted average (WA)|Plot|PaintBox1|small|3",
    "Weighted average (WA)|Plot|PaintBox1|small|7",
    "XY graph||PaintBox1|default|1",
    "XY graph||PaintBox1|default|2",
    "XY graph||PaintBox1|default|3",
    "XY graph||PaintBox1|default|7",
    "XY graph||PaintBox1|small|1",
    "XY graph||PaintBox1|small|2",
    "XY graph||PaintBox1|small|3",
    "XY graph||PaintBox1|small|4",
    "XY graph||PaintBox1|small|7",
    "XY with error bars||PaintBox1|default|7",
    "XY with error bars||PaintBox1|small|1",
    "XY with error bars||PaintBox1|small|7",
};

constexpr int shards = 8;

std::string key(const char* caption, const Tfigureview& v, const char* size, int rule) {
    return std::string(caption) + "|" + v.tab.toStdString() + "|" + (v.box ? v.box->objectName().toStdString() : "") +
           "|" + size + "|" + std::to_string(rule);
}

std::string caption(const std::string& key) { return key.substr(0, key.find('|')); }

class FigureWalk : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(FigureWalk, EveryGraphWindowReadsAsAFinishedFigure) {
    DialogHandler recorder = setDialogHandler({});
    setDialogHandler([](const DialogRequest& q) {
        dialogs().requests.push_back(q);
        return figureanswer(q);
    });
    const MixedDialogHook oldhook = setMixedDialogHook([](TmixeddistForm&) {});
    const std::map<QString, Tfigurefixture> fixtures = loadfixtures(QStringLiteral(STELK_TEST_DATA));
    for (const auto& [name, fx] : fixtures) ASSERT_FALSE(fx.columns.empty()) << name.toStdString();

    std::set<std::string> found, mine;
    std::map<std::string, std::string> first;
    {
        TmainForm form;
        buildMainMenu(form);
        form.show();
        int index = 0;
        for (const TmenuRow& r : menuTable()) {
            if (index++ % shards != GetParam() || !opensfigurewindow(r)) continue;
            mine.insert(r.caption);
            Tfigurewindow w = figurewindow(r.caption);
            w.caption = r.caption;
            SCOPED_TRACE(r.caption);
            for (QWidget* win : openfigurewindow(form, w, fixtures)) {
                const bool boxes = !win->findChildren<grpaintbox*>().isEmpty();
                const bool drawn = visitbothsizes(win, [&](const Tfigureview& v, const char* size) {
                    grcontext& g = *v.box->grc();
                    if (!renderrecorded(g)) return;
                    std::vector<figurefault> faults = figurefaults(g, w.needs);
                    const QByteArray svg = exportrecorded(g);
                    for (const figurefault& f : exportfaults(g, svg)) faults.push_back(f);
                    for (const figurefault& f : faults) {
                        const std::string k = key(r.caption, v, size, f.rule);
                        if (found.insert(k).second) first[k] = f.what;
                    }
                });
                if (boxes && !drawn) found.insert(key(r.caption, {}, "", 0));
                win->close();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            dialogs().clear();
        }
    }
    setMixedDialogHook(oldhook);
    setDialogHandler(recorder);

    std::string news, gone, list;
    for (const std::string& k : found) {
        list += "    \"" + k + "\",\n";
        if (!breaks.count(k)) news += k + ": " + first[k] + "\n";
    }
    for (const std::string& k : breaks)
        if (mine.count(caption(k)) && !found.count(k)) gone += k + "\n";
    EXPECT_TRUE(news.empty()) << "breaks not listed:\n" << news << "\nthe list of this shard as it stands:\n" << list;
    EXPECT_TRUE(gone.empty()) << "listed breaks that no longer happen (take them off the list):\n" << gone;
}

INSTANTIATE_TEST_SUITE_P(Shards, FigureWalk, ::testing::Range(0, shards));
