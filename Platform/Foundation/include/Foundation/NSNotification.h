// NSNotification.h: a named message with a sender and user info, delivered
// by a notification center.
#pragma once

#include <Foundation/NSString.h>

class NSDictionary;

// Immutable; may be shared between threads.
class NSNotification : public NSObject, public NSCopying {
    OBJC_CLASS(NSNotification, NSObject, NSCopying)
public:
    // The name is copied; the object and the user info are retained.
    NSNotification(NSString* name, NSObject* object, NSDictionary* userInfo);
    ~NSNotification() override;

    static Ref<NSNotification> notificationWithName(NSString* name, NSObject* object);
    static Ref<NSNotification> notificationWithName(NSString* name, NSObject* object, NSDictionary* userInfo);

    NSString* name() const { return m_name; }
    NSObject* object() const { return m_object; }
    NSDictionary* userInfo() const { return m_userInfo; }

    Ref<NSString> description() const override;
    Ref<NSObject> copyWithZone() const override { return Ref<NSObject>(const_cast<NSNotification*>(this)); }

private:
    Ref<NSString> m_name;
    Ref<NSObject> m_object;
    Ref<NSDictionary> m_userInfo;
};
