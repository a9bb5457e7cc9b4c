// One computation off the interface thread, as the windows that compute in
// the background run it: the work runs as one task on the global thread
// pool and never touches a control; when it is done, one finishing step
// is handed to the interface thread. The
// finishing step always runs, also when the work threw: it then receives
// the error's text, so a window can never stay busy for good.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace stelk {

// context: the window; if it is gone when the work ends, the finishing step
// is dropped.
void runbackground(QObject* context, std::function<void()> work, std::function<void(const QString& error)> finish);

}  // namespace stelk
