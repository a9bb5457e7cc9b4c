#include "graph/grvaluestream.h"

#include <cstring>
#include <limits>

namespace stelk {

namespace {

// Characters of bytes 0x80..0x9F in Windows-1252 (0 where the byte is unused).
const char16_t cp1252high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                 0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

enum : std::uint8_t {
    tInt8 = 2,
    tInt16 = 3,
    tInt32 = 4,
    tShortText = 6,
    tFalse = 8,
    tTrue = 9,
    tLongText = 12,
    tSingle = 15,
    tWideText = 18,
    tInt64 = 19,
    tUtf8Text = 20,
    tDouble = 21,
};

}  // namespace

char32_t cp1252char(std::uint8_t byte) {
    if (byte >= 0x80 && byte <= 0x9F) {
        const char16_t u = cp1252high[byte - 0x80];
        // An unused byte keeps its own code, as the system's code page does.
        return u ? u : byte;
    }
    return byte;
}

bool cp1252byte(char32_t u, char& byte) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
        byte = static_cast<char>(u);
        return true;
    }
    for (int i = 0; i < 32; ++i)
        if (cp1252high[i] != 0 && cp1252high[i] == u) {
            byte = static_cast<char>(0x80 + i);
            return true;
        }
    return false;
}

void Tvaluewriter::writeinteger(std::int64_t v) {
    if (v >= -128 && v <= 127) {
        const std::uint8_t b[2] = {tInt8, static_cast<std::uint8_t>(v)};
        put(b, 2);
    } else if (v >= -32768 && v <= 32767) {
        const std::int16_t x = static_cast<std::int16_t>(v);
        out_.append(static_cast<char>(tInt16));
        put(&x, 2);
    } else if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max()) {
        const std::int32_t x = static_cast<std::int32_t>(v);
        out_.append(static_cast<char>(tInt32));
        put(&x, 4);
    } else {
        out_.append(static_cast<char>(tInt64));
        put(&v, 8);
    }
}

void Tvaluewriter::writebool(bool v) { out_.append(static_cast<char>(v ? tTrue : tFalse)); }

void Tvaluewriter::writesingle(float v) {
    out_.append(static_cast<char>(tSingle));
    put(&v, 4);
}

void Tvaluewriter::writedouble(double v) {
    char b[9];
    b[0] = static_cast<char>(tDouble);
    std::memcpy(b + 1, &v, 8);
    put(b, 9);
}

void Tvaluewriter::writetext(const QString& text) {
    const QByteArray u = text.toUtf8();
    const qsizetype n = text.size();
    if (u.size() < 2 * n) {
        bool high = false;
        for (char c : u) high |= static_cast<unsigned char>(c) >= 0x80;
        if (high || u.size() >= 256) {
            out_.append(static_cast<char>(high ? tUtf8Text : tLongText));
            const std::int32_t len = static_cast<std::int32_t>(u.size());
            put(&len, 4);
        } else {
            const std::uint8_t b[2] = {tShortText, static_cast<std::uint8_t>(u.size())};
            put(b, 2);
        }
        out_.append(u);
        return;
    }
    out_.append(static_cast<char>(tWideText));
    const std::int32_t count = static_cast<std::int32_t>(n);
    put(&count, 4);
    for (QChar c : text) {
        const char16_t unit = c.unicode();
        put(&unit, 2);
    }
}

void Tvaluewriter::writeraw(const QByteArray& bytes) { out_.append(bytes); }

void Tvaluereader::take(void* to, std::int64_t n) {
    if (n < 0 || end_ - p_ < n) {
        p_ = end_;
        throw Tstreamerror(readerror);
    }
    std::memcpy(to, p_, static_cast<std::size_t>(n));
    p_ += n;
}

std::uint8_t Tvaluereader::tag() {
    std::uint8_t t = 0;
    take(&t, 1);
    return t;
}

std::int64_t Tvaluereader::integerof(std::uint8_t t) {
    switch (t) {
        case tInt8: {
            std::int8_t v;
            take(&v, 1);
            return v;
        }
        case tInt16: {
            std::int16_t v;
            take(&v, 2);
            return v;
        }
        case tInt32: {
            std::int32_t v;
            take(&v, 4);
            return v;
        }
        case tInt64: {
            std::int64_t v;
            take(&v, 8);
            return v;
        }
        default:
            throw Tstreamerror(invalidvalue);
    }
}

std::int64_t Tvaluereader::readinteger(bool wide) {
    const std::uint8_t t = tag();
    if (t == tInt64 && !wide) throw Tstreamerror(invalidvalue);
    return integerof(t);
}

double Tvaluereader::readdouble(bool single) {
    const std::uint8_t t = tag();
    if (t == tDouble) {
        double v;
        take(&v, 8);
        return v;
    }
    if (t == tSingle && single) {
        float v;
        take(&v, 4);
        return v;
    }
    return static_cast<double>(integerof(t));
}

float Tvaluereader::readsingle() {
    const std::uint8_t t = tag();
    if (t == tSingle) {
        float v;
        take(&v, 4);
        return v;
    }
    return static_cast<float>(integerof(t));
}

bool Tvaluereader::readbool() {
    const std::uint8_t t = tag();
    if (t == tTrue) return true;
    if (t == tFalse) return false;
    throw Tstreamerror(invalidvalue);
}

QString Tvaluereader::readtext() {
    const std::uint8_t t = tag();
    std::int32_t n = 0;
    switch (t) {
        case tShortText: {
            std::uint8_t len;
            take(&len, 1);
            n = len;
            break;
        }
        case tLongText:
        case tUtf8Text:
        case tWideText:
            take(&n, 4);
            break;
        default:
            throw Tstreamerror(invalidvalue);
    }
    if (t == tWideText) {
        if (n < 0 || n > remaining() / 2) {
            p_ = end_;
            throw Tstreamerror(readerror);
        }
        QString s(n, Qt::Uninitialized);
        take(s.data(), 2 * std::int64_t{n});
        return s;
    }
    const QByteArray bytes = readraw(n);
    if (t == tUtf8Text) return QString::fromUtf8(bytes);
    QString s;
    s.reserve(bytes.size());
    for (char c : bytes) {
        const char32_t u = cp1252char(static_cast<std::uint8_t>(c));
        s.append(QChar(static_cast<char16_t>(u)));
    }
    return s;
}

QByteArray Tvaluereader::readraw(std::int64_t n) {
    if (n < 0 || n > remaining()) {
        p_ = end_;
        throw Tstreamerror(readerror);
    }
    QByteArray out(p_, static_cast<qsizetype>(n));
    p_ += n;
    return out;
}

}  // namespace stelk
