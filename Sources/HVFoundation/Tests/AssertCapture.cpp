#include "AssertCapture.h"

OBJC_REGISTER_CLASS(HVFoundationAssertRecorder)
