// CTRunDelegate.h: a run whose glyphs take metrics from callbacks (inline
// images). Each glyph of a delegated run is as wide as the width callback
// says, reaches as high and low as its ascent and descent, and draws
// nothing. Any thread; the callbacks must be too.
#pragma once

#include <CoreGraphics/CGBase.h>
#include <ObjC/NSObject.h>

#include <cstdint>

using CTRunDelegateDeallocateCallback = void (*)(void* refCon);
using CTRunDelegateGetAscentCallback = CGFloat (*)(void* refCon);
using CTRunDelegateGetDescentCallback = CGFloat (*)(void* refCon);
using CTRunDelegateGetWidthCallback = CGFloat (*)(void* refCon);

enum : int32_t { kCTRunDelegateVersion1 = 1, kCTRunDelegateCurrentVersion = kCTRunDelegateVersion1 };

struct CTRunDelegateCallbacks {
    int32_t version;
    CTRunDelegateDeallocateCallback dealloc;
    CTRunDelegateGetAscentCallback getAscent;
    CTRunDelegateGetDescentCallback getDescent;
    CTRunDelegateGetWidthCallback getWidth;
};

class CTRunDelegate : public NSObject {
    OBJC_CLASS(CTRunDelegate, NSObject)
public:
    CTRunDelegate(const CTRunDelegateCallbacks& callbacks, void* refCon);
    // Calls the dealloc callback.
    ~CTRunDelegate() override;

    void* refCon() const { return m_refCon; }
    // 0 for a missing callback.
    CGFloat ascent() const;
    CGFloat descent() const;
    CGFloat width() const;

private:
    CTRunDelegateCallbacks m_callbacks;
    void* m_refCon;
};
using CTRunDelegateRef = CTRunDelegate*;

// Nil for null callbacks or an unknown version.
Ref<CTRunDelegate> CTRunDelegateCreate(const CTRunDelegateCallbacks* callbacks, void* refCon);
void* CTRunDelegateGetRefCon(CTRunDelegateRef runDelegate);
