// ABPerson.h: people records and the user's preferences for sorting and
// showing their names. Any thread.
#pragma once

#include <ObjC/NSObject.h>

#include <cstdint>

using ABPersonSortOrdering = uint32_t;
enum : ABPersonSortOrdering {
    kABPersonSortByFirstName = 0,
    kABPersonSortByLastName = 1,
};

using ABPersonCompositeNameFormat = uint32_t;
enum : ABPersonCompositeNameFormat {
    kABPersonCompositeNameFormatFirstNameFirst = 0,
    kABPersonCompositeNameFormatLastNameFirst = 1,
};

using ABRecordType = uint32_t;
enum : ABRecordType {
    kABPersonType = 0,
};

// A record of the address book; created empty, not in any address book.
class ABRecord : public NSObject {
    OBJC_CLASS(ABRecord, NSObject)
public:
    explicit ABRecord(ABRecordType type)
        : m_type(type)
    {
    }
    ABRecordType recordType() const { return m_type; }

private:
    ABRecordType m_type;
};
using ABRecordRef = ABRecord*;

// A new empty person; the caller owns it.
Ref<ABRecord> ABPersonCreate();
// The user's settings, read from PlatformSettings on every call.
ABPersonSortOrdering ABPersonGetSortOrdering();
ABPersonCompositeNameFormat ABPersonGetCompositeNameFormat();
