// NSNull.cpp
#include <Foundation/NSNull.h>

#include <Foundation/NSString.h>

OBJC_REGISTER_CLASS(NSNull)

NSNull* NSNull::null()
{
    static NSNull* const shared = make<NSNull>().leakRef();
    return shared;
}

Ref<NSString> NSNull::description() const
{
    return NSSTR("<null>");
}

bool NSNull::isEqual(const NSObject* other) const
{
    return dyn_cast<NSNull>(other) != nullptr;
}

NSUInteger NSNull::hash() const
{
    return 0x6e756c6c; // the same for every instance
}

// MARK: - NSCoding

void NSNull::encodeWithCoder(NSCoder*) const
{
}

static Ref<NSObject> nullWithCoder(NSCoder*)
{
    return Ref<NSObject>(NSNull::null());
}
OBJC_REGISTER_CODING_WITH(NSNull, &nullWithCoder)
