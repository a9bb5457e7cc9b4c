// The application object. An exception that escapes an event handler is
// caught here and shown as an error message; the program keeps running and
// the document stays as it was, since every command changes the sheet only
// after its work has succeeded.
#pragma once

#include <QApplication>

namespace stelk {

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace stelk
