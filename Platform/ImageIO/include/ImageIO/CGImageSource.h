// CGImageSource.h: reading images from encoded data.
//
// PNG and JPEG are read. A source may be used from any thread.
#pragma once

#include <CoreGraphics/CGImage.h>

class NSData;
class NSDictionary;
class NSString;

// Accepted in options; sources never keep decoded images.
extern NSString* const kCGImageSourceShouldCache;
// The type identifiers of PNG and JPEG data.
extern NSString* const kUTTypePNG;
extern NSString* const kUTTypeJPEG;

class CGImageSource : public CFType {
protected:
    CGImageSource() = default;
};
using CGImageSourceRef = CGImageSource*;

// Nil for nil data. A source over data of an unknown format has no images.
Ref<CGImageSource> CGImageSourceCreateWithData(NSData* data, NSDictionary* options);
// The same over a copy of the provider's bytes; nil for a null provider.
Ref<CGImageSource> CGImageSourceCreateWithDataProvider(CGDataProviderRef provider, NSDictionary* options);
// The images the data holds: 1 for PNG or JPEG, 0 for other or damaged
// data.
size_t CGImageSourceGetCount(CGImageSourceRef source);
// Nil for an index at or past the count.
Ref<CGImage> CGImageSourceCreateImageAtIndex(CGImageSourceRef source, size_t index, NSDictionary* options);
// kUTTypePNG, kUTTypeJPEG, or nil for an unknown format.
NSString* CGImageSourceGetType(CGImageSourceRef source);
