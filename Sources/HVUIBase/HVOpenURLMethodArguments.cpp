#include <HVUIBase/HVOpenURLMethodArguments.h>

#include <Foundation/NSURL.h>

OBJC_REGISTER_CLASS(HVOpenURLMethodArguments)

HVOpenURLMethodArguments::HVOpenURLMethodArguments(UIApplication* application, const Id<UIApplicationDelegate>& appDelegate, NSURL* url,
    NSString* sourceApplication, NSObject* annotation)
    : m_application(application)
    , m_appDelegate(appDelegate)
    , m_url(url)
    , m_sourceApplication(sourceApplication)
    , m_annotation(annotation)
{
}
