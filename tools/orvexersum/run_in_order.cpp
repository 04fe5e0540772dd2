#include "run_in_order.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace orvexer::sum {
namespace {

void run_alone(const std::function<bool(std::size_t)> &produce,
               const std::function<void(std::size_t, unsigned)> &work,
               const std::function<void(std::size_t)> &emit) {
    for (std::size_t i = 0; produce(i); ++i) {
        work(i, 0);
        emit(i);
    }
}

} // namespace

void run_in_order(unsigned threads, std::size_t window, const std::function<bool(std::size_t)> &produce,
                  const std::function<bool(std::size_t)> &on_caller,
                  const std::function<void(std::size_t, unsigned)> &work,
                  const std::function<void(std::size_t)> &emit) {
    if (threads <= 1 || window <= 1) {
        run_alone(produce, work, emit);
        return;
    }

    // Guarded by m: how far items are made and handed out, and per ring
    // entry whether its item is done and whether the caller does it.
    std::mutex m;
    std::condition_variable more_work, item_done;
    std::size_t produced = 0, handed_out = 0;
    bool no_more = false;
    std::vector<char> done(window, 0), callers(window, 0);

    auto worker = [&](unsigned slot) {
        for (;;) {
            std::size_t i;
            {
                std::unique_lock<std::mutex> lock(m);
                for (;;) {
                    more_work.wait(lock, [&] { return handed_out < produced || no_more; });
                    if (handed_out == produced) return;
                    i = handed_out++;
                    if (callers[i % window] == 0) break;
                }
            }
            work(i, slot);
            {
                std::lock_guard<std::mutex> lock(m);
                done[i % window] = 1;
            }
            item_done.notify_all();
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
        run_alone(produce, work, emit);
        return;
    }

    // Emits item i: does it first if it is the caller's, else waits for it.
    auto emit_next = [&](std::size_t i) {
        bool mine;
        {
            std::unique_lock<std::mutex> lock(m);
            mine = callers[i % window] != 0;
            if (!mine) item_done.wait(lock, [&] { return done[i % window] != 0; });
        }
        if (mine) work(i, 0);
        emit(i);
        std::lock_guard<std::mutex> lock(m);
        done[i % window] = 0;
        callers[i % window] = 0;
    };

    std::size_t emitted = 0, made = 0;
    bool input_left = true;
    while (input_left || emitted < made) {
        if (input_left && made - emitted < window) {
            if (produce(made)) {
                const bool mine = on_caller(made);
                {
                    std::lock_guard<std::mutex> lock(m);
                    callers[made % window] = mine ? 1 : 0;
                    produced = ++made;
                }
                if (!mine) more_work.notify_one();
            } else {
                input_left = false;
            }
            // Emit what is ready already, so output does not wait for the
            // window to fill.
            while (emitted < made) {
                {
                    std::lock_guard<std::mutex> lock(m);
                    if (done[emitted % window] == 0 && callers[emitted % window] == 0) break;
                }
                emit_next(emitted++);
            }
            continue;
        }
        emit_next(emitted++);
    }
    {
        std::lock_guard<std::mutex> lock(m);
        no_more = true;
    }
    more_work.notify_all();
    for (std::thread &t : pool) t.join();
}

} // namespace orvexer::sum
