// Objects of the registered classes: a script makes them with
// Class.Create(owner), reads and sets the members below and frees them.
// The value holds a guarded pointer, so an object that was freed (or closed
// with its owner) gives a run-time error instead of touching freed memory.
#include <QVariant>

#include "platform/scriptnodes.h"

namespace stelk::script {

namespace {

QWidget* widgetof(const TscriptValue& obj) {
    if (obj.kind() != TscriptKind::Object)
        throw TscriptError(QStringLiteral("A value of kind %1 has no members").arg(scriptkindname(obj.kind())));
    QWidget* w = obj.objectvalue().widget;
    if (!w) throw TscriptError(QStringLiteral("The %1 object has been freed").arg(obj.objectvalue().classname));
    return w;
}

[[noreturn]] void nomember(const TscriptValue& obj, const QString& member) {
    throw TscriptError(QStringLiteral("%1 has no member '%2'").arg(obj.objectvalue().classname, member));
}

// The text a control shows (button, label, check box, edit); a window's
// text is its title.
const char* textproperty(QWidget* w) { return w->isWindow() ? "windowTitle" : "text"; }

int intvalue(const TscriptValue& v) {
    const std::int64_t x = scripttoint(v);
    if (x < -1000000 || x > 1000000) throw TscriptError(QStringLiteral("%1 pixels is out of range").arg(x));
    return static_cast<int>(x);
}

}  // namespace

TscriptValue getmember(const TscriptValue& obj, const QString& member) {
    QWidget* w = widgetof(obj);
    const QString m = member.toLower();
    if (m == QLatin1String("left")) return TscriptValue(w->x());
    if (m == QLatin1String("top")) return TscriptValue(w->y());
    if (m == QLatin1String("width")) return TscriptValue(w->width());
    if (m == QLatin1String("height")) return TscriptValue(w->height());
    if (m == QLatin1String("visible")) return TscriptValue(!w->isHidden());
    if (m == QLatin1String("caption") || m == QLatin1String("text")) {
        const QVariant v = w->property(textproperty(w));
        if (!v.isValid()) nomember(obj, member);
        return TscriptValue(v.toString());
    }
    if (m == QLatin1String("checked")) {
        const QVariant v = w->property("checked");
        if (!v.isValid() || !w->property("checkable").toBool()) nomember(obj, member);
        return TscriptValue(v.toBool());
    }
    nomember(obj, member);
}

void setmember(const TscriptValue& obj, const QString& member, const TscriptValue& v) {
    QWidget* w = widgetof(obj);
    const QString m = member.toLower();
    if (m == QLatin1String("left")) return w->move(intvalue(v), w->y());
    if (m == QLatin1String("top")) return w->move(w->x(), intvalue(v));
    if (m == QLatin1String("width")) return w->resize(std::max(0, intvalue(v)), w->height());
    if (m == QLatin1String("height")) return w->resize(w->width(), std::max(0, intvalue(v)));
    if (m == QLatin1String("visible")) return w->setVisible(scripttobool(v));
    if (m == QLatin1String("caption") || m == QLatin1String("text")) {
        if (!w->property(textproperty(w)).isValid()) nomember(obj, member);
        w->setProperty(textproperty(w), scripttostring(v));
        return;
    }
    if (m == QLatin1String("checked")) {
        if (!w->property("checkable").toBool()) nomember(obj, member);
        w->setProperty("checked", scripttobool(v));
        return;
    }
    nomember(obj, member);
}

void callmember(const TscriptValue& obj, const QString& member, std::vector<TscriptValue>& args) {
    if (member.compare(QLatin1String("free"), Qt::CaseInsensitive) == 0) {
        if (!args.empty()) throw TscriptError(QStringLiteral("Free takes no arguments"));
        // Freeing an object twice, or one freed with its owner, does nothing.
        if (obj.kind() == TscriptKind::Object) {
            if (QWidget* w = obj.objectvalue().widget) delete w;
            return;
        }
        widgetof(obj);
    }
    widgetof(obj);
    throw TscriptError(QStringLiteral("%1 has no method '%2'").arg(obj.objectvalue().classname, member));
}

TscriptValue construct(const ClassDef& cls, const TscriptValue& owner) {
    QWidget* parent = nullptr;
    if (!owner.isempty()) parent = widgetof(owner);
    QWidget* w = cls.create(parent);
    if (!w) throw TscriptError(QStringLiteral("%1 could not be created").arg(cls.name));
    return TscriptValue::makeobject(w, cls.name);
}

}  // namespace stelk::script
