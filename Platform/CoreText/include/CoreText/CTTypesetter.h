// CTTypesetter.h: shaped text and the lines and line breaks made from it.
// The string is copied and shaped once; lines and breaks are then cheap.
// Immutable; any thread. docs/UI.md ("Text layout") gives the rules.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <ObjC/NSObject.h>

#include <memory>

class CTLine;
class NSAttributedString;
class CTShapedText;

class CTTypesetter : public NSObject {
    OBJC_CLASS(CTTypesetter, NSObject)
public:
    explicit CTTypesetter(const NSAttributedString* string);
    ~CTTypesetter() override;

    const std::shared_ptr<const CTShapedText>& shapedText() const { return m_shapedText; }

private:
    std::shared_ptr<const CTShapedText> m_shapedText;
};
using CTTypesetterRef = CTTypesetter*;

// Nil for nil.
Ref<CTTypesetter> CTTypesetterCreateWithAttributedString(const NSAttributedString* string);
// The line of the range (length 0: to the end); nil for a range outside
// the string.
Ref<CTLine> CTTypesetterCreateLine(CTTypesetterRef typesetter, CFRange stringRange);
// How many characters from `startIndex` fill a line of `width` breaking at
// word boundaries (at clusters inside a word wider than the line), or at
// clusters with the second form. At least one cluster; 0 at the end.
CFIndex CTTypesetterSuggestLineBreak(CTTypesetterRef typesetter, CFIndex startIndex, double width);
CFIndex CTTypesetterSuggestClusterBreak(CTTypesetterRef typesetter, CFIndex startIndex, double width);
