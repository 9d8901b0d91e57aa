// UIGraphics.h: the current drawing context and image contexts.
//
// Each thread has its own stack of current contexts. Image contexts are
// y-down: user space has its origin at the top-left, in points, with
// `scale` pixels per point (0 means the main screen's scale).
#pragma once

#include <CoreGraphics/CGContext.h>

class UIImage;

// Null when the stack is empty.
CGContextRef UIGraphicsGetCurrentContext();
void UIGraphicsPushContext(CGContextRef context);
void UIGraphicsPopContext();

void UIGraphicsBeginImageContext(CGSize size);
// An empty size pushes no context (the platform logs an error then).
void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale);
// An image of what the current image context holds, at its scale; nil when
// the current context is not an image context.
Ref<UIImage> UIGraphicsGetImageFromCurrentImageContext();
// Pops the current context when it is an image context.
void UIGraphicsEndImageContext();
