// CGDataProvider.h: read-only bytes behind an image.
#pragma once

#include <CoreFoundation/CFBase.h>

#include <cstddef>

class CGDataProvider : public CFType {
protected:
    CGDataProvider() = default;
};
using CGDataProviderRef = CGDataProvider*;

// Called once when the provider goes, with the info and bytes given.
using CGDataProviderReleaseDataCallback = void (*)(void* info, const void* data, size_t size);

// The provider reads `data` in place; the caller keeps it alive until the
// release callback (which may be null) runs.
Ref<CGDataProvider> CGDataProviderCreateWithData(void* info, const void* data, size_t size, CGDataProviderReleaseDataCallback releaseData);

// The provider's bytes and their count; they live as long as the provider.
const void* CGDataProviderGetBytePointer(CGDataProviderRef provider);
size_t CGDataProviderGetSize(CGDataProviderRef provider);
