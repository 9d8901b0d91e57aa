// CTFramesetter.h: frames of an attributed string. The string is shaped
// once (the framesetter's typesetter); frames and suggested sizes reuse it.
// Immutable; any thread. docs/UI.md ("Text layout") gives the rules.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <CoreGraphics/CGGeometry.h>
#include <CoreGraphics/CGPath.h>
#include <ObjC/NSObject.h>

class CTFrame;
class CTTypesetter;
class NSAttributedString;
class NSDictionary;

class CTFramesetter : public NSObject {
    OBJC_CLASS(CTFramesetter, NSObject)
public:
    explicit CTFramesetter(Ref<CTTypesetter> typesetter);
    ~CTFramesetter() override;

    CTTypesetter* typesetter() const { return m_typesetter.get(); }

private:
    Ref<CTTypesetter> m_typesetter;
};
using CTFramesetterRef = CTFramesetter*;

// Nil for nil.
Ref<CTFramesetter> CTFramesetterCreateWithAttributedString(const NSAttributedString* string);
CTTypesetter* CTFramesetterGetTypesetter(CTFramesetterRef framesetter);
// The frame of the range (length 0: to the end) in the path: lines from
// the top of the path until the next one would reach below it. Nil for a
// null framesetter or path. The attributes are not read.
Ref<CTFrame> CTFramesetterCreateFrame(CTFramesetterRef framesetter, CFRange stringRange, CGPathRef path, NSDictionary* frameAttributes);
// The size the range's lines take in a rectangle of the constraints (a
// constraint of CGFLOAT_MAX is unbounded), and the range that fits.
CGSize CTFramesetterSuggestFrameSizeWithConstraints(CTFramesetterRef framesetter, CFRange stringRange, NSDictionary* frameAttributes, CGSize constraints, CFRange* fitRange);
