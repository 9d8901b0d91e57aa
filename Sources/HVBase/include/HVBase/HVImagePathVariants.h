// HVImagePathVariants.h: the best existing file for an image base name,
// trying the scale ("@2x"), device ("~iphone", "~ipad") and type (".png")
// suffixes and, for launch images, the system generation ("-iOS7"),
// orientation ("-Portrait" ...) and screen height ("-568h") suffixes.
// Any thread.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <Foundation/NSString.h>

// A base that is an absolute path is tried as a path; any other base names
// a resource of the main bundle. Orientation: 1 portrait, 2 upside down,
// 3 landscape right, 4 landscape left; with launch variants and no explicit
// suffix any other value finds nothing. Nil when no candidate exists.
Ref<NSString> HVFindImagePathVariant(NSString* base, bool launchVariants, NSInteger orientation, CGSize screenSize, NSString* explicitSuffix, CGFloat scale);

// Without launch variants, portrait, for the main screen and HVScreen's scale.
Ref<NSString> HVFindImagePathForScreen(NSString* base);
// The launch image for an orientation on the main screen.
Ref<NSString> HVFindLaunchImagePath(NSString* base, NSInteger orientation);
