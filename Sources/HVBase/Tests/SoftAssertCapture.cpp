#include "SoftAssertCapture.h"

OBJC_REGISTER_CLASS(SoftAssertCaptureHandler, NSObject, .protocols = { HVSoftAssertLogging::protocolObject() })
