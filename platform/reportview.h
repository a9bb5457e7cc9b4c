// The HTML text view of result reports. Reports are written in a small
// markup: "<b>", "<i>", "<sup>", "<sub>", "<br>" line ends, "<hr>",
// `<ind x="N">` (a tab stop N pixels from the left edge), `<font
// color="gcBrown">`, `<p align="center">` and the entity "&lt;". The view
// lays each line out with exactly the tab stops that line asks for, so
// columns line up however the words are set.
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

private:
    QString markup_;
};

// The Qt rich-text equivalent of one report colour name ("gcBrown").
QString reportColour(const QString& name);

}  // namespace stelk
