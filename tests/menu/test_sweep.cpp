// The hostile-input sweep: every enabled command of the menu runs from its
// menu row, through its window's ordinary Compute path, on sheets that a
// user could make by mistake: an empty selection, one row, text in numeric
// cells, a column of missing values, a constant column, values of +-1e308,
// values near the smallest double, and a random table of 2,000 rows and 200
// columns. A window whose data need a layout of their own (landmarks,
// outlines, taxa by sections, sequences, trees) gets a small valid sheet of
// that layout, and the same faults are injected into it.
//
// A case fails on a crash (the process dies and names the case), on a
// computation that neither ends nor stops at its limit, on a modal window
// that would block, on a number that is not finite or a bare library text
// in what the window shows or says, on a wrong reason (values out of range
// named on a sheet that holds none, no spread named for values that differ
// or for a column without values), on anything said after a refusal of the
// values, and on a number box the layout does not answer (the command would
// end there unseen). A computation that runs into the limit is
// stopped as the user stops it, and must then end promptly.
//
// The longest pause of the event loop is printed for every command; it is
// not asserted, as timings on a shared machine are noisy.
//
// A new window is covered by the sweep as soon as its menu row has a
// function; when its data need a layout of their own, add that layout to
// `layouts` in support/sweeplayouts.h.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <unistd.h>

#include "app/mainUnit.h"
#include "forms/analysisForm.h"
#include "forms/mixeddistForm.h"
#include "forms/valuerange.h"
#include "menu/mainMenu.h"
#include "menu/menuTable.h"
#include "platform/errortext.h"
#include "platform/eventloop.h"
#include "support/commandrun.h"
#include "support/modalwatch.h"
#include "support/resulttext.h"
#include "support/sweeplayouts.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;
using stelk::test::ModalWatch;
using stelk::test::Tcolumnspec;
using namespace stelk::test::sheets;

namespace {

// ---------------------------------------------------------------------------
// The sheets

enum class Tkind { Valid, Empty, OneRow, Text, MissingColumn, ConstantColumn, Huge, Tiny, Large };

constexpr Tkind allkinds[] = {Tkind::Valid,          Tkind::Empty, Tkind::OneRow, Tkind::Text, Tkind::MissingColumn,
                              Tkind::ConstantColumn, Tkind::Huge,  Tkind::Tiny,   Tkind::Large};

const char* kindname(Tkind k) {
    switch (k) {
        case Tkind::Valid: return "valid";
        case Tkind::Empty: return "empty";
        case Tkind::OneRow: return "one row";
        case Tkind::Text: return "text";
        case Tkind::MissingColumn: return "missing column";
        case Tkind::ConstantColumn: return "constant column";
        case Tkind::Huge: return "1e308";
        case Tkind::Tiny: return "5e-324";
        case Tkind::Large: return "2000x200";
    }
    return "";
}


bool numeric(const Tcolumnspec& c) { return c.type != "Group" && c.type != "String"; }

std::string number(double v) { return QString::number(v, 'g', 17).toStdString(); }

// A cell's number, or NaN for a text that is not one.
double parsed(const std::string& s) {
    bool ok = false;
    const double v = QString::fromStdString(s).toDouble(&ok);
    return ok ? v : std::nan("");
}

// The random table's numbers, made once: whole numbers from 0 to 1000, so
// that windows for counts and for measurements both take them.
const std::vector<std::string>& randomcells() {
    static const std::vector<std::string> cells = [] {
        std::mt19937 gen(20240611u);
        std::uniform_int_distribution<int> pick(0, 1000);
        std::vector<std::string> out(2000 * 200);
        for (std::string& s : out) s = std::to_string(pick(gen));
        return out;
    }();
    return cells;
}

// The layout with the fault of kind k injected. Faults touch the numeric
// columns; group and text columns stay as a user would have them.
// largecols: the numeric columns of the large table (0: as many as the
// layout has).
std::vector<Tcolumnspec> hostile(const std::vector<Tcolumnspec>& base, Tkind k, int largecols = 0) {
    std::vector<Tcolumnspec> out = base;
    std::vector<Tcolumnspec*> nums;
    for (Tcolumnspec& c : out)
        if (numeric(c)) nums.push_back(&c);
    switch (k) {
        case Tkind::Valid: break;
        case Tkind::Empty:
            for (Tcolumnspec& c : out)
                for (std::string& s : c.cells) s.clear();
            break;
        case Tkind::OneRow:
            for (Tcolumnspec& c : out) c.cells.resize(std::min<std::size_t>(1, c.cells.size()));
            break;
        case Tkind::Text:
            for (std::size_t j = 0; j < nums.size(); ++j)
                for (std::size_t i = j % 3; i < nums[j]->cells.size(); i += 3) nums[j]->cells[i] = "abc";
            break;
        case Tkind::MissingColumn:
            if (!nums.empty())
                for (std::size_t i = 0; i < nums[0]->cells.size(); ++i) nums[0]->cells[i] = i % 2 ? "?" : "";
            break;
        case Tkind::ConstantColumn:
            if (!nums.empty())
                for (std::string& s : nums[0]->cells) s = nums[0]->cells.empty() ? s : nums[0]->cells[0];
            break;
        case Tkind::Huge:
            // One column swings between the ends of the doubles; in the next
            // every positive value is the largest, so that sums, squares and
            // distances overflow. Empty cells stay empty: they are part of a
            // layout (the samples to reconstruct, the rows to classify).
            if (!nums.empty())
                for (std::size_t i = 0; i < nums[0]->cells.size(); ++i)
                    if (!nums[0]->cells[i].empty()) nums[0]->cells[i] = i % 2 ? "-1e308" : "1e308";
            if (nums.size() > 1)
                for (std::string& s : nums[1]->cells)
                    if (parsed(s) > 0) s = "1e308";
            break;
        case Tkind::Tiny:
            // Denormal values: their squares, products and reciprocals
            // underflow to zero or overflow.
            if (!nums.empty())
                for (std::size_t i = 0; i < nums[0]->cells.size(); ++i)
                    if (!nums[0]->cells[i].empty()) nums[0]->cells[i] = number(i % 3 * 4.9406564584124654e-324);
            if (nums.size() > 1)
                for (std::string& s : nums[1]->cells)
                    if (const double v = parsed(s); std::isfinite(v)) s = number(v * 4.9406564584124654e-324);
            break;
        case Tkind::Large: {
            // 2,000 rows: the layout's group and text columns repeated down
            // the rows, random numbers in its numeric columns, whose count
            // grows to largecols where given.
            const std::vector<std::string>& cells = randomcells();
            std::vector<Tcolumnspec> big;
            std::size_t n = 0;
            auto random = [&](const std::string& name) {
                Tcolumnspec c{"-", name, {}};
                c.cells.assign(cells.begin() + static_cast<std::ptrdiff_t>(n), cells.begin() + static_cast<std::ptrdiff_t>(n + 2000));
                n = (n + 2000) % cells.size();
                return c;
            };
            for (const Tcolumnspec& c : base) {
                if (numeric(c)) {
                    big.push_back(random(c.name));
                    continue;
                }
                Tcolumnspec g = c;
                g.cells.resize(2000);
                for (std::size_t i = c.cells.size(); i < 2000 && !c.cells.empty(); ++i) g.cells[i] = c.cells[i % c.cells.size()];
                big.push_back(std::move(g));
            }
            for (std::size_t j = nums.size(); static_cast<int>(j) < largecols; ++j) big.push_back(random("v" + std::to_string(j + 1)));
            return big;
        }
    }
    return out;
}


// What the sweep's dialog layer answers in the case that runs: the texts it
// types into input dialogs, the file an open-file dialog gets, and the
// input dialogs it had no answer for.
struct Tcasedialogs {
    std::deque<QString> typed;
    const char* (*openfile)() = nullptr;
    QStringList unanswered;
} casedialogs;

// ---------------------------------------------------------------------------
// Watching a case

// What the process says when it dies or hangs: the case it was running.
char currentcase[512] = "";

extern "C" void onfatalsignal(int sig) {
    const char head[] = "\nSweep: fatal signal while running ";
    (void)!write(2, head, sizeof head - 1);
    (void)!write(2, currentcase, std::strlen(currentcase));
    (void)!write(2, "\n", 1);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Ends the process, naming the case, when a case runs past its hard limit:
// a computation on the interface thread that never lets the event loop run
// cannot be stopped from inside, and would otherwise hang the suite.
class Watchdog {
public:
    Watchdog() : thread_([this] { watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void arm(int ms) {
        std::lock_guard lock(mutex_);
        deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        armed_ = true;
    }
    void disarm() {
        std::lock_guard lock(mutex_);
        armed_ = false;
    }

private:
    void watch() {
        std::unique_lock lock(mutex_);
        while (!quit_) {
            wake_.wait_for(lock, std::chrono::milliseconds(200));
            if (armed_ && std::chrono::steady_clock::now() > deadline_) {
                std::fprintf(stderr, "\nSweep: %s did not end or stop; the sweep gives up.\n", currentcase);
                std::fflush(stderr);
                std::_Exit(3);
            }
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false, armed_ = false;
    std::chrono::steady_clock::time_point deadline_;
    std::thread thread_;
};

// The longest time the event loop went without running a timer.
class GapMeter {
public:
    GapMeter() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { longest_ = std::max(longest_, since_.restart()); });
    }
    void start() {
        longest_ = 0;
        since_.start();
        timer_.start();
    }
    qint64 stop() {
        timer_.stop();
        return longest_ = std::max(longest_, since_.elapsed());
    }

private:
    QTimer timer_;
    QElapsedTimer since_;
    qint64 longest_ = 0;
};

// The wrong reasons among the messages a case gave, in order, on a sheet of
// kind k; validsaid: what the command said on the valid sheet (nullptr: not
// compared).
// - Values beyond the range the windows compute with are the reason only
//   where the sheet holds such values, and a refusal of them is the whole
//   answer: a failure of what was never computed is no news to the user.
// - The values of the denormal sheet differ, and so do those of every
//   column of the missing-column sheet that has any: a message that they
//   have no spread, which the valid sheet did not give, names a wrong
//   reason (their spread is too small to compute with, or a column has no
//   values at all).
QStringList wrongreasons(Tkind k, const QStringList& said, const QStringList* validsaid) {
    static const QRegularExpression nospread(
        QStringLiteral("zero variance|no variance|zero standard deviation|all equal|are equal|no spread|no variation|"
                       "singular"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    const bool extreme = k == Tkind::Huge || k == Tkind::Tiny;
    QString refusal;
    for (const QString& t : said) {
        const bool range = t == toolargetext || t == toosmalltext;
        if (range && !extreme) out << "names values out of range as the reason: " + t;
        if (!refusal.isEmpty() && t != refusal) out << "says \"" + t + "\" after refusing the values";
        if (range) refusal = t;
        if (validsaid && (k == Tkind::Tiny || k == Tkind::MissingColumn) && nospread.match(t).hasMatch() &&
            !validsaid->contains(t))
            out << "names no spread as the reason: " + t;
    }
    return out;
}

// Stops a window's computation the way the user stops it: its Stop button,
// or, for a computation that offers none, the program-wide request that the
// loops on the interface thread honour.
void pressstop(TanalysisForm* w) {
    if (w->stopButton && w->stopButton->isVisible() && w->stopButton->isEnabled())
        w->stopButton->click();
    else
        requeststop();
}

QSet<QWidget*> visibleWindows() {
    QSet<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) out.insert(w);
    return out;
}

std::vector<TanalysisForm*> busywindows() {
    std::vector<TanalysisForm*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TanalysisForm*>(w); f && f->processing) out.push_back(f);
    return out;
}

// The button that starts a window's computation, when it has one that is
// enabled: Compute, Go, or the Compute of a window that computes at once.
QPushButton* computebutton(QWidget* w) {
    for (const char* name : {"computeButton", "goButton", "tcomputeButton", "recomputeButton", "computeButton2"})
        if (auto* b = w->findChild<QPushButton*>(name); b && b->window() == w && b->isEnabled() && b->isVisible()) return b;
    return nullptr;
}

// Every cell of the sheet that a command may have written, checked.
QString faultinsheet(const TSheet& s) {
    for (int r = 0; r < s.rowCount(); ++r)
        for (int c = 0; c < s.colCount(); ++c) {
            const std::string& t = s.cell(c, r);
            if (std::none_of(t.begin(), t.end(), [](char ch) { return std::isalpha(static_cast<unsigned char>(ch)); }))
                continue;
            const QString f = stelk::test::faultyText(QString::fromStdString(t));
            if (!f.isEmpty()) return QString("sheet cell %1,%2: %3").arg(c).arg(r).arg(f);
        }
    return QString();
}

// STELK_SWEEP_VERBOSE prints what every case showed and said.
const bool verbose = qEnvironmentVariableIsSet("STELK_SWEEP_VERBOSE");

// How long a computation may run before it is stopped, and how long it may
// take to end after Stop: far more than reaching its next progress point
// needs, also on two loaded cores, so that only a computation that ignores
// Stop fails here (how fast Stop takes effect is measured in the
// benchmarks).
constexpr int limitms = 4000;
constexpr int stopgracems = 30000;
// Past this the case is taken for hung.
constexpr int hardlimitms = limitms + stopgracems + 30000;

class Tsweep {
public:
    Tsweep() {
        form_.reset(new TmainForm);
        buildMainMenu(*form_);
        form_->show();
    }
    ~Tsweep() {
        withdrawstop();
        form_.reset();
    }

    // Runs the command on every kind of sheet; returns the longest pause of
    // the event loop and the kind of sheet that caused it.
    void runcommand(const TmenuRow& r) {
        qint64 worst = 0;
        const char* worstkind = "";
        // STELK_SWEEP_KINDS names the kinds of sheet to run ("valid|1e308"),
        // for looking at one fault.
        static const QStringList kinds = qEnvironmentVariable("STELK_SWEEP_KINDS").split('|', Qt::SkipEmptyParts);
        validsaid_.clear();
        for (Tkind k : allkinds) {
            if (!kinds.isEmpty() && !kinds.contains(kindname(k))) continue;
            const qint64 gap = runcase(r, k);
            if (gap > worst) {
                worst = gap;
                worstkind = kindname(k);
            }
        }
        std::printf("Sweep gap %6lld ms  %s (%s)\n", static_cast<long long>(worst), r.caption, worstkind);
        std::fflush(stdout);
    }

private:
    qint64 runcase(const TmenuRow& r, Tkind k) {
        std::snprintf(currentcase, sizeof currentcase, "\"%s\" on the %s sheet", r.caption, kindname(k));
        SCOPED_TRACE(currentcase);
        const Tlayout& layout = layoutof(r.caption);
        fillsheet(*form_, hostile(layout.columns, k, layout.largecols), layout.select);
        form_->mainForest.clear();
        if (layout.prepare) layout.prepare(*form_);
        dialogs().clear();
        casedialogs.typed.assign(layout.answers.begin(), layout.answers.end());
        casedialogs.openfile = layout.openfile;
        casedialogs.unanswered.clear();
        withdrawstop();
        const QSet<QWidget*> before = visibleWindows();
        QStringList thrown;
        // The program shows the text of an exception that escapes a command.
        auto guarded = [&thrown](const std::function<void()>& f) {
            try {
                f();
            } catch (const std::exception& e) {
                thrown << errortext(e);
            }
        };

        ModalWatch watch;
        watchdog_.arm(hardlimitms);
        QElapsedTimer clock;
        clock.start();
        bool stopped = false;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [&stopped] {
            stopped = true;
            const auto busy = busywindows();
            if (busy.empty()) requeststop();
            for (TanalysisForm* w : busy) pressstop(w);
        });
        limit.start(limitms);
        gaps_.start();

        guarded(r.run);
        QSet<QWidget*> opened = visibleWindows() - before;
        // A window that waits for its Compute button gets it pressed, as
        // the user would, after typing what the layout types.
        for (QWidget* w : opened) {
            for (const auto& [name, text] : layout.typed)
                if (auto* e = w->findChild<QLineEdit*>(name)) e->setText(text);
            if (QPushButton* b = computebutton(w); b && !stopped) guarded([b] { b->click(); });
        }
        waitbusy(clock, stopped, guarded);
        const qint64 gap = gaps_.stop();
        limit.stop();
        watchdog_.disarm();

        // Results are checked once the window has painted.
        guarded([] { QCoreApplication::processEvents(); });
        opened = visibleWindows() - before;
        check(k, opened, thrown, watch.blocked);
        if (k == Tkind::Valid) validsaid_ = dialogs().texts();

        // A window that computes on a choice gets every choice in turn, on
        // the small sheets; each result is checked as it is shown.
        if (k != Tkind::Large)
            for (const char* name : layout.walk)
                for (QWidget* w : opened)
                    if (auto* combo = w->findChild<QComboBox*>(name)) {
                        for (int i = 0; i < combo->count(); ++i) {
                            const QString choice = QString("%1 %2").arg(name, combo->itemText(i));
                            dialogs().clear();
                            thrown.clear();
                            clock.restart();
                            stopped = false;
                            limit.start(limitms);
                            watchdog_.arm(hardlimitms);
                            guarded([combo, i] { combo->setCurrentIndex(i); });
                            waitbusy(clock, stopped, guarded);
                            limit.stop();
                            watchdog_.disarm();
                            const std::string was = currentcase;
                            std::snprintf(currentcase, sizeof currentcase, "%s, %s", was.c_str(), choice.toUtf8().data());
                            check(k, {w}, thrown, watch.blocked, false);
                            std::snprintf(currentcase, sizeof currentcase, "%s", was.c_str());
                        }
                    }

        for (QWidget* w : opened) w->close();
        withdrawstop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return gap;
    }

    // Waits for the computations to end. One that runs past the limit has
    // been stopped by then; it fails when it goes on past the grace time,
    // and is still waited for (up to the watchdog), as the next case must
    // not start beside it.
    template <class G>
    void waitbusy(const QElapsedTimer& clock, const bool& stopped, const G& guarded) {
        QElapsedTimer sincestop;
        bool late = false;
        while (!busywindows().empty()) {
            if (stopped && !sincestop.isValid()) sincestop.start();
            if (!late && sincestop.isValid() && sincestop.elapsed() > stopgracems) {
                ADD_FAILURE() << currentcase << ": still computing " << stopgracems << " ms after Stop ("
                              << clock.elapsed() << " ms in all)";
                late = true;
            }
            guarded([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
        }
    }

    // main: the case's own run (its messages are compared with those of
    // the valid sheet), not a choice walked afterwards.
    void check(Tkind k, const QSet<QWidget*>& opened, const QStringList& thrown, const QStringList& blocked,
               bool main = true) {
        EXPECT_TRUE(blocked.isEmpty()) << currentcase << ": a modal window would block: " << blocked.join(", ").toStdString();
        EXPECT_TRUE(casedialogs.unanswered.isEmpty())
            << currentcase << ": asks for a value the layout does not type: " << casedialogs.unanswered.join(", ").toStdString();
        for (const QString& w : wrongreasons(k, dialogs().texts(), main ? &validsaid_ : nullptr))
            ADD_FAILURE() << currentcase << ": " << w.toStdString();
        auto fault = [](const QString& where, const QString& text) {
            const QString f = stelk::test::faultyText(text);
            if (!f.isEmpty()) ADD_FAILURE() << currentcase << ": " << where.toStdString() << " shows " << f.toStdString();
            return !f.isEmpty();
        };
        for (const QString& t : thrown)
            if (!fault("an error", t) && t.isEmpty()) ADD_FAILURE() << currentcase << ": an error without a text";
        for (const QString& t : dialogs().texts()) fault("a message", t);
        for (QWidget* w : opened)
            for (const QString& t : stelk::test::shownTexts(w))
                if (fault(QString("window \"%1\"").arg(w->windowTitle()), t)) break;
        const QString s = faultinsheet(form_->currentSheet());
        if (!s.isEmpty()) ADD_FAILURE() << currentcase << ": " << s.toStdString();
        if (verbose) {
            QStringList said = dialogs().texts() + thrown;
            QStringList titles;
            for (QWidget* w : opened) titles << w->windowTitle();
            std::printf("Sweep case %s: windows [%s], messages [%s]\n", currentcase, titles.join(", ").toUtf8().data(),
                        said.join(" | ").left(300).toUtf8().data());
        }
    }

    std::unique_ptr<TmainForm> form_;
    Watchdog watchdog_;
    GapMeter gaps_;
    // What the command said on the valid sheet, which runs first.
    QStringList validsaid_;
};

// ---------------------------------------------------------------------------
// The shards: command i of the menu goes to shard i % shards, so that each
// CTest process gets a share of the slow families.

constexpr int shards = 16;


class HostileSweep : public ::testing::TestWithParam<int> {};

// The offscreen platform's notes on what it cannot do (raise a window,
// size hints) say nothing about the commands and would bury the findings.
QtMessageHandler loudplatform = nullptr;
void quietplatform(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith("This plugin does not support")) return;
    if (loudplatform) loudplatform(type, context, text);
}

TEST_P(HostileSweep, EveryCommandOnHostileSheets) {
    loudplatform = qInstallMessageHandler(quietplatform);
    for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL}) std::signal(sig, onfatalsignal);
    // File dialogs are cancelled, so that nothing is read or written, but
    // for the file a layout gives; input dialogs get what the layout types;
    // every other question gets its default answer; the mixed-distance
    // choice keeps its defaults.
    DialogHandler recorder = setDialogHandler({});
    setDialogHandler([recorder](const DialogRequest& q) {
        dialogs().requests.push_back(q);
        if (q.kind == DialogKind::OpenFile && casedialogs.openfile)
            return DialogAnswer{true, QString::fromUtf8(casedialogs.openfile()), QString()};
        if (q.kind == DialogKind::OpenFile || q.kind == DialogKind::SaveFile) return DialogAnswer{false, QString(), QString()};
        if (q.kind == DialogKind::Input && !casedialogs.typed.empty()) {
            const QString typed = casedialogs.typed.front();
            casedialogs.typed.pop_front();
            return DialogAnswer{true, typed, QString()};
        }
        // A number box without a default, left empty, ends the command
        // before it computes anything: the case would pass unseen.
        if (q.kind == DialogKind::Input && q.value.trimmed().isEmpty()) casedialogs.unanswered << q.text;
        return DialogAnswer{true, q.value, QString()};
    });
    const MixedDialogHook oldhook = setMixedDialogHook([](TmixeddistForm&) {});
    // Help pages are looked up in an empty folder: never on the network.
    QTemporaryDir manual;
    qputenv("STELK_MANUAL_URL", manual.path().toUtf8());

    // STELK_SWEEP_ONLY names commands (captions, separated by "|") to run
    // alone, for looking at one window's cases.
    const QStringList only = qEnvironmentVariable("STELK_SWEEP_ONLY").split('|', Qt::SkipEmptyParts);
    {
        Tsweep sweep;
        int i = 0;
        for (const TmenuRow& r : menuTable()) {
            const int index = i++;
            // Exit ends the program; its own test covers it.
            if (!r.command || !r.run || std::strcmp(r.caption, "Exit") == 0 || index % shards != GetParam()) continue;
            if (!only.isEmpty() && !only.contains(r.caption)) continue;
            sweep.runcommand(r);
        }
    }
    qunsetenv("STELK_MANUAL_URL");
    setMixedDialogHook(oldhook);
    setDialogHandler(recorder);
    qInstallMessageHandler(loudplatform);
}

INSTANTIATE_TEST_SUITE_P(Sweep, HostileSweep, ::testing::Range(0, shards));

TEST(HostileSweepSheets, EveryFaultChangesTheLayoutAsDescribed) {
    const std::vector<Tcolumnspec> base = {{"Group", "g", {"x", "y", "x"}}, {"-", "a", {"1", "-2", "3"}}, {"-", "b", {"4", "0", "-6"}}};
    struct Tcase {
        Tkind kind;
        std::vector<std::vector<std::string>> cells;  // g, a, b
    };
    const Tcase cases[] = {
        {Tkind::Valid, {{"x", "y", "x"}, {"1", "-2", "3"}, {"4", "0", "-6"}}},
        {Tkind::Empty, {{"", "", ""}, {"", "", ""}, {"", "", ""}}},
        {Tkind::OneRow, {{"x"}, {"1"}, {"4"}}},
        {Tkind::Text, {{"x", "y", "x"}, {"abc", "-2", "3"}, {"4", "abc", "-6"}}},
        {Tkind::MissingColumn, {{"x", "y", "x"}, {"", "?", ""}, {"4", "0", "-6"}}},
        {Tkind::ConstantColumn, {{"x", "y", "x"}, {"1", "1", "1"}, {"4", "0", "-6"}}},
        {Tkind::Huge, {{"x", "y", "x"}, {"1e308", "-1e308", "1e308"}, {"1e308", "0", "-6"}}},
        {Tkind::Tiny, {{"x", "y", "x"}, {"0", "4.9406564584124654e-324", "9.8813129168249309e-324"},
                       {"1.9762625833649862e-323", "0", "-2.9643938750474793e-323"}}},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(kindname(c.kind));
        const auto out = hostile(base, c.kind);
        ASSERT_EQ(out.size(), 3u);
        for (std::size_t j = 0; j < 3; ++j) EXPECT_EQ(out[j].cells, c.cells[j]) << out[j].name;
    }
    // Extreme values leave a layout's empty cells empty.
    using Tcells = std::vector<std::string>;
    const std::vector<Tcolumnspec> gaps = {{"-", "a", {"1", ""}}, {"-", "b", {"", "2"}}};
    EXPECT_EQ(hostile(gaps, Tkind::Huge)[0].cells, (Tcells{"1e308", ""}));
    EXPECT_EQ(hostile(gaps, Tkind::Huge)[1].cells, (Tcells{"", "1e308"}));
    EXPECT_EQ(hostile(gaps, Tkind::Tiny)[0].cells, (Tcells{"0", ""}));
    EXPECT_EQ(hostile(gaps, Tkind::Tiny)[1].cells, (Tcells{"", "9.8813129168249309e-324"}));
    const auto big = hostile(base, Tkind::Large, 199);
    ASSERT_EQ(big.size(), 200u);
    EXPECT_EQ(hostile(base, Tkind::Large).size(), 3u);
    EXPECT_EQ(big[0].type, "Group");
    EXPECT_EQ(big[0].cells[1999], "y");  // 1999 % 3 == 1
    for (const Tcolumnspec& c : big) EXPECT_EQ(c.cells.size(), 2000u);
    EXPECT_NE(big[1].cells, big[2].cells);
}

TEST(HostileSweepSheets, TheReasonCheckFindsWrongReasonsOnly) {
    const QString large = toolargetext, small = toosmalltext;
    struct Tcase {
        Tkind kind;
        QStringList said, validsaid;
        int wrong;
    };
    const Tcase cases[] = {
        {Tkind::Huge, {large}, {}, 0},
        {Tkind::Tiny, {small, small}, {}, 0},
        {Tkind::Huge, {"No downcore samples specified", large}, {}, 0},
        {Tkind::Valid, {large}, {}, 1},
        {Tkind::Large, {small}, {}, 1},
        {Tkind::Huge, {large, "Error in EFA"}, {}, 1},
        {Tkind::Tiny, {"Zero variance on X"}, {}, 1},
        {Tkind::MissingColumn, {"Sample contains all equal values (no variance)"}, {}, 1},
        {Tkind::Tiny, {"Singular covariance matrix"}, {}, 1},
        {Tkind::Tiny, {"All states are equal"}, {}, 1},
        {Tkind::Tiny, {"Zero variance on X"}, {"Zero variance on X"}, 0},
        {Tkind::ConstantColumn, {"Zero variance on X"}, {}, 0},
        {Tkind::Tiny, {"At least two rows required"}, {}, 0},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(kindname(c.kind) + (": " + c.said.join(" | ").toStdString()));
        EXPECT_EQ(wrongreasons(c.kind, c.said, &c.validsaid).size(), c.wrong);
    }
    // A choice walked after the case's run is not compared with the valid sheet.
    EXPECT_TRUE(wrongreasons(Tkind::Tiny, {"Zero variance on X"}, nullptr).isEmpty());
}

TEST(HostileSweepSheets, TheTextCheckFindsNonFiniteAndRawTextsOnly) {
    using stelk::test::faultyText;
    for (const char* bad : {"NAN", "-INF", "inf", "1.#INF", "-nan(ind)", "p = NaN", "Log l.hood: INF", "Error in betacf",
                            "Invalid value", "Error: Invalid value.", "std::bad_alloc", "vector::_M_range_check: __n", "basic_string::_M_create",
                            "Range check error: index 4 outside an array of length 3"})
        EXPECT_FALSE(faultyText(bad).isEmpty()) << bad;
    for (const char* good : {"1.5e-300", "-3.2E+12", "information", "infinite", "Mann-Whitney", "financial", "0",
                             "Invalid value \"ABC\" in row 2 column A", "Invalid value for mean 1", "Infinitely many solutions", "Inflection"})
        EXPECT_TRUE(faultyText(good).isEmpty()) << good;
}

}  // namespace
