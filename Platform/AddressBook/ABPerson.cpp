#include <AddressBook/ABPerson.h>

#include <UIKit/PlatformSettings.h>

OBJC_REGISTER_CLASS(ABRecord)

Ref<ABRecord> ABPersonCreate()
{
    return make<ABRecord>(kABPersonType);
}

ABPersonSortOrdering ABPersonGetSortOrdering()
{
    return PlatformSettings::current().addressBookSortOrdering;
}

ABPersonCompositeNameFormat ABPersonGetCompositeNameFormat()
{
    return PlatformSettings::current().addressBookCompositeNameFormat;
}
