#include <CoreText/CTFont.h>

#include <CoreText/CTStringAttributes.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSString.h>

#include <gtest/gtest.h>

TEST(CTFont, CreationDefaultsAndEquality)
{
    Ref<CTFont> font = CTFontCreateWithName(NSSTR("Serif-Bold"), 0, nullptr);
    ASSERT_TRUE(font);
    EXPECT_EQ(CTFontGetSize(font), 12.0f);
    EXPECT_TRUE(CGAffineTransformEqualToTransform(CTFontGetMatrix(font), CGAffineTransformIdentity));
    EXPECT_EQ(CTFontCopyPostScriptName(font)->utf8(), "Serif-Bold");
    EXPECT_FALSE(CTFontCreateWithName(nullptr, 12, nullptr));
    EXPECT_FALSE(CTFontCopyPostScriptName(nullptr));
    EXPECT_EQ(CTFontGetSize(nullptr), 0.0f);

    // Equal fonts find each other as attribute values.
    Ref<NSDictionary> attributes = NSDictionary::dictionaryWithObject(font, kCTFontAttributeName);
    Ref<CTFont> same = CTFontCreateWithName(NSSTR("Serif-Bold"), 12, nullptr);
    EXPECT_TRUE(same->isEqual(attributes->objectForKey(kCTFontAttributeName)));
    EXPECT_EQ(same->hash(), font->hash());
    EXPECT_FALSE(CTFontCreateWithName(NSSTR("Serif-Bold"), 13, nullptr)->isEqual(font));
    EXPECT_FALSE(CTFontCreateWithName(NSSTR("Serif"), 12, nullptr)->isEqual(font));
}
