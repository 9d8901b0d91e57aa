// Malloc.cpp: allocator detection.
#include <mossbank/Malloc.h>

#include <cstddef>

// jemalloc's extended entry points; weak, so they are null unless jemalloc
// is linked in.
extern "C" {
void* mallocx(size_t size, int flags) __attribute__((weak));
size_t xallocx(void* ptr, size_t size, size_t extra, int flags) __attribute__((weak));
int mallctl(const char* name, void* oldp, size_t* oldlenp, void* newp, size_t newlen) __attribute__((weak));
}

namespace mossbank {

bool isUsingJemalloc()
{
    return mallocx != nullptr && xallocx != nullptr && mallctl != nullptr;
}

} // namespace mossbank
