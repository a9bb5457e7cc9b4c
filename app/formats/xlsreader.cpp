#include "app/formats/xlsreader.h"

#include <fcntl.h>
#include <freexl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <algorithm>

#if defined(__SANITIZE_ADDRESS__)
#define STELK_SANITIZER_CHILD
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STELK_SANITIZER_CHILD
#endif
#endif
#ifdef STELK_SANITIZER_CHILD
#include <sanitizer/common_interface_defs.h>
#endif

#include "app/formats/biffrecords.h"
#include "app/formats/compounddoc.h"
#include "app/formats/document.h"
#include "app/formats/workbookdates.h"
#include "numlib/nlmessage.h"

namespace stelk::formats {

namespace {

// FreeXL reads workbooks by file name; the bytes are handed to it as an
// anonymous file in memory (or, where there is none, a temporary file that
// is gone once closed), named through the process's file descriptors.
class TAnonymousFile {
public:
    explicit TAnonymousFile(std::string_view bytes) {
        fd_ = memfd_create("stelk-workbook", MFD_CLOEXEC);
        if (fd_ < 0) {
            temp_ = std::tmpfile();
            if (temp_) fd_ = fileno(temp_);
        }
        if (fd_ < 0) throw StelkError("The workbook could not be read: no temporary file could be made.");
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw StelkError("The workbook could not be read: there is no room for a temporary copy.");
            done += static_cast<std::size_t>(n);
        }
    }
    ~TAnonymousFile() {
        if (temp_)
            std::fclose(temp_);
        else if (fd_ >= 0)
            ::close(fd_);
    }
    TAnonymousFile(const TAnonymousFile&) = delete;
    TAnonymousFile& operator=(const TAnonymousFile&) = delete;
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_ = -1;
    std::FILE* temp_ = nullptr;
};

const char* const kDamaged = "The workbook is damaged and cannot be read.";
// The most sheets the child names, and the longest name it hands on (a
// spreadsheet program allows 31 characters).
constexpr std::uint32_t kMostSheets = 65535;
constexpr std::uint32_t kLongestName = 1024;
// Faults of the workbook that FreeXL has no code for.
constexpr int kPassword = 1;
constexpr int kNoWorksheet = 2;
constexpr int kUnparsed = 3;

// The user's words for what was found wrong.
std::string xlsFault(int code) {
    switch (code) {
        case kPassword:
            return "The workbook is protected by a password and cannot be read. Save it without the password in a "
                   "spreadsheet program, then open it here.";
        case kNoWorksheet:
            return "The workbook holds no worksheet.";
        case FREEXL_INSUFFICIENT_MEMORY:
            return kTooLarge;
        case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
            return "The file is a compound document that holds no Excel workbook.";
        default:
            return kDamaged;
    }
}

// ---- The child: FreeXL, and the cells written to a pipe --------------------------------
//
// Messages: first 'S', then the extent of the filled cells (one past the
// last column and row, 32 bits each) and their number (64 bits), then the
// number of sheets (32 bits) and each sheet's name (its length, 32 bits,
// and its UTF-8 bytes); then for
// each filled cell, row by row, 'C', then row, column and length (32 bits
// each) and the text; 'D' at the end. All in the machine's order. 'E' and a
// fault code instead where the child fails.

void writeAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) _exit(1);  // the parent has given up
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

// The messages go out in pieces of this size: a write, and the parent's
// wake-up and read, for each of the millions of small messages of a large
// worksheet cost many times the reading itself.
constexpr std::size_t kChildPiece = 64 << 10;
std::string childPending;

void putAll(int fd, const void* data, std::size_t n) {
    childPending.append(static_cast<const char*>(data), n);
    if (childPending.size() < kChildPiece) return;
    writeAll(fd, childPending.data(), childPending.size());
    childPending.clear();
}

[[noreturn]] void endChild(int fd, char tag, std::int32_t code = 0) {
    putAll(fd, &tag, 1);
    if (tag == 'E') putAll(fd, &code, sizeof code);
    writeAll(fd, childPending.data(), childPending.size());
    // No exit handlers: the child holds a copy of the whole program.
    _exit(0);
}

std::string cellText(const FreeXL_CellValue& v, char mark) {
    switch (v.type) {
        case FREEXL_CELL_INT:
            return std::to_string(v.value.int_value);
        case FREEXL_CELL_DOUBLE:
            // A number that is not finite is no value a sheet shows.
            return std::isfinite(v.value.double_value) ? formatGeneral(v.value.double_value, mark) : std::string();
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
            return v.value.text_value ? v.value.text_value : "";
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
            return v.value.text_value ? isoDateText(v.value.text_value) : "";
        default:
            return std::string();
    }
}

// Whether cellText gives the cell a text, without making one: the extent
// is counted before the first cell goes out.
bool holdsText(const FreeXL_CellValue& v, char mark) {
    switch (v.type) {
        case FREEXL_CELL_INT:
            return true;
        case FREEXL_CELL_DOUBLE:
            return std::isfinite(v.value.double_value);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
            return v.value.text_value && *v.value.text_value;
        default:
            return !cellText(v, mark).empty();
    }
}

#ifdef STELK_FUZZING
// A fault planted in the child, so that the fuzz step can show that it
// sees one: "abort" ends the child by a signal, "overread" makes it read
// past a buffer as FreeXL once did, which the address sanitizer reports.
void plantedFault() {
    const char* kind = std::getenv("STELK_FUZZ_CHILD_FAULT");
    if (!kind) return;
    if (std::strcmp(kind, "abort") == 0) std::abort();
    if (std::strcmp(kind, "overread") == 0) {
        const char field[8] = {};
        const volatile std::size_t past = 64;
        const int sink = ::open("/dev/null", O_WRONLY);
        if (::write(sink, field, past) < 0) _exit(1);
    }
}
#endif

[[noreturn]] void readInChild(const std::string& path, char mark, int out) {
    // A fault in FreeXL ends the child quietly: the parent tells the user.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::signal(sig, SIG_DFL);
#ifdef STELK_SANITIZER_CHILD
    // Under the sanitizers (tests, fuzzing) the program's own handler of
    // their findings would report the child's end as its own.
    __sanitizer_set_death_callback(nullptr);
#endif
#ifdef STELK_FUZZING
    plantedFault();
#endif
    const void* h = nullptr;
    const int opened = freexl_open(path.c_str(), &h);
    if (opened != FREEXL_OK) endChild(out, 'E', opened);
    // A record FreeXL cannot parse ends its reading with no workbook and no
    // fault code: the workbook is damaged, which is not the same as one
    // that holds no worksheet.
    if (!h) endChild(out, 'E', kUnparsed);
    unsigned int info = 0;
    if (freexl_get_info(h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        endChild(out, 'E', kPassword);
    if (freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &info) != FREEXL_OK || info == 0) endChild(out, 'E', kNoWorksheet);
    // FreeXL numbers the sheets it names in 16 bits.
    const std::uint32_t sheets = std::min<unsigned int>(info, kMostSheets);
    int rc = freexl_select_active_worksheet(h, 0);
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (rc == FREEXL_OK) rc = freexl_worksheet_dimensions(h, &rows, &cols);
    if (rc != FREEXL_OK) endChild(out, 'E', rc);
    // A sheet of no columns holds no cells, however many rows it declares
    // (billions, uncounted by the check of its size).
    if (cols == 0) rows = 0;
    // The extent of the cells that hold a text, whatever the worksheet's
    // dimension record declares around them.
    std::uint32_t extent[2] = {0, 0};  // columns, rows
    std::uint64_t filled = 0;
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK) endChild(out, 'E', FREEXL_ILLEGAL_CELL_ROW_COL);
            if (!holdsText(v, mark)) continue;
            ++filled;
            extent[0] = std::max<std::uint32_t>(extent[0], c + 1u);
            extent[1] = r + 1;
        }
    putAll(out, "S", 1);
    putAll(out, extent, sizeof extent);
    putAll(out, &filled, sizeof filled);
    putAll(out, &sheets, sizeof sheets);
    for (std::uint32_t k = 0; k < sheets; ++k) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(h, static_cast<unsigned short>(k), &name) != FREEXL_OK || !name) name = "";
        const std::uint32_t length = static_cast<std::uint32_t>(std::min<std::size_t>(std::strlen(name), kLongestName));
        putAll(out, &length, sizeof length);
        putAll(out, name, length);
    }
    for (unsigned int r = 0; r < extent[1]; ++r)
        for (unsigned short c = 0; c < extent[0]; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK) endChild(out, 'E', FREEXL_ILLEGAL_CELL_ROW_COL);
            const std::string text = cellText(v, mark);
            if (text.empty()) continue;
            const std::uint32_t head[3] = {r, c, static_cast<std::uint32_t>(text.size())};
            putAll(out, "C", 1);
            putAll(out, head, sizeof head);
            putAll(out, text.data(), text.size());
        }
    endChild(out, 'D');
}

// ---- The parent: the child's messages, with a deadline -----------------------------

// A child that sends nothing for this long is looping on a damaged file.
constexpr int kIdleMillis = 30000;

class TChild {
public:
    TChild(pid_t pid, int in) : pid_(pid), in_(in) {}
    ~TChild() {
        ::close(in_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    // Waits for the child, which has closed its end of the pipe, and gives
    // how it ended (as waitpid tells).
    int end() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = 0;
        return status;
    }

    // Appends what the child has sent next to buf: the number of bytes, 0
    // once the child has closed its end, -1 when it fell silent or the pipe
    // failed.
    long readSome(std::string& buf) {
        constexpr std::size_t kChunk = 64 << 10;
        while (true) {
            pollfd p{in_, POLLIN, 0};
            const int ready = ::poll(&p, 1, kIdleMillis);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return -1;
            const std::size_t had = buf.size();
            buf.resize(had + kChunk);
            const ssize_t n = ::read(in_, buf.data() + had, kChunk);
            buf.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
            if (n < 0 && errno == EINTR) continue;
            return n < 0 ? -1 : static_cast<long>(n);
        }
    }

private:
    pid_t pid_;
    int in_;
};

}  // namespace

// The child's messages as they come: a window of what it sent that is
// read from the front and refilled at the back, never the whole of it.
struct TBinaryWorkbookCells::TChannel {
    TChild child;
    std::string buf;
    std::size_t pos = 0;
    bool closed = false;  // the child closed its end: what buf holds is all

    TChannel(pid_t pid, int in) : child(pid, in) {}

    // At least n bytes ready from pos on; false when the child ended or
    // fell silent first.
    bool want(std::size_t n) {
        while (buf.size() - pos < n) {
            if (closed) return false;
            if (pos > 0) {
                buf.erase(0, pos);
                pos = 0;
            }
            const long got = child.readSome(buf);
            if (got < 0) return false;
            if (got == 0) closed = true;
        }
        return true;
    }
    template <class T>
    bool take(T& v) {
        if (!want(sizeof v)) return false;
        std::memcpy(&v, buf.data() + pos, sizeof v);
        pos += sizeof v;
        return true;
    }
    // After the end message nothing more comes.
    bool ended() { return !want(1); }

    // The child is done with (its end message, a fault it sent, or its
    // messages broke off): the user is told no more than message, but for
    // the fuzz programs a child that did not end of its own accord is a
    // finding, and crashing here makes libFuzzer keep the input.
    void finish() {
#ifdef STELK_FUZZING
        while (!closed && child.readSome(buf) > 0) buf.clear(), pos = 0;
        const int status = child.end();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            if (WIFSIGNALED(status))
                std::fprintf(stderr, "The workbook reading child was ended by signal %d.\n", WTERMSIG(status));
            else
                std::fprintf(stderr, "The workbook reading child exited with status %d.\n", WEXITSTATUS(status));
            std::abort();
        }
#endif
    }
    [[noreturn]] void fail(const std::string& message) {
        finish();
        throw StelkError(message);
    }
    // A fault the child sent, or the end of its messages where more was due.
    [[noreturn]] void failWith(char tag) {
        std::int32_t code = 0;
        if (tag == 'E' && take(code)) fail(xlsFault(code));
        fail(kDamaged);
    }
};

std::string binaryWorkbookFault(std::string_view bytes) {
    std::string stream;
    const TStreamFound found = workbookStream(bytes, stream);
    if (found == TStreamFound::Missing) return xlsFault(FREEXL_BIFF_WORKBOOK_NOT_FOUND);
    if (found == TStreamFound::Damaged) return kDamaged;
    // FreeXL reads what the records say without asking whether they hold
    // it: a workbook on which it would read beyond a record never reaches it.
    const TBiffSurvey survey = surveyRecords(stream);
    if (survey.damaged) return kDamaged;
    if (survey.password) return xlsFault(kPassword);
    // A table of shared strings that FreeXL gives up on leaves it no
    // worksheet: the damage is named here instead.
    const std::string damagedString = "The workbook's table of shared strings is damaged: its string number " +
                                      std::to_string(survey.faultyString);
    switch (survey.stringFault) {
        case TBiffSurvey::TStringFault::None:
            break;
        case TBiffSurvey::TStringFault::TooMany:
            return "The workbook's table of shared strings announces " + std::to_string(survey.stringCount) +
                   " strings, more than the " + std::to_string(kMostSharedStrings) + " that can be read.";
        case TBiffSurvey::TStringFault::Empty:
            return damagedString + " is empty, which the format does not allow, and the table cannot be read.";
        case TBiffSurvey::TStringFault::CutShort:
            return damagedString + " goes on in a record that ends before it does, and the table cannot be read.";
        case TBiffSurvey::TStringFault::HalfCharacter:
            return damagedString +
                   " holds half of a two-part character (a lone UTF-16 surrogate), and the table cannot be read.";
    }
    // FreeXL lays out every cell that the worksheets declare as soon as it
    // opens a workbook, so a workbook whose sheets could not fit is refused
    // before it gets there.
    try {
        TReadLimits(bytes.size()).checkCells(survey.declaredCells);
    } catch (const StelkError& e) {
        return e.what();
    }
    return std::string();
}

TBinaryWorkbookCells::TBinaryWorkbookCells(std::string_view bytes, char decimalMark) {
    const std::string fault = binaryWorkbookFault(bytes);
    if (!fault.empty()) throw StelkError(fault);
    {
        // The child has the file open once it runs; the parent's copy goes.
        const TAnonymousFile file(bytes);
        const std::string path = file.path();
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw StelkError("The workbook could not be read: no pipe could be made.");
        const pid_t pid = ::fork();
        if (pid < 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            throw StelkError("The workbook could not be read: no process could be started.");
        }
        if (pid == 0) {
            ::close(fds[0]);
            readInChild(path, decimalMark, fds[1]);
        }
        ::close(fds[1]);
        channel_ = std::make_unique<TChannel>(pid, fds[0]);
    }
    TChannel& c = *channel_;
    char tag = 0;
    std::uint32_t extent[2] = {0, 0};
    std::uint64_t filled = 0;
    if (!c.take(tag) || tag != 'S' || !c.take(extent) || !c.take(filled)) c.failWith(tag);
    // An extent beyond any sheet, or more cells than it spans, is no
    // message of a sound child.
    constexpr std::uint32_t kMost = std::numeric_limits<int>::max();
    if (extent[0] > kMost || extent[1] > kMost ||
        static_cast<double>(filled) > static_cast<double>(extent[0]) * static_cast<double>(extent[1]) ||
        (filled > 0) != (extent[0] > 0 && extent[1] > 0))
        c.fail(kDamaged);
    cols_ = static_cast<int>(extent[0]);
    rows_ = static_cast<int>(extent[1]);
    filled_ = static_cast<long long>(filled);
    std::uint32_t sheets = 0;
    if (!c.take(sheets) || sheets == 0 || sheets > kMostSheets) c.fail(kDamaged);
    names_.reserve(sheets);
    for (std::uint32_t k = 0; k < sheets; ++k) {
        std::uint32_t length = 0;
        if (!c.take(length) || length > kLongestName || !c.want(length)) c.fail(kDamaged);
        names_.emplace_back(c.buf, c.pos, length);
        c.pos += length;
    }
}

TBinaryWorkbookCells::~TBinaryWorkbookCells() = default;

bool TBinaryWorkbookCells::next(TWorkbookCell& cell) {
    if (!channel_) return false;
    TChannel& c = *channel_;
    char tag = 0;
    if (!c.take(tag)) c.failWith(tag);
    if (tag == 'D') {
        // Every cell counted came, and nothing follows.
        if (sent_ != filled_ || !c.ended()) c.fail(kDamaged);
        c.finish();
        channel_.reset();
        return false;
    }
    std::uint32_t head[3];
    if (tag != 'C' || !c.take(head) || !c.want(head[2])) c.failWith(tag);
    // In the extent counted, and after the cell before: what the sheet was
    // laid out for.
    const long long row = head[0], col = head[1];
    const bool inOrder = sent_ == 0 || row > lastRow_ || (row == lastRow_ && col > lastCol_);
    if (row >= rows_ || col >= cols_ || !inOrder || sent_ == filled_) c.fail(kDamaged);
    ++sent_;
    lastRow_ = row;
    lastCol_ = col;
    cell.col = static_cast<int>(col);
    cell.row = static_cast<int>(row);
    cell.text.assign(c.buf, c.pos, head[2]);
    c.pos += head[2];
    return true;
}

std::vector<TWorkbookCell> binaryWorkbookCells(std::string_view bytes, char decimalMark) {
    TBinaryWorkbookCells book(bytes, decimalMark);
    std::vector<TWorkbookCell> cells;
    for (TWorkbookCell cell; book.next(cell);) cells.push_back(std::move(cell));
    return cells;
}

}  // namespace stelk::formats
