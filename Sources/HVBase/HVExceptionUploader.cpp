// HVExceptionUploader.cpp
#include <HVBase/HVExceptionUploader.h>

#include <Foundation/NSData.h>
#include <Foundation/NSError.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSURLProtocol.h>
#include <Foundation/NSURLRequest.h>
#include <ObjC/Lock.h>
#include <UIKit/UIApplication.h>


OBJC_REGISTER_CLASS(HVExceptionUploader)

namespace {

// Shared by every uploader of the process.
struct UploadBookkeeping {
    Lock lock;
    int inFlight GUARDED_BY(lock) { 0 };
    bool didFailUnexpectedly GUARDED_BY(lock) { false };
};

}

static UploadBookkeeping& bookkeeping()
{
    static UploadBookkeeping* const shared = new UploadBookkeeping;
    return *shared;
}

HVExceptionUploader::HVExceptionUploader(HVExceptionHandler* exceptionHandler, std::function<void()> successBlock, NSURL* url)
    : m_exceptionHandler(exceptionHandler)
    , m_successBlock(std::move(successBlock))
    , m_url(url)
{
}

int HVExceptionUploader::uploadsInFlight()
{
    UploadBookkeeping& shared = bookkeeping();
    Locker locker { shared.lock };
    return shared.inFlight;
}

void HVExceptionUploader::sendPOSTRequest(NSData* body, NSString* userAgent, const HVExceptionConnectionFactory& connectionFactory)
{
    auto request = NSMutableURLRequest::requestWithURL(m_url);
    request->setHTTPBody(body);
    request->setTimeoutInterval(60);
    request->setHTTPMethod(NSSTR("POST"));
    request->setValueForHTTPHeaderField(m_url->host(), NSSTR("Host"));
    request->setValueForHTTPHeaderField(NSSTR("*/*"), NSSTR("Accept"));
    request->setValueForHTTPHeaderField(NSSTR("Keep-Alive"), NSSTR("Connection"));
    request->setValueForHTTPHeaderField(NSSTR("no-cache"), NSSTR("Cache-Control"));
    request->setValueForHTTPHeaderField(NSSTR("application/x-www-form-urlencoded"), NSSTR("Content-Type"));
    request->setValueForHTTPHeaderField(NSString::stringWithFormat("%lu", static_cast<unsigned long>(body ? body->length() : 0)), NSSTR("Content-Length"));
    request->setValueForHTTPHeaderField(userAgent, NSSTR("User-Agent"));
    if (UIApplication::sharedApplication()->applicationState() == UIApplicationStateBackground)
        request->setValueForHTTPHeaderField(NSSTR("1"), NSSTR("X-HV-Background-State"));
    NSURLProtocol::setProperty(NSSTR("hv_exception_handler"), NSSTR("kHVHSTSProtocolSource"), request);

    UploadBookkeeping& shared = bookkeeping();
    Locker locker { shared.lock };
    Ref<NSURLConnection> connection = connectionFactory ? connectionFactory(request, this) : nullptr;
    if (!connection)
        return;
    if (shared.inFlight++ == 0) {
        shared.didFailUnexpectedly = false;
        m_exceptionHandler->setIsUploading(true);
    }
}

void HVExceptionUploader::_onUploadDone()
{
    UploadBookkeeping& shared = bookkeeping();
    Locker locker { shared.lock };
    if (shared.inFlight-- == 1 && !shared.didFailUnexpectedly)
        m_exceptionHandler->setIsUploading(false);
}

void HVExceptionUploader::connectionDidFinishLoading(NSURLConnection*)
{
    Ref<HVExceptionUploader> protectedThis(this);
    _onUploadDone();
    if (m_successBlock)
        m_successBlock();
}

bool HVExceptionUploader::isExpectedFailureCode(NSInteger code)
{
    switch (code) {
    case NSURLErrorBadURL:
    case NSURLErrorUnsupportedURL:
    case NSURLErrorCannotFindHost:
    case NSURLErrorCannotConnectToHost:
    case NSURLErrorDNSLookupFailed:
    case NSURLErrorHTTPTooManyRedirects:
    case NSURLErrorNotConnectedToInternet:
    case NSURLErrorRedirectToNonExistentLocation:
    case NSURLErrorUserCancelledAuthentication:
    case NSURLErrorUserAuthenticationRequired:
    case NSURLErrorInternationalRoamingOff:
    case NSURLErrorCallIsActive:
    case NSURLErrorDataNotAllowed:
        return true;
    default:
        // -1200 to -1206: secure connection failed and the certificate errors.
        return code <= -1200 && code >= -1206;
    }
}

void HVExceptionUploader::connectionDidFailWithError(NSURLConnection*, NSError* error)
{
    Ref<HVExceptionUploader> protectedThis(this);
    if (!error || !isExpectedFailureCode(error->code())) {
        UploadBookkeeping& shared = bookkeeping();
        Locker locker { shared.lock };
        shared.didFailUnexpectedly = true;
    }
    _onUploadDone();
}
