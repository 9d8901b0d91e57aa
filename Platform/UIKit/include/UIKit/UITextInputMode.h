// UITextInputMode.h: the keyboards the user has turned on, as
// PlatformSettings lists them. Any thread.
#pragma once

#include <ObjC/NSObject.h>

class NSArray;
class NSString;

class UITextInputMode : public NSObject {
    OBJC_CLASS(UITextInputMode, NSObject)
public:
    // Made by the system for each active keyboard.
    explicit UITextInputMode(NSString* primaryLanguage);

    // The active keyboards, in the settings' order; read on every call.
    static Ref<NSArray> activeInputModes();

    // A BCP 47 code such as "en-US", or "emoji".
    NSString* primaryLanguage() const { return m_primaryLanguage.get(); }

private:
    Ref<NSString> m_primaryLanguage;
};
