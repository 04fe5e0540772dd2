// The exported part of the C++ layer in orvexer/orvexer.hpp: the names of
// the backends. Everything else of that layer is inline in the header.
#include "orvexer/orvexer.hpp"

#include "orvexer_backend.h"

namespace orvexer {

backend_name_list backend_names() noexcept {
    backend_name_list out;
    for (const backend *b : available_backends())
        if (out.count < out.names.size()) out.names[out.count++] = b->name;
    return out;
}

std::string_view active_backend_name() noexcept { return active_backend().name; }

} // namespace orvexer
