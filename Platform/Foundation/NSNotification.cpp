// NSNotification.cpp
#include <Foundation/NSNotification.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>

OBJC_REGISTER_CLASS(NSNotification)

NSNotification::NSNotification(NSString* name, NSObject* object, NSDictionary* userInfo)
    : m_name(name ? name->copy() : nullptr)
    , m_object(object)
    , m_userInfo(userInfo)
{
    if (!name)
        NSException::raise(NSInvalidArgumentException, "*** -[NSNotification initWithName:object:userInfo:]: name cannot be nil");
}

NSNotification::~NSNotification() = default;

Ref<NSNotification> NSNotification::notificationWithName(NSString* name, NSObject* object)
{
    return make<NSNotification>(name, object, nullptr);
}

Ref<NSNotification> NSNotification::notificationWithName(NSString* name, NSObject* object, NSDictionary* userInfo)
{
    return make<NSNotification>(name, object, userInfo);
}

Ref<NSString> NSNotification::description() const
{
    if (m_userInfo)
        return NSString::stringWithFormat("NSNotification %p {name = %@; object = %@; userInfo = %@}", this, m_name, m_object, m_userInfo);
    if (m_object)
        return NSString::stringWithFormat("NSNotification %p {name = %@; object = %@}", this, m_name, m_object);
    return NSString::stringWithFormat("NSNotification %p {name = %@}", this, m_name);
}
