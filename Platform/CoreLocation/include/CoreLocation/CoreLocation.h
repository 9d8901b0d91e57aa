// CoreLocation.h: the whole stand-in.
#pragma once

#include <CoreLocation/CLLocation.h>
