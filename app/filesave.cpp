#include "app/filesave.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dialogs.h"
#include "platform/eventloop.h"
#include "platform/progresswindow.h"
#include "platform/workprogress.h"

#if defined(__linux__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <thread>
#endif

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
    // In pieces, each a step of the saving's progress.
    return add(path, [bytes](formats::TByteTarget& target) {
        constexpr std::size_t kPiece = std::size_t(4) << 20;
        for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
            if (!target.write(bytes.substr(at, kPiece))) return false;
            reportprogress(static_cast<double>(std::min(bytes.size(), at + kPiece)) / static_cast<double>(bytes.size()));
        }
        // A Stop asked at the last report still leaves the file as it was.
        reportprogress(1);
        return true;
    });
}

namespace {

// A temporary file as a target for pieces; the first failure is kept.
class TSaveTarget final : public formats::TByteTarget {
public:
    TSaveTarget(QSaveFile& file, const QString& path) : file_(file), path_(path) {}
    bool write(std::string_view bytes) override {
        if (!error_.isEmpty()) return false;
        errno = 0;
        const auto size = static_cast<qint64>(bytes.size());
        if (file_.write(bytes.data(), size) != size) error_ = failure(path_, errno, file_.errorString());
        else startWriteBack();
        return error_.isEmpty();
    }
    bool restart() override {
        if (!error_.isEmpty()) return false;
        errno = 0;
        if (!file_.flush() || !file_.seek(0) || !file_.resize(0)) error_ = failure(path_, errno, file_.errorString());
        sent_ = 0;
        return error_.isEmpty();
    }
    // The bytes pushed out of the device's buffer.
    bool finish() {
        if (!error_.isEmpty()) return false;
        errno = 0;
        if (!file_.flush() || file_.error() != QFileDevice::NoError) error_ = failure(path_, errno, file_.errorString());
        return error_.isEmpty();
    }
    const QString& error() const { return error_; }

private:
    // The save is made durable before the file replaces its target; the
    // disk is asked to take each few megabytes as they come, so that it
    // writes while the rest of the text is still being made and the final
    // wait is short.
    void startWriteBack() {
#if defined(__linux__)
        const qint64 at = file_.pos();
        if (at - sent_ < kWriteBackStep) return;
        if (!file_.flush()) return;
        ::sync_file_range(file_.handle(), sent_, at - sent_, SYNC_FILE_RANGE_WRITE);
        sent_ = at;
#endif
    }
    static constexpr qint64 kWriteBackStep = qint64(4) << 20;
    QSaveFile& file_;
    QString path_;
    QString error_;
    qint64 sent_ = 0;
};

}  // namespace

bool TWholeFiles::add(const QString& path, const std::function<bool(formats::TByteTarget& target)>& fill) {
    auto file = std::make_unique<QSaveFile>(path);
    errno = 0;
    if (!file->open(QIODevice::WriteOnly)) {
        error_ = failure(path, errno, file->errorString());
        return false;
    }
    TSaveTarget target(*file, path);
    const bool filled = fill(target);
    target.finish();
    error_ = target.error();
    // A fill that stopped without a write error of its own still leaves
    // the target unwritten.
    if (error_.isEmpty() && !filled) error_ = failure(path, 0, QStringLiteral("The content could not be made."));
    files_.push_back(std::move(file));
    return error_.isEmpty();
}

namespace {

// Replacing a large file frees the old one's blocks within the rename, which
// then takes about as long as writing the new one did. The old file is held
// open across the rename, so that it is freed only when that handle closes,
// on a thread of its own: the save is complete without waiting for it.
class TOldFile {
public:
    explicit TOldFile(const QString& path) {
#if defined(__linux__)
        // Only a large regular file; opening anything else (a pipe, a
        // device) could wait or act.
        const QByteArray name = QFile::encodeName(path);
        struct stat st;
        if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < kLarge) return;
        fd_ = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) release();
#else
        (void)path;
#endif
    }
    ~TOldFile() {
#if defined(__linux__)
        if (fd_ >= 0) std::thread([fd = fd_] { ::close(fd); }).detach();
#endif
    }
    TOldFile(const TOldFile&) = delete;
    TOldFile& operator=(const TOldFile&) = delete;

private:
#if defined(__linux__)
    void release() {
        ::close(fd_);
        fd_ = -1;
    }
    static constexpr off_t kLarge = off_t(1) << 20;
    int fd_ = -1;
#endif
};

}  // namespace

bool TWholeFiles::commit() {
    if (!error_.isEmpty()) return false;
    for (auto& f : files_) {
        const TOldFile old(f->fileName());
        errno = 0;
        if (!f->commit()) {
            error_ = failure(f->fileName(), errno, f->errorString());
            return false;
        }
    }
    files_.clear();
    return true;
}

bool savefile(const QString& path, std::string_view bytes) {
    TWholeFiles file;
    if (file.add(path, bytes) && file.commit()) return true;
    showError(file.error());
    return false;
}

bool savemade(const QString& path, const std::function<std::string()>& make) {
    std::string bytes;
    {
        const TProgressPart making(0, 0.8);
        bytes = formats::encodeText(make());
    }
    const TProgressPart writing(0.8, 1);
    return savefile(path, bytes);
}

bool savetext(const QString& path, const std::function<void(const formats::TTextSink& sink)>& produce) {
    TWholeFiles file;
    bool saved =
        file.add(path, [&](formats::TByteTarget& target) { return formats::writeEncoded(target, produce); });
    // A Stop asked at the last report still leaves the file as it was.
    if (saved) reportprogress(1);
    saved = saved && file.commit();
    if (!saved) showError(file.error());
    return saved;
}

int saving(QWidget* owner, const QString& path, const std::function<int()>& write) {
    try {
        const TWorkProgress progress(owner, "Saving " + QFileInfo(path).fileName());
        return write();
    } catch (const ComputationStopped&) {
        return 1;
    }
}

}  // namespace stelk
