#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quorvel {

// A pixel buffer kept from one photo to the next by the thread that uses it: a fresh allocation of a
// photo's size costs about as much in page faults as decoding it. Memory is not cleared between uses.
class ScratchBuffer {
  public:
    // The calling thread's buffer, at least size bytes large. Valid until the thread's next call.
    static std::uint8_t* forThisThread(std::size_t size);
    // Gives back a buffer too large to keep (a rare, very large photo), so a thread does not hold on to it.
    static void trimThisThread();

  private:
    std::unique_ptr<std::uint8_t[]> _data;
    std::size_t _capacity{0};
};

}  // namespace quorvel
