// UIImage.h: immutable images over CGImage, with a scale (pixels per point),
// an orientation and stretching insets. Any thread.
#pragma once

#include <UIKit/UIGeometry.h>

#include <CoreGraphics/CGImage.h>
#include <Foundation/NSString.h>

class NSBundle;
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

    // imageNamed:: a PNG resource of the bundle (the main bundle when
    // null), the best variant for the screen first: on a scale-2 screen
    // "name@2x~iphone", "name@2x", "name~iphone", "name"; on a scale-1
    // screen the plain ones before the @2x ones ("~ipad" on a pad). A name
    // without an extension takes ".png". Images found are kept for the
    // process and shared. Nil when none exists or it is not an image.
    static Ref<UIImage> imageNamed(NSString* name, NSBundle* bundle = nullptr);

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
    // The older form: caps of the given width and height, the one point
    // after them stretching, the rest the far caps. A cap of 0 stretches
    // the whole width (height).
    Ref<UIImage> stretchableImageWithLeftCapWidth(NSInteger leftCapWidth, NSInteger topCapHeight) const;
    NSInteger leftCapWidth() const { return m_leftCapWidth; }
    NSInteger topCapHeight() const { return m_topCapHeight; }

    Ref<NSString> description() const override;

    UIImage(Ref<::CGImage> image, CGFloat scale, UIImageOrientation orientation);

private:
    Ref<::CGImage> m_image;
    CGFloat m_scale { 1 };
    UIImageOrientation m_orientation { UIImageOrientationUp };
    UIEdgeInsets m_capInsets;
    UIImageResizingMode m_resizingMode { UIImageResizingModeTile };
    NSInteger m_leftCapWidth { 0 };
    NSInteger m_topCapHeight { 0 };
};

// PNG data of the image's bitmap; nil for a nil image.
Ref<NSData> UIImagePNGRepresentation(UIImage* image);
