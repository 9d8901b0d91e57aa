// UIImage.h: immutable images over CGImage, with a scale (pixels per point),
// an orientation and stretching insets. Any thread.
#pragma once

#include <UIKit/UIGeometry.h>

#include <CoreGraphics/CGImage.h>
#include <Foundation/NSString.h>

class NSData;

enum UIImageOrientation : NSInteger {
    UIImageOrientationUp,
    UIImageOrientationDown,
    UIImageOrientationLeft,
    UIImageOrientationRight,
    UIImageOrientationUpMirrored,
    UIImageOrientationDownMirrored,
    UIImageOrientationLeftMirrored,
    UIImageOrientationRightMirrored,
};

enum UIImageResizingMode : NSInteger {
    UIImageResizingModeTile,
    UIImageResizingModeStretch,
};

class UIImage : public NSObject {
    OBJC_CLASS(UIImage, NSObject)
public:
    // Nil for a null image.
    static Ref<UIImage> imageWithCGImage(CGImageRef image, CGFloat scale = 1, UIImageOrientation orientation = UIImageOrientationUp);
    // Nil when the data is not a PNG image.
    static Ref<UIImage> imageWithData(NSData* data, CGFloat scale = 1);
    // Reads a PNG file; a name ending in "@2x" (before the extension) gives
    // scale 2. Nil when the file is missing or not an image.
    static Ref<UIImage> imageWithContentsOfFile(NSString* path);

    CGImageRef CGImage() const { return m_image.get(); }
    CGFloat scale() const { return m_scale; }
    UIImageOrientation imageOrientation() const { return m_orientation; }
    // In points; width and height swap for the left and right orientations.
    CGSize size() const;
    UIEdgeInsets capInsets() const { return m_capInsets; }
    UIImageResizingMode resizingMode() const { return m_resizingMode; }
    // The same bitmap with stretching insets (tile mode by default, as on
    // the platform).
    Ref<UIImage> resizableImageWithCapInsets(UIEdgeInsets insets, UIImageResizingMode mode = UIImageResizingModeTile) const;

    Ref<NSString> description() const override;

    UIImage(Ref<::CGImage> image, CGFloat scale, UIImageOrientation orientation);

private:
    Ref<::CGImage> m_image;
    CGFloat m_scale { 1 };
    UIImageOrientation m_orientation { UIImageOrientationUp };
    UIEdgeInsets m_capInsets;
    UIImageResizingMode m_resizingMode { UIImageResizingModeTile };
};

// PNG data of the image's bitmap; nil for a nil image.
Ref<NSData> UIImagePNGRepresentation(UIImage* image);
