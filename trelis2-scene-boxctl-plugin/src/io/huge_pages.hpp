// Advice to the kernel for large buffers that are about to be filled.
#pragma once

#include <cstddef>

namespace trelis {

// Asks for transparent huge pages over the whole 2 MiB pages inside [data, data + size), when the
// buffer is large enough for that to spare page faults; the kernel may not offer them, and then
// nothing changes. Call it before the buffer is first written.
void advise_huge_pages(void* data, std::size_t size) noexcept;

}  // namespace trelis
