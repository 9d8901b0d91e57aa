#include "SoftAssertCapture.h"

OBJC_REGISTER_CLASS(SoftAssertCaptureHandler)
