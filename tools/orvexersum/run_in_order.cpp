#include "run_in_order.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace orvexer::sum {

void run_in_order(std::size_t count, unsigned threads,
                  const std::function<bool(std::size_t)> &on_caller,
                  const std::function<void(std::size_t, unsigned)> &work,
                  const std::function<void(std::size_t)> &emit) {
    if (threads > count) threads = static_cast<unsigned>(count);
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            work(i, 0);
            emit(i);
        }
        return;
    }

    std::atomic<std::size_t> next{0};
    std::mutex m;
    std::condition_variable cv;
    std::vector<char> done(count, 0);

    auto worker = [&](unsigned slot) {
        for (;;) {
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= count) return;
            if (on_caller(i)) continue;
            work(i, slot);
            {
                std::lock_guard<std::mutex> lock(m);
                done[i] = 1;
            }
            cv.notify_all();
        }
    };

    std::vector<std::thread> pool;
    pool.reserve(threads);
    try {
        for (unsigned t = 1; t <= threads; ++t) pool.emplace_back(worker, t);
    } catch (const std::system_error &) {
        // Fewer threads than asked for; those that started do the work.
    }
    if (pool.empty()) {
        for (std::size_t i = 0; i < count; ++i) {
            work(i, 0);
            emit(i);
        }
        return;
    }

    for (std::size_t i = 0; i < count; ++i) {
        if (on_caller(i)) {
            work(i, 0);
        } else {
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [&] { return done[i] != 0; });
        }
        emit(i);
    }
    for (std::thread &t : pool) t.join();
}

} // namespace orvexer::sum
