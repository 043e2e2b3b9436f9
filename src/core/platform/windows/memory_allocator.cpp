#include "src/core/platform/memory_allocator.hpp"

namespace quorvel {

void tuneMemoryAllocatorForServing() {
    // Nothing to do: the process heap of Windows has been the low-fragmentation heap since Vista, and
    // large blocks get mappings of their own that go back to the system when freed.
}

}  // namespace quorvel
