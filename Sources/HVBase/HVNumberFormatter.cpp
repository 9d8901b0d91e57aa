#include <HVBase/HVNumberFormatter.h>

#include <Foundation/NSLocale.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <ObjC/Lock.h>

OBJC_REGISTER_CLASS(HVNumberFormatter)

namespace {

Lock& formatterLock()
{
    static Lock* const lock = new Lock;
    return *lock;
}

// Used with formatterLock() held.
NSNumberFormatter* sharedFormatter() REQUIRES(formatterLock())
{
    // Follows the current locale as it changes.
    static NSNumberFormatter* const formatter = [] {
        Ref<NSNumberFormatter> made = make<NSNumberFormatter>();
        made->setLocale(NSLocale::autoupdatingCurrentLocale().get());
        return made.leakRef();
    }();
    return formatter;
}

} // namespace

Ref<NSString> HVNumberFormatter::stringFromNumber(NSNumber* number, NSNumberFormatterStyle style)
{
    Locker locker { formatterLock() };
    NSNumberFormatter* formatter = sharedFormatter();
    formatter->setNumberStyle(style);
    return formatter->stringFromNumber(number);
}

Ref<NSNumber> HVNumberFormatter::numberFromString(NSString* string, NSNumberFormatterStyle style)
{
    Locker locker { formatterLock() };
    NSNumberFormatter* formatter = sharedFormatter();
    formatter->setNumberStyle(style);
    return formatter->numberFromString(string);
}
