// UIEvent.cpp
#include <UIKit/UIEvent.h>

OBJC_REGISTER_CLASS(UIEvent)
