// _HVGraphBatchResponseParser.h: turns the elements of a batch response
// into responses for their sub-requests. An element is null or an object
// with "code", "headers" and "body" (JSON text, or a bare true or false).
// Stateless.
#pragma once

#include <HVNetworker/HVRequest.h>

class NSError;

class _HVGraphBatchResponseParser : public NSObject {
    OBJC_CLASS(_HVGraphBatchResponseParser, NSObject)
public:
    // parseJSONArray:requests: — one HVResponse per element: element i for
    // sub-request i (the last one past the end); the content is the parsed
    // body or the element's error. NSInvalidArgumentException "Request count
    // cannot exceed the number of responses received." for fewer elements
    // than sub-requests. Without sub-requests no element is paired.
    Ref<NSArray> parseJSONArray(NSArray* elements, NSArray* requests) const;
    // parseJSONObject:error: — the element's content, or nil with the error.
    Ref<NSObject> parseJSONObject(NSObject* element, Ref<NSError>* error) const;
    // parseJSONDictionary: — the contents (or errors carrying "batchName")
    // of the named elements; nil for a non-dictionary.
    Ref<NSArray> parseJSONDictionary(NSObject* dictionary) const;
};
