// HVCoreGraphics.h: shared colour spaces, bitmap contexts, image decoding
// from files, data and bundle resources, resizing, rotation and screen
// captures.
//
// Functions whose names begin with "Create" answer an image or context the
// caller owns. Bitmap contexts are y-up (see docs/UI.md): an image drawn
// into the whole context with CGContextDrawImage comes out upright. The
// capture functions belong to the main thread; the others may run on any
// thread.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <ObjC/Ref.h>
#include <ObjC/Types.h>

#include <functional>

class CGColorSpace;
class CGContext;
class CGDataProvider;
class CGImage;
class NSData;
class NSString;
class NSURL;
class UIImage;
enum UIImageOrientation : NSInteger;

enum HVSharedColorSpaceKind : NSUInteger {
    HVSharedColorSpaceGray = 0,
    HVSharedColorSpaceRGB = 1,
};

// The device gray or RGB space, made once and never released. Any other
// kind is a programming error (asserted) and answers null.
CGColorSpace* HVSharedColorSpace(HVSharedColorSpaceKind kind);

// 8 bits per component in device RGB, 32-bit little-endian pixels: alpha
// premultiplied first, or the alpha byte skipped; rows of width * 4 bytes
// rounded up to a multiple of 32. Nil when either size is 0.
Ref<CGContext> HVCreateBitmapContext(size_t width, size_t height, bool hasAlpha);
// HVCreateBitmapContext with alpha of the size truncated to whole pixels,
// antialiased and with high interpolation quality. Nil for sizes below 1
// (or beyond any bitmap).
Ref<CGContext> HVCreateHighQualityBitmapContext(CGSize size);

// The image drawn once into a new bitmap context of its pixel size, or nil
// when no context could be made. When `isCancelled` answers YES the handler
// runs (when given) and nil is answered without drawing.
Ref<CGImage> HVCreateDecodedImageWithCancellation(CGImage* image, bool hasAlpha, const std::function<bool()>& isCancelled,
    const std::function<void()>& cancellationHandler);
// The same without cancellation, with alpha unless the image has none.
Ref<CGImage> HVCreateDecodedImage(CGImage* image);

// The first image of a file; nil for a nil URL, a URL that is not a file
// URL (asserted), an unreadable file or data holding no image.
Ref<CGImage> HVCreateImageFromFileURL(NSURL* url, bool decode);
// Nil for empty data.
Ref<CGImage> HVCreateImageFromData(NSData* data, bool decode);
// The first image the provider's data yields.
Ref<CGImage> HVCreateImageFromDataProvider(CGDataProvider* provider, bool decode);
// The main bundle's resource name + "@2x" on a retina screen when there is
// one, else the resource named `name`; undecoded. The image carries no
// scale: callers that got the "@2x" file know it from the screen.
Ref<CGImage> HVCreateImageFromBundleResource(NSString* name, NSString* type, NSString* subdirectory);
// The pixel width and height.
CGSize HVImageGetSize(CGImage* image);

// The image scaled into a high-quality context of the given size; with
// `rotate`, turned by pi for UIImageOrientationDown, pi/2 for Left and
// -pi/2 for Right (other orientations are not turned).
Ref<CGImage> HVCreateResizedImageWithOrientation(CGImage* image, CGFloat width, CGFloat height, bool rotate, UIImageOrientation orientation);
// The image turned by `angle` radians (counter-clockwise as seen) in a
// high-quality context the size of its rotated bounding box.
Ref<CGImage> HVCreateRotatedImage(CGImage* image, CGFloat angle);

// The application's windows, lowest window level first, composited over an
// opaque image of the main screen at its scale; nil without windows.
Ref<UIImage> HVCaptureScreenImage();
// HVCaptureScreenImage turned upright for the status bar's orientation, at
// scale 1 and the capture's size in points; portrait answers the capture.
Ref<UIImage> HVCaptureScreenImageInInterfaceOrientation();
