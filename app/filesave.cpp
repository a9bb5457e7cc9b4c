#include "app/filesave.h"

#include <QDir>
#include <QSaveFile>
#include <cerrno>
#include <cstring>

namespace stelk {

namespace {

bool diskFull(int error) {
#ifdef EDQUOT
    if (error == EDQUOT) return true;
#endif
    return error == ENOSPC;
}

QString failure(const QString& path, int error, const QString& deviceText) {
    const QString name = QDir::toNativeSeparators(path);
    if (diskFull(error)) return "The disk is full. \"" + name + "\" could not be saved.";
    // The device's own text is "Unknown error" after a short write; the
    // system's text says more.
    QString why = deviceText;
    if (error != 0 && (why.isEmpty() || why == "Unknown error")) why = QString::fromLocal8Bit(std::strerror(error));
    return "Cannot create file \"" + name + "\". " + why;
}

}  // namespace

QString writeWhole(QFileDevice& device, std::string_view bytes, const QString& path) {
    // A write that stops short leaves errno as the system set it; the
    // device itself reports no error then.
    errno = 0;
    const auto size = static_cast<qint64>(bytes.size());
    if (device.write(bytes.data(), size) != size) return failure(path, errno, device.errorString());
    errno = 0;
    if (!device.flush() || device.error() != QFileDevice::NoError) return failure(path, errno, device.errorString());
    return QString();
}

TWholeFiles::TWholeFiles() = default;

TWholeFiles::~TWholeFiles() {
    for (auto& f : files_) f->cancelWriting();
}

bool TWholeFiles::add(const QString& path, std::string_view bytes) {
    auto file = std::make_unique<QSaveFile>(path);
    errno = 0;
    if (!file->open(QIODevice::WriteOnly)) {
        error_ = failure(path, errno, file->errorString());
        return false;
    }
    error_ = writeWhole(*file, bytes, path);
    files_.push_back(std::move(file));
    return error_.isEmpty();
}

bool TWholeFiles::commit() {
    if (!error_.isEmpty()) return false;
    for (auto& f : files_) {
        errno = 0;
        if (!f->commit()) {
            error_ = failure(f->fileName(), errno, f->errorString());
            return false;
        }
    }
    files_.clear();
    return true;
}

}  // namespace stelk
