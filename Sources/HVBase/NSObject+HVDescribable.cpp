#include <HVBase/NSObject+HVDescribable.h>

#include <HVBase/HVAssert.h>
#include <HVBase/NSArray+HVFoundation.h>
#include <HVBase/NSHashTable+HVFoundation.h>
#include <HVBase/NSOrderedSet+HVFoundation.h>
#include <HVBase/NSSet+HVFoundation.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSHashTable.h>
#include <Foundation/NSIndexSet.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSObjCRuntime.h>
#include <Foundation/NSOrderedSet.h>
#include <Foundation/NSSet.h>
#include <ObjC/Runtime.h>

Class HVNSArrayClass = NSArray::classObject();
Class HVNSDataClass = NSData::classObject();
Class HVNSDateClass = NSDate::classObject();
Class HVNSDictionaryClass = NSDictionary::classObject();
Class HVNSHashTableClass = NSHashTable::classObject();
Class HVNSMutableArrayClass = NSMutableArray::classObject();
Class HVNSMutableDictionaryClass = NSMutableDictionary::classObject();
Class HVNSMutableSetClass = NSMutableSet::classObject();
Class HVNSNullClass = NSNull::classObject();
Class HVNSNumberClass = NSNumber::classObject();
Class HVNSOrderedSetClass = NSOrderedSet::classObject();
Class HVNSSetClass = NSSet::classObject();
Class HVNSStringClass = NSString::classObject();

static constexpr HVDescriptionLevel kInfoLevel = 3;

static Ref<NSString> padding(NSUInteger indent)
{
    return NSString::string()->stringByPaddingToLength(4 * indent, NSSTR(" "), 0);
}

static const HVDescribable* hooksOf(const NSObject* object, SEL selector)
{
    if (!object->respondsToSelector(selector))
        return nullptr;
    return dyn_cast<HVDescribable>(object);
}

static bool isCollection(NSObject* object)
{
    return dyn_cast<NSArray>(object) || dyn_cast<NSSet>(object) || dyn_cast<NSOrderedSet>(object) || dyn_cast<NSDictionary>(object)
        || dyn_cast<NSHashTable>(object);
}

// The f_describeLevel:indent: of the object, and whether it has one.
static Ref<NSString> describeLevelIndent(NSObject* object, HVDescriptionLevel level, NSUInteger indent, bool* hasHook)
{
    *hasHook = true;
    if (auto* array = dyn_cast<NSArray>(object))
        return hv::f_describeLevelIndent(array, level, indent);
    if (auto* set = dyn_cast<NSSet>(object))
        return hv::f_describeLevelIndent(set, level, indent);
    if (auto* orderedSet = dyn_cast<NSOrderedSet>(object))
        return hv::f_describeLevelIndent(orderedSet, level, indent);
    if (auto* dictionary = dyn_cast<NSDictionary>(object))
        return hv::f_describeLevelIndent(dictionary, level, indent);
    if (auto* table = dyn_cast<NSHashTable>(object))
        return hv::f_describeLevelIndent(table, level, indent);
    if (const HVDescribable* hooks = hooksOf(object, SELECTOR(f_describeLevel:indent:)))
        return hooks->f_describeLevelIndent(level, indent);
    *hasHook = false;
    return nullptr;
}

// The f_describeLevel: of the object (index sets have one of their own).
static Ref<NSString> describeLevel(NSObject* object, HVDescriptionLevel level)
{
    if (auto* indexSet = dyn_cast<NSIndexSet>(object))
        return hv::f_describeLevel(indexSet, level);
    if (const HVDescribable* hooks = hooksOf(object, SELECTOR(f_describeLevel:)))
        return hooks->f_describeLevel(level);
    return nullptr;
}

static Ref<NSString> describeAtLevel(NSObject* object, HVDescriptionLevel level)
{
    if (!object)
        return nullptr;
    if (auto* string = dyn_cast<NSString>(object))
        return string;
    bool hasHook = false;
    if (isCollection(object))
        return describeLevelIndent(object, level, 0, &hasHook);
    Ref<NSString> description = describeLevelIndent(object, level, 0, &hasHook);
    if (!description)
        description = describeLevel(object, level);
    if (!description && level != 0)
        description = object->debugDescription();
    if (!description)
        description = object->description();
    return description;
}

namespace hv {

Ref<NSString> HVDescribeWithSelector(NSObject* object, SEL selector)
{
    HVDescriptionLevel level = 0;
    if (selector == SELECTOR(f_description))
        level = 0;
    else if (selector == SELECTOR(f_debugDescription))
        level = 1;
    else if (selector == SELECTOR(f_bugDescription))
        level = 2;
    else if (selector == SELECTOR(f_infoDescription) || selector == SELECTOR(f_recursiveDescription))
        level = 3;
    else
        HVAssertWithConditionText(false, "(__objc_no)", "unexpected SEL: %s", sel_getName(selector));
    return describeAtLevel(object, level);
}

Ref<NSString> f_description(NSObject* object)
{
    return HVDescribeWithSelector(object, SELECTOR(f_description));
}

Ref<NSString> f_debugDescription(NSObject* object)
{
    return HVDescribeWithSelector(object, SELECTOR(f_debugDescription));
}

Ref<NSString> f_bugDescription(NSObject* object)
{
    return HVDescribeWithSelector(object, SELECTOR(f_bugDescription));
}

Ref<NSString> f_infoDescription(NSObject* object)
{
    return HVDescribeWithSelector(object, SELECTOR(f_infoDescription));
}

Ref<NSString> f_recursiveDescription(NSObject* object)
{
    return HVDescribeWithSelector(object, SELECTOR(f_recursiveDescription));
}

Ref<NSString> hv_recursiveDescription(NSObject* object)
{
    if (!object)
        return nullptr;
    if (const HVDescribable* hooks = hooksOf(object, SELECTOR(addRecursiveDescriptionToString:indentLevel:))) {
        Ref<NSMutableString> description = NSMutableString::string();
        hooks->addRecursiveDescriptionToString(description, 0);
        return description;
    }
    if (object->respondsToSelector(SELECTOR(recursiveDescription))) {
        if (auto* description = dyn_cast<NSString>(objc_msgSend(object, SELECTOR(recursiveDescription)).get()))
            return description;
    }
    return object->description();
}

Ref<NSString> HVDescribeObjectAtLevel(NSObject* object, HVDescriptionLevel level, NSUInteger indent)
{
    if (!object)
        return nullptr;
    if (auto* string = dyn_cast<NSString>(object))
        return string;
    bool hasHook = false;
    Ref<NSString> description = describeLevelIndent(object, level, indent, &hasHook);
    if (hasHook)
        return description;
    return describeAtLevel(object, std::min(level, kInfoLevel));
}

static Ref<NSString> listDescription(NSObject* collection, NSArray* elementDescriptions, HVDescriptionLevel level, const char* open, const char* close, NSUInteger indent)
{
    Ref<NSString> pad = padding(indent);
    Ref<NSMutableString> description = NSMutableString::stringWithString(pad);
    if (level == 0)
        description->appendFormat("%s\n", open);
    else
        description->appendFormat("<%@:%p>%s\n", NSStringFromClass(collection->getClass()), collection, open);
    NSUInteger count = elementDescriptions->count();
    for (NSUInteger i = 0; i < count; ++i)
        description->appendFormat("%@    %@%s", pad, elementDescriptions->objectAtIndex(i), i + 1 < count ? ",\n" : "\n");
    description->appendFormat("%@%s", pad, close);
    return description;
}

static HVMapBlock elementDescriber(HVDescriptionLevel level, NSUInteger indent)
{
    return [level, indent](NSObject* element) -> Ref<NSObject> { return HVDescribeObjectAtLevel(element, level, indent + 1); };
}

Ref<NSString> f_describeLevelIndent(NSArray* array, HVDescriptionLevel level, NSUInteger indent)
{
    if (!array)
        return nullptr;
    return listDescription(array, arrayByPerformingBlock(array, elementDescriber(level, indent)), level, "(", ")", indent);
}

Ref<NSString> f_describeLevelIndent(NSSet* set, HVDescriptionLevel level, NSUInteger)
{
    if (!set)
        return nullptr;
    return listDescription(set, arrayByPerformingBlock(set, elementDescriber(level, 0)), level, "{(", ")}", 0);
}

Ref<NSString> f_describeLevelIndent(NSOrderedSet* orderedSet, HVDescriptionLevel level, NSUInteger)
{
    if (!orderedSet)
        return nullptr;
    return listDescription(orderedSet, arrayByPerformingBlock(orderedSet, elementDescriber(level, 0)), level, "{(", ")}", 0);
}

Ref<NSString> f_describeLevelIndent(NSHashTable* table, HVDescriptionLevel level, NSUInteger)
{
    if (!table)
        return nullptr;
    return listDescription(table, arrayByPerformingBlock(table, elementDescriber(level, 0)), level, "{", "}", 0);
}

Ref<NSString> f_describeLevelIndent(NSDictionary* dictionary, HVDescriptionLevel level, NSUInteger indent)
{
    if (!dictionary)
        return nullptr;
    Ref<NSString> pad = padding(indent);
    Ref<NSMutableString> description = NSMutableString::stringWithString(pad);
    if (level == 0)
        description->appendString(NSSTR("{\n"));
    else
        description->appendFormat("<%@:%p>{\n", NSStringFromClass(dictionary->getClass()), dictionary);
    dictionary->enumerateKeysAndObjectsUsingBlock([&](NSObject* key, NSObject* value, bool*) {
        Ref<NSString> keyDescription = HVDescribeObjectAtLevel(key, level, indent + 1);
        Ref<NSString> valueDescription = HVDescribeObjectAtLevel(value, level, indent + 1);
        const char* valueBreak = isCollection(value) ? "\n" : "";
        description->appendFormat("%@    %@ = %s%@;\n", pad, keyDescription, valueBreak, valueDescription);
    });
    description->appendFormat("%@}", pad);
    return description;
}

Ref<NSString> f_describeLevel(NSIndexSet* indexSet, HVDescriptionLevel level)
{
    if (!indexSet || level < 2)
        return nullptr;
    Ref<NSMutableString> description = NSMutableString::stringWithFormat("[count:%d indexes:", indexSet->count());
    NSUInteger remaining = indexSet->count();
    indexSet->enumerateIndexesUsingBlock([&](NSUInteger index, bool*) {
        description->appendFormat(--remaining ? "%d " : "%d", index);
    });
    description->appendString(NSSTR("]"));
    return description;
}

Ref<NSMutableString> HVDescriptionBegin(const NSObject* object)
{
    Ref<NSMutableString> description = NSMutableString::stringWithCapacity(20);
    description->appendFormat("<%@:%p", NSStringFromClass(object_getClass(object)), object);
    return description;
}

Ref<NSMutableString> HVDescriptionEnd(NSMutableString* string)
{
    if (string)
        string->appendString(NSSTR(">"));
    return string;
}

void HVDescriptionAppendField(NSMutableString* string, NSUInteger indentLevel, const char* fieldName, NSObject* value)
{
    if (!string || !value)
        return;
    string->appendString(NSString::string()->stringByPaddingToLength(2 * indentLevel, NSSTR(" "), 0));
    string->appendFormat("%s:", fieldName);
    if (const HVDescribable* hooks = hooksOf(value, SELECTOR(addRecursiveDescriptionToString:indentLevel:))) {
        hooks->addRecursiveDescriptionToString(string, indentLevel + 1);
        return;
    }
    string->appendFormat("%@\n", value->description());
}

} // namespace hv
