#include "parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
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
class Pool {
public:
    static Pool& instance() {
        static Pool pool;
        return pool;
    }

    bool tryrun(int count, int threads, const std::function<void(int)>& body) {
        std::unique_lock<std::mutex> serving(serving_, std::try_to_lock);
        if (!serving.owns_lock()) return false;
        start(threads - 1);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            body_ = &body;
            count_ = count;
            next_.store(0);
            error_ = nullptr;
            helpers_ = std::min(threads - 1, static_cast<int>(workers_.size()));
            running_ = helpers_;
            ++generation_;
        }
        wake_.notify_all();
        work();
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return running_ == 0; });
        body_ = nullptr;
        if (error_) std::rethrow_exception(error_);
        return true;
    }

    ~Pool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : workers_) t.join();
    }

private:
    Pool() = default;

    // Creates workers up to `wanted`; called with the serving lock held,
    // before the next loop is posted. A new worker starts from the present
    // generation, so that it takes part in the next loop and in no earlier
    // one.
    void start(int wanted) {
        long long present = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            present = generation_;
        }
        while (static_cast<int>(workers_.size()) < wanted) {
            const int index = static_cast<int>(workers_.size());
            workers_.emplace_back([this, index, present] { serve(index, present); });
        }
    }

    void work() {
        for (;;) {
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

    void serve(int index, long long seen) {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
                if (stop_) return;
                seen = generation_;
                if (index >= helpers_) continue;
            }
            work();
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
    bool stop_ = false;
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
