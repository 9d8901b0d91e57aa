// CGImageDestination.h: encoding images into data.
//
// PNG (kUTTypePNG) is the one format written so far, one image per
// destination. A destination belongs to one thread.
#pragma once

#include <ImageIO/CGImageSource.h>

class NSMutableData;

class CGImageDestination : public CFType {
protected:
    CGImageDestination() = default;
};
using CGImageDestinationRef = CGImageDestination*;

// Nil for nil data, an unsupported type or a count other than 1.
Ref<CGImageDestination> CGImageDestinationCreateWithData(NSMutableData* data, NSString* type, size_t count, NSDictionary* options);
void CGImageDestinationAddImage(CGImageDestinationRef destination, CGImageRef image, NSDictionary* properties);
// Appends the encoded image to the data; false when no image was added or
// encoding failed (the data is then unchanged).
bool CGImageDestinationFinalize(CGImageDestinationRef destination);
