// HVAPIErrors.h: the error domain of every failed API request, its
// user-information keys and client codes, the tests other code asks of such
// errors, the alert of a policy block, and the invalid-fragment error.
//
// Server codes are positive and passed through; the client's are -994 (no
// secure connection), -995 (no URL request), -996 (no error given), -997
// (an error code that is not a number) and -998 (invalid JSON). Pure
// functions; any thread, but the alert: main thread.
#pragma once

#include <Foundation/NSString.h>

class NSError;

extern NSString* const HVAPIErrorDomain;
extern NSString* const HVAPIErrorSubCode;
extern NSString* const HVAPIDeveloperFacingErrorDescriptionKey;
extern NSString* const HVAPIErrorIsSilentKey;
extern NSString* const HVAPIErrorIsTransientKey;
extern NSString* const HVAPIErrorRequiresReauthenticationKey;
extern NSString* const HVAPIExtraErrorInfo;
extern NSString* const HVAPIExtraErrorData;
// Plain keys of the domain.
extern NSString* const HVAPIErrorHTTPStatusCodeKey; // "httpStatusCode"
extern NSString* const HVAPIErrorDataKey; // "error_data"
extern NSString* const HVAPIJSONFragmentKey; // "JSONFragment"

enum : NSInteger {
    HVAPIErrorCodeSecureConnectionFailed = -994,
    HVAPIErrorCodeRequestGenerationFailed = -995,
    HVAPIErrorCodeUnknown = -996,
    HVAPIErrorCodeNonNumericCode = -997,
    HVAPIErrorCodeInvalidJSON = -998,
};

// Of HVAPIErrorDomain with HVAPIErrorIsSilentKey true.
bool HVAPIErrorIsSilent(NSError* error);
// Of HVAPIErrorDomain with HVAPIErrorRequiresReauthenticationKey true.
bool HVAPIErrorRequiresReauthentication(NSError* error);
// Whether the failed request may be retried: any other domain is; then the
// HVAPIErrorIsTransientKey flag decides; then the code (as unsigned): 10,
// 100, 190, 200, 368, 400, 401, 406, 411, 500, 3309, 6000 and 6001 are not.
bool HVAPIErrorIsTransient(NSError* error);
// Shows the "Blocked" alert for an HVAPIErrorDomain error of code 368 or
// 500; nothing for any other. Main thread.
void HVShowPolicyBlockAlertForError(NSError* error);

namespace hv {

// NSError(_HVAPIErrors) _apiJSONFragmentParseError: — -998 with the
// fragment (when given) under "JSONFragment".
Ref<NSError> _apiJSONFragmentParseError(NSString* fragment);

}

// Recognises the four shapes of error body the servers send (GraphQL,
// graph, bad batch, REST, tried in that order) and builds the error of the
// first that fits. One parser per parse.
class _HVGraphErrorParser : public NSObject {
    OBJC_CLASS(_HVGraphErrorParser, NSObject)
public:
    // The status recorded under "httpStatusCode" (0 unless set).
    int32_t httpStatusCode() const { return m_httpStatusCode; }
    void setHttpStatusCode(int32_t code) { m_httpStatusCode = code; }

    // An HVAPIErrorDomain error for an error body; nil for anything else.
    Ref<NSError> parseErrorFromJSONObject(NSObject* object) const;

    // The recognisers store the dictionary their builder reads.
    bool _isGraphQLError(NSObject* object, Ref<NSDictionary>* errorDictionary) const;
    bool _isGraphAPIError(NSObject* object, Ref<NSDictionary>* errorDictionary) const;
    bool _isBadBatchError(NSObject* object, Ref<NSDictionary>* errorDictionary) const;
    bool _isRestAPIError(NSObject* object, Ref<NSDictionary>* errorDictionary) const;
    Ref<NSError> _parseGraphQLError(NSDictionary* errorDictionary) const;
    Ref<NSError> _parseGraphAPIError(NSDictionary* errorDictionary) const;
    Ref<NSError> _parseBadBatchError(NSDictionary* errorDictionary) const;
    Ref<NSError> _parseRestAPIError(NSDictionary* errorDictionary) const;

private:
    int32_t m_httpStatusCode { 0 };
};

// A response as a value: status, header fields and the body's text.
class HVAPIResponse : public NSObject, public NSCopying {
    OBJC_CLASS(HVAPIResponse, NSObject, NSCopying)
public:
    HVAPIResponse() = default;

    int32_t statusCode() const { return m_statusCode; }
    void setStatusCode(int32_t code) { m_statusCode = code; }
    NSDictionary* headerFields() const { return m_headerFields.get(); }
    void setHeaderFields(NSDictionary* fields);
    NSDictionary* allHeaderFields() const { return headerFields(); }
    NSString* JSONBodyString() const { return m_JSONBodyString.get(); }
    void setJSONBodyString(NSString* body);

    Ref<NSObject> copyWithZone() const override;
    // The base description, " statusCode:", the code, " body: " and the
    // body's first 60 characters in quotes ("..." before the closing quote
    // when it is longer).
    Ref<NSString> description() const override;

private:
    int32_t m_statusCode { 0 };
    Ref<NSDictionary> m_headerFields;
    Ref<NSString> m_JSONBodyString;
};
