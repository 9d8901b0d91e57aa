#include <HVBase/HVZODovu.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSProcessInfo.h>

OBJC_REGISTER_CLASS(HVZODovu)
OBJC_REGISTER_CLASS(HVDemoApp)

bool HVZODovu::argumentsRequestZODovu(NSArray* arguments)
{
    return arguments && arguments->containsObject(NSSTR("perfLab"));
}

bool HVZODovu::inZODovu()
{
    static const bool inLab = argumentsRequestZODovu(NSProcessInfo::processInfo()->arguments().get());
    return inLab;
}
