// CFBase.h: the scalar types and the reference-counted base of the run-loop
// objects.
//
// Objects are held through Ref<T> (see <ObjC/Ref.h>): Create functions return
// a Ref that owns the new object; Get functions return a plain pointer the
// caller does not own.
#pragma once

#include <ObjC/Ref.h>

#include <atomic>
#include <cstdint>

// The platform's widths: CFIndex is a 32-bit signed long there.
using CFIndex = int32_t;
using CFOptionFlags = uint32_t;
using CFTimeInterval = double;
// Seconds since 1 January 2001 00:00:00 UTC.
using CFAbsoluteTime = double;

// Accepted where the platform's functions take an allocator; only the
// default exists.
struct CFAllocator;
using CFAllocatorRef = const CFAllocator*;
inline constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;

// A range of indexes (in UTF-16 units for strings).
struct CFRange {
    CFIndex location { 0 };
    CFIndex length { 0 };
};
inline constexpr CFIndex kCFNotFound = -1;
inline constexpr CFRange CFRangeMake(CFIndex location, CFIndex length) { return { location, length }; }

class CFType {
public:
    CFType(const CFType&) = delete;
    CFType& operator=(const CFType&) = delete;

    void retain() const noexcept { m_referenceCount.fetch_add(1, std::memory_order_relaxed); }
    void release() const noexcept
    {
        if (m_referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

protected:
    CFType() = default;
    virtual ~CFType();

private:
    mutable std::atomic<int32_t> m_referenceCount { 1 };
};
