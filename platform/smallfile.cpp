#include "platform/smallfile.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace stelk {

namespace {

// Bytes is a QByteArray or a std::string: both are laid out with resize and
// written through data.
template <class Bytes>
TSmallFileRead readinto(const QString& path, qint64 limit, Bytes& bytes, QString* error) {
    bytes.clear();
    const QFileInfo info(path);
    QFile file(path);
    const auto failed = [&](TSmallFileRead why) {
        if (error) *error = file.errorString();
        bytes.clear();
        return why;
    };
    if (!info.exists()) {
        file.open(QIODevice::ReadOnly);  // for the system's word for it
        return failed(TSmallFileRead::Missing);
    }
    if (!info.isFile()) return TSmallFileRead::NotRegular;
    if (info.size() > limit) return TSmallFileRead::TooLarge;
    if (!file.open(QIODevice::ReadOnly)) return failed(TSmallFileRead::Failed);
    // QIODevice::read(n) lays out n bytes before it reads: the room is the
    // file's own and one byte more, which tells a file that grew since it
    // was looked at; such a file is read on, the room growing as arrays
    // do, up to one byte past the limit.
    constexpr qint64 kPiece = qint64(64) << 10;
    qint64 room = info.size() + 1, got = 0;
    bytes.resize(static_cast<std::size_t>(room));
    for (;;) {
        const qint64 n = file.read(bytes.data() + got, room - got);
        if (n < 0) return failed(TSmallFileRead::Failed);
        got += n;
        if (n == 0 || got > limit) break;
        if (got == room) {
            room = std::min(room + std::max(kPiece, room / 2), limit + 1);
            bytes.resize(static_cast<std::size_t>(room));
        }
    }
    bytes.resize(static_cast<std::size_t>(got));
    if (got > limit) {
        bytes.clear();
        return TSmallFileRead::TooLarge;
    }
    return TSmallFileRead::Read;
}

}  // namespace

TSmallFileRead readsmallfile(const QString& path, qint64 limit, QByteArray& bytes, QString* error) {
    return readinto(path, limit, bytes, error);
}

TSmallFileRead readsmallfile(const QString& path, qint64 limit, std::string& bytes, QString* error) {
    return readinto(path, limit, bytes, error);
}

}  // namespace stelk
