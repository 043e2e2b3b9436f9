#include "src/core/platform/memory_allocator.hpp"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace quorvel {

void tuneMemoryAllocatorForServing() {
#ifdef __GLIBC__
    // glibc raises the size from which a block gets a mapping of its own each time such a block is freed
    // (up to 32 MiB); from then on the pieces of upload bodies and image rows stay in the heaps of the
    // threads that freed them, and under hours of uploads the server's resident size climbs in steps. A
    // fixed 1 MiB keeps blocks of that size and above in mappings given back when freed (below that, a
    // fresh mapping for every block would cost the image work its page faults: 40 ms a photo at 128 KiB).
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}

}  // namespace quorvel
