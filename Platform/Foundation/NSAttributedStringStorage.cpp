// NSAttributedStringStorage.cpp: the concrete attributed-string classes.
#include "NSAttributedStringStorage.h"

#include <ObjC/Reflection.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSString.h>
#include <ObjC/Runtime.h>

#include <algorithm>
#include <cassert>

OBJC_REGISTER_CLASS(NSConcreteAttributedString, .methods = { objc_method<&NSConcreteAttributedString::copyImplementation, "copyWithZone:">() })
OBJC_REGISTER_CLASS(NSConcreteMutableAttributedString, .methods = { objc_method<&NSConcreteMutableAttributedString::copyImplementation, "copyWithZone:">() })

NSDictionary* emptyAttributes()
{
    static NSDictionary* const empty = NSDictionary::dictionary().leakRef();
    return empty;
}

// MARK: - AttributedStringStorage

AttributedStringStorage::AttributedStringStorage(NSString* string, NSDictionary* attributes)
    : m_string(string->copy())
{
    if (m_string->length())
        m_runs.push_back({ m_string->length(), attributes ? attributes->copy() : Ref<NSDictionary>(emptyAttributes()) });
}

AttributedStringStorage::AttributedStringStorage(const NSAttributedString* source, NSRange range)
{
    // A subclass may answer a nil string; its length is then 0.
    Ref<NSString> text = source->string();
    m_string = text ? text->substringWithRange(range) : NSString::string();
    for (const AttributeRun& run : attributeRunsInRange(source, range))
        m_runs.push_back({ run.range.length, run.attributes->copy() });
    coalesce();
}

NSUInteger AttributedStringStorage::length() const
{
    return m_string->length();
}

NSDictionary* AttributedStringStorage::attributesAtIndex(NSUInteger index, NSRange* effectiveRange, const char* className) const
{
    if (index >= length())
        NSException::raise(NSRangeException, "-[%s attributesAtIndex:effectiveRange:]: index %lu out of bounds; string length %lu", className, index, length());
    return runAtIndex(index, effectiveRange);
}

NSDictionary* AttributedStringStorage::runAtIndex(NSUInteger index, NSRange* effectiveRange) const
{
    assert(index < length() && "index checked by the caller");
    NSUInteger location = 0;
    for (const Run& run : m_runs) {
        if (index < location + run.length) {
            if (effectiveRange)
                *effectiveRange = NSMakeRange(location, run.length);
            return run.attributes.get();
        }
        location += run.length;
    }
    assert(false && "the runs cover the text");
    return nullptr;
}

size_t AttributedStringStorage::splitAt(NSUInteger location)
{
    NSUInteger start = 0;
    for (size_t i = 0; i < m_runs.size(); ++i) {
        if (location == start)
            return i;
        NSUInteger end = start + m_runs[i].length;
        if (location < end) {
            Run tail { end - location, m_runs[i].attributes };
            m_runs[i].length = location - start;
            m_runs.insert(m_runs.begin() + static_cast<ptrdiff_t>(i) + 1, std::move(tail));
            return i + 1;
        }
        start = end;
    }
    return m_runs.size();
}

void AttributedStringStorage::replaceRuns(NSRange range, NSUInteger newLength, NSDictionary* attributes)
{
    size_t first = splitAt(range.location);
    size_t last = splitAt(NSMaxRange(range));
    m_runs.erase(m_runs.begin() + static_cast<ptrdiff_t>(first), m_runs.begin() + static_cast<ptrdiff_t>(last));
    if (newLength)
        m_runs.insert(m_runs.begin() + static_cast<ptrdiff_t>(first), Run { newLength, attributes });
    coalesce();
}

void AttributedStringStorage::coalesce()
{
    size_t kept = 0;
    for (size_t i = 0; i < m_runs.size(); ++i) {
        if (!m_runs[i].length)
            continue;
        if (kept && m_runs[kept - 1].attributes->isEqual(m_runs[i].attributes)) {
            m_runs[kept - 1].length += m_runs[i].length;
            continue;
        }
        if (kept != i)
            m_runs[kept] = std::move(m_runs[i]);
        ++kept;
    }
    m_runs.resize(kept);
}

void AttributedStringStorage::replaceCharacters(NSRange range, NSString* string)
{
    NSUInteger oldLength = length();
    Ref<NSDictionary> inherited = emptyAttributes();
    if (range.length)
        inherited = runAtIndex(range.location, nullptr);
    else if (range.location)
        inherited = runAtIndex(range.location - 1, nullptr);
    else if (oldLength)
        inherited = runAtIndex(0, nullptr);

    std::u16string text = m_string->characters();
    text.replace(range.location, range.length, string->characters());
    m_string = make<NSString>(std::move(text));
    replaceRuns(range, string->length(), inherited);
}

void AttributedStringStorage::setAttributes(NSDictionary* attributes, NSRange range)
{
    if (!range.length)
        return;
    replaceRuns(range, range.length, attributes ? attributes->copy().get() : emptyAttributes());
}

// MARK: - NSConcreteAttributedString

NSConcreteAttributedString::~NSConcreteAttributedString() = default;

Ref<NSString> NSConcreteAttributedString::string() const
{
    return m_storage.string();
}

Ref<NSDictionary> NSConcreteAttributedString::attributesAtIndex(NSUInteger index, NSRange* effectiveRange) const
{
    return m_storage.attributesAtIndex(index, effectiveRange, "NSConcreteAttributedString");
}

Ref<NSObject> NSConcreteAttributedString::copyWithZone() const
{
    return objc_msgSend(const_cast<NSConcreteAttributedString*>(this), SELECTOR(copyWithZone:));
}

Ref<NSObject> NSConcreteAttributedString::copyImplementation() const
{
    return Ref<NSObject>(const_cast<NSConcreteAttributedString*>(this));
}

// MARK: - NSConcreteMutableAttributedString

NSConcreteMutableAttributedString::~NSConcreteMutableAttributedString() = default;

Ref<NSString> NSConcreteMutableAttributedString::string() const
{
    // A snapshot: later edits make a new text.
    return m_storage.string();
}

Ref<NSDictionary> NSConcreteMutableAttributedString::attributesAtIndex(NSUInteger index, NSRange* effectiveRange) const
{
    return m_storage.attributesAtIndex(index, effectiveRange, "NSConcreteMutableAttributedString");
}

void NSConcreteMutableAttributedString::replaceCharactersInRange(NSRange range, NSString* string)
{
    if (!string)
        NSException::raise(NSInvalidArgumentException, "-[NSConcreteMutableAttributedString replaceCharactersInRange:withString:]: nil argument");
    checkRange(range, "replaceCharactersInRange:withString:");
    m_storage.replaceCharacters(range, string);
}

void NSConcreteMutableAttributedString::setAttributes(NSDictionary* attributes, NSRange range)
{
    checkRange(range, "setAttributes:range:");
    m_storage.setAttributes(attributes, range);
}

Ref<NSObject> NSConcreteMutableAttributedString::copyWithZone() const
{
    return objc_msgSend(const_cast<NSConcreteMutableAttributedString*>(this), SELECTOR(copyWithZone:));
}

Ref<NSObject> NSConcreteMutableAttributedString::copyImplementation() const
{
    return make<NSConcreteAttributedString>(m_storage);
}
