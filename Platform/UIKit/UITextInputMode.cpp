#include <UIKit/UITextInputMode.h>

#include <UIKit/PlatformSettings.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSString.h>

OBJC_REGISTER_CLASS(UITextInputMode)

UITextInputMode::UITextInputMode(NSString* primaryLanguage)
    : m_primaryLanguage(primaryLanguage ? primaryLanguage->copy() : nullptr)
{
}

Ref<NSArray> UITextInputMode::activeInputModes()
{
    Ref<NSMutableArray> modes = NSMutableArray::array();
    for (const std::string& language : PlatformSettings::current().activeInputModes)
        modes->addObject(make<UITextInputMode>(NSString::stringWithUTF8String(language).get()));
    return modes;
}
