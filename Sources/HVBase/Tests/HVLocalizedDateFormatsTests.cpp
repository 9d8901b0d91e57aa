// HVLocalizedDateFormatsTests.cpp: localized date formats and their
// rebuilds.
#include <HVBase/HVLocalizedDateFormats.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSLocale.h>
#include <Foundation/NSNotification.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSThread.h>
#include <Foundation/NSUserDefaults.h>
#include <Testing/RunLoopPump.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

using Testing::pumpMainRunLoop;
using Testing::pumpMainRunLoopUntil;

class HVLocalizedDateFormatsTest : public testing::Test {
protected:
    void SetUp() override
    {
        NSLocale::setCurrentLocaleIdentifierOverride(NSSTR("en_US"));
        NSUserDefaults::resetStandardUserDefaults();
        m_formats = make<HVLocalizedDateFormats>(NSArray::arrayWithObjects({ NSSTR("yMMMd"), NSSTR("jmm"), NSSTR("MMMd") }));
        m_observer = NSNotificationCenter::defaultCenter()->addObserverForName(HVLocalizedDateFormatsChangedNotification, m_formats, nullptr, [this](NSNotification* notification) {
            m_notificationsOffMainThread += !NSThread::isMainThread();
            ++m_notifications;
        });
    }
    void TearDown() override
    {
        NSNotificationCenter::defaultCenter()->removeObserver(m_observer);
        NSLocale::setCurrentLocaleIdentifierOverride(nullptr);
        NSUserDefaults::standardUserDefaults()->removeObjectForKey(NSSTR("AppleICUForce24HourTime"));
        // Let the last rebuild end before the next test.
        pumpMainRunLoop(0.1);
    }
    std::string format(const char* dateTemplate)
    {
        Ref<NSString> result = m_formats->formatForTemplate(NSString::stringWithUTF8String(dateTemplate));
        return result ? result->utf8() : "<nil>";
    }

    Ref<HVLocalizedDateFormats> m_formats;
    Ref<NSObject> m_observer;
    std::atomic<int> m_notifications { 0 };
    std::atomic<int> m_notificationsOffMainThread { 0 };
};

TEST_F(HVLocalizedDateFormatsTest, FirstQueryWaitsForTheFirstBuild)
{
    EXPECT_EQ(format("yMMMd"), "MMM d, y");
    EXPECT_NE(m_formats->formats(), nullptr);
    EXPECT_EQ(format("jmm"), "h:mm\u202Fa"); // CLDR puts a narrow no-break space before the period
    EXPECT_EQ(format("MMMd"), "MMM d");
    EXPECT_EQ(format("yMd"), "<nil>");
    // The first build posts nothing.
    pumpMainRunLoop(0.1);
    EXPECT_EQ(m_notifications, 0);
}

TEST_F(HVLocalizedDateFormatsTest, NotificationWithoutAnEffectiveChangeRebuildsNothing)
{
    format("yMMMd");
    Ref<NSDictionary> before = m_formats->formats();
    NSNotificationCenter::defaultCenter()->postNotificationName(NSCurrentLocaleDidChangeNotification, nullptr);
    NSUserDefaults::standardUserDefaults()->setObject(NSSTR("unrelated"), NSSTR("HVSomeOtherDefault"));
    // A non-number value of the hour setting counts as off.
    NSUserDefaults::standardUserDefaults()->setObject(NSSTR("YES"), NSSTR("AppleICUForce24HourTime"));
    pumpMainRunLoop(0.2);
    EXPECT_EQ(m_notifications, 0);
    EXPECT_EQ(m_formats->formats().get(), before.get());
}

TEST_F(HVLocalizedDateFormatsTest, HourSettingAndLocaleChangesRebuildAndNotifyOnTheMainThread)
{
    EXPECT_EQ(format("jmm"), "h:mm\u202Fa"); // CLDR puts a narrow no-break space before the period
    NSUserDefaults::standardUserDefaults()->setObject(NSNumber::numberWithBool(true), NSSTR("AppleICUForce24HourTime"));
    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return m_notifications == 1; }));
    EXPECT_EQ(format("jmm"), "HH:mm");
    EXPECT_EQ(format("yMMMd"), "MMM d, y");

    NSLocale::setCurrentLocaleIdentifierOverride(NSSTR("de_DE"));
    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return m_notifications == 2; }));
    EXPECT_EQ(format("yMMMd"), "d. MMM y");
    EXPECT_EQ(m_notificationsOffMainThread, 0);
}

}
