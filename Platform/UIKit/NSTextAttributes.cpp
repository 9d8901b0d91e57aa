#include <UIKit/NSTextAttributes.h>

#include <Foundation/NSString.h>

NSString* const NSFontAttributeName = NSString::constantString("NSFont");
NSString* const NSParagraphStyleAttributeName = NSString::constantString("NSParagraphStyle");
NSString* const NSForegroundColorAttributeName = NSString::constantString("NSColor");
NSString* const NSBackgroundColorAttributeName = NSString::constantString("NSBackgroundColor");
NSString* const NSLigatureAttributeName = NSString::constantString("NSLigature");
NSString* const NSKernAttributeName = NSString::constantString("NSKern");
NSString* const NSStrikethroughStyleAttributeName = NSString::constantString("NSStrikethrough");
NSString* const NSStrikethroughColorAttributeName = NSString::constantString("NSStrikethroughColor");
NSString* const NSUnderlineStyleAttributeName = NSString::constantString("NSUnderline");
NSString* const NSUnderlineColorAttributeName = NSString::constantString("NSUnderlineColor");
NSString* const NSStrokeColorAttributeName = NSString::constantString("NSStrokeColor");
NSString* const NSStrokeWidthAttributeName = NSString::constantString("NSStrokeWidth");
NSString* const NSShadowAttributeName = NSString::constantString("NSShadow");
NSString* const NSBaselineOffsetAttributeName = NSString::constantString("NSBaselineOffset");
NSString* const NSLinkAttributeName = NSString::constantString("NSLink");
NSString* const UITextAttributeFont = NSString::constantString("UITextAttributeFont");
NSString* const UITextAttributeTextColor = NSString::constantString("UITextAttributeTextColor");
NSString* const UITextAttributeTextShadowColor = NSString::constantString("UITextAttributeTextShadowColor");
NSString* const UITextAttributeTextShadowOffset = NSString::constantString("UITextAttributeTextShadowOffset");
NSString* const NSVerticalGlyphFormAttributeName = NSString::constantString("CTVerticalForms");
