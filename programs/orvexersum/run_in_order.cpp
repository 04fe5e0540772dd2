// SPDX-License-Identifier: Apache-2.0
#include "run_in_order.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace orvexer::sum {
namespace {

constexpr std::size_t max_batch = 16;

void run_alone(std::size_t batch, const std::function<bool(std::size_t)> &produce, const work_function &work,
               const std::function<void(std::size_t)> &emit) {
    std::vector<std::size_t> items;
    for (std::size_t next = 0;;) {
        items.clear();
        while (items.size() < batch && produce(next)) items.push_back(next++);
        if (items.empty()) return;
        work(items.data(), items.size(), 0);
        for (std::size_t i : items) emit(i);
    }
}

} // namespace

void run_in_order(unsigned threads, std::size_t window, std::size_t batch,
                  const std::function<bool(std::size_t)> &produce,
                  const std::function<bool(std::size_t)> &on_caller, const work_function &work,
                  const std::function<void(std::size_t)> &emit) {
    batch = std::clamp<std::size_t>(batch, 1, max_batch);
    if (threads <= 1 || window <= 1) {
        run_alone(std::min(batch, std::max<std::size_t>(window, 1)), produce, work, emit);
        return;
    }

    // Guarded by m: the workers' queue, per ring entry whether its item is
    // done and whether the caller does it, and who waits (so that nobody is
    // woken for nothing: an item can be as cheap as a missing file).
    std::mutex m;
    std::condition_variable more_work, item_done;
    // The workers' items not yet handed out, in order: queued[head % window]
    // to queued[(tail - 1) % window].
    std::vector<std::size_t> queued(window);
    std::size_t head = 0, tail = 0;
    unsigned idle_workers = 0;
    bool no_more = false, caller_waits = false;
    std::vector<char> done(window, 0), callers(window, 0);
    auto waiting_work = [&] { return tail - head; };

    auto worker = [&](unsigned slot) {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            while (waiting_work() == 0 && !no_more) {
                ++idle_workers;
                more_work.wait(lock);
                --idle_workers;
            }
            if (waiting_work() == 0) return;
            // A run of items at once when many wait, one when few do, so
            // that large files late in the queue still spread over workers.
            const std::size_t run = std::clamp<std::size_t>(waiting_work() / (8 * threads), 1, batch);
            std::size_t taken[max_batch];
            for (std::size_t k = 0; k < run; ++k) taken[k] = queued[head++ % window];
            lock.unlock();
            work(taken, run, slot);
            lock.lock();
            for (std::size_t k = 0; k < run; ++k) done[taken[k] % window] = 1;
            if (caller_waits) item_done.notify_one();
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
        run_alone(batch, produce, work, emit);
        return;
    }

    // Emits item i: does it first if it is the caller's, else waits for it.
    auto emit_next = [&](std::size_t i) {
        bool mine;
        {
            std::unique_lock<std::mutex> lock(m);
            mine = callers[i % window] != 0;
            if (!mine) {
                if (idle_workers > 0 && waiting_work() > 0) more_work.notify_all();
                caller_waits = true;
                item_done.wait(lock, [&] { return done[i % window] != 0; });
                caller_waits = false;
            }
        }
        if (mine) work(&i, 1, 0);
        emit(i);
        std::lock_guard<std::mutex> lock(m);
        done[i % window] = 0;
        callers[i % window] = 0;
    };

    const std::size_t wake_batch = std::clamp<std::size_t>(window / 8, 1, 16);
    std::size_t emitted = 0, made = 0;
    bool input_left = true;
    while (input_left || emitted < made) {
        if (input_left && made - emitted < window) {
            if (produce(made)) {
                const bool mine = on_caller(made);
                std::lock_guard<std::mutex> lock(m);
                callers[made % window] = mine ? 1 : 0;
                ++made;
                if (!mine) queued[tail++ % window] = made - 1;
                // Workers are woken for a few items at a time, not for each.
                if (idle_workers > 0 && waiting_work() >= wake_batch) more_work.notify_one();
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
