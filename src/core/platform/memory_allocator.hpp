#pragma once

namespace quorvel {

// Sets the memory allocator up for a long-running server, at the start of main(), before any thread: what
// it changes is the system's business (nothing where the allocator needs no help).
void tuneMemoryAllocatorForServing();

}  // namespace quorvel
