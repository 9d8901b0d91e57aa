#include <UIKit/NSLayoutManager.h>

#include <UIKit/NSMutableParagraphStyle.h>
#include <UIKit/NSStringDrawing.h>
#include <UIKit/NSTextAttributes.h>
#include <UIKit/NSTextContainer.h>
#include <UIKit/NSTextStorage.h>
#include <UIKit/UIFont.h>

#include <Foundation/NSAttributedString.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Testing/Strings.h>
#include <Testing/TextReference.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Spaces become whitespace control glyphs as wide as a space plus the
// amount the text carries, as the rich text's word kerning does.
class WordKerning : public NSObject, public NSLayoutManagerDelegate {
    OBJC_CLASS(WordKerning, NSObject, NSLayoutManagerDelegate)
public:
    NSUInteger layoutManagerShouldGenerateGlyphs(NSLayoutManager* layoutManager, const CGGlyph* glyphs, const NSGlyphProperty* properties, const NSUInteger* characterIndexes, UIFont* font, NSRange range) override
    {
        Ref<NSString> string = layoutManager->textStorage()->string();
        std::vector<NSGlyphProperty> changed(properties, properties + range.length);
        bool didChange = false;
        for (NSUInteger i = 0; i < range.length; ++i) {
            if (string->characterAtIndex(characterIndexes[i]) == ' ') {
                changed[i] = NSGlyphPropertyControlCharacter;
                didChange = true;
            }
        }
        if (!didChange)
            return 0;
        layoutManager->setGlyphs(glyphs, changed.data(), characterIndexes, font, range);
        return range.length;
    }
    NSControlCharacterAction layoutManagerShouldUseAction(NSLayoutManager* layoutManager, NSControlCharacterAction action, NSUInteger index) override
    {
        return layoutManager->textStorage()->string()->characterAtIndex(index) == ' ' ? NSControlCharacterActionWhitespace : action;
    }
    CGRect layoutManagerBoundingBoxForControlGlyphAtIndex(NSLayoutManager* layoutManager, NSUInteger, NSTextContainer*, CGRect proposed, CGPoint position, NSUInteger index) override
    {
        Ref<NSTextStorage> storage = layoutManager->textStorage();
        Ref<NSObject> font = storage->attribute(NSFontAttributeName, index, nullptr);
        Ref<NSObject> extra = storage->attribute(NSSTR("HVAttributedStringWordKerning"), index, nullptr);
        CGFloat width = sizeWithAttributes(NSSTR(" "), NSDictionary::dictionaryWithObject(font.get(), NSFontAttributeName).get()).width;
        return CGRectMake(position.x, position.y, width + (extra ? cast<NSNumber>(extra.get())->floatValue() : 0), proposed.size.height);
    }
};

struct TextSystem {
    TextSystem(NSAttributedString* text, CGSize size)
        : storage(make<NSTextStorage>(text))
        , layoutManager(make<NSLayoutManager>())
        , container(make<NSTextContainer>(size))
    {
        storage->addLayoutManager(layoutManager.get());
        layoutManager->addTextContainer(container.get());
        container->setLineFragmentPadding(0);
    }
    Ref<NSTextStorage> storage;
    Ref<NSLayoutManager> layoutManager;
    Ref<NSTextContainer> container;
};

}

OBJC_REGISTER_CLASS(WordKerning)

TEST(NSLayoutManager, TheGlyphHooksSetTheWidthOfSpaces)
{
    Ref<UIFont> font = UIFont::systemFontOfSize(14);
    double space = Testing::harfBuzzWidthOfFile(Testing::fontFilePath("Roboto-Regular"), " ", 14);
    double letters = Testing::harfBuzzWidthOfFile(Testing::fontFilePath("Roboto-Regular"), "ab", 14);
    struct Case {
        const char* name;
        bool hasKerning;
        float extra;
    };
    const Case cases[] = {
        { "plain", false, 0 },
        { "wider", true, 3.5 },
        { "narrower", true, -2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<NSMutableAttributedString> text = NSMutableAttributedString::create(NSSTR("a b"), NSDictionary::dictionaryWithObject(font.get(), NSFontAttributeName).get());
        if (c.hasKerning)
            text->addAttribute(NSSTR("HVAttributedStringWordKerning"), NSNumber::numberWithFloat(c.extra).get(), NSMakeRange(1, 1));
        TextSystem system(text.get(), CGSizeMake(300, 100));
        Ref<WordKerning> kerning = make<WordKerning>();
        system.layoutManager->setDelegate(Id<NSLayoutManagerDelegate>(kerning));
        EXPECT_EQ(system.layoutManager->propertyForGlyphAtIndex(1), NSGlyphPropertyControlCharacter);
        CGRect box = system.layoutManager->boundingRectForGlyphRange(NSMakeRange(1, 1), system.container.get());
        EXPECT_NEAR(box.size.width, space + c.extra, 1e-3);
        EXPECT_NEAR(box.size.height, font->lineHeight(), 1e-3);
        CGRect used = system.layoutManager->usedRectForTextContainer(system.container.get());
        EXPECT_NEAR(used.size.width, letters + space + c.extra, 1e-3);
    }
}

TEST(NSLayoutManager, LinesFragmentsAndGlyphsAgree)
{
    Ref<UIFont> font = UIFont::fontWithName(NSSTR("Helvetica"), 12);
    Ref<NSAttributedString> text = NSAttributedString::create(NSSTR("Hello Hello Hello Hello\n"), NSDictionary::dictionaryWithObject(font.get(), NSFontAttributeName).get());
    double two = Testing::harfBuzzWidthOfFile(Testing::fontFilePath("LiberationSans"), "Hello Hello", 12);
    TextSystem system(text.get(), CGSizeMake(CGFloat(two + 1), font->lineHeight() * 1.5));

    // One line fits the height: the rest is not placed.
    NSRange visible = system.layoutManager->glyphRangeForTextContainer(system.container.get());
    EXPECT_EQ(visible.location, 0u);
    EXPECT_EQ(visible.length, 12u);
    NSRange lineRange;
    CGRect fragment = system.layoutManager->lineFragmentRectForGlyphAtIndex(3, &lineRange);
    EXPECT_EQ(lineRange.length, 12u);
    EXPECT_EQ(fragment.origin.y, 0);
    EXPECT_NEAR(system.layoutManager->usedRectForTextContainer(system.container.get()).size.width, two, 1e-3);
    EXPECT_EQ(system.layoutManager->glyphIndexForPoint(CGPointMake(CGFloat(two - 1), 5), system.container.get()), 10u);
    EXPECT_TRUE(CGRectEqualToRect(system.layoutManager->extraLineFragmentRect(), CGRectZero));

    // Taller: every line, and the extra line after the final break.
    system.container->setSize(CGSizeMake(CGFloat(two + 1), CGFLOAT_MAX));
    int lines = 0;
    system.layoutManager->enumerateLineFragmentsForGlyphRange(NSMakeRange(0, 24), [&](CGRect rect, CGRect used, NSTextContainer* container, NSRange range, bool*) {
        EXPECT_EQ(container, system.container.get());
        EXPECT_NEAR(rect.origin.y, lines * font->lineHeight(), 1e-3);
        ++lines;
    });
    EXPECT_EQ(lines, 2);
    NSRange second = system.layoutManager->glyphRangeForBoundingRect(CGRectMake(0, font->lineHeight() * 1.5f, 10, 1), system.container.get());
    EXPECT_EQ(second.location, 12u);
    EXPECT_EQ(second.length, 12u);
    CGRect extra = system.layoutManager->extraLineFragmentRect();
    EXPECT_NEAR(extra.origin.y, 2 * font->lineHeight(), 1e-3);

    // An edit of the storage lays out again.
    system.storage->deleteCharactersInRange(NSMakeRange(11, 13));
    EXPECT_EQ(system.layoutManager->glyphRangeForTextContainer(system.container.get()).length, 11u);
    NSRange actual;
    EXPECT_EQ(system.layoutManager->glyphRangeForCharacterRange(NSMakeRange(5, 100), &actual).length, 6u);
}

TEST(NSLayoutManager, ExclusionsNarrowTheLinesTheyCross)
{
    Ref<UIFont> font = UIFont::fontWithName(NSSTR("Helvetica"), 12);
    Ref<NSAttributedString> text = NSAttributedString::create(NSSTR("Hello Hello Hello"), NSDictionary::dictionaryWithObject(font.get(), NSFontAttributeName).get());
    double whole = Testing::harfBuzzWidthOfFile(Testing::fontFilePath("LiberationSans"), "Hello Hello Hello", 12);
    TextSystem system(text.get(), CGSizeMake(CGFloat(whole + 1), 100));
    NSRange range;
    system.layoutManager->lineFragmentRectForGlyphAtIndex(0, &range);
    EXPECT_EQ(range.length, 17u);
    // A box over the end of the first line pushes the last word down.
    system.container->setExclusionPaths({ CGRectMake(CGFloat(whole - 20), 0, 30, 5) });
    system.layoutManager->lineFragmentRectForGlyphAtIndex(0, &range);
    EXPECT_EQ(range.length, 12u);
    system.container->setExclusionPaths({});
    system.layoutManager->lineFragmentRectForGlyphAtIndex(0, &range);
    EXPECT_EQ(range.length, 17u);
}
