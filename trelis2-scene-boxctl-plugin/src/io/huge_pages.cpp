#include "io/huge_pages.hpp"

#include <cstdint>

#include <sys/mman.h>

namespace trelis {
namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
constexpr std::size_t kWorthIt = std::size_t{4} << 20;

}  // namespace

void advise_huge_pages(void* data, std::size_t size) noexcept {
  if (size < kWorthIt) return;
  auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHugePage - 1);
  if (end <= begin) return;
  // Refused where the kernel has no transparent huge pages: the buffer stays as it is.
  (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace trelis
