#include "common/util/allocator_tuning.h"

#include <cstddef>  // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace bryndle {

void tuneAllocatorForTransfers() {
#if defined(__GLIBC__)
  // Blocks below 4 MiB come from the heap; up to 16 MiB free at its top stays mapped.
  mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
#endif
}

}  // namespace bryndle
