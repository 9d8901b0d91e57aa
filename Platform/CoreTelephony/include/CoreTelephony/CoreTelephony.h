// CoreTelephony.h: the whole stand-in.
#pragma once

#include <CoreTelephony/CTCarrier.h>
#include <CoreTelephony/CTTelephonyNetworkInfo.h>
