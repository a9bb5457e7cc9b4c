// The graph settings file (".prf"): 30 typed values (grvaluestream.h) that
// carry a graph's display settings from one graph to another: the paint
// box's height and width, the world range, ellipse level, symbol size,
// colour range, repel force, font rotation, tick counts, line width, colour
// schemes, font size, eight display flags, the three titles and the font.
//
// Reading takes all 30 values and checks them (finite, and within the
// ranges the preferences window offers) before any is applied, so that a
// short, foreign or damaged file changes nothing.
#pragma once

#include <QByteArray>
#include <QString>

#include "graph/grcontext.h"

namespace stelk {

struct Tgraphsettings {
    double boxheight = 0, boxwidth = 0;
    double xscalestart = 0, yscalestart = 0, ellipselevel = 0, symbolsize = 0, xscaleend = 0, yscaleend = 0;
    double colorscalemin = 0, colorscalemax = 0, repel = 0;
    std::int32_t vertfontrotation = 0, mintick = 0, mintick2 = 0, penwidth = 0, colorscheme = 0,
                 discretecolorscheme = 0;
    float fontsize = 0;
    bool grid = false, axes = false, centerAx = false, colors = false, colorscale = false, pointsymbols = false,
         filledpoly = false, frame = false;
    QString xlabeltext, ylabeltext, title, font;
};

// The settings of a graph shown in a paint box of the given size.
Tgraphsettings graphsettingsof(const grcontext& g, double boxheight, double boxwidth);
QByteArray writegraphsettings(const Tgraphsettings& s);
// Reads and checks the 30 values; throws Tstreamerror ("Invalid property
// value" for a value of another type or outside its range, "Stream read
// error" for a file that ends early, and a message of its own for a world
// range the graph could not be drawn on).
Tgraphsettings readgraphsettings(const QByteArray& bytes);
// Stores values 3 to 30 into the graph.
void applygraphsettings(grcontext& g, const Tgraphsettings& s);

}  // namespace stelk
