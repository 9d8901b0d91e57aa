// _HVPOSTBodyGenerator.h: the body of a POST request made by the URL
// request generator, and its "Content-Type" (and "Content-Encoding"): a
// URL-encoded form when the request compresses its body (gzip) or forces a
// simple form, else a multipart form.
#pragma once

#include <HVNetworker/HVRequest.h>

class NSData;

// Nil when the compression method is not supported (a non-fatal
// assertion) or compression fails.
Ref<NSData> HVGeneratePOSTBody(NSDictionary* parameters, NSMutableURLRequest* URLRequest, const Id<HVRequest>& request);
