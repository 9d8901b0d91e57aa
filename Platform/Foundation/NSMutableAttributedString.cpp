// NSMutableAttributedString.cpp: the edits built on the two primitives.
#include <Foundation/NSMutableAttributedString.h>

#include "NSAttributedStringStorage.h"

#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSString.h>

#include <vector>

OBJC_REGISTER_CLASS(NSMutableAttributedString)

namespace {

[[noreturn]] void raiseNil(const char* method)
{
    NSException::raise(NSInvalidArgumentException, "-[NSMutableAttributedString %s]: nil argument", method);
}

} // namespace

NSMutableAttributedString::~NSMutableAttributedString() = default;

Ref<NSMutableAttributedString> NSMutableAttributedString::create(NSString* string, NSDictionary* attributes)
{
    if (!string)
        NSException::raise(NSInvalidArgumentException, "-[NSConcreteMutableAttributedString initWithString:attributes:]: nil value");
    return make<NSConcreteMutableAttributedString>(AttributedStringStorage(string, attributes));
}

Ref<NSMutableAttributedString> NSMutableAttributedString::create(const NSAttributedString* attributedString)
{
    if (!attributedString)
        NSException::raise(NSInvalidArgumentException, "-[NSConcreteMutableAttributedString initWithAttributedString:]: nil value");
    return make<NSConcreteMutableAttributedString>(AttributedStringStorage(attributedString, NSMakeRange(0, attributedString->length())));
}

void NSMutableAttributedString::addAttribute(NSString* name, NSObject* value, NSRange range)
{
    if (!name || !value)
        raiseNil("addAttribute:value:range:");
    addAttributes(NSDictionary::dictionaryWithObject(value, name), range);
}

void NSMutableAttributedString::addAttributes(NSDictionary* attributes, NSRange range)
{
    if (!attributes)
        raiseNil("addAttributes:range:");
    checkRange(range, "addAttributes:range:");
    for (const AttributeRun& run : attributeRunsInRange(this, range)) {
        Ref<NSMutableDictionary> merged = run.attributes->mutableCopy();
        merged->addEntriesFromDictionary(attributes);
        setAttributes(merged, run.range);
    }
}

void NSMutableAttributedString::removeAttribute(NSString* name, NSRange range)
{
    if (!name)
        raiseNil("removeAttribute:range:");
    checkRange(range, "removeAttribute:range:");
    for (const AttributeRun& run : attributeRunsInRange(this, range)) {
        if (!run.attributes->objectForKey(name))
            continue;
        Ref<NSMutableDictionary> attributes = run.attributes->mutableCopy();
        attributes->removeObjectForKey(name);
        setAttributes(attributes, run.range);
    }
}

void NSMutableAttributedString::replaceCharactersInRange(NSRange range, NSAttributedString* attributedString)
{
    if (!attributedString)
        raiseNil("replaceCharactersInRange:withAttributedString:");
    checkRange(range, "replaceCharactersInRange:withAttributedString:");
    // Read the replacement first: it may be the receiver.
    Ref<NSString> text = attributedString->string();
    std::vector<AttributeRun> runs = attributeRunsInRange(attributedString, NSMakeRange(0, attributedString->length()));
    replaceCharactersInRange(range, text.get());
    for (const AttributeRun& run : runs)
        setAttributes(run.attributes, NSMakeRange(range.location + run.range.location, run.range.length));
}

void NSMutableAttributedString::insertAttributedString(NSAttributedString* attributedString, NSUInteger index)
{
    if (index > length())
        NSException::raise(NSRangeException, "-[%s insertAttributedString:atIndex:]: index %lu out of bounds; string length %lu",
            class_getName(getClass()), index, length());
    replaceCharactersInRange(NSMakeRange(index, 0), attributedString);
}

void NSMutableAttributedString::appendAttributedString(NSAttributedString* attributedString)
{
    replaceCharactersInRange(NSMakeRange(length(), 0), attributedString);
}

void NSMutableAttributedString::deleteCharactersInRange(NSRange range)
{
    replaceCharactersInRange(range, NSString::string().get());
}

void NSMutableAttributedString::setAttributedString(NSAttributedString* attributedString)
{
    replaceCharactersInRange(NSMakeRange(0, length()), attributedString);
}
