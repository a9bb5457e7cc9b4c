#include "plots/boxplotUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/mainUnit.h"
#include "forms/graphplace.h"
#include "graph/grboxplot.h"
#include "graph/grbuilders.h"
#include "graph/grhistogram.h"
#include "graph/grlines.h"
#include "graph/grscale.h"
#include "graph/grsymbols.h"
#include "numlib/parallel.h"
#include "numlib/rtlrandom.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"
#include "plots/plotcolumns.h"

namespace stelk {

void violinoutline(const TarrayD& vals, double h, double w, TarrayD& levels, TarrayD& halfwidths) {
    const int m = static_cast<int>(vals.count());
    levels = TarrayD(violinlevels + 1);
    halfwidths = TarrayD(violinlevels + 1);
    if (m == 0 || !(h > 0)) return;
    const double* v = vals.data();
    const double lo = *std::min_element(v + 1, v + m + 1), hi = *std::max_element(v + 1, v + m + 1);
    const double step = (hi - lo) / (violinlevels - 1);
    for (int i = 1; i <= violinlevels; ++i) levels[i] = lo + (i - 1) * step;
    std::vector<double> d(violinlevels + 1, 0.0);
    if (step > 0) {
        // From the level k nearest to a value, t = (y_k - v)/h grows by
        // delta = step/h per level, and the kernel exp(-t^2/2) of the next
        // level is this one's times exp(-t delta - delta^2/2); that ratio in
        // turn shrinks by exp(-delta^2) per level. Both ratios stay at or
        // below 1 away from the nearest level, so nothing overflows and the
        // walk stops where the kernel underflows to 0, as the direct sum's
        // terms do.
        const double delta = step / h;
        const double shrink = std::exp(-delta * delta);
        for (int j = 1; j <= m; ++j) {
            // Clamped while still a double: a level too far off for an int
            // (or not a number) would come out of the cast as anything.
            const double r = std::round((v[j] - lo) / step) + 1;
            const int k = r >= violinlevels ? violinlevels : (r >= 1 ? static_cast<int>(r) : 1);
            const double t = (levels[k] - v[j]) / h;
            const double centre = std::exp(-0.5 * t * t);
            d[k] += centre;
            double term = centre, ratio = std::exp(-t * delta - 0.5 * delta * delta);
            for (int i = k + 1; i <= violinlevels && term > 0; ++i) {
                term *= ratio;
                ratio *= shrink;
                d[i] += term;
            }
            term = centre;
            ratio = std::exp(t * delta - 0.5 * delta * delta);
            for (int i = k - 1; i >= 1 && term > 0; --i) {
                term *= ratio;
                ratio *= shrink;
                d[i] += term;
            }
        }
    } else {
        d.assign(violinlevels + 1, static_cast<double>(m));
    }
    const double dmax = *std::max_element(d.begin() + 1, d.end());
    if (!(dmax > 0)) return;
    for (int i = 1; i <= violinlevels; ++i) halfwidths[i] = 0.4 * w * d[static_cast<std::size_t>(i)] / dmax;
}

double whiskerlength(const TarrayD& vals, bool conf95, bool stderror) {
    double z = stdevvec(vals);
    if (conf95) z *= 1.96;
    if (stderror) z /= std::sqrt(static_cast<double>(vals.count()));
    return z;
}

TboxplotForm::TboxplotForm(QWidget* owner)
    : TgraphFrame(owner, "Box plot", "boxplot.html", QSize(676, 555), QSize(404, 375)) {
    QVBoxLayout* panel = panellayout();
    panel->addWidget(new QLabel("Plot type", Panel2));
    typeComboBox = new QComboBox(Panel2);
    typeComboBox->setObjectName("typeComboBox");
    for (const char* t : boxplottypenames) typeComboBox->addItem(t);
    typeComboBox->setCurrentIndex(static_cast<int>(boxplottype::boxplot));
    panel->addWidget(typeComboBox);

    GroupBox1 = new QGroupBox("Whisker type", Panel2);
    GroupBox1->setObjectName("GroupBox1");
    auto* whiskertype = new QVBoxLayout(GroupBox1);
    panel->addWidget(GroupBox1);
    stderrCheck = addoption("stderrCheck", "Standard error", true, whiskertype);
    stdevCheck = addoption("stdevCheck", "Standard devi.", false, whiskertype);

    GroupBox2 = new QGroupBox("Whisker length", Panel2);
    GroupBox2->setObjectName("GroupBox2");
    new QVBoxLayout(GroupBox2);
    panel->addWidget(GroupBox2);
    onesigmaRadio = addradio("onesigmaRadio", "One sigma", true, GroupBox2);
    conf95Radio = addradio("conf95Radio", "95% interval", false, GroupBox2);

    notchCheck = addoption("notchCheck", "Notches", false);
    outlierCheck = addoption("outlierCheck", "Outliers", false);
    quartileGroup = new QGroupBox("Quartile method", Panel2);
    quartileGroup->setObjectName("quartileGroup");
    new QVBoxLayout(quartileGroup);
    panel->addWidget(quartileGroup);
    roundingButton = addradio("roundingButton", "Rounding", false, quartileGroup);
    interpolButton = addradio("interpolButton", "Interpolation", true, quartileGroup);

    auto track = [&](QSlider*& s, QLabel*& l, const char* name, const char* label, const char* text, int lo, int hi,
                     int value) {
        l = new QLabel(text, Panel2);
        l->setObjectName(label);
        panel->addWidget(l);
        s = new QSlider(Qt::Horizontal, Panel2);
        s->setObjectName(name);
        s->setRange(lo, hi);
        s->setValue(value);
        panel->addWidget(s);
        connect(s, &QSlider::valueChanged, this, [this] { columnsplot(); });
    };
    track(jitterTrack, jitterLabel, "jitterTrack", "jitterLabel", "Jitter: 0%", 0, 100, 0);
    track(widthTrack, widthLabel, "widthTrack", "widthLabel", "Width: 100%", 1, 200, 100);
    wScaleCheck = addoption("wScaleCheck", "Width~sqrt(N)", false);
    flipCheck = addoption("flipCheck", "Flip axes", false);
    xposCheck = addoption("xposCheck", "First row is x pos", false);
    connectCheck = addoption("connectCheck", "Connecting line", false);
    finishpanel(true);
    connect(typeComboBox, &QComboBox::currentIndexChanged, this, [this] { columnsplot(); });
    enableoptions(boxplottype::boxplot);
}

void TboxplotForm::releasedata() {
    TgraphFrame::releasedata();
    columns2.reset();
    rowsymbols.clear();
    rownames.clear();
}

void TboxplotForm::enableoptions(boxplottype type) {
    const bool whiskers = type == boxplottype::barchart || type == boxplottype::meanwhisker;
    const bool box = type == boxplottype::boxplot || type == boxplottype::boxjitter || type == boxplottype::violinbox;
    const bool jitter = type == boxplottype::jitter || type == boxplottype::boxjitter;
    GroupBox1->setEnabled(whiskers);
    GroupBox2->setEnabled(whiskers);
    outlierCheck->setEnabled(box);
    notchCheck->setEnabled(box);
    quartileGroup->setEnabled(box);
    jitterTrack->setEnabled(jitter);
    jitterLabel->setEnabled(jitter);
}

void TboxplotForm::execute() {
    startexecute();
    if (!getplotcolumns(columns2)) return;
    groupdata = false;
    if (columns2->numcolumns == 1) {
        mainForm->getgroups_ascolumns(columns2, columns);
        groupdata = true;
    }
    numberofgroups = columns2->numgroups1;
    numberof2groups = columns2->numgroups2;
    // Columns as they were selected (or one column without a group column,
    // which keeps its row names) are the samples: the selection read once
    // is drawn, and the group lists stay beside it.
    if (!groupdata || columns->numcolumns == 1) {
        auto groups = std::make_unique<Tcolumns>();
        const Tcolumns& s = *columns2;
        groups->numrows = s.numrows;
        groups->numgroups = s.numgroups;
        groups->numgroups1 = s.numgroups1;
        groups->numgroups2 = s.numgroups2;
        groups->group1names = s.group1names;
        groups->group2names = s.group2names;
        groups->group1nums = s.group1nums;
        groups->group2nums = s.group2nums;
        groups->rowcolors = s.rowcolors;
        columns = std::move(columns2);
        columns2 = std::move(groups);
        groupdata = false;
    }
    twogroupcolumns = columns2->numgroups == 2 && groupdata;
    if (columns2->numgroups == 2) {
        setchecksilently(xposCheck, false);
        xposCheck->setEnabled(false);
    } else {
        xposCheck->setEnabled(true);
    }
    connectCheck->setEnabled(columns->numcolumns > 1);
    columnsplot();
    show();
}

void TboxplotForm::columnsplot() {
    if (!columns || !columns2) return;
    bool fresh;
    grcontext& g = beginplot(&fresh);
    if (fresh) {
        g.xlabels = true;
        g.filledpoly = true;
        g.discretecolorscheme = 1;
    }
    const bool flip = flipCheck->isChecked();
    g.flipaxes = flip;
    g.xlabelstringlist = QStringList();
    const Tcolumns& c = *columns;
    const int samples = c.numcolumns;

    TarrayCol colour(static_cast<std::size_t>(samples) + 1, colBlack);
    if (twogroupcolumns) {
        const TarrayCol palette = palettecolours(numberof2groups, g.discretecolorscheme);
        g.legend = true;
        g.legendstringlist = qlist(columns2->group2names);
        g.legendcolors = palette;
        g.M = numberofgroups;
        g.xlabelstringlist = qlist(columns2->group1names);
        g.xlabelcolors = TarrayCol(static_cast<std::size_t>(numberofgroups) + 1, colBlack);
        // Each group's label in the colour of the group's first row.
        std::vector<bool> seen(static_cast<std::size_t>(numberofgroups) + 1, false);
        for (int r = 1; r <= columns2->numrows; ++r) {
            const int grp = columns2->group1nums[r];
            if (grp < 1 || grp > numberofgroups || seen[static_cast<std::size_t>(grp)]) continue;
            seen[static_cast<std::size_t>(grp)] = true;
            g.xlabelcolors[grp] = columns2->rowcolors[r];
        }
        g.xlabelpos = TarrayD(static_cast<std::size_t>(numberofgroups) + 1);
        for (int k = 1; k <= samples; ++k) {
            const int g2 = c.columnlist[static_cast<std::size_t>(k - 1)]->groupnum2;
            if (g2 >= 1 && g2 <= numberof2groups) colour[k] = palette[g2];
        }
    } else {
        g.M = samples;
        for (const TcolumnP& col : c.columnlist) g.xlabelstringlist << QString::fromStdString(col->name);
        g.xlabelpos = TarrayD(static_cast<std::size_t>(samples) + 1);
        g.legend = false;
        colour = palettecolours(samples, g.discretecolorscheme);
    }

    const auto type = static_cast<boxplottype>(std::max(typeComboBox->currentIndex(), 0));
    enableoptions(type);
    jitterLabel->setText(QString("Jitter: %1 %").arg(jitterTrack->value()));
    widthLabel->setText(QString("Width: %1 %").arg(widthTrack->value()));

    // The same data and options give the same jitter on every re-plot.
    rtlRandSeed(100);
    setscale(g);
    const int method = interpolButton->isChecked() ? boxquartilesInterpolated : boxquartilesRounded;
    const bool xpos = xposCheck->isChecked();
    const int firstdatarow = xpos ? 2 : 1;
    const bool notch = notchCheck->isChecked(), outliers = outlierCheck->isChecked();
    const double jitter = jitterTrack->value();
    int maxn = 0;
    for (const TcolumnP& col : c.columnlist) maxn = std::max(maxn, col->n);
    double maxpos = 0;
    bool haveprevious = false;
    double prevpos = 0, prevvalue = 0;
    if (rowsymbols.size() != c.numrows) {
        rowsymbols = qlist(c.rowsymbols);
        rownames = qlist(c.rownames);
    }
    auto wx = [flip](double pos, double val) { return flip ? val : pos; };
    auto wy = [flip](double pos, double val) { return flip ? pos : val; };

    // Each sample's values with their rows, sorted together where boxes are
    // drawn, so that each jittered value keeps its own row's symbol, name
    // and colour: a sample a core, as sorting columns of hundreds of
    // thousands of values one after the other held the window.
    const bool boxes = type == boxplottype::boxplot || type == boxplottype::boxjitter;
    std::vector<TarrayD> samplevalues(static_cast<std::size_t>(samples));
    std::vector<TarrayI> samplerows(static_cast<std::size_t>(samples));
    parallelfor(samples, [&](int k) {
        const auto at = static_cast<std::size_t>(k);
        samplevalues[at] = presentvalues(c, *c.columnlist[at], samplerows[at], firstdatarow);
        if (boxes) sortvec2(static_cast<int>(samplevalues[at].count()), samplevalues[at], samplerows[at]);
    });

    for (int k = 1; k <= samples; ++k) {
        const Tcolumn& col = *c.columnlist[static_cast<std::size_t>(k - 1)];
        TarrayI& rows = samplerows[static_cast<std::size_t>(k - 1)];
        TarrayD& vals = samplevalues[static_cast<std::size_t>(k - 1)];
        const int m = static_cast<int>(vals.count());
        if (m == 0) continue;
        double pos = k;
        if (xpos)
            // The value in the selection's first row; a column whose first
            // selected cell is empty has no position (its first entry lies
            // in a later row).
            pos = col.vec.length() > 1 && blockrow(c, col, 1) == 1 ? col.vec[1] : MISSING;
        else if (twogroupcolumns)
            pos = (col.groupnum1 - 1) * (numberof2groups + 2) + col.groupnum2;
        if (pos == MISSING) continue;  // no position to draw the sample at
        if (!twogroupcolumns) g.xlabelpos[k] = pos;
        maxpos = std::max(maxpos, pos);
        double w = widthTrack->value() / 100.0;
        if (wScaleCheck->isChecked()) w = w * std::sqrt(static_cast<double>(m)) / std::sqrt(static_cast<double>(maxn));

        double connectvalue = 0;
        auto whisker = [&](double mean, double z) {
            addline(g, wx(pos - 0.1 * w, mean + z), wy(pos - 0.1 * w, mean + z), wx(pos + 0.1 * w, mean + z),
                    wy(pos + 0.1 * w, mean + z), 2, colBlack, dashstyle::Solid, -1);
            addline(g, wx(pos - 0.1 * w, mean - z), wy(pos - 0.1 * w, mean - z), wx(pos + 0.1 * w, mean - z),
                    wy(pos + 0.1 * w, mean - z), 2, colBlack, dashstyle::Solid, -1);
            addline(g, wx(pos, mean + z), wy(pos, mean + z), wx(pos, mean - z), wy(pos, mean - z), 2, colBlack,
                    dashstyle::Solid, -1);
        };
        std::vector<bool> outlierflags;
        switch (type) {
            case boxplottype::barchart:
            case boxplottype::meanwhisker: {
                const double mean = meanvec(vals);
                const bool conf95 = conf95Radio->isChecked();
                if (type == boxplottype::barchart)
                    addrec(g, wx(pos - 0.25 * w, 0), wy(pos - 0.25 * w, 0), wx(pos + 0.25 * w, mean),
                           wy(pos + 0.25 * w, mean), 1, colour[k], false, false);
                else
                    adddot(g, wx(pos, mean), wy(pos, mean), 1, colBlack);
                if (stdevCheck->isChecked()) whisker(mean, whiskerlength(vals, conf95, false));
                // The standard error of the mean of the m values drawn.
                if (stderrCheck->isChecked()) whisker(mean, whiskerlength(vals, conf95, true));
                connectvalue = mean;
                break;
            }
            case boxplottype::boxplot:
            case boxplottype::boxjitter: {
                TarrayD box = vals;
                plotboxplot(g, box, pos, w, method, notch, outliers, flip, colour[k], outlierflags);
                connectvalue = boxquartile(vals, m, 0.5, method);
                break;
            }
            case boxplottype::violin:
            case boxplottype::violinbox: {
                const double h = kernelbandwidth(vals);
                if (h != 0) {
                    TarrayD levels, half;
                    violinoutline(vals, h, w, levels, half);
                    std::vector<double> px(2 * violinlevels), py(2 * violinlevels);
                    for (int i = 1; i <= violinlevels; ++i) {
                        const auto right = static_cast<std::size_t>(i - 1);
                        const auto left = static_cast<std::size_t>(2 * violinlevels - i);
                        px[right] = wx(pos + half[i], levels[i]);
                        py[right] = wy(pos + half[i], levels[i]);
                        px[left] = wx(pos - half[i], levels[i]);
                        py[left] = wy(pos - half[i], levels[i]);
                    }
                    grobject o;
                    o.otyp = otype::Polygon;
                    o.tag = 2;
                    o.Color = colour[k];
                    o.style = dashstyle::Solid;
                    o.pointlistx = makepointlist(std::move(px));
                    o.pointlisty = makepointlist(std::move(py));
                    g.grobjects.push_back(std::move(o));
                }
                TarrayD sorted = vals;
                sortvec(m, sorted);
                connectvalue = boxquartile(sorted, m, 0.5, method);
                if (type == boxplottype::violinbox)
                    plotboxplot(g, sorted, pos, 0.2 * w, method, notch, outliers, flip, colour[k], outlierflags);
                break;
            }
            case boxplottype::jitter:
                break;
        }
        if (type == boxplottype::jitter || type == boxplottype::boxjitter) {
            connectvalue = meanvec(vals);
            TarrayD jx(static_cast<std::size_t>(m) + 1, MISSING), jy(static_cast<std::size_t>(m) + 1, MISSING);
            QStringList psymbols, plabels;
            TarrayCol pcolours(static_cast<std::size_t>(m) + 1, colBlack);
            for (int i = 1; i <= m; ++i) {
                const double u = rtlRandom();
                const bool boxed = static_cast<std::size_t>(i) < outlierflags.size() && outlierflags[i];
                if (!boxed) {
                    jx[i] = pos + w * (u - 0.5) * jitter / 100;
                    jy[i] = vals[i];
                }
                if (!groupdata) {
                    const int r = rows[i];
                    psymbols << (r >= 1 ? rowsymbols.value(r - 1) : QString());
                    plabels << (r >= 1 ? rownames.value(r - 1) : QString());
                    if (r >= 1) pcolours[i] = c.rowcolors[r];
                }
            }
            if (groupdata)
                plotxy(g, jx, jy, colBlack, flip);
            else
                plotsymbols(g, jx, jy, 2, psymbols, plabels, pcolours, flip);
        }
        if (connectCheck->isChecked() && samples >= 2) {
            if (haveprevious)
                addline(g, wx(prevpos, prevvalue), wy(prevpos, prevvalue), wx(pos, connectvalue), wy(pos, connectvalue),
                        2, colBlack, dashstyle::Solid, -1);
            haveprevious = true;
            prevpos = pos;
            prevvalue = connectvalue;
        }
    }
    if (twogroupcolumns)
        for (int grp = 1; grp <= numberofgroups; ++grp)
            g.xlabelpos[grp] = (grp - 1) * (numberof2groups + 2) + numberof2groups / 2.0 + 0.5;

    // The values' axis keeps the boxes, whiskers and points clear of the
    // frame: a rounded range can end on them (values far above the rest
    // press the boxes of the others onto a range's end at 0, where they
    // read as the frame's line). Bars stand on 0 and keep their baseline.
    autoscaleclear(g, true, true, flip, !flip, type == boxplottype::barchart);
    if (!xpos) {
        if (flip) {
            g.yscalestart = 0;
            g.yscaleend = maxpos + 1;
        } else {
            g.xscalestart = 0;
            g.xscaleend = maxpos + 1;
        }
        setscale(g);
    }
    // Many columns name their boxes along the foot: a box too small for
    // their names keeps the size they need and its place scrolls, rather
    // than leaving names out.
    endplot();
    keepcategoryroom(PaintBox1);
}

}  // namespace stelk
