#include <HVUIBase/HVOpenURLMethodArguments.h>

#include <Foundation/NSObjCRuntime.h>
#include <Foundation/NSURL.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

namespace {

class RecordingDelegate : public NSObject, public UIApplicationDelegate {
    OBJC_CLASS(RecordingDelegate, NSObject, UIApplicationDelegate)
};

}

OBJC_REGISTER_CLASS(RecordingDelegate)

TEST(HVOpenURLMethodArgumentsTest, KeepsItsArgumentsAndMakesNoEmptyRecord)
{
    EXPECT_FALSE(NSClassFromString(NSSTR("HVOpenURLMethodArguments"))->createInstance());

    auto delegate = make<RecordingDelegate>();
    Ref<NSURL> url = NSURL::URLWithString(NSSTR("hv://page/1"));
    auto arguments = make<HVOpenURLMethodArguments>(UIApplication::sharedApplication(), Id<UIApplicationDelegate>(delegate), url.get(), nullptr, nullptr);
    EXPECT_EQ(arguments->application(), UIApplication::sharedApplication());
    EXPECT_EQ(arguments->appDelegate().object(), delegate.get());
    EXPECT_EQ(arguments->url(), url.get());
    EXPECT_FALSE(arguments->sourceApplication());
    EXPECT_FALSE(arguments->annotation());
}
