// The typed-value stream of the graph settings file and the basket file:
// a plain sequence of values, each a tag byte and its data, little-endian.
//
//   tag  value                data
//   2    integer -128..127    1 byte
//   3    integer -32768..     2 bytes
//   4    32-bit integer       4 bytes
//   19   64-bit integer       8 bytes
//   8/9  false / true         none
//   15   single               4 bytes IEEE 754
//   21   double               8 bytes IEEE 754
//   6    text                 1-byte length, 8-bit characters
//   12   text                 4-byte length, 8-bit characters
//   20   text                 4-byte length, UTF-8
//   18   text                 4-byte count of UTF-16 code units, UTF-16LE
//
// Writing: an integer takes the smallest of tags 2, 3, 4 that holds it, 19
// only beyond 32 bits. A text whose UTF-8 form is shorter than twice its
// UTF-16 length goes as UTF-8 (tag 20) when it has a byte of 128 or more,
// else as 8-bit text (12 from 256 bytes on, else 6); any other text, the
// empty one included, as UTF-16 (tag 18). Reading: 8-bit texts are
// Windows-1252; a value of another tag than the reader expects stops with
// "Invalid property value", the end of the bytes with "Stream read error".
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace stelk {

// Windows-1252: the character of a byte, and the byte of a character (false
// when the code page has none).
char32_t cp1252char(std::uint8_t byte);
bool cp1252byte(char32_t u, char& byte);

// Why a reading stopped: "Invalid property value" or "Stream read error".
class Tstreamerror : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
inline constexpr const char* invalidvalue = "Invalid property value";
inline constexpr const char* readerror = "Stream read error";

class Tvaluewriter {
public:
    void writeinteger(std::int64_t v);
    void writebool(bool v);
    void writesingle(float v);
    void writedouble(double v);
    void writetext(const QString& text);
    // Bytes without a tag (the picture of a bitmap block).
    void writeraw(const QByteArray& bytes);
    const QByteArray& bytes() const { return out_; }
    void reserve(qsizetype n) { out_.reserve(n); }

private:
    void put(const void* p, int n) { out_.append(static_cast<const char*>(p), n); }
    QByteArray out_;
};

class Tvaluereader {
public:
    // The reader keeps its own reference to the bytes (a shared copy, not a
    // deep one), so that it may be made from a temporary.
    explicit Tvaluereader(QByteArray bytes)
        : bytes_(std::move(bytes)), p_(bytes_.constData()), end_(bytes_.constData() + bytes_.size()) {}

    // Tags 2, 3 and 4; with wide also 19.
    std::int64_t readinteger(bool wide = false);
    // Tag 21, any integer tag (2, 3, 4, 19) and, with single, tag 15.
    double readdouble(bool single);
    // Tag 15 or any integer tag.
    float readsingle();
    bool readbool();
    // Tags 6, 12, 18 and 20.
    QString readtext();
    // n bytes without a tag.
    QByteArray readraw(std::int64_t n);

    std::int64_t remaining() const { return end_ - p_; }
    bool atend() const { return p_ == end_; }

private:
    std::uint8_t tag();
    void take(void* to, std::int64_t n);
    std::int64_t integerof(std::uint8_t tag);
    QByteArray bytes_;
    const char* p_;
    const char* end_;
};

}  // namespace stelk
