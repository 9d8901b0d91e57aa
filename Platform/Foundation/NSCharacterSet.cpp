// NSCharacterSet.cpp
#include <Foundation/NSCharacterSet.h>

#include "StringInternal.h"

#include <Foundation/NSString.h>

#include <algorithm>
#include <cassert>

#include <unicode/uniset.h>
#include <unicode/unistr.h>

OBJC_REGISTER_CLASS(NSCharacterSet)

class NSCharacterSet::Storage {
public:
    Storage() = default;
    explicit Storage(icu::UnicodeSet set)
        : set(std::move(set))
    {
        // Frozen sets answer lookups faster and are safe to read from any thread.
        this->set.freeze();
    }

    icu::UnicodeSet set;
};

namespace {

std::unique_ptr<NSCharacterSet::Storage> storageWithPattern(const char16_t* pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeSet set(icu::UnicodeString(pattern), status);
    assert(U_SUCCESS(status) && "character set patterns are fixed");
    return std::make_unique<NSCharacterSet::Storage>(std::move(set));
}

std::unique_ptr<NSCharacterSet::Storage> storageWithCharacters(std::u16string_view characters)
{
    icu::UnicodeSet set;
    for (size_t i = 0; i < characters.size();) {
        size_t units;
        set.add(static_cast<UChar32>(Strings::codePointAt(characters, i, &units)));
        i += units;
    }
    return std::make_unique<NSCharacterSet::Storage>(std::move(set));
}

// A set made once and kept for the process.
NSCharacterSet* shared(std::unique_ptr<NSCharacterSet::Storage> storage)
{
    return make<NSCharacterSet>(std::move(storage)).leakRef();
}

}

NSCharacterSet::NSCharacterSet()
    : m_storage(std::make_unique<Storage>(icu::UnicodeSet()))
{
}

NSCharacterSet::NSCharacterSet(std::unique_ptr<Storage> storage)
    : m_storage(std::move(storage))
{
}

NSCharacterSet::~NSCharacterSet() = default;

NSCharacterSet* NSCharacterSet::whitespaceCharacterSet()
{
    static NSCharacterSet* const set = shared(storageWithPattern(u"[[:Zs:]\\u0009]"));
    return set;
}

NSCharacterSet* NSCharacterSet::whitespaceAndNewlineCharacterSet()
{
    static NSCharacterSet* const set = shared(storageWithPattern(u"[[:Z:]\\u0009-\\u000D\\u0085]"));
    return set;
}

NSCharacterSet* NSCharacterSet::newlineCharacterSet()
{
    static NSCharacterSet* const set = shared(storageWithPattern(u"[\\u000A-\\u000D\\u0085\\u2028\\u2029]"));
    return set;
}

NSCharacterSet* NSCharacterSet::decimalDigitCharacterSet()
{
    static NSCharacterSet* const set = shared(storageWithPattern(u"[:Nd:]"));
    return set;
}

NSCharacterSet* NSCharacterSet::letterCharacterSet()
{
    static NSCharacterSet* const set = shared(storageWithPattern(u"[[:L:][:M:]]"));
    return set;
}

NSCharacterSet* NSCharacterSet::lowercaseLetterCharacterSet()
{
    static NSCharacterSet* const set = shared(storageWithPattern(u"[:Ll:]"));
    return set;
}

NSCharacterSet* NSCharacterSet::uppercaseLetterCharacterSet()
{
    static NSCharacterSet* const set = shared(storageWithPattern(u"[[:Lu:][:Lt:]]"));
    return set;
}

NSCharacterSet* NSCharacterSet::capitalizedLetterCharacterSet()
{
    static NSCharacterSet* const set = shared(storageWithPattern(u"[:Lt:]"));
    return set;
}

NSCharacterSet* NSCharacterSet::alphanumericCharacterSet()
{
    static NSCharacterSet* const set = shared(storageWithPattern(u"[[:L:][:M:][:N:]]"));
    return set;
}

NSCharacterSet* NSCharacterSet::nonBaseCharacterSet()
{
    static NSCharacterSet* const set = shared(storageWithPattern(u"[:M:]"));
    return set;
}

NSCharacterSet* NSCharacterSet::punctuationCharacterSet()
{
    static NSCharacterSet* const set = shared(storageWithPattern(u"[:P:]"));
    return set;
}

NSCharacterSet* NSCharacterSet::symbolCharacterSet()
{
    static NSCharacterSet* const set = shared(storageWithPattern(u"[:S:]"));
    return set;
}

NSCharacterSet* NSCharacterSet::controlCharacterSet()
{
    static NSCharacterSet* const set = shared(storageWithPattern(u"[[:Cc:][:Cf:]]"));
    return set;
}

NSCharacterSet* NSCharacterSet::illegalCharacterSet()
{
    static NSCharacterSet* const set = shared(storageWithPattern(u"[:Cn:]"));
    return set;
}

// The URL sets: the characters each part of a URL may hold unescaped.
NSCharacterSet* NSCharacterSet::URLUserAllowedCharacterSet()
{
    static NSCharacterSet* const set = shared(storageWithCharacters(u"!$&'()*+,-.0123456789;=ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~"));
    return set;
}

NSCharacterSet* NSCharacterSet::URLPasswordAllowedCharacterSet()
{
    static NSCharacterSet* const set = shared(storageWithCharacters(u"!$&'()*+,-.0123456789;=ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~"));
    return set;
}

NSCharacterSet* NSCharacterSet::URLHostAllowedCharacterSet()
{
    static NSCharacterSet* const set = shared(storageWithCharacters(u"!$&'()*+,-.0123456789:;=ABCDEFGHIJKLMNOPQRSTUVWXYZ[]_abcdefghijklmnopqrstuvwxyz~"));
    return set;
}

NSCharacterSet* NSCharacterSet::URLPathAllowedCharacterSet()
{
    static NSCharacterSet* const set = shared(storageWithCharacters(u"!$&'()*+,-./0123456789:=@ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~"));
    return set;
}

NSCharacterSet* NSCharacterSet::URLQueryAllowedCharacterSet()
{
    static NSCharacterSet* const set = shared(storageWithCharacters(u"!$&'()*+,-./0123456789:;=?@ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~"));
    return set;
}

NSCharacterSet* NSCharacterSet::URLFragmentAllowedCharacterSet()
{
    static NSCharacterSet* const set = shared(storageWithCharacters(u"!$&'()*+,-./0123456789:;=?@ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~"));
    return set;
}

Ref<NSCharacterSet> NSCharacterSet::characterSetWithCharactersInString(const NSString* string)
{
    return make<NSCharacterSet>(storageWithCharacters(string ? std::u16string_view(string->characters()) : std::u16string_view()));
}

Ref<NSCharacterSet> NSCharacterSet::characterSetWithRange(NSRange range)
{
    icu::UnicodeSet set;
    if (range.length) {
        uint64_t last = static_cast<uint64_t>(range.location) + range.length - 1;
        if (range.location <= 0x10ffff)
            set.add(static_cast<UChar32>(range.location), static_cast<UChar32>(std::min<uint64_t>(last, 0x10ffff)));
    }
    return make<NSCharacterSet>(std::make_unique<Storage>(std::move(set)));
}

bool NSCharacterSet::characterIsMember(char16_t character) const
{
    return m_storage->set.contains(static_cast<UChar32>(character));
}

bool NSCharacterSet::longCharacterIsMember(UTF32Char character) const
{
    if (character > 0x10ffff)
        return false;
    return m_storage->set.contains(static_cast<UChar32>(character));
}

bool NSCharacterSet::isSupersetOfSet(const NSCharacterSet* other) const
{
    return other && m_storage->set.containsAll(other->m_storage->set);
}

Ref<NSCharacterSet> NSCharacterSet::invertedSet() const
{
    std::unique_ptr<icu::UnicodeSet> inverted(m_storage->set.cloneAsThawed());
    inverted->complement();
    return make<NSCharacterSet>(std::make_unique<Storage>(std::move(*inverted)));
}

bool NSCharacterSet::isEqual(const NSObject* other) const
{
    if (other == this)
        return true;
    auto* set = dyn_cast<NSCharacterSet>(other);
    return set && set->m_storage->set == m_storage->set;
}

NSUInteger NSCharacterSet::hash() const
{
    return static_cast<NSUInteger>(m_storage->set.hashCode());
}
