#include <HVBase/HVNumberFormatter.h>

#include <Foundation/NSLocale.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>

#include <mutex>

OBJC_REGISTER_CLASS(HVNumberFormatter)

namespace {

std::mutex& formatterMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Guarded by formatterMutex().
NSNumberFormatter* sharedFormatter()
{
    // Follows the current locale as it changes.
    static Ref<NSNumberFormatter> formatter = [] {
        Ref<NSNumberFormatter> made = make<NSNumberFormatter>();
        made->setLocale(NSLocale::autoupdatingCurrentLocale().get());
        return made;
    }();
    return formatter.get();
}

} // namespace

Ref<NSString> HVNumberFormatter::stringFromNumber(NSNumber* number, NSNumberFormatterStyle style)
{
    std::lock_guard lock(formatterMutex());
    NSNumberFormatter* formatter = sharedFormatter();
    formatter->setNumberStyle(style);
    return formatter->stringFromNumber(number);
}

Ref<NSNumber> HVNumberFormatter::numberFromString(NSString* string, NSNumberFormatterStyle style)
{
    std::lock_guard lock(formatterMutex());
    NSNumberFormatter* formatter = sharedFormatter();
    formatter->setNumberStyle(style);
    return formatter->numberFromString(string);
}
