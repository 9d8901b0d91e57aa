// NSDate.h: a point in time, as seconds since 1 January 2001 00:00:00 UTC.
// Immutable; may be shared between threads.
#pragma once

#include <Foundation/NSString.h>

// Seconds from 1 January 1970 to 1 January 2001.
inline constexpr NSTimeInterval NSTimeIntervalSince1970 = 978307200.0;

// Posted when the system clock is set (the name only: nothing here sets the
// clock).
extern NSString* const NSSystemClockDidChangeNotification;

class NSDate : public NSObject, public NSSecureCoding, public NSCopying {
    OBJC_CLASS(NSDate, NSObject, NSCopying, NSSecureCoding)
public:
    // NSCoding: "NS.time".
    void encodeWithCoder(NSCoder* coder) const override;
    // The current time.
    NSDate();
    explicit NSDate(NSTimeInterval sinceReferenceDate) : m_sinceReferenceDate(sinceReferenceDate) { }

    static Ref<NSDate> date() { return make<NSDate>(); }
    static Ref<NSDate> dateWithTimeIntervalSinceNow(NSTimeInterval seconds);
    static Ref<NSDate> dateWithTimeIntervalSince1970(NSTimeInterval seconds);
    static Ref<NSDate> dateWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds);
    static Ref<NSDate> dateWithTimeInterval(NSTimeInterval seconds, const NSDate* sinceDate);
    // Year 1 and year 4001, as the platform answers them.
    static NSDate* distantPast();
    static NSDate* distantFuture();
    // The class method +timeIntervalSinceReferenceDate: the current time.
    static NSTimeInterval currentTimeIntervalSinceReferenceDate();

    NSTimeInterval timeIntervalSinceReferenceDate() const { return m_sinceReferenceDate; }
    NSTimeInterval timeIntervalSince1970() const { return m_sinceReferenceDate + NSTimeIntervalSince1970; }
    NSTimeInterval timeIntervalSinceNow() const;
    NSTimeInterval timeIntervalSinceDate(const NSDate* other) const;
    Ref<NSDate> dateByAddingTimeInterval(NSTimeInterval seconds) const;

    NSComparisonResult compare(const NSDate* other) const;
    bool isEqualToDate(const NSDate* other) const;
    // The receiver when the two are equal.
    Ref<NSDate> earlierDate(const NSDate* other) const;
    Ref<NSDate> laterDate(const NSDate* other) const;

    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    // "2001-01-01 00:00:00 +0000" (UTC).
    Ref<NSString> description() const override;
    Ref<NSObject> copyWithZone() const override { return Ref<NSObject>(const_cast<NSDate*>(this)); }

private:
    NSTimeInterval m_sinceReferenceDate { 0 };
};
