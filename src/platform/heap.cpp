#include "heap.h"

// Any header of the C library defines __GLIBC__ when that is the library.
#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace Heap {

void tune()
{
#ifdef __GLIBC__
    // Both limits are set: a threshold raised before this call has raised the limit above
    // which the heap's free top is given back as well, to twice its size.
    static const bool tuned =
        mallopt(M_MMAP_THRESHOLD, 256 * 1024) == 1 && mallopt(M_TRIM_THRESHOLD, 512 * 1024) == 1;
    (void)tuned;
#endif
}

void give_back()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace Heap
