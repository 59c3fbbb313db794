/*
 * Replaces global new and delete with malloc and free, counting calls to new in an atomic that
 * threads can share.
 */
#include "support/allocation_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  ++g_allocations;
  // malloc(0) may return null, which would be thrown as bad_alloc.
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

long sorvenna::AllocationsSoFar() { return g_allocations.load(); }
