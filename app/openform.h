// Window lookup and the menu's handler pattern.
//
// `openform<K>(owner)` returns the last open window of class K (or of a class
// derived from K); when there is none it creates one owned by `owner`. Either
// way the window is brought to the front. A window that the user closed and
// that destroyed itself no longer counts, so the next command starts afresh
// with default options, while a command given to an open window reuses it.
//
// `openAndExecute<K>(owner, args...)` is what nearly every menu command does:
// openform, then `execute`. A window that is still computing (in a
// background task, or in a loop that lets the event loop run) must not be
// executed again: `execute` would free the data the computation is using.
// Such a window only comes to the front.
//
// How a window says it is busy: it has a public data member `processing`
// (bool, or anything that converts to bool such as std::atomic<bool>), set
// when a computation starts and cleared in its finishing step on every way
// out. The member is found at compile time, so frames that several windows
// derive from can declare it once.
//
// Window classes opened this way have a constructor taking the owner,
// `explicit K(QWidget* owner)`, and a public `execute`. They are separate
// windows even though the owner is their parent (the owner destroys them when
// it ends).
//
// This header uses Qt only, so lower layers can open their own windows too.
#pragma once

#include <QApplication>
#include <QVariant>
#include <QWidget>
#include <utility>

namespace stelk {

// Windows that report whether they are computing.
template <class K>
concept HasProcessingFlag = requires(const K& w) { static_cast<bool>(w.processing); };

template <class K>
bool windowIsProcessing(const K& w) {
    if constexpr (HasProcessingFlag<K>)
        return static_cast<bool>(w.processing);
    else
        return false;
}

namespace openform_detail {

// Creation order of the windows that openform made: the most recently
// created window of a class is "the last one" in the window list. Windows
// made elsewhere (the start-up windows) count as older than all of these.
inline constexpr const char* serialProperty = "stelkOpenformSerial";

inline qulonglong nextSerial() {
    static qulonglong serial = 0;
    return ++serial;
}

}  // namespace openform_detail

// Set on a window that the user closed but that lives on for a moment
// (until its computation has unwound): it no longer counts as open.
inline constexpr const char* closingProperty = "stelkClosing";

// The last open window of class K or a class derived from it, or null.
template <class K>
K* findform() {
    K* best = nullptr;
    qulonglong bestSerial = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        K* k = dynamic_cast<K*>(w);
        if (!k || w->property(closingProperty).toBool()) continue;
        const qulonglong s = w->property(openform_detail::serialProperty).toULongLong();
        if (!best || s >= bestSerial) {
            best = k;
            bestSerial = s;
        }
    }
    return best;
}

template <class K>
K* openform(QWidget* owner) {
    K* w = findform<K>();
    if (!w) {
        w = new K(owner);
        // A window, not a child control of its owner, whatever the class set.
        if (!w->isWindow()) w->setWindowFlag(Qt::Window, true);
        w->setProperty(openform_detail::serialProperty, openform_detail::nextSerial());
    }
    // Fronting a hidden window does nothing visible; its execute shows it.
    w->raise();
    if (w->isVisible()) w->activateWindow();
    return w;
}

template <class K, class... Args>
K* openAndExecute(QWidget* owner, Args&&... args) {
    K* w = openform<K>(owner);
    if (!windowIsProcessing(*w)) w->execute(std::forward<Args>(args)...);
    return w;
}

}  // namespace stelk
