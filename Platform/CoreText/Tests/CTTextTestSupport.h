// CTTextTestSupport.h: attributed strings, HarfBuzz's own shaping of the
// same text, and pixels, for the text system's tests.
#pragma once

#include "../CTFontRegistry.h"

#include <CoreText/CoreText.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSAttributedString.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Testing/Strings.h>

#include <hb.h>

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

// HarfBuzz's width of the UTF-8 text in the face file at the size,
// shaped in one piece with its guessed direction and script.
inline double harfBuzzWidth(const std::string& facePostScriptName, const char* utf8, double size)
{
    hb_blob_t* blob = hb_blob_create_from_file(pathOf(facePostScriptName).c_str());
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    unsigned int upem = hb_face_get_upem(face);
    hb_font_set_scale(font, int(upem), int(upem));
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, utf8, -1, 0, -1);
    hb_buffer_guess_segment_properties(buffer);
    hb_buffer_set_language(buffer, hb_language_from_string("en", -1));
    hb_shape(font, buffer, nullptr, 0);
    unsigned int count = 0;
    hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    double width = 0;
    for (unsigned int i = 0; i < count; ++i)
        width += positions[i].x_advance;
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return width * size / upem;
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
