#include <UIKit/NSMutableParagraphStyle.h>
#include <UIKit/NSParagraphStyle.h>
#include <UIKit/NSShadow.h>
#include <UIKit/UIColor.h>

#include <CoreText/CTParagraphStyle.h>
#include <Foundation/NSString.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

TEST(NSParagraphStyle, CopiesKeepTheSettingsAndMutabilityIsTheCopysOwn)
{
    Ref<NSMutableParagraphStyle> style = make<NSMutableParagraphStyle>();
    style->setAlignment(NSTextAlignmentCenter);
    style->setLineBreakMode(NSLineBreakByTruncatingMiddle);
    style->setLineSpacing(3);

    // The interface's numbering maps onto Core Text's.
    EXPECT_EQ(style->settings().alignment, kCTTextAlignmentCenter);
    EXPECT_EQ(style->alignment(), NSTextAlignmentCenter);

    Ref<NSObject> copy = style->copy();
    auto* immutable = dyn_cast<NSParagraphStyle>(copy.get());
    ASSERT_TRUE(immutable);
    EXPECT_FALSE(dyn_cast<NSMutableParagraphStyle>(copy.get()));
    EXPECT_TRUE(immutable->isEqual(style.get()));
    style->setLineSpacing(9);
    EXPECT_EQ(immutable->lineSpacing(), 3);
    EXPECT_FALSE(immutable->isEqual(style.get()));
    // An immutable style's copy is itself; its mutable copy is new.
    EXPECT_EQ(immutable->copy().get(), copy.get());
    Ref<NSMutableParagraphStyle> mutableCopy = immutable->mutableCopy();
    EXPECT_NE(static_cast<NSObject*>(mutableCopy.get()), copy.get());
    EXPECT_EQ(mutableCopy->lineBreakMode(), NSLineBreakByTruncatingMiddle);

    // Values outside the enumerations give the defaults.
    style->setLineBreakMode(static_cast<NSLineBreakMode>(42));
    EXPECT_EQ(style->lineBreakMode(), NSLineBreakByWordWrapping);
    style->setBaseWritingDirection(static_cast<NSWritingDirection>(7));
    EXPECT_EQ(style->baseWritingDirection(), NSWritingDirectionNatural);
    style->setParagraphStyle(nullptr);
    EXPECT_TRUE(style->isEqual(NSParagraphStyle::defaultParagraphStyle()));
}

TEST(NSShadow, ComparesAndDescribesItsValues)
{
    Ref<NSShadow> shadow = make<NSShadow>();
    shadow->setShadowOffset(CGSizeMake(0, -1));
    shadow->setShadowBlurRadius(-3);
    EXPECT_EQ(shadow->shadowBlurRadius(), 0);
    shadow->setShadowBlurRadius(2);
    EXPECT_EQ(str(shadow->description()), "NSShadow {0, -1} blur = 2 color = {(null)}");
    Ref<NSObject> copy = shadow->copy();
    EXPECT_TRUE(copy->isEqual(shadow.get()));
    EXPECT_EQ(copy->hash(), shadow->hash());
    shadow->setShadowColor(UIColor::colorWithWhite(0, 1).get());
    EXPECT_FALSE(copy->isEqual(shadow.get()));
}
