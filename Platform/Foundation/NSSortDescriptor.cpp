// NSSortDescriptor.cpp
#include <Foundation/NSSortDescriptor.h>

#include <Foundation/NSDate.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNumber.h>
#include <ObjC/Runtime.h>

OBJC_REGISTER_CLASS(NSSortDescriptor)

static SEL compareSelector()
{
    return SELECTOR(compare:);
}

NSComparisonResult NSCompareObjectsWithSelector(NSObject* object1, NSObject* object2, SEL selector)
{
    if (!object1 || !object2)
        return object1 == object2 ? NSOrderedSame : (object1 ? NSOrderedDescending : NSOrderedAscending);
    if (!selector)
        selector = compareSelector();

    auto* string1 = dyn_cast<NSString>(object1);
    auto* string2 = dyn_cast<NSString>(object2);
    if (string1 && string2) {
        if (selector == compareSelector())
            return string1->compare(string2);
        if (selector == SELECTOR(caseInsensitiveCompare:))
            return string1->caseInsensitiveCompare(string2);
        if (selector == SELECTOR(localizedCompare:))
            return string1->localizedCompare(string2);
        if (selector == SELECTOR(localizedCaseInsensitiveCompare:))
            return string1->localizedCaseInsensitiveCompare(string2);
        if (selector == SELECTOR(localizedStandardCompare:))
            return string1->localizedStandardCompare(string2);
    }
    auto* number1 = dyn_cast<NSNumber>(object1);
    auto* number2 = dyn_cast<NSNumber>(object2);
    if (number1 && number2 && selector == compareSelector())
        return number1->compare(number2);
    auto* date1 = dyn_cast<NSDate>(object1);
    auto* date2 = dyn_cast<NSDate>(object2);
    if (date1 && date2 && selector == compareSelector())
        return date1->compare(date2);

    Ref<NSObject> result = objc_msgSend(object1, selector, object2);
    auto* number = dyn_cast<NSNumber>(result.get());
    if (!number)
        NSException::raise(NSInvalidArgumentException, "*** -[%s %s]: comparison gave no result for %@", class_getName(object1->getClass()),
            sel_getName(selector), object2);
    NSInteger order = number->integerValue();
    return order < 0 ? NSOrderedAscending : (order > 0 ? NSOrderedDescending : NSOrderedSame);
}

NSSortDescriptor::NSSortDescriptor(NSString* key, bool ascending, SEL selector)
    : m_key(key ? key->copy() : nullptr)
    , m_ascending(ascending)
    , m_selector(selector ? selector : compareSelector())
{
}

NSSortDescriptor::NSSortDescriptor(NSString* key, bool ascending, NSComparator comparator)
    : m_key(key ? key->copy() : nullptr)
    , m_ascending(ascending)
    , m_comparator(std::move(comparator))
{
}

NSSortDescriptor::~NSSortDescriptor() = default;

Ref<NSSortDescriptor> NSSortDescriptor::sortDescriptorWithKey(NSString* key, bool ascending)
{
    return make<NSSortDescriptor>(key, ascending);
}

Ref<NSSortDescriptor> NSSortDescriptor::sortDescriptorWithKey(NSString* key, bool ascending, SEL selector)
{
    return make<NSSortDescriptor>(key, ascending, selector);
}

Ref<NSSortDescriptor> NSSortDescriptor::sortDescriptorWithKey(NSString* key, bool ascending, NSComparator comparator)
{
    return make<NSSortDescriptor>(key, ascending, std::move(comparator));
}

NSComparisonResult NSSortDescriptor::compareObject(NSObject* object1, NSObject* object2) const
{
    Ref<NSObject> value1 = m_key && object1 ? object1->valueForKeyPath(m_key) : Ref<NSObject>(object1);
    Ref<NSObject> value2 = m_key && object2 ? object2->valueForKeyPath(m_key) : Ref<NSObject>(object2);
    NSComparisonResult result;
    if (m_comparator && value1 && value2)
        result = m_comparator(value1.get(), value2.get());
    else
        result = NSCompareObjectsWithSelector(value1.get(), value2.get(), m_selector);
    if (m_ascending)
        return result;
    return static_cast<NSComparisonResult>(-static_cast<NSInteger>(result));
}

Ref<NSSortDescriptor> NSSortDescriptor::reversedSortDescriptor() const
{
    if (m_comparator)
        return make<NSSortDescriptor>(m_key.get(), !m_ascending, m_comparator);
    return make<NSSortDescriptor>(m_key.get(), !m_ascending, m_selector);
}

bool NSSortDescriptor::isEqual(const NSObject* other) const
{
    auto* descriptor = dyn_cast<NSSortDescriptor>(other);
    if (!descriptor)
        return false;
    if (descriptor == this)
        return true;
    bool sameKey = m_key ? m_key->isEqual(descriptor->m_key) : !descriptor->m_key;
    // Comparator blocks cannot be compared; only the same descriptor is equal then.
    return sameKey && m_ascending == descriptor->m_ascending && !m_comparator && !descriptor->m_comparator && m_selector == descriptor->m_selector;
}

NSUInteger NSSortDescriptor::hash() const
{
    return (m_key ? m_key->hash() : 0) ^ (m_ascending ? 1 : 0);
}

Ref<NSString> NSSortDescriptor::description() const
{
    return NSString::stringWithFormat("(%@, %s, %s)", m_key.get(), m_ascending ? "ascending" : "descending",
        m_comparator ? "Block" : sel_getName(m_selector));
}
