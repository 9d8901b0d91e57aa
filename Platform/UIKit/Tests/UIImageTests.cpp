// UIImageTests.cpp: named images chosen by scale and device from a bundle,
// the older stretchable form, and image views that stretch them in nine
// parts on screen.
#include <UIKit/UIKit.h>

#include <Foundation/NSBundle.h>
#include <Foundation/NSData.h>
#include <UIKitTestSupport/InterfaceHost.h>
#include <Testing/Strings.h>

#include "../../QuartzCore/Tests/LayerTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

static Ref<UIImage> solidImage(CGSize size, UIColor* color, CGFloat scale)
{
    UIGraphicsBeginImageContextWithOptions(size, false, scale);
    CGContextSetFillColorWithColor(UIGraphicsGetCurrentContext(), color->CGColor());
    CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, size.width, size.height));
    Ref<UIImage> image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

static std::array<int, 4> colorOf(UIImage* image)
{
    return PixelReader(image->CGImage()).at(0, 0);
}

class NamedImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_directory = std::filesystem::temp_directory_path() / ("named-images-" + std::to_string(getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_directory);
        // Each file a colour of its own, 4 points square at its scale.
        write("badge.png", UIColor::redColor(), 1);
        write("badge@2x.png", UIColor::blueColor(), 2);
        write("badge~ipad.png", UIColor::greenColor(), 1);
        write("plain.png", UIColor::redColor(), 1);
        write("retina@2x.png", UIColor::blueColor(), 2);
        write("photo.jpg", UIColor::greenColor(), 1); // PNG bytes: the content decides
        std::filesystem::path broken = m_directory / "broken.png";
        FILE* file = fopen(broken.c_str(), "w");
        fputs("not a picture", file);
        fclose(file);
        m_bundle = NSBundle::bundleWithPath(NSString::stringWithUTF8String(m_directory.string()).get());
    }
    void TearDown() override { std::filesystem::remove_all(m_directory); }

    void write(const char* name, UIColor* color, CGFloat scale)
    {
        Ref<NSData> data = UIImagePNGRepresentation(solidImage(CGSizeMake(4, 4), color, scale).get());
        ASSERT_TRUE(data->writeToFile(NSString::stringWithUTF8String((m_directory / name).string()).get(), true));
    }

    std::filesystem::path m_directory;
    Ref<NSBundle> m_bundle;
    ScopedPlatformSettings m_settings;
};

}

TEST_F(NamedImageTest, TheBestVariantForTheScreen)
{
    struct Case {
        const char* name;
        CGFloat screenScale;
        UIUserInterfaceIdiom idiom;
        const char* imageName;
        std::array<int, 4> color;
        CGFloat scale;
    };
    const std::array<int, 4> red { 255, 0, 0, 255 }, green { 0, 255, 0, 255 }, blue { 0, 0, 255, 255 };
    const Case cases[] = {
        { "a retina phone takes @2x", 2, UIUserInterfaceIdiomPhone, "badge", blue, 2 },
        { "the extension may be given", 2, UIUserInterfaceIdiomPhone, "badge.png", blue, 2 },
        { "a scale-1 phone takes the plain file", 1, UIUserInterfaceIdiomPhone, "badge", red, 1 },
        { "a pad takes its device variant", 1, UIUserInterfaceIdiomPad, "badge", green, 1 },
        { "without @2x, the plain file", 2, UIUserInterfaceIdiomPhone, "plain", red, 1 },
        { "with only @2x, that one", 1, UIUserInterfaceIdiomPhone, "retina", blue, 2 },
        { "a dot in the name gives the extension", 2, UIUserInterfaceIdiomPhone, "photo.jpg", green, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_settings->screenScale = c.screenScale;
        m_settings->idiom = c.idiom;
        Ref<UIImage> image = UIImage::imageNamed(ns(c.imageName).get(), m_bundle.get());
        ASSERT_TRUE(image);
        EXPECT_EQ(colorOf(image.get()), c.color);
        EXPECT_FLOAT_EQ(image->scale(), c.scale);
        EXPECT_FLOAT_EQ(image->size().width, 4) << "sizes are in points";
        EXPECT_EQ(UIImage::imageNamed(ns(c.imageName).get(), m_bundle.get()).get(), image.get()) << "found images are shared";
    }
    EXPECT_FALSE(UIImage::imageNamed(NSSTR("missing"), m_bundle.get()));
    EXPECT_FALSE(UIImage::imageNamed(NSSTR("broken"), m_bundle.get()));
    EXPECT_FALSE(UIImage::imageNamed(nullptr, m_bundle.get()));
    EXPECT_FALSE(UIImage::imageNamed(NSSTR(""), m_bundle.get()));
}

TEST(StretchableImageTest, CapsBecomeInsetsAndStretchOnScreen)
{
    Ref<UIImage> image = solidImage(CGSizeMake(21, 11), UIColor::redColor(), 2);
    struct Case {
        const char* name;
        NSInteger left;
        NSInteger top;
        UIEdgeInsets insets;
    };
    const Case cases[] = {
        { "both caps: one point stretches", 10, 5, UIEdgeInsetsMake(5, 10, 5, 10) },
        { "no top cap: the height stretches whole", 10, 0, UIEdgeInsetsMake(0, 10, 0, 10) },
        { "a cap past the image is none", 30, 5, UIEdgeInsetsMake(5, 0, 5, 0) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<UIImage> stretchable = image->stretchableImageWithLeftCapWidth(c.left, c.top);
        EXPECT_TRUE(UIEdgeInsetsEqualToEdgeInsets(stretchable->capInsets(), c.insets)) << NSStringFromUIEdgeInsets(stretchable->capInsets())->utf8();
        EXPECT_EQ(stretchable->leftCapWidth(), c.left);
        EXPECT_EQ(stretchable->topCapHeight(), c.top);
        EXPECT_EQ(stretchable->resizingMode(), UIImageResizingModeStretch);
        EXPECT_EQ(stretchable->CGImage(), image->CGImage()) << "the same bitmap";
    }

    // A 21-point image: red caps of 10 points, one green column between.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(21, 11), false, 2);
    CGContextRef context = UIGraphicsGetCurrentContext();
    CGContextSetFillColorWithColor(context, UIColor::redColor()->CGColor());
    CGContextFillRect(context, CGRectMake(0, 0, 21, 11));
    CGContextSetFillColorWithColor(context, UIColor::greenColor()->CGColor());
    CGContextFillRect(context, CGRectMake(10, 0, 1, 11));
    Ref<UIImage> bar = UIGraphicsGetImageFromCurrentImageContext()->stretchableImageWithLeftCapWidth(10, 0);
    UIGraphicsEndImageContext();

    Testing::InterfaceHost host;
    host.controller()->view()->setBackgroundColor(UIColor::whiteColor());
    Ref<UIImageView> view = make<UIImageView>(bar.get());
    EXPECT_TRUE(CGSizeEqualToSize(view->frame().size, CGSizeMake(21, 11))) << "made with an image, the view takes its size";
    view->setFrame(CGRectMake(20, 100, 200, 40));
    host.controller()->view()->addSubview(view.get());
    host.settle();
    PixelReader pixels(host.render().get());
    auto at = [&](CGFloat x, CGFloat y) { return pixels.at(static_cast<size_t>(x * 2), static_cast<size_t>(y * 2)); };
    const std::array<int, 4> red { 255, 0, 0, 255 }, green { 0, 255, 0, 255 }, white { 255, 255, 255, 255 };
    EXPECT_EQ(at(25, 120), red) << "the left cap keeps its width";
    EXPECT_EQ(at(215, 120), red) << "the right cap too";
    EXPECT_EQ(at(120, 120), green) << "the middle column stretches";
    EXPECT_EQ(at(120, 138), green) << "the whole height stretches";
    EXPECT_EQ(at(120, 145), white);

    // The highlighted image shows while highlighted; the content mode
    // places an image that does not fill the view.
    view->setHighlightedImage(solidImage(CGSizeMake(10, 10), UIColor::blueColor(), 2).get());
    view->setHighlighted(true);
    view->setContentMode(UIViewContentModeTopLeft);
    host.settle();
    PixelReader highlighted(host.render().get());
    EXPECT_EQ(highlighted.at(2 * 25, 2 * 105), (std::array<int, 4> { 0, 0, 255, 255 }));
    EXPECT_EQ(highlighted.at(2 * 25, 2 * 125), white) << "top left: nothing below the image";
    EXPECT_TRUE(CGSizeEqualToSize(view->sizeThatFits(CGSizeZero), CGSizeMake(10, 10)));
}
