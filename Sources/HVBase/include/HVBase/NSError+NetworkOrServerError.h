// NSError+NetworkOrServerError.h: whether an error means the network failed.
#pragma once

#include <Foundation/NSError.h>

namespace hv {

// Timeouts, unknown or unreachable hosts, lost or missing connections,
// SSL and name-lookup failures, resets and refusals. NO for nil.
bool isNetworkError(NSError* error);
// Also a failed secure connection and an unavailable resource.
bool isRetryableNetworkError(NSError* error);
// The innermost error of the NSUnderlyingErrorKey chain; the error itself
// when it has none.
NSError* hv_rootUnderlyingError(NSError* error);

} // namespace hv
