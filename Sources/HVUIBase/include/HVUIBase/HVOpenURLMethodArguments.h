// HVOpenURLMethodArguments.h: the arguments of one open-URL call that
// arrived before the application could serve it, kept until it can.
// Immutable; any thread.
#pragma once

#include <Foundation/NSString.h>
#include <ObjC/Id.h>

#include <UIKit/UIApplication.h>

class NSURL;

class HVOpenURLMethodArguments : public NSObject {
    OBJC_CLASS(HVOpenURLMethodArguments, NSObject)
public:
    // The only initialiser: a record has all its arguments (the source
    // application and the annotation may be nil). There is no plain init,
    // so the class makes no instance by name.
    HVOpenURLMethodArguments(UIApplication* application, const Id<UIApplicationDelegate>& appDelegate, NSURL* url, NSString* sourceApplication,
        NSObject* annotation);

    UIApplication* application() const { return m_application.get(); }
    const Id<UIApplicationDelegate>& appDelegate() const { return m_appDelegate; }
    NSURL* url() const { return m_url.get(); }
    NSString* sourceApplication() const { return m_sourceApplication.get(); }
    NSObject* annotation() const { return m_annotation.get(); }

private:
    const Ref<UIApplication> m_application;
    const Id<UIApplicationDelegate> m_appDelegate;
    const Ref<NSURL> m_url;
    const Ref<NSString> m_sourceApplication;
    const Ref<NSObject> m_annotation;
};
