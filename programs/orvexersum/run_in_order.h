// SPDX-License-Identifier: Apache-2.0
// Work on several threads, results in the order of the items.
#ifndef ORVEXERSUM_RUN_IN_ORDER_H
#define ORVEXERSUM_RUN_IN_ORDER_H

#include <cstddef>
#include <functional>

namespace orvexer::sum {

// The processors this process may run on (its affinity mask, as taskset
// sets it), at least 1.
unsigned available_processors();

// The most workers that can be of use: hashing keeps one processor busy
// each; a few more per processor cover those waiting for a disk or a pipe,
// and at least 8 on a machine of one or two. More would only take turns on
// the same processors, and memory (each reading a pipe holds half a
// megabyte of buffers).
unsigned useful_workers();

// Items are numbered 0, 1, 2, ... as produce(i) makes them, on the calling
// thread, until it returns false. work(items, count, slot) is called for
// runs of up to batch items (in increasing order, not always consecutive)
// so that the caller can treat several at once, once for every item, and
// emit(i) on the calling thread in increasing order of i, each as soon as
// items 0 to i are done. At most window items are made and not yet
// emitted at any time, so the caller can keep them in a ring of window
// entries (item i in entry i % window), and memory stays bounded however
// many items there are.
//
// With threads > 1, up to that many worker threads share the work, except
// for the items where on_caller(i) is true (asked once, right after
// produce(i)): the calling thread does those itself, in order, when their
// turn to be emitted comes (they read standard input, which must be read in
// the order of the items), and those that need no work at all. slot is 0 on the calling thread and 1 to threads
// on the workers, so that the caller can keep per-thread buffers. With
// threads <= 1 the calling thread makes up to batch items, works them and
// emits them, and so on.
using work_function = std::function<void(const std::size_t *items, std::size_t count, unsigned slot)>;
void run_in_order(unsigned threads, std::size_t window, std::size_t batch,
                  const std::function<bool(std::size_t)> &produce,
                  const std::function<bool(std::size_t)> &on_caller, const work_function &work,
                  const std::function<void(std::size_t)> &emit);

} // namespace orvexer::sum

#endif // ORVEXERSUM_RUN_IN_ORDER_H
