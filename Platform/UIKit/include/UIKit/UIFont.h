// UIFont.h: interface fonts.
//
// A UIFont is a CTFont, as the platform's fonts are toll-free bridged: the
// text system reads one under the font attribute, Core Text calls take one,
// and a UIFont equals the CTFont of the same name, size and matrix. Names
// reach the faces docs/UI.md ("Fonts") lists; a UIFont's name is always the
// PostScript name of its face. Metrics are the face's, unhinted, in points.
// Immutable; any thread.
#pragma once

#include <CoreText/CTFont.h>

class NSString;

class UIFont : public CTFont {
    OBJC_CLASS(UIFont, CTFont)
public:
    // For a PostScript name fontWithName: accepted; a size of 0 or less (or
    // not a number) means 12 points, as in Core Text.
    UIFont(NSString* postScriptName, CGFloat pointSize);
    ~UIFont() override;

    // Nil for a nil name and for a name the text system does not know, as
    // on the platform ("HelveticaNeue-Regular" is not a name); family and
    // full names give their faces ("Helvetica Neue Bold").
    static Ref<UIFont> fontWithName(NSString* fontName, CGFloat fontSize);
    // The interface font: regular ".HelveticaNeueInterface-Regular", bold
    // ".HelveticaNeueInterface-MediumP4", italic
    // ".HelveticaNeueInterface-Italic".
    static Ref<UIFont> systemFontOfSize(CGFloat fontSize);
    static Ref<UIFont> boldSystemFontOfSize(CGFloat fontSize);
    static Ref<UIFont> italicSystemFontOfSize(CGFloat fontSize);
    // The platform's standard sizes: 17, 18, 12 and 14 points.
    static CGFloat labelFontSize() { return 17; }
    static CGFloat buttonFontSize() { return 18; }
    static CGFloat smallSystemFontSize() { return 12; }
    static CGFloat systemFontSize() { return 14; }

    // The same face at another size.
    Ref<UIFont> fontWithSize(CGFloat fontSize) const;

    NSString* fontName() const { return name(); }
    Ref<NSString> familyName() const;
    CGFloat pointSize() const { return size(); }
    // Above the baseline; the descender is below it, so negative.
    CGFloat ascender() const;
    CGFloat descender() const;
    CGFloat capHeight() const;
    CGFloat xHeight() const;
    // The face's line gap.
    CGFloat leading() const;
    // ascender - descender + leading: the height of one line of text.
    CGFloat lineHeight() const;

    // "<UIFont: 0x...> font-family: \"Helvetica Neue\"; font-weight: bold;
    // font-style: normal; font-size: 17.00pt".
    Ref<NSString> description() const override;
};
