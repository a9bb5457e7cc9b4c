// The graph type: graphs, their measurements, the placement of their
// labels and their PDF files use the program's own font files (Stelk Sans,
// resources/fonts/, compiled in), never the machine's, so that a figure
// comes out the same on every machine and a figure made for a paper does
// not change when its author moves to another computer.
//
// Graphs store their font by name. The name of the program's own type is
// "Arial": the default of every graph and chart, in settings files, data
// files and SVG, as files written before always held it. The shipped face
// has Arial's metrics, so a program that shows such an SVG with its own
// Arial (or a metric copy) sets each text where the graph did. A font a
// user picks from the machine's is used as named.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace stelk {

// "Arial": the name graphs store for the program's own type.
QString owntypename();
// "Stelk Sans": the family the shipped files are registered under, a name
// no machine font has, so that the platform can never take the machine's
// copy of the face instead.
QString owntypefamily();

// Registers the shipped files (regular, bold, italic, bold italic) with
// the platform's font database; the program and the tests do it once at
// start, with the application object made. Later calls do nothing. False
// when a file could not be registered.
bool registergraphtype();

// Whether a graph's font name stands for the program's own type: the
// stored name (in any case), the shipped family's own, or no name at all.
bool isowntype(const QString& name);

// The font that draws the texts of a graph or chart whose font is `name`,
// at the platform's default size: the program's own type for its names,
// hinted the same way on every machine; else the machine's font of that
// name, as the platform resolves it.
QFont graphfont(const QString& name);

// The names a graph's font picker offers: the program's own type under
// its stored name, and the machine's families (the shipped family is not
// listed again under its own name).
QStringList graphfontchoices();

// The shipped file of the regular face (a resource path), which the PDF
// writer embeds.
QString owntypefile();

}  // namespace stelk
