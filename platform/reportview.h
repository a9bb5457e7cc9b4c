// The HTML text view of result reports. Reports are written in a small
// markup: "<b>", "<i>", "<u>", "<sup>", "<sub>", "<br>" line ends, "<hr>" a
// rule, `<ind x="N">` (a tab stop N pixels from the left edge), `<font
// color="gcBrown">` with "</font>", `<p align="center">` (or "left",
// "right") with "</p>", and the entity "&lt;" for "<". A tag is everything
// from "<" to the next ">", as the Copy text (htmltotext) reads it; other
// tags are dropped, so a "<" meant as text must be written "&lt;"
// (reporttext does that for plain texts such as names).
//
// Tab stops work as the columns of the report's tables (runs of lines with
// tab stops): a stop stands where it was asked for, or further right where
// the text before it on some line of its table would reach it, so that
// every value starts at its column's stop and no label runs into the value
// after it. Lines with tab stops never wrap; the
// view as a whole does not wrap either unless its owner asks for word wrap
// (advice texts).
#pragma once

#include <QString>
#include <QTextBrowser>

namespace stelk {

class TreportView : public QTextBrowser {
    Q_OBJECT
public:
    explicit TreportView(QWidget* parent = nullptr);

    // Replaces the report.
    void setReport(const QString& markup);
    // The report as it was given (htmltotext turns it into plain text).
    const QString& report() const { return markup_; }
    // The width the view needs to show its report without cutting a line.
    int contentwidth() const;
    // Asks the layout for the width its report needs (up to a usual
    // screen's share), so that a window shown with its report shows it
    // whole; off by default, as most reports stand beside a graph that
    // takes the room.
    void fitcontent(bool on);
    QSize sizeHint() const override;
    // As narrow as the report lets it be: a report that does not wrap is
    // as wide as its widest line (a table cut at the window's edge hides a
    // column of results), a wrapping one as its widest word; neither wider
    // than its screen leaves room for (a wider report scrolls).
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* e) override;

private:
    void render();

    QString markup_;
    bool fitcontent_ = false;
    // The widest word of the report as last measured, and the report's
    // revision it was measured for (-1: not measured).
    mutable int widestword_ = 0;
    mutable int measured_ = -1;
    int revision_ = 0;
};

// A plain text (a column name, a typed value, a message) ready to stand in
// a report: every "<" written "&lt;", so that neither the view nor Copy
// takes it for a tag. Nothing else is changed, as Copy turns back only
// "&lt;".
QString reporttext(const QString& plain);

// The Qt rich-text equivalent of one report colour name ("gcBrown").
QString reportColour(const QString& name);

}  // namespace stelk
