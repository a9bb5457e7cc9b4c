#include "platform/scriptengine.h"

#include <pthread.h>

#include <algorithm>

#include "platform/dialogs.h"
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
    try {
        script::initialize(prog.globals, rt.globals.data(), rt);
        script::runlist(prog.main, rt);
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
