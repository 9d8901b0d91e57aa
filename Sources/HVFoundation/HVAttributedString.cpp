// HVAttributedString.cpp: an attributed string over its own attribute ranges.
#include <HVFoundation/HVAttributedString.h>

#include <HVBase/HVDevice.h>
#include <HVBase/HVRuntime.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSString.h>
#include <ObjC/Runtime.h>

OBJC_REGISTER_CLASS(HVAttributedString)

HVAttributedString::HVAttributedString(NSString* string, NSDictionary* attributes)
    : m_string(string ? string->copy() : nullptr)
{
    if (attributes)
        m_elements.push_back({ NSMakeRange(0, length()), attributes->copy() });
}

HVAttributedString::HVAttributedString(const NSAttributedString* attributedString)
{
    Ref<NSString> text = attributedString ? attributedString->string() : nullptr;
    if (!text)
        return;
    m_string = text->copy();
    attributedString->enumerateAttributesInRange(NSMakeRange(0, length()), {}, [this](NSDictionary* attributes, NSRange range, bool*) {
        m_elements.push_back({ range, attributes->copy() });
    });
}

HVAttributedString::HVAttributedString(NSString* string, std::vector<HVRangeAttributes> elements)
    : m_string(string ? string->copy() : nullptr)
    , m_elements(std::move(elements))
{
    for (HVRangeAttributes& element : m_elements)
        element.attributes = element.attributes ? element.attributes->copy() : NSDictionary::dictionary();
}

HVAttributedString::~HVAttributedString() = default;

Ref<NSDictionary> HVAttributedString::attributesAtIndex(NSUInteger index, NSRange* effectiveRange) const
{
    NSUInteger stringLength = length();
    if (index >= stringLength)
        NSException::raise(NSRangeException, "%s: index out of bounds: (%d >= %d)", "-[HVAttributedString attributesAtIndex:effectiveRange:]", index, stringLength);

    NSRange effective = NSMakeRange(0, stringLength);
    Ref<NSDictionary> result;
    Ref<NSMutableDictionary> merged;
    for (const HVRangeAttributes& element : m_elements) {
        if (!NSLocationInRange(index, element.range)) {
            // The attributes change where another range begins or ends, so
            // the effective range stops there too.
            if (element.range.length && element.range.location > index)
                effective = NSIntersectionRange(effective, NSMakeRange(0, element.range.location));
            else if (element.range.length && NSMaxRange(element.range) <= index)
                effective = NSIntersectionRange(effective, NSMakeRange(NSMaxRange(element.range), stringLength - NSMaxRange(element.range)));
            continue;
        }
        if (merged)
            merged->addEntriesFromDictionary(element.attributes);
        else if (result) {
            merged = NSMutableDictionary::dictionaryWithCapacity(result->count() + element.attributes->count());
            merged->addEntriesFromDictionary(result);
            merged->addEntriesFromDictionary(element.attributes);
            result = merged;
        } else
            result = element.attributes;
        effective = NSIntersectionRange(effective, element.range);
    }
    if (effectiveRange)
        *effectiveRange = effective;
    return result;
}

Ref<NSObject> HVAttributedString::copyWithZone() const
{
    return Ref<NSObject>(const_cast<HVAttributedString*>(this));
}

// MARK: - Copying on older systems

static Ref<NSObject> copyAsHVAttributedString(NSObject* self, SEL, NSObject*, NSObject*)
{
    return make<HVAttributedString>(dyn_cast<NSAttributedString>(self));
}

void HVAttributedString::load()
{
    if (!HVDevice::systemVersionIsLessThan(NSSTR("7.1")))
        return;
    Class immutableClass = objc_getClass("NSConcreteAttributedString");
    if (!immutableClass || class_getInstanceMethod(immutableClass, SELECTOR(mangledCopyWithZone:)))
        return;
    HVSwizzleMethod(immutableClass, SELECTOR(copyWithZone:), SELECTOR(mangledCopyWithZone:), copyAsHVAttributedString, true);
    if (Class mutableClass = objc_getClass("NSConcreteMutableAttributedString"))
        HVSwizzleMethod(mutableClass, SELECTOR(copyWithZone:), SELECTOR(mangledCopyWithZone:), copyAsHVAttributedString, true);
}

[[maybe_unused]] static const bool loadedHVAttributedString = (HVAttributedString::load(), true);
