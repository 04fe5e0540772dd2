// Work on several threads, results in the order of the arguments.
#ifndef ORVEXERSUM_RUN_IN_ORDER_H
#define ORVEXERSUM_RUN_IN_ORDER_H

#include <cstddef>
#include <functional>

namespace orvexer::sum {

// Calls work(i, slot) for every i in [0, count) and emit(i) in increasing
// order of i on the calling thread, each emit(i) as soon as items 0 to i are
// done. With threads > 1, up to that many worker threads share the work,
// except for the items where on_caller(i) is true: the calling thread does
// those itself, in order (they read standard input, which must be read in
// the order of the arguments). slot is 0 on the calling thread and 1 to
// threads on the workers, so that the caller can keep per-thread buffers.
void run_in_order(std::size_t count, unsigned threads,
                  const std::function<bool(std::size_t)> &on_caller,
                  const std::function<void(std::size_t, unsigned)> &work,
                  const std::function<void(std::size_t)> &emit);

} // namespace orvexer::sum

#endif // ORVEXERSUM_RUN_IN_ORDER_H
