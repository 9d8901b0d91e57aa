// HVDisplaySentinel.cpp: registration only; the counter is inline.
#include <HVFoundation/HVDisplaySentinel.h>

OBJC_REGISTER_CLASS(HVDisplaySentinel)
