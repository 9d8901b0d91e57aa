// NSError.h: errors with a domain, a code and user info, and the error
// domains and codes of the platform.
#pragma once

#include <Foundation/NSString.h>

class NSDictionary;

extern NSString* const NSCocoaErrorDomain;
extern NSString* const NSPOSIXErrorDomain;
extern NSString* const NSOSStatusErrorDomain;
extern NSString* const NSURLErrorDomain;

// User info keys.
extern NSString* const NSLocalizedDescriptionKey;
extern NSString* const NSLocalizedFailureReasonErrorKey;
extern NSString* const NSLocalizedRecoverySuggestionErrorKey;
extern NSString* const NSLocalizedRecoveryOptionsErrorKey;
extern NSString* const NSUnderlyingErrorKey;
extern NSString* const NSFilePathErrorKey;
extern NSString* const NSStringEncodingErrorKey;
extern NSString* const NSURLErrorKey;
extern NSString* const NSHelpAnchorErrorKey;
extern NSString* const NSDebugDescriptionErrorKey;
extern NSString* const NSURLErrorFailingURLErrorKey;
extern NSString* const NSURLErrorFailingURLStringErrorKey;
extern NSString* const NSURLErrorFailingURLPeerTrustErrorKey;
extern NSString* const NSErrorFailingURLStringKey;

// NSCocoaErrorDomain codes.
enum : NSInteger {
    NSFileNoSuchFileError = 4,
    NSFileLockingError = 255,
    NSFileReadUnknownError = 256,
    NSFileReadNoPermissionError = 257,
    NSFileReadInvalidFileNameError = 258,
    NSFileReadCorruptFileError = 259,
    NSFileReadNoSuchFileError = 260,
    NSFileReadInapplicableStringEncodingError = 261,
    NSFileReadUnsupportedSchemeError = 262,
    NSFileReadTooLargeError = 263,
    NSFileReadUnknownStringEncodingError = 264,
    NSFileWriteUnknownError = 512,
    NSFileWriteNoPermissionError = 513,
    NSFileWriteInvalidFileNameError = 514,
    NSFileWriteFileExistsError = 516,
    NSFileWriteInapplicableStringEncodingError = 517,
    NSFileWriteUnsupportedSchemeError = 518,
    NSFileWriteOutOfSpaceError = 640,
    NSFileWriteVolumeReadOnlyError = 642,
    NSKeyValueValidationError = 1024,
    NSFormattingError = 2048,
    NSUserCancelledError = 3072,
    NSFeatureUnsupportedError = 3328,
    NSPropertyListReadCorruptError = 3840,
    NSPropertyListReadUnknownVersionError = 3841,
    NSPropertyListReadStreamError = 3842,
    NSPropertyListWriteStreamError = 3851,
    NSPropertyListErrorMinimum = 3840,
    NSPropertyListErrorMaximum = 4095,
    NSValidationErrorMinimum = 1024,
    NSValidationErrorMaximum = 2047,
    NSFormattingErrorMinimum = 2048,
    NSFormattingErrorMaximum = 2559,
};

// NSURLErrorDomain codes.
enum : NSInteger {
    NSURLErrorUnknown = -1,
    NSURLErrorCancelled = -999,
    NSURLErrorBadURL = -1000,
    NSURLErrorTimedOut = -1001,
    NSURLErrorUnsupportedURL = -1002,
    NSURLErrorCannotFindHost = -1003,
    NSURLErrorCannotConnectToHost = -1004,
    NSURLErrorNetworkConnectionLost = -1005,
    NSURLErrorDNSLookupFailed = -1006,
    NSURLErrorHTTPTooManyRedirects = -1007,
    NSURLErrorResourceUnavailable = -1008,
    NSURLErrorNotConnectedToInternet = -1009,
    NSURLErrorRedirectToNonExistentLocation = -1010,
    NSURLErrorBadServerResponse = -1011,
    NSURLErrorUserCancelledAuthentication = -1012,
    NSURLErrorUserAuthenticationRequired = -1013,
    NSURLErrorZeroByteResource = -1014,
    NSURLErrorCannotDecodeRawData = -1015,
    NSURLErrorCannotDecodeContentData = -1016,
    NSURLErrorCannotParseResponse = -1017,
    NSURLErrorInternationalRoamingOff = -1018,
    NSURLErrorCallIsActive = -1019,
    NSURLErrorDataNotAllowed = -1020,
    NSURLErrorRequestBodyStreamExhausted = -1021,
    NSURLErrorFileDoesNotExist = -1100,
    NSURLErrorFileIsDirectory = -1101,
    NSURLErrorNoPermissionsToReadFile = -1102,
    NSURLErrorDataLengthExceedsMaximum = -1103,
    NSURLErrorSecureConnectionFailed = -1200,
    NSURLErrorServerCertificateHasBadDate = -1201,
    NSURLErrorServerCertificateUntrusted = -1202,
    NSURLErrorServerCertificateHasUnknownRoot = -1203,
    NSURLErrorServerCertificateNotYetValid = -1204,
    NSURLErrorClientCertificateRejected = -1205,
    NSURLErrorClientCertificateRequired = -1206,
    NSURLErrorCannotLoadFromNetwork = -2000,
    NSURLErrorCannotCreateFile = -3000,
    NSURLErrorCannotOpenFile = -3001,
    NSURLErrorCannotCloseFile = -3002,
    NSURLErrorCannotWriteToFile = -3003,
    NSURLErrorCannotRemoveFile = -3004,
    NSURLErrorCannotMoveFile = -3005,
    NSURLErrorDownloadDecodingFailedMidStream = -3006,
    NSURLErrorDownloadDecodingFailedToComplete = -3007,
};

// Immutable; may be shared between threads.
class NSError : public NSObject, public NSSecureCoding, public NSCopying {
    OBJC_CLASS(NSError, NSObject, NSCopying, NSSecureCoding)
public:
    // NSCoding: "NSCode", "NSDomain", "NSUserInfo".
    void encodeWithCoder(NSCoder* coder) const override;
    // The user info is copied; nil domain is a programming error.
    NSError(NSString* domain, NSInteger code, NSDictionary* userInfo);
    ~NSError() override;

    static Ref<NSError> errorWithDomain(NSString* domain, NSInteger code, NSDictionary* userInfo);

    NSString* domain() const { return m_domain; }
    NSInteger code() const { return m_code; }
    // Never nil: an empty dictionary when the error was made without one.
    NSDictionary* userInfo() const;

    // NSLocalizedDescriptionKey, else "The operation couldn’t be completed."
    // followed by the failure reason, or by "(<domain> error <code>.)".
    Ref<NSString> localizedDescription() const;
    Ref<NSString> localizedFailureReason() const;
    Ref<NSString> localizedRecoverySuggestion() const;
    // Error Domain=<domain> Code=<code> "<localized description>" UserInfo=0x... {key=value, ...}
    Ref<NSString> description() const override;
    Ref<NSObject> copyWithZone() const override { return Ref<NSObject>(const_cast<NSError*>(this)); }

private:
    Ref<NSString> m_domain;
    NSInteger m_code;
    Ref<NSDictionary> m_userInfo;
};
