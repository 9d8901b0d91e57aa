// NSFormatter.cpp
#include <Foundation/NSFormatter.h>

#include <Foundation/NSException.h>

OBJC_REGISTER_CLASS(NSFormatter)

NSFormatter::~NSFormatter() = default;

Ref<NSString> NSFormatter::stringForObjectValue(NSObject*) const
{
    NSException::raise(NSInvalidArgumentException, "*** -stringForObjectValue: only defined for abstract class.  Define -[%s stringForObjectValue:]!", getClass()->name());
}

bool NSFormatter::getObjectValue(Ref<NSObject>*, NSString*, Ref<NSString>*) const
{
    NSException::raise(NSInvalidArgumentException, "*** -getObjectValue:forString:errorDescription: only defined for abstract class.  Define -[%s getObjectValue:forString:errorDescription:]!", getClass()->name());
}
