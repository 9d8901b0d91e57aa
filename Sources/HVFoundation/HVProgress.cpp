// HVProgress.cpp: registration of the atomic progress value.
#include <HVFoundation/HVProgress.h>

OBJC_REGISTER_CLASS(HVProgress)
