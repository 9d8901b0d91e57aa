// CTStringAttributes.h: attribute names of attributed strings that the text
// system reads, with the platform's string values.
//
// The platform puts Core Foundation objects (a CGColor) straight into
// attribute dictionaries. Here a colour goes in as a CTColorValue, an
// object that holds it and compares by colour (CTColorValueCreate).
#pragma once

#include <CoreGraphics/CGColor.h>
#include <ObjC/NSObject.h>

class NSString;

// CTFont: the run's font (default: Helvetica 12).
extern NSString* const kCTFontAttributeName;
// CTColorValue: the glyphs' colour (default: black).
extern NSString* const kCTForegroundColorAttributeName;
// NSNumber (bool): draw in the context's fill colour instead.
extern NSString* const kCTForegroundColorFromContextAttributeName;
// NSNumber (float): extra advance after each character; 0 also turns the
// font's kerning off.
extern NSString* const kCTKernAttributeName;
// NSNumber (int): 0 required ligatures only, 1 standard (default), 2 all.
extern NSString* const kCTLigatureAttributeName;
// CTParagraphStyle: read at the first character of each paragraph.
extern NSString* const kCTParagraphStyleAttributeName;
// NSNumber (float): percent of the font size; positive strokes only,
// negative fills and strokes.
extern NSString* const kCTStrokeWidthAttributeName;
// CTColorValue: the stroke colour (default: the foreground colour).
extern NSString* const kCTStrokeColorAttributeName;
// NSNumber (CTUnderlineStyle).
extern NSString* const kCTUnderlineStyleAttributeName;
// CTColorValue: the underline's colour (default: the foreground colour).
extern NSString* const kCTUnderlineColorAttributeName;
// NSNumber (bool): accepted, drawn horizontally.
extern NSString* const kCTVerticalFormsAttributeName;
// CTRunDelegate: the run's glyphs take the delegate's metrics.
extern NSString* const kCTRunDelegateAttributeName;
// NSArray of NSNumber (CTWritingDirection | embedding or override).
extern NSString* const kCTWritingDirectionAttributeName;
// NSNumber (int): accepted, ignored.
extern NSString* const kCTSuperscriptAttributeName;

enum CTUnderlineStyle : int32_t {
    kCTUnderlineStyleNone = 0x00,
    kCTUnderlineStyleSingle = 0x01,
    kCTUnderlineStyleThick = 0x02,
    kCTUnderlineStyleDouble = 0x09,
};

enum CTWritingDirectionFlags : int32_t {
    kCTWritingDirectionEmbedding = 0 << 1,
    kCTWritingDirectionOverride = 1 << 1,
};

// A CGColor as an attribute value.
class CTColorValue : public NSObject {
    OBJC_CLASS(CTColorValue, NSObject)
public:
    explicit CTColorValue(Ref<CGColor> color);
    ~CTColorValue() override;
    CGColorRef color() const { return m_color.get(); }

    // Equal colours (CGColorEqualToColor).
    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    Ref<NSObject> copyWithZone() const override { return Ref<NSObject>(const_cast<CTColorValue*>(this)); }

private:
    Ref<CGColor> m_color;
};

// Nil for a null colour.
Ref<CTColorValue> CTColorValueCreate(CGColorRef color);
// The colour of a CTColorValue; null for anything else.
CGColorRef CTColorValueGetColor(const NSObject* value);
