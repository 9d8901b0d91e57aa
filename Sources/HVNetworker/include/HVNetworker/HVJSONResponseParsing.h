// HVJSONResponseParsing.h: the checks model code makes of parsed responses
// (errors of "HVJSONParsingErrorDomain": 0 type mismatch, 1 wrong count,
// 2 unexpected content, 3 missing key or content), and the multi-query
// results of the older query language. Pure functions; any thread.
#pragma once

#include <Foundation/NSString.h>

class NSArray;
class NSDictionary;
class NSError;

extern NSString* const HVJSONParsingErrorDomain;

enum : NSInteger {
    HVJSONParsingErrorTypeMismatch = 0,
    HVJSONParsingErrorWrongCount = 1,
    HVJSONParsingErrorUnexpectedContent = 2,
    HVJSONParsingErrorMissingContent = 3,
};

// Each check answers whether it holds; when it does not and `error` is
// given, it stores an HVJSONParsingErrorDomain error whose user
// information holds only a localized description. They assert (non-fatal)
// that their arguments are given.
bool HVJSONCheckType(NSObject* value, Class expected, Ref<NSError>* error);
bool HVJSONCheckTypeCode2(NSObject* value, Class expected, Ref<NSError>* error);
bool HVJSONCheckTypeWithCode(NSObject* value, Class expected, NSInteger code, Ref<NSError>* error);
bool HVJSONCheckCount(NSObject* collection, int32_t expectedCount, Ref<NSError>* error);
bool HVJSONCheckKey(NSDictionary* dictionary, NSString* key, Ref<NSError>* error);
Ref<NSError> HVJSONParsingError(NSInteger code, NSString* description);

// The "zql_result_set" of the first element named `queryName`; nil when
// none is.
Ref<NSObject> HVZQLResultsForQueryName(NSArray* results, NSString* queryName);

namespace hv {

// NSError(HVJSONResponseParsing): codes 2 and 3 without user information.
Ref<NSError> unexpectedJSONContentError();
Ref<NSError> missingJSONContentError();

}
