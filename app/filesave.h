// Saving files whole. Every file of one save is first written to a
// temporary file beside its target; the targets are replaced only when all
// of them were written completely. A failed save (a full disk, a folder
// that refuses the file) leaves every previous file as it was, also when a
// save consists of several files that belong together.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "app/formats/textcodec.h"

class QFileDevice;
class QSaveFile;

namespace stelk {

class TWholeFiles {
public:
    TWholeFiles();
    ~TWholeFiles();  // discards whatever was not committed
    // Writes the content of one target to its temporary file; false (with
    // error() set) when that failed.
    bool add(const QString& path, std::string_view bytes);
    // The same for content made in pieces, never held whole: fill writes
    // them to the target it is given (and may begin again); false when fill
    // or a write failed.
    bool add(const QString& path, const std::function<bool(formats::TByteTarget& target)>& fill);
    // Replaces the targets; only after every add succeeded.
    bool commit();
    // The message for the user when add or commit failed.
    const QString& error() const { return error_; }

private:
    std::vector<std::unique_ptr<QSaveFile>> files_;
    QString error_;
};

// Writes all bytes to an open device and pushes them out of its buffer;
// on failure, the message for the user, else an empty text. A full disk is
// named as such.
QString writeWhole(QFileDevice& device, std::string_view bytes, const QString& path);

}  // namespace stelk
