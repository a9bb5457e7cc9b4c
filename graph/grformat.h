// Number text of the graph engine, independent of the C locale.
//
// The program has one current decimal mark: the user's choice for numbers
// shown in windows, switched to '.' for the duration of a render pass (SVG
// and PDF need the point, and axis labels follow it). decimalmarkguard sets
// a mark for its scope on its own thread and restores the previous one on
// every path: a graph rendered on a worker thread changes nothing of the
// numbers the interface thread formats meanwhile, and two scopes ending on
// different threads in any order never leave the other's mark behind.
#pragma once

#include <QChar>
#include <QString>

namespace stelk {

QChar decimalmark();
void setdecimalmark(QChar mark);

class decimalmarkguard {
public:
    explicit decimalmarkguard(QChar mark);
    ~decimalmarkguard();
    decimalmarkguard(const decimalmarkguard&) = delete;
    decimalmarkguard& operator=(const decimalmarkguard&) = delete;

private:
    char16_t saved_;  // the mark of the enclosing scope on this thread; 0 for none
};

// General number format: v rounded to `digits` significant digits (1..17),
// no trailing zeros and no trailing mark, leading minus when negative. With
// the rounded value written 0.d1d2... x 10^e, fixed notation for
// -3 <= e <= digits (0 is "0"); otherwise d1, the mark and the remaining
// digits (the mark only when digits remain), "E", a minus for a negative
// exponent and the exponent padded with zeros to `expdigits` digits:
// 5E-5, 1.5E-05 with two. Non-finite values give "NAN", "INF" and "-INF".
// `mark` defaults to the current decimal mark.
QString generalformat(double v, int digits = 15, int expdigits = 0);
QString generalformat(double v, int digits, int expdigits, QChar mark);
// A number as SVG and PDF write it: general format, 15 digits, point.
QString grnum(double v);

}  // namespace stelk
