#include <HVBase/NSDate+HVBase.h>

#include <ObjC/Reflection.h>
#include <HVBase/NSObject+HVBase.h>
#include <HVBase/NSTimer+HVBase.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSTimer.h>
#include <Foundation/NSValue.h>

#include <Foundation/NSTimeZone.h>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

namespace {

class DescribedThing : public NSObject {
    OBJC_CLASS(DescribedThing, NSObject)
public:
    Ref<NSString> debugDescription() const override { return NSSTR("debug!"); }
};

// Answers plain values through its method table, boxed.
class PrimitiveSource : public NSObject {
    OBJC_CLASS(PrimitiveSource, NSObject)
public:
    Ref<NSNumber> sourceType() const { return NSNumber::numberWithInt(7); }
    Ref<NSNumber> ratio() const { return NSNumber::numberWithDouble(0.25); }
    Ref<NSValue> frame() const { return NSValue::valueWithRange(NSMakeRange(3, 4)); }
};

}

OBJC_REGISTER_CLASS(DescribedThing)
OBJC_REGISTER_CLASS(PrimitiveSource, .methods = { objc_method<&PrimitiveSource::sourceType, "sourceType">(), objc_method<&PrimitiveSource::ratio, "ratio">(), objc_method<&PrimitiveSource::frame, "frame">() })

static std::string prefixOf(const NSObject* object)
{
    return NSString::stringWithFormat("<DescribedThing: %p", object)->utf8();
}

TEST(NSObjectHVBase, DescriptionListsPropertiesWithoutNullValues)
{
    Ref<DescribedThing> thing = make<DescribedThing>();
    Ref<NSDictionary> properties = NSDictionary::dictionaryWithKeysAndObjects({
        { NSSTR("a"), NSNumber::numberWithInt(1) },
        { NSSTR("b"), NSNull::null() },
        { NSSTR("c"), thing },
    });
    std::string prefix = prefixOf(thing);
    EXPECT_EQ(hv::hv_description(thing, properties)->utf8(), prefix + "; a = 1; c = " + thing->description()->utf8() + ">");
    EXPECT_EQ(hv::hv_debugDescription(thing, properties)->utf8(), prefix + "; a = 1; c = debug!>");
    EXPECT_EQ(hv::hv_description(thing, nullptr)->utf8(), prefix + ">");
    EXPECT_EQ(hv::hv_description(nullptr, properties), nullptr);
}

TEST(NSObjectHVBase, DescriptionWithBaseKeepsOneClosingBracket)
{
    Ref<DescribedThing> thing = make<DescribedThing>();
    Ref<NSDictionary> properties = NSDictionary::dictionaryWithKeysAndObjects({ { NSSTR("a"), thing }, { NSSTR("n"), NSNull::null() } });
    EXPECT_EQ(hv::hv_descriptionWithBaseDescription(thing, NSSTR("<Base: 1>"), properties)->utf8(), "<Base: 1; a = debug!>");
    EXPECT_EQ(hv::hv_descriptionWithBaseDescription(thing, NSSTR("Base"), properties)->utf8(), "Base; a = debug!");
    EXPECT_EQ(hv::hv_descriptionWithBaseDescription(thing, nullptr, properties)->utf8(), prefixOf(thing) + "; a = debug!>");
    auto upper = [](NSObject* value) -> Ref<NSObject> { return value->description()->uppercaseString(); };
    EXPECT_EQ(hv::_hv_descriptionWithBaseDescription(thing, NSSTR("x"), upper, NSDictionary::dictionaryWithObject(NSSTR("v"), NSSTR("k")))->utf8(), "x; k = V");
}

TEST(NSObjectHVBase, PerformSelectorForPrimitiveUnboxes)
{
    Ref<PrimitiveSource> source = make<PrimitiveSource>();
    int32_t type = -1;
    hv::hv_performSelectorForReturnTypeAsPrimitive(source, SELECTOR(sourceType), &type);
    EXPECT_EQ(type, 7);
    double ratio = 0;
    hv::hv_performSelectorForReturnTypeAsPrimitive(source, SELECTOR(ratio), &ratio);
    EXPECT_EQ(ratio, 0.25);
    NSRange range {};
    hv::hv_performSelectorForReturnTypeAsPrimitive(source, SELECTOR(frame), &range);
    EXPECT_EQ(range, NSMakeRange(3, 4));
    int32_t fromNil = -1;
    NSObject* nilObject = nullptr;
    hv::hv_performSelectorForReturnTypeAsPrimitive(nilObject, SELECTOR(sourceType), &fromNil);
    EXPECT_EQ(fromNil, 0);
}

TEST(NSObjectHVBase, CancelInvalidatesTheTimer)
{
    Ref<NSTimer> timer = NSTimer::timerWithTimeInterval(10, false, [](NSTimer*) { });
    EXPECT_TRUE(timer->isValid());
    hv::cancel(timer);
    EXPECT_FALSE(timer->isValid());
    hv::cancel(nullptr);
}

// The local calendar fields of a date, through the C library's idea of the
// local time zone.
static std::tm localFields(const NSDate* date)
{
    time_t seconds = static_cast<time_t>(std::floor(date->timeIntervalSince1970()));
    std::tm fields {};
    localtime_r(&seconds, &fields);
    return fields;
}

// Seconds since 1970 of a UTC wall-clock time.
static NSTimeInterval utc(int year, int month, int day, int hour, int minute, int second)
{
    std::tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return static_cast<NSTimeInterval>(timegm(&fields));
}

// A local wall-clock time.
static Ref<NSDate> local(int year, int month, int day, int hour, int minute, int second)
{
    std::tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    return NSDate::dateWithTimeIntervalSince1970(static_cast<NSTimeInterval>(mktime(&fields)));
}

TEST(NSDateHVBase, EventTimestampsShowPacificTimeToFiveMinutes)
{
    // Winter: US/Pacific is UTC-8, as it was at the epoch.
    struct Case {
        int pacificHour, pacificMinute, pacificSecond;
        int shownHour, shownMinute;
    } cases[] = {
        { 10, 57, 0, 10, 55 },
        { 10, 58, 0, 11, 0 },
        { 10, 57, 59, 10, 55 },
        { 23, 58, 0, 0, 0 },
        { 10, 52, 30, 10, 50 },
        { 10, 53, 0, 10, 55 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pacificHour << ":" << c.pacificMinute << ":" << c.pacificSecond);
        NSTimeInterval timestamp = utc(2014, 1, 15, c.pacificHour + 8, c.pacificMinute, c.pacificSecond);
        Ref<NSDate> shown = hv::dateWithHalvoraEventTimestamp(timestamp);
        ASSERT_TRUE(shown);
        std::tm fields = localFields(shown);
        EXPECT_EQ(fields.tm_hour, c.shownHour);
        EXPECT_EQ(fields.tm_min, c.shownMinute);
        EXPECT_EQ(fields.tm_sec, 0);
        EXPECT_EQ(fields.tm_mday, c.shownHour == 0 ? 16 : 15);
    }
}

TEST(NSDateHVBase, DayArithmetic)
{
    Ref<NSDate> morning = local(2014, 3, 10, 0, 0, 1);
    Ref<NSDate> evening = local(2014, 3, 10, 23, 59, 59);
    Ref<NSDate> nextDay = local(2014, 3, 11, 0, 0, 0);
    EXPECT_TRUE(hv::isSameDayAsDate(morning, evening));
    EXPECT_FALSE(hv::isSameDayAsDate(evening, nextDay));
    EXPECT_FALSE(hv::isSameDayAsDate(morning, nullptr));

    // Days are those of the process's default time zone.
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName(NSSTR("Asia/Kolkata")));
    Ref<NSDate> lateUTC = NSDate::dateWithTimeIntervalSince1970(utc(2014, 3, 10, 20, 0, 0)); // 01:30 on the 11th
    Ref<NSDate> nextMorningUTC = NSDate::dateWithTimeIntervalSince1970(utc(2014, 3, 11, 3, 0, 0)); // 08:30 on the 11th
    bool sameDayInKolkata = hv::isSameDayAsDate(lateUTC, nextMorningUTC);
    NSTimeZone::setDefaultTimeZone(nullptr);
    EXPECT_TRUE(sameDayInKolkata);

    Ref<NSDate> start = hv::startOfDay(evening);
    EXPECT_TRUE(start->isEqualToDate(local(2014, 3, 10, 0, 0, 0)));
    EXPECT_TRUE(hv::startOfDay(nextDay)->isEqualToDate(nextDay));
    EXPECT_EQ(hv::startOfDay(nullptr), nullptr);
}

TEST(NSDateHVBase, RoundUpToNextMinuteInterval)
{
    struct Case {
        int hour, minute, second;
        NSUInteger interval;
        int expectedHour, expectedMinute;
    } cases[] = {
        { 10, 45, 0, 15, 11, 0 },
        { 10, 44, 59, 15, 10, 45 },
        { 10, 0, 30, 15, 10, 15 },
        { 23, 59, 0, 1, 0, 0 },
        { 10, 7, 0, 60, 11, 0 },
        { 10, 7, 0, 90, 11, 30 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hour << ":" << c.minute << ":" << c.second << " by " << c.interval);
        Ref<NSDate> next = hv::roundUpToNextMinuteInterval(local(2014, 1, 20, c.hour, c.minute, c.second), c.interval);
        ASSERT_TRUE(next);
        std::tm fields = localFields(next);
        EXPECT_EQ(fields.tm_hour, c.expectedHour);
        EXPECT_EQ(fields.tm_min, c.expectedMinute);
        EXPECT_EQ(fields.tm_sec, 0);
    }
    EXPECT_EQ(hv::roundUpToNextMinuteInterval(NSDate::date(), 0), nullptr);
    // Whole seconds are dropped too.
    Ref<NSDate> withFraction = local(2014, 1, 20, 10, 44, 59)->dateByAddingTimeInterval(0.5);
    EXPECT_EQ(std::fmod(hv::roundUpToNextMinuteInterval(withFraction, 15)->timeIntervalSince1970(), 60.0), 0.0);
}

TEST(NSDateHVBase, TimeIntervalSince1970IsNow)
{
    EXPECT_NEAR(hv::timeIntervalSince1970(), static_cast<double>(time(nullptr)), 2);
}
