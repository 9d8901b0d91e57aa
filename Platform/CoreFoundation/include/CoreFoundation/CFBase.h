// CFBase.h: the scalar types and the reference-counted base of the run-loop
// objects.
//
// Objects are held through Ref<T> (see <ObjC/Ref.h>): Create functions return
// a Ref that owns the new object; Get functions return a plain pointer the
// caller does not own.
#pragma once

#include <ObjC/Ref.h>

#include <atomic>
#include <cstddef>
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

// MARK: - The version number
//
// kCFCoreFoundationVersionNumber is the Core Foundation version of the
// running system, which code compares to tell systems apart (above 793.0:
// version 7 or later). It follows the system version the provider reports
// (the platform settings register one, so a test that changes the settings'
// system version changes it); 7.1 without a provider.

// The numbers of the released systems.
inline constexpr double kCFCoreFoundationVersionNumber_iOS_5_0 = 675.00;
inline constexpr double kCFCoreFoundationVersionNumber_iOS_5_1 = 690.10;
inline constexpr double kCFCoreFoundationVersionNumber_iOS_6_0 = 793.00;
inline constexpr double kCFCoreFoundationVersionNumber_iOS_6_1 = 793.00;
inline constexpr double kCFCoreFoundationVersionNumber_iOS_7_0 = 847.20;
inline constexpr double kCFCoreFoundationVersionNumber_iOS_7_1 = 847.24;
inline constexpr double kCFCoreFoundationVersionNumber_iOS_8_0 = 1140.10;

// The version number of a system version ("7.1", "6.1.3", "8"): that of the
// newest released version not above it; the oldest known for a version
// below all of them or one that does not parse.
double CFCoreFoundationVersionNumberForSystemVersion(const char* systemVersion);
// Writes the current system version into `buffer` (at most `size` bytes,
// NUL included). Set once by the layer that owns the settings.
using CFSystemVersionProvider = void (*)(char* buffer, size_t size);
void CFSetSystemVersionProvider(CFSystemVersionProvider provider);
double CFCoreFoundationGetVersionNumber();

// Read on every use, as the platform's variable is read.
#define kCFCoreFoundationVersionNumber (CFCoreFoundationGetVersionNumber())
