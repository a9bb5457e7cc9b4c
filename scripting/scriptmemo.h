// The script editor's text control: a plain-text editor in a monospace
// font without line wrapping, with a glyph margin on its left that shows
// the line numbers and the error mark of the last failed run.
#pragma once

#include <QPlainTextEdit>

namespace stelk {

class TscriptMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TscriptMemo(QWidget* parent = nullptr);

    // The mark on a zero-based line (-1: none). Setting it shows the line.
    void setbreakpoint(int line);
    void clearbreakpoint(int line);
    int breakpointline() const { return breakpoint_; }

    // Width of the glyph margin in pixels.
    int marginwidth() const;
    // Paints the margin: line numbers and the mark.
    void paintmargin(QPaintEvent* event);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* margin_;
    int breakpoint_ = -1;
};

}  // namespace stelk
