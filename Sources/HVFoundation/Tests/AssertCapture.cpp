#include "AssertCapture.h"

OBJC_REGISTER_CLASS(HVFoundationAssertRecorder, NSObject, .protocols = { HVSoftAssertLogging::protocolObject() })
