// HVLocalizedDateFormats.cpp: date formats of the user's locale.
#include <HVBase/HVLocalizedDateFormats.h>

#include <ObjC/Reflection.h>

#include <HVBase/HVAssert.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSLocale.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSUserDefaults.h>
#include <ObjC/Runtime.h>
#include <dispatch/queue.h>

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>

#include <memory>
#include <string>

OBJC_REGISTER_CLASS(HVLocalizedDateFormats, .methods = { objc_method<&HVLocalizedDateFormats::_onCalendarChanged, "_onCalendarChanged:">() })

NSString* const HVLocalizedDateFormatsChangedNotification = NSString::constantString("HVLocalizedDateFormatsChangedNotification");

// MARK: - What Foundation does not offer yet

// The identifier of the locale's calendar ("gregorian", "buddhist", ...).
static Ref<NSString> calendarIdentifier(NSLocale* locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(icu::Locale(locale->icuLocaleIdentifier().c_str()), status));
    if (U_FAILURE(status) || !calendar)
        return NSSTR("gregorian");
    return NSString::stringWithUTF8String(calendar->getType());
}

static bool userDefaultIsOn(NSString* key)
{
    auto* number = dyn_cast<NSNumber>(NSUserDefaults::standardUserDefaults()->objectForKey(key).get());
    return number && number->boolValue();
}

static bool forces12HourTime()
{
    return userDefaultIsOn(NSSTR("AppleICUForce12HourTime"));
}

static bool forces24HourTime()
{
    return userDefaultIsOn(NSSTR("AppleICUForce24HourTime"));
}

// The locale's best format for a template (+dateFormatFromTemplate:options:locale:
// with options 0). The user's 12/24-hour setting decides the hour symbol
// of "j".
static Ref<NSString> dateFormatFromTemplate(NSString* dateTemplate, NSLocale* locale)
{
    std::u16string skeleton = dateTemplate->characters();
    if (forces24HourTime() || forces12HourTime()) {
        char16_t hour = forces24HourTime() ? u'H' : u'h';
        for (char16_t& character : skeleton) {
            if (character == u'j')
                character = hour;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(icu::Locale(locale->icuLocaleIdentifier().c_str()), status));
    if (U_FAILURE(status) || !generator)
        return nullptr;
    icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton.data(), static_cast<int32_t>(skeleton.size())), status);
    if (U_FAILURE(status))
        return nullptr;
    return make<NSString>(std::u16string(pattern.getBuffer(), static_cast<size_t>(pattern.length())));
}

// MARK: - HVLocalizedDateFormats

static Ref<NSString> currentCacheKey()
{
    Ref<NSLocale> locale = NSLocale::autoupdatingCurrentLocale();
    return NSString::stringWithFormat("%@_%@_%d_%d", locale->localeIdentifier(), calendarIdentifier(locale), forces12HourTime() ? 1 : 0, forces24HourTime() ? 1 : 0);
}

HVLocalizedDateFormats::HVLocalizedDateFormats(NSArray* templates)
    : m_formatsInitializingGroup(dispatch_group_create())
    , m_templates(templates ? templates->copy() : NSArray::array())
    , m_cacheKey(currentCacheKey())
{
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    center->addObserver(this, SELECTOR(_onCalendarChanged:), NSCurrentLocaleDidChangeNotification, nullptr);
    center->addObserver(this, SELECTOR(_onCalendarChanged:), NSUserDefaultsDidChangeNotification, nullptr);
    _initializeFormats();
}

HVLocalizedDateFormats::~HVLocalizedDateFormats()
{
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

Ref<NSDictionary> HVLocalizedDateFormats::formats() const
{
    Locker locker { m_formatsLock };
    return m_formats;
}

void HVLocalizedDateFormats::setFormats(NSDictionary* formats)
{
    Ref<NSDictionary> old;
    Locker locker { m_formatsLock };
    old = std::exchange(m_formats, formats);
}

Ref<NSString> HVLocalizedDateFormats::formatForTemplate(NSString* dateTemplate) const
{
    Ref<NSDictionary> current = formats();
    if (!current) {
        dispatch_group_wait(m_formatsInitializingGroup, DISPATCH_TIME_FOREVER);
        current = formats();
        HVAssertWithConditionText(current, "(formats)");
        if (!current)
            return nullptr;
    }
    return dyn_cast<NSString>(current->objectForKey(dateTemplate));
}

void HVLocalizedDateFormats::_onCalendarChanged(NSNotification*)
{
    _updateFormatsIfNeeded();
}

void HVLocalizedDateFormats::_initializeFormats()
{
    dispatch_group_async(m_formatsInitializingGroup, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [protectedThis = Ref(this)] {
        protectedThis->_rebuildFormatTemplates();
    });
}

void HVLocalizedDateFormats::_updateFormatsIfNeeded()
{
    Ref<NSString> key = currentCacheKey();
    OBJC_SYNCHRONIZED(this)
    {
        if (m_cacheKey && m_cacheKey->isEqualToString(key))
            return;
        m_cacheKey = key;
    }
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_LOW, 0), [protectedThis = Ref(this)] {
        protectedThis->_rebuildFormatTemplates();
        dispatch_async(dispatch_get_main_queue(), [protectedThis] {
            NSNotificationCenter::defaultCenter()->postNotificationName(HVLocalizedDateFormatsChangedNotification, protectedThis);
        });
    });
}

void HVLocalizedDateFormats::_rebuildFormatTemplates()
{
    HVAssertNotMainThread();
    Ref<NSLocale> locale = NSLocale::autoupdatingCurrentLocale();
    Ref<NSDictionary> current = formats();
    Ref<NSMutableDictionary> rebuilt = NSMutableDictionary::dictionaryWithCapacity(current ? current->count() : 0);
    for (NSObject* object : *m_templates) {
        auto* dateTemplate = dyn_cast<NSString>(object);
        if (!dateTemplate)
            continue;
        if (Ref<NSString> format = dateFormatFromTemplate(dateTemplate, locale))
            rebuilt->setObject(format, dateTemplate);
    }
    setFormats(rebuilt);
}
