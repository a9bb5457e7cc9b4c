// Files that are read whole and are small by nature: the companions of a
// data file (a dictionary, a depth file), image symbols, settings, baskets
// and scripts. Each is read into memory of its own size, never into a
// buffer of the most it may hold: a buffer of the limit asks the system for
// that much address space at once, which a machine with strict accounting
// of memory (or a process under an address-space limit) refuses even for a
// file of a hundred bytes.
#pragma once

#include <QByteArray>
#include <QString>
#include <string>

namespace stelk {

enum class TSmallFileRead {
    Read,        // bytes holds the whole file
    Missing,     // there is no such file
    NotRegular,  // a folder, FIFO or device: opening it could block the program
    TooLarge,    // more than the limit (on disk, or by the time it was read)
    Failed,      // the file could not be opened or read
};

// Reads the regular file at path, of at most limit bytes, whole into bytes.
// error, when given, receives the system's reason for Missing and Failed.
TSmallFileRead readsmallfile(const QString& path, qint64 limit, QByteArray& bytes, QString* error = nullptr);
// The same into a string, for readers that take the bytes as they are.
TSmallFileRead readsmallfile(const QString& path, qint64 limit, std::string& bytes, QString* error = nullptr);

}  // namespace stelk
