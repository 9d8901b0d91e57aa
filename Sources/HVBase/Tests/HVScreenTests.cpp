#include <HVBase/HVScreen.h>

#include <UIKit/UIApplication.h>

#include <gtest/gtest.h>

class HVScreenTest : public testing::Test {
protected:
    void SetUp() override { HVScreen::resetCacheForTesting(); }
    void TearDown() override
    {
        UIApplication::sharedApplication()->setStatusBarHidden(false);
        HVScreen::resetCacheForTesting();
    }
    ScopedPlatformSettings m_settings;
};

TEST_F(HVScreenTest, ShapeFlagsFollowTheCachedScreen)
{
    struct Case {
        CGSize size;
        CGFloat scale;
        bool retina, tall;
    } cases[] = {
        { { 320, 568 }, 2, true, true },
        { { 320, 480 }, 2, true, false },
        { { 320, 568 }, 1, false, true },
        { { 768, 1024 }, 1, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width << "x" << c.size.height << "@" << c.scale);
        HVScreen::resetCacheForTesting();
        m_settings->screenSize = c.size;
        m_settings->screenScale = c.scale;
        EXPECT_EQ(HVScreen::scale(), c.scale);
        EXPECT_EQ(HVScreen::size().width, c.size.width);
        EXPECT_EQ(HVScreen::size().height, c.size.height);
        EXPECT_EQ(HVScreen::isRetina_DEPRECATED(), c.retina);
        EXPECT_EQ(HVScreen::is16by9_DEPRECATED(), c.tall);
        EXPECT_EQ(HVScreen::isRetina4_DEPRECATED(), c.retina && c.tall);
    }
}

TEST_F(HVScreenTest, ScaleAndSizeAreReadOnce)
{
    m_settings->screenSize = CGSizeMake(320, 568);
    m_settings->screenScale = 2;
    HVScreen::initialize();
    m_settings->screenSize = CGSizeMake(768, 1024);
    m_settings->screenScale = 1;
    EXPECT_EQ(HVScreen::scale(), 2);
    EXPECT_EQ(HVScreen::size().height, 568);
    // Not cached: follows the screen.
    EXPECT_EQ(HVScreen::sizeInOrientation().width, 768);
}

TEST_F(HVScreenTest, SizeInOrientationLessTheStatusBar)
{
    struct Case {
        UIInterfaceOrientation orientation;
        bool hidden;
        CGFloat width, height;
    } cases[] = {
        { UIInterfaceOrientationPortrait, false, 320, 548 },
        { UIInterfaceOrientationPortraitUpsideDown, false, 320, 548 },
        { UIInterfaceOrientationPortrait, true, 320, 568 },
        { UIInterfaceOrientationLandscapeLeft, false, 568, 300 },
        { UIInterfaceOrientationLandscapeRight, false, 568, 300 },
        { UIInterfaceOrientationLandscapeLeft, true, 568, 320 },
    };
    m_settings->screenSize = CGSizeMake(320, 568);
    m_settings->statusBarHeight = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.orientation << " hidden " << c.hidden);
        m_settings->orientation = c.orientation;
        UIApplication::sharedApplication()->setStatusBarHidden(c.hidden);
        CGSize size = HVScreen::sizeInOrientation();
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
    }
}
