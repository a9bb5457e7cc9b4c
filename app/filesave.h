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
class QWidget;

namespace stelk {

class TWholeFiles {
public:
    TWholeFiles();
    ~TWholeFiles();  // discards whatever was not committed
    // Writes the content of one target to its temporary file; false (with
    // error() set) when that failed. The bytes go in pieces, each a step of
    // the work's progress (platform/workprogress.h); when Stop ends the
    // work meanwhile, the temporary file goes and the target stays.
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

// The bytes replace the file once they are all written; false after the
// failure was shown.
bool savefile(const QString& path, std::string_view bytes);
// The text that make returns (telling how far it is, platform/
// workprogress.h), encoded, replaces the file once written whole: making is
// the first four fifths of the work, writing the rest. False after the
// failure was shown.
bool savemade(const QString& path, const std::function<std::string()>& make);
// The text that produce hands to its sink in pieces, encoded as it comes
// and never held whole, replaces the file once complete; false after the
// failure was shown.
bool savetext(const QString& path, const std::function<void(const formats::TTextSink& sink)>& produce);
// The course of every writer of the main window (owner): write saves (0) or
// shows why not (1). A large save shows how far it is, from its first step,
// in a window captioned after the file, and Stop ends it (1, without a
// word) with every file on disk as it was.
int saving(QWidget* owner, const QString& path, const std::function<int()>& write);

// Writes all bytes to an open device and pushes them out of its buffer;
// on failure, the message for the user, else an empty text. A full disk is
// named as such.
QString writeWhole(QFileDevice& device, std::string_view bytes, const QString& path);

}  // namespace stelk
