// SystemConfiguration.h: network reachability.
#pragma once

#include <SystemConfiguration/SCNetworkReachability.h>
