// The typed-value stream of the settings and basket files: the bytes of
// each kind of value as the format tables give them, and how reading
// refuses what it does not expect.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "graph/grvaluestream.h"

using namespace stelk;

namespace {
QByteArray hex(const char* h) { return QByteArray::fromHex(h); }
}  // namespace

TEST(ValueStream, IntegersTakeTheSmallestForm) {
    struct {
        std::int64_t v;
        const char* bytes;
    } cases[] = {
        {2, "0202"},         {11, "020b"},         {-1, "02ff"},       {127, "027f"},
        {200, "03c800"},     {-129, "037fff"},     {255, "03ff00"},    {0xFF0000, "040000ff00"},
        {70000, "0470110100"}, {std::int64_t{1} << 40, "130000000000010000"},
    };
    for (const auto& c : cases) {
        Tvaluewriter w;
        w.writeinteger(c.v);
        EXPECT_EQ(w.bytes().toHex(), QByteArray(c.bytes)) << c.v;
        Tvaluereader r(w.bytes());
        EXPECT_EQ(r.readinteger(true), c.v);
        EXPECT_TRUE(r.atend());
    }
}

TEST(ValueStream, TextsByTheirEncodingAndLength) {
    struct {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {"", hex("1200000000")},
        {"Arial", hex("0605") + "Arial"},
        // UTF-8 when shorter than the UTF-16 form: "Température"; a lone
        // "é" is as long in both and goes as UTF-16.
        {QString::fromUtf8("Temp\xc3\xa9rature"), hex("140c000000") + "Temp\xc3\xa9rature"},
        {QString::fromUtf8("\xc3\xa9"), hex("1201000000e900")},
        {QString(300, 'a'), hex("0c2c010000") + QByteArray(300, 'a')},
        {QString::fromUtf8("\xe4\xb8\xad"), hex("12010000002d4e")},  // a CJK character: UTF-16
    };
    for (const auto& c : cases) {
        Tvaluewriter w;
        w.writetext(c.text);
        EXPECT_EQ(w.bytes().toHex(), c.bytes.toHex());
        Tvaluereader r(w.bytes());
        EXPECT_EQ(r.readtext(), c.text);
    }
    // 8-bit texts read as Windows-1252.
    Tvaluereader r(hex("060280e9"));
    EXPECT_EQ(r.readtext(), QString::fromUtf8("\xe2\x82\xac\xc3\xa9"));  // "€é"
}

TEST(ValueStream, ReadersRefuseOtherTagsAndShortData) {
    auto message = [](const QByteArray& bytes, auto read) -> std::string {
        Tvaluereader r(bytes);
        try {
            read(r);
        } catch (const Tstreamerror& e) {
            return e.what();
        }
        return "read";
    };
    const std::string invalid = "Invalid property value", shortread = "Stream read error";
    EXPECT_EQ(message(hex("09"), [](Tvaluereader& r) { r.readinteger(); }), invalid);
    EXPECT_EQ(message(hex("130100000000000000"), [](Tvaluereader& r) { r.readinteger(); }), invalid);
    EXPECT_EQ(message(hex("0f0000803f"), [](Tvaluereader& r) { r.readdouble(false); }), invalid);
    EXPECT_EQ(message(hex("0f0000803f"), [](Tvaluereader& r) { r.readdouble(true); }), "read");
    EXPECT_EQ(message(hex("0203"), [](Tvaluereader& r) { EXPECT_EQ(r.readdouble(false), 3); }), "read");
    EXPECT_EQ(message(hex("02"), [](Tvaluereader& r) { r.readbool(); }), invalid);
    EXPECT_EQ(message(hex("15000000"), [](Tvaluereader& r) { r.readdouble(true); }), shortread);
    EXPECT_EQ(message(hex("0605616263"), [](Tvaluereader& r) { r.readtext(); }), shortread);
    EXPECT_EQ(message(QByteArray(), [](Tvaluereader& r) { r.readbool(); }), shortread);
    EXPECT_EQ(message(hex("03"), [](Tvaluereader& r) { r.readsingle(); }), shortread);
}
