#include "graph/grformat.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace stelk {

namespace {
// Read by background computations that format numbers while the interface
// thread may switch it for a render pass.
std::atomic<char16_t> currentmark{u'.'};
// The mark of the innermost decimalmarkguard on this thread; 0 outside one.
thread_local char16_t scopedmark = 0;
}  // namespace

QChar decimalmark() { return QChar(scopedmark ? scopedmark : currentmark.load()); }
void setdecimalmark(QChar mark) { currentmark.store(mark.unicode()); }

decimalmarkguard::decimalmarkguard(QChar mark) : saved_(scopedmark) { scopedmark = mark.unicode(); }
decimalmarkguard::~decimalmarkguard() { scopedmark = saved_; }

QString generalformat(double v, int digits, int expdigits) {
    return generalformat(v, digits, expdigits, decimalmark());
}

QString generalformat(double v, int digits, int expdigits, QChar mark) {
    if (std::isnan(v)) return QStringLiteral("NAN");
    if (std::isinf(v)) return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (v == 0) return QStringLiteral("0");
    digits = std::clamp(digits, 1, 17);

    // to_chars never looks at the locale: "d.ddddde+XX".
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, digits - 1);
    std::string s(buf, res.ptr);
    const auto epos = s.find('e');
    std::string mant = s.substr(0, epos);
    const int e10 = std::atoi(s.c_str() + epos + 1);
    std::string ds;
    for (char c : mant)
        if (c != '.') ds.push_back(c);
    while (ds.size() > 1 && ds.back() == '0') ds.pop_back();

    const int e = e10 + 1;  // exponent of the 0.d1d2... form
    QString out;
    if (v < 0) out += QLatin1Char('-');
    if (e >= -3 && e <= digits) {
        if (e <= 0) {
            out += QLatin1Char('0');
            out += mark;
            out += QString(-e, QLatin1Char('0'));
            out += QString::fromLatin1(ds.c_str());
        } else if (static_cast<int>(ds.size()) <= e) {
            out += QString::fromLatin1(ds.c_str());
            out += QString(e - static_cast<int>(ds.size()), QLatin1Char('0'));
        } else {
            out += QString::fromLatin1(ds.substr(0, e).c_str());
            out += mark;
            out += QString::fromLatin1(ds.substr(e).c_str());
        }
        return out;
    }
    out += QLatin1Char(ds[0]);
    if (ds.size() > 1) {
        out += mark;
        out += QString::fromLatin1(ds.substr(1).c_str());
    }
    out += QLatin1Char('E');
    if (e10 < 0) out += QLatin1Char('-');
    QString ex = QString::number(std::abs(e10));
    if (expdigits > 0 && expdigits <= 4 && ex.size() < expdigits) ex = QString(expdigits - ex.size(), QLatin1Char('0')) + ex;
    out += ex;
    return out;
}

QString grnum(double v) { return generalformat(v, 15, 0, QLatin1Char('.')); }

}  // namespace stelk
