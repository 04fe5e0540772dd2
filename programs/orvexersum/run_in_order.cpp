// SPDX-License-Identifier: Apache-2.0
#include "run_in_order.h"

#include <sched.h>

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

unsigned available_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

unsigned useful_workers() { return std::max(8u, 4 * available_processors()); }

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
    // done and whether the caller does it, and who waits. Nobody is woken
    // for nothing (an item can be as cheap as a missing file, and a wake-up
    // costs more): while the caller makes items, an idle worker is woken for
    // each wake_batch of them queued beyond what the workers already woken
    // will take; when the caller has to wait, one for each queued item up to
    // the idle workers; and the caller only for the item it waits for.
    std::mutex m;
    std::condition_variable more_work, item_done;
    // The workers' items not yet handed out, in order: queued[head % window]
    // to queued[(tail - 1) % window].
    std::vector<std::size_t> queued(window);
    std::size_t head = 0, tail = 0;
    unsigned idle_workers = 0, pending_wakes = 0;
    bool no_more = false;
    constexpr std::size_t nothing = static_cast<std::size_t>(-1);
    std::size_t awaited = nothing;  // the item the caller waits for
    std::vector<char> done(window, 0), callers(window, 0);
    const std::size_t wake_batch = std::clamp<std::size_t>(window / 8, 1, 16);
    auto waiting_work = [&] { return tail - head; };
    // Under m: wakes one more idle worker when at least `enough` items are
    // queued for each worker woken and not yet running; true if it did.
    auto wake_for = [&](std::size_t enough) {
        if (idle_workers <= pending_wakes || waiting_work() < enough * (pending_wakes + 1)) return false;
        ++pending_wakes;
        more_work.notify_one();
        return true;
    };
    std::size_t pool_size = 0;

    auto worker = [&](unsigned slot) {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            while (waiting_work() == 0 && !no_more) {
                ++idle_workers;
                more_work.wait(lock);
                --idle_workers;
                if (pending_wakes > 0) --pending_wakes;
            }
            if (waiting_work() == 0) return;
            // A run of items at once when many wait, one when few do, so
            // that large files late in the queue still spread over workers.
            const std::size_t run = std::clamp<std::size_t>(waiting_work() / (2 * pool_size), 1, batch);
            std::size_t taken[max_batch];
            for (std::size_t k = 0; k < run; ++k) taken[k] = queued[head++ % window];
            // Much left: another worker can start on it meanwhile.
            wake_for(wake_batch);
            lock.unlock();
            work(taken, run, slot);
            lock.lock();
            bool has_awaited = false;
            for (std::size_t k = 0; k < run; ++k) {
                done[taken[k] % window] = 1;
                has_awaited = has_awaited || taken[k] == awaited;
            }
            if (has_awaited) item_done.notify_one();
        }
    };

    std::vector<std::thread> pool;
    pool.reserve(threads);
    {
        // The workers start with the lock held here, so that pool_size is
        // the final count before any of them reads it.
        std::lock_guard<std::mutex> lock(m);
        try {
            for (unsigned t = 1; t <= threads; ++t) pool.emplace_back(worker, t);
        } catch (const std::system_error &) {
            // Fewer threads than asked for; those that started do the work.
        }
        pool_size = pool.size();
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
            if (!mine && done[i % window] == 0) {
                // The caller can do nothing until item i is done: every
                // queued item may start now, on a worker of its own.
                while (wake_for(1)) {
                }
                awaited = i;
                item_done.wait(lock, [&] { return done[i % window] != 0; });
                awaited = nothing;
            }
        }
        if (mine) work(&i, 1, 0);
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
                std::lock_guard<std::mutex> lock(m);
                callers[made % window] = mine ? 1 : 0;
                ++made;
                if (!mine) queued[tail++ % window] = made - 1;
                // Workers are woken for a few items at a time, not for each.
                wake_for(wake_batch);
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
