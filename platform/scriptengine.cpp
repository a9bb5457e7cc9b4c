#include "platform/scriptengine.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/dialogs.h"
#include "platform/eventloop.h"
#include "platform/scriptast.h"

namespace stelk {

int TscriptCall::argint(int i) const {
    const std::int64_t v = scripttoint(arg(i));
    if (v < -2147483648LL || v > 2147483647LL)
        throw TscriptError(QStringLiteral("%1 is out of the integer range").arg(v));
    return static_cast<int>(v);
}

namespace {

// Where recursion of script routines must stop: 1 MB (at most half the
// stack) above the end of this thread's stack, the room that a dialog or a menu command started from deep
// inside a script may need.
const char* stacklimit() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return nullptr;
    void* addr = nullptr;
    std::size_t size = 0;
    const bool ok = pthread_attr_getstack(&attr, &addr, &size) == 0;
    pthread_attr_destroy(&attr);
    if (!ok) return nullptr;
    return static_cast<const char*>(addr) + std::min<std::size_t>(1u << 20, size / 2);
}

// Raises a run's flag every 25 ms from a thread of its own: statements
// only read the flag, and the interface still gets its events when single
// statements are slow.
class Pacer {
public:
    explicit Pacer(std::atomic<bool>& due)
        : thread_([this, &due] {
              std::unique_lock lock(m_);
              while (!cv_.wait_for(lock, std::chrono::milliseconds(25), [this] { return quit_; }))
                  due.store(true, std::memory_order_relaxed);
          }) {}
    ~Pacer() {
        {
            const std::lock_guard lock(m_);
            quit_ = true;
        }
        cv_.notify_one();
        thread_.join();
    }
    Pacer(const Pacer&) = delete;
    Pacer& operator=(const Pacer&) = delete;

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace

TscriptEngine::TscriptEngine() : impl_(std::make_unique<Impl>()) {}

TscriptEngine::~TscriptEngine() = default;

void TscriptEngine::defineconstant(const QString& name, const TscriptValue& value) {
    impl_->constants.insert(name.toLower(), value);
    compiled_ = false;
}

void TscriptEngine::defineclass(const QString& name, TscriptFactory create) {
    impl_->classes.insert(name.toLower(), script::ClassDef{name, std::move(create)});
    compiled_ = false;
}

void TscriptEngine::definefunction(const QString& name, int argc, TscriptResult result, TscriptHandler handler) {
    impl_->functions.insert(name.toLower(), script::Function{name, argc, result, std::move(handler)});
    compiled_ = false;
}

QStringList TscriptEngine::names() const {
    QStringList out = impl_->functions.keys();
    out += impl_->constants.keys();
    out += impl_->classes.keys();
    out += script::builtinnames();
    return out;
}

void TscriptEngine::setsource(const QString& source) {
    if (source == source_ && compiled_) return;
    source_ = source;
    compiled_ = false;
}

void TscriptEngine::reporterror(const TscriptErrorCallback& cb, QString msg, int row, int col) {
    bool show = true;
    if (cb) cb(msg, row, col, show);
    if (show) showError(msg);
}

void TscriptEngine::stop() {
    if (running_ && stop_) stop_->request();
}

bool TscriptEngine::compile() {
    if (compiled_) return true;
    // The running program must not be replaced under the run.
    if (running_) return false;
    program_.reset();
    auto program = std::make_unique<TscriptProgram>();
    try {
        script::compileprogram(script::tokenize(source_), *impl_, optionexplicit, *program);
    } catch (const script::CompileError& e) {
        reporterror(oncompileerror, e.text, e.line, e.col);
        return false;
    }
    program_ = std::move(program);
    compiled_ = true;
    return true;
}

bool TscriptEngine::execute() {
    if (running_) return false;
    if (!compile()) return false;
    running_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{running_};
    // The program stays alive through the run even if a handler changes
    // the registry (which only marks the source for compiling again).
    script::Program& prog = *program_;
    script::Runtime rt{*impl_, prog, std::vector<TscriptValue>(static_cast<std::size_t>(prog.nglobals)), {}, 0};
    rt.frame.vars = rt.globals.data();
    rt.stacklimit = stacklimit();
    // The run's own stop request, which the functions it calls see too
    // (checkstop); the pacer is declared after it and ends first.
    stop_ = std::make_shared<StopRequest>();
    const StopScope scope(stop_);
    std::atomic<bool> due{false};
    rt.due = &due;
    const Pacer pacer(due);
    try {
        script::initialize(prog.globals, rt.globals.data(), rt);
        script::runlist(prog.main, rt);
    } catch (const script::Stopped& s) {
        // The program's end stops the script without a word.
        if (!stoprequested()) reporterror(onruntimeerror, QStringLiteral("The script was stopped"), s.line, s.col);
        return false;
    } catch (const TscriptError& e) {
        reporterror(onruntimeerror, e.text, e.line, e.col);
        return false;
    } catch (const std::exception& e) {
        // Only a first value of a declaration fails outside a statement.
        reporterror(onruntimeerror, QString::fromUtf8(e.what()), 0, 0);
        return false;
    }
    return true;
}

}  // namespace stelk
