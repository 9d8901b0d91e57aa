// CTTextTestSupport.h: attributed strings, the pinned faces' files and
// HarfBuzz's own shaping of the same text, for the text system's tests.
#pragma once

#include "../CTFontRegistry.h"

#include <CoreText/CoreText.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSAttributedString.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Testing/Strings.h>
#include <Testing/TextReference.h>

#include <map>
#include <string>

namespace TextTest {

inline Ref<NSAttributedString> text(const char* utf8, CTFont* font, NSDictionary* more = nullptr)
{
    Ref<NSMutableDictionary> attributes = more ? Ref<NSMutableDictionary>(more->mutableCopy()) : NSMutableDictionary::dictionary();
    if (font)
        attributes->setObject(font, kCTFontAttributeName);
    return NSAttributedString::create(ns(utf8), attributes);
}

inline Ref<CTFont> font(const char* name, CGFloat size)
{
    return CTFontCreateWithName(ns(name), size, nullptr);
}

inline std::string pathOf(const std::string& postScriptName)
{
    static const std::map<std::string, std::string> paths = [] {
        std::map<std::string, std::string> made;
        for (const auto& file : CTFontRegistry::verifyAllFaces())
            made[file.postScriptName] = file.path;
        return made;
    }();
    return paths.at(postScriptName);
}

// HarfBuzz's width of the UTF-8 text in the pinned face at the size.
inline double harfBuzzWidth(const std::string& facePostScriptName, const char* utf8, double size)
{
    return Testing::harfBuzzWidthOfFile(pathOf(facePostScriptName), utf8, size);
}

// The characters of each line of a frame, joined by "|".
inline std::string lineTexts(NSAttributedString* string, CTFrame* frame)
{
    std::string out;
    for (NSObject* object : *CTFrameGetLines(frame)) {
        CFRange range = CTLineGetStringRange(cast<CTLine>(object));
        if (!out.empty())
            out += "|";
        out += str(string->string()->substringWithRange(NSMakeRange(NSUInteger(range.location), NSUInteger(range.length))));
    }
    return out;
}

inline Ref<CTFrame> frameOf(NSAttributedString* string, CGFloat width, CGFloat height)
{
    Ref<CTFramesetter> framesetter = CTFramesetterCreateWithAttributedString(string);
    Ref<CGPath> path = CGPathCreateWithRect(CGRectMake(0, 0, width, height), nullptr);
    return CTFramesetterCreateFrame(framesetter, CFRangeMake(0, 0), path, nullptr);
}

}
