// NSTextAttributes.h: the interface text system's attribute names, with the
// platform's string values, and what each value is.
//
// Several names are Core Text's too ("NSFont", "NSParagraphStyle", "NSKern",
// "NSLigature", "NSUnderline", "NSStrokeWidth"): a UIFont is a CTFont and an
// NSParagraphStyle a CTParagraphStyle, so Core Text reads those values as
// they are. Colours are UIColors here and CGColors (CTColorValue) in Core
// Text; the string drawing and the layout manager give Core Text the
// colours it reads. docs/UI.md ("Text calls") lists what is drawn.
#pragma once

#include <ObjC/Types.h>

class NSString;

// UIFont (default: Helvetica 12).
extern NSString* const NSFontAttributeName;
// NSParagraphStyle (default: NSParagraphStyle::defaultParagraphStyle()).
extern NSString* const NSParagraphStyleAttributeName;
// UIColor of the glyphs (default: black).
extern NSString* const NSForegroundColorAttributeName;
// UIColor filled behind the glyphs' line height (default: none).
extern NSString* const NSBackgroundColorAttributeName;
// NSNumber (int): 0 no ligatures, 1 the default ones, 2 all.
extern NSString* const NSLigatureAttributeName;
// NSNumber (float): points added after each character (0 also turns the
// font's kerning off).
extern NSString* const NSKernAttributeName;
// NSNumber (NSUnderlineStyle) of a line through the glyphs.
extern NSString* const NSStrikethroughStyleAttributeName;
// UIColor of that line (default: the foreground colour).
extern NSString* const NSStrikethroughColorAttributeName;
// NSNumber (NSUnderlineStyle).
extern NSString* const NSUnderlineStyleAttributeName;
// UIColor of the underline (default: the foreground colour).
extern NSString* const NSUnderlineColorAttributeName;
// UIColor of the outline (default: the foreground colour).
extern NSString* const NSStrokeColorAttributeName;
// NSNumber (float): percent of the font size; positive strokes only,
// negative fills and strokes.
extern NSString* const NSStrokeWidthAttributeName;
// NSShadow cast by the glyphs.
extern NSString* const NSShadowAttributeName;
// NSNumber (float): points the glyphs are raised above the baseline.
extern NSString* const NSBaselineOffsetAttributeName;
// NSURL or NSString: kept with the text; drawn like the text around it.
extern NSString* const NSLinkAttributeName;
// NSNumber (int): accepted, drawn horizontally.
extern NSString* const NSVerticalGlyphFormAttributeName;

// The older title-text attribute keys of bars and buttons (the appearance
// proxies' title text attributes): UIFont, UIColor, UIColor, and an NSValue
// of a UIOffset. Keys only: whoever draws a title reads them.
extern NSString* const UITextAttributeFont;
extern NSString* const UITextAttributeTextColor;
extern NSString* const UITextAttributeTextShadowColor;
extern NSString* const UITextAttributeTextShadowOffset;

enum NSUnderlineStyle : NSInteger {
    NSUnderlineStyleNone = 0x00,
    NSUnderlineStyleSingle = 0x01,
    NSUnderlineStyleThick = 0x02,
    NSUnderlineStyleDouble = 0x09,
};
