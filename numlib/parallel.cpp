#include "parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace stelk {

namespace {

std::atomic<int> threadsetting{0};

// The processors this program may run on: a container or `taskset` may
// allow fewer than the machine has, and more threads than those only queue
// for them (the waits inside a loop spin a moment before they yield).
int processorcount() {
    static const int count = [] {
#if defined(__linux__)
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0 && CPU_COUNT(&allowed) > 0)
            return CPU_COUNT(&allowed);
#endif
        const unsigned n = std::thread::hardware_concurrency();
        return n == 0 ? 1 : static_cast<int>(n);
    }();
    return count;
}

// Workers wait for a loop; the thread that starts a loop works on it too and
// waits until the workers that joined it are done. One loop at a time: the
// `serving` lock is taken with try_lock, and a loop that does not get it
// runs serially, so that nested or concurrent loops never wait for each
// other.
//
// The program's end: the pool is never destroyed, since a background task
// may still start or finish a loop while the program's statics go (the
// task pools are destroyed in an order nobody controls, and one of them
// may wait for a task that is inside a loop). Instead it is stopped once,
// when its own static guard goes: the workers leave after the iteration
// they are in, the thread that started a loop in flight takes the rest of
// its iterations itself, and every loop after that runs on its calling
// thread. No waiter can then be left waiting for a worker that is gone.
class Pool {
public:
    static Pool& instance() {
        static Pool* const pool = new Pool;
        static const Stopper stopper{*pool};
        return *pool;
    }

    bool tryrun(int count, int threads, const std::function<void(int)>& body) {
        std::unique_lock<std::mutex> serving(serving_, std::try_to_lock);
        if (!serving.owns_lock()) return false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopped_) return false;
            grow(threads - 1);
            body_ = &body;
            count_ = count;
            next_.store(0);
            error_ = nullptr;
            helpers_ = std::min(threads - 1, static_cast<int>(workers_.size()));
            running_ = helpers_;
            ++generation_;
        }
        wake_.notify_all();
        work(false);
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return running_ == 0; });
        body_ = nullptr;
        if (error_) std::rethrow_exception(error_);
        return true;
    }

    // Lets the workers go (see above); waits for each to leave, except on a
    // worker itself, which cannot wait for its own end.
    void stop() {
        std::vector<std::thread> leaving;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopped_) return;
            stopped_ = true;
            leaving_.store(true);
            leaving.swap(workers_);
        }
        wake_.notify_all();
        for (std::thread& t : leaving) {
            if (t.get_id() == std::this_thread::get_id())
                t.detach();
            else
                t.join();
        }
    }

private:
    struct Stopper {
        Pool& pool;
        ~Stopper() { pool.stop(); }
    };

    Pool() = default;

    // Creates workers up to `wanted`, with the mutex held, before the next
    // loop is posted. A new worker starts from the present generation, so
    // that it takes part in the next loop and in no earlier one. When the
    // system gives no more threads, the loop makes do with those it has.
    void grow(int wanted) {
        const long long present = generation_;
        while (static_cast<int>(workers_.size()) < wanted) {
            const int index = static_cast<int>(workers_.size());
            try {
                workers_.emplace_back([this, index, present] { serve(index, present); });
            } catch (const std::system_error&) {
                return;
            }
        }
    }

    // A worker leaves a loop in flight when the pool stops, after the
    // iteration it is in; the thread that started the loop never does, so
    // the loop still ends with every iteration done.
    void work(bool helper) {
        for (;;) {
            if (helper && leaving_.load(std::memory_order_relaxed)) return;
            const int k = next_.fetch_add(1);
            if (k >= count_) return;
            try {
                (*body_)(k);
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!error_) error_ = std::current_exception();
                next_.store(count_);
            }
        }
    }

    // A loop posted before the pool stopped is still joined (and left at
    // once), so that its count of running helpers comes down to 0.
    void serve(int index, long long seen) {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return stopped_ || generation_ != seen; });
                if (generation_ == seen) return;
                seen = generation_;
                if (index >= helpers_) continue;
            }
            work(true);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                --running_;
            }
            done_.notify_one();
        }
    }

    std::mutex serving_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> workers_;
    const std::function<void(int)>* body_ = nullptr;
    int count_ = 0;
    std::atomic<int> next_{0};
    int helpers_ = 0, running_ = 0;
    long long generation_ = 0;
    bool stopped_ = false;
    std::atomic<bool> leaving_{false};
    std::exception_ptr error_;
};

}  // namespace

int parallelthreads() {
    const int set = threadsetting.load();
    return set > 0 ? set : processorcount();
}

void setparallelthreads(int threads) { threadsetting.store(std::max(0, threads)); }

void parallelfor(int count, const std::function<void(int k)>& body) {
    if (count <= 0) return;
    const int threads = std::min(parallelthreads(), count);
    if (threads > 1 && Pool::instance().tryrun(count, threads, body)) return;
    for (int k = 0; k < count; ++k) body(k);
}

void parallelordered(int count, const std::function<void(int k)>& make, const std::function<void(int k)>& take) {
    if (count <= 0) return;
    std::mutex mutex;
    std::vector<char> made(static_cast<std::size_t>(count), 0);
    int next = 0;
    bool taking = false, stopped = false;
    parallelfor(count, [&](int k) {
        try {
            make(k);
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex);
            stopped = true;
            throw;
        }
        std::unique_lock<std::mutex> lock(mutex);
        if (stopped) return;
        made[static_cast<std::size_t>(k)] = 1;
        // One thread at a time takes; an iteration made meanwhile is found
        // by that thread when it looks again under the lock.
        if (taking) return;
        taking = true;
        while (next < count && made[static_cast<std::size_t>(next)]) {
            const int t = next++;
            lock.unlock();
            try {
                take(t);
            } catch (...) {
                lock.lock();
                stopped = true;
                taking = false;
                throw;
            }
            lock.lock();
            if (stopped) break;
        }
        taking = false;
    });
}

void parallelpause(unsigned& looks) {
    if (++looks < 1024) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        return;
    }
    std::this_thread::yield();
}

}  // namespace stelk
