#include "platform/graphtype.h"

#include <QFontDatabase>
#include <mutex>

// The font files are compiled into this library; a static library's
// resources register only when asked by name.
static void initgraphtype() {
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(fonts); });
}

namespace stelk {

namespace {

const char* const styles[] = {"Regular", "Bold", "Italic", "BoldItalic"};

QString shippedfile(const char* style) { return QStringLiteral(":/fonts/StelkSans-%1.ttf").arg(QLatin1String(style)); }

}  // namespace

QString owntypename() { return QStringLiteral("Arial"); }

QString owntypefamily() { return QStringLiteral("Stelk Sans"); }

bool registergraphtype() {
    // Once for the program's run: a second registration of the same files
    // would add the family's faces again. A render on a pool thread that
    // came first waits here for the registration.
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [] {
        initgraphtype();
        registered = true;
        for (const char* style : styles)
            if (QFontDatabase::addApplicationFont(shippedfile(style)) < 0) registered = false;
    });
    return registered;
}

bool isowntype(const QString& name) {
    const QString n = name.trimmed();
    return n.isEmpty() || n.compare(owntypename(), Qt::CaseInsensitive) == 0 ||
           n.compare(owntypefamily(), Qt::CaseInsensitive) == 0;
}

QFont graphfont(const QString& name) {
    if (!isowntype(name)) return QFont(name);
    registergraphtype();
    QFont f(owntypefamily());
    // The platform's hinting follows the machine's settings, and full
    // hinting moves the glyphs' advances; light hinting leaves them as the
    // face gives them, and is what most desktops use.
    f.setHintingPreference(QFont::PreferVerticalHinting);
    return f;
}

QStringList graphfontchoices() {
    QStringList out = QFontDatabase::families();
    out.removeAll(owntypefamily());
    if (!out.contains(owntypename(), Qt::CaseInsensitive)) out << owntypename();
    out.sort(Qt::CaseInsensitive);
    return out;
}

QString owntypefile() {
    initgraphtype();
    return shippedfile(styles[0]);
}

}  // namespace stelk
