// Malloc.h: facts about the allocator serving the process.
#pragma once

namespace mossbank {

/// Whether jemalloc's extended entry points are linked in (never here).
bool isUsingJemalloc();

} // namespace mossbank
