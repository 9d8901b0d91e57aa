// HVExceptionUploader.h: sends one crash or soft-assert report as a form
// POST and tells its creator when the upload has finished.
//
// All uploaders share one count of uploads in flight and one failure flag:
// the handler's uploading default is set while uploads run, and stays set
// into the next run when one failed in an unexpected way (a time-out, a lost
// connection). An uploader lives until its connection finishes or fails; the
// callbacks arrive on the thread that started it.
#pragma once

#include <HVBase/HVExceptionHandler.h>

#include <Foundation/NSURLConnection.h>

class NSData;
class NSError;
class NSURL;

class HVExceptionUploader : public NSObject, public NSURLConnectionDataDelegate {
    OBJC_CLASS(HVExceptionUploader, NSObject, NSURLConnectionDataDelegate)
public:
    HVExceptionUploader(HVExceptionHandler* exceptionHandler, std::function<void()> successBlock, NSURL* url);

    // Builds the request and hands it to the factory; a factory that answers
    // no connection leaves the counters alone.
    void sendPOSTRequest(NSData* body, NSString* userAgent, const HVExceptionConnectionFactory& connectionFactory);

    void connectionDidFinishLoading(NSURLConnection* connection) override;
    void connectionDidFailWithError(NSURLConnection* connection, NSError* error) override;

    // Whether a failure with this URL-loading code is expected (no network,
    // bad host, certificates) rather than a sign of a stuck upload.
    static bool isExpectedFailureCode(NSInteger code);
    // The shared bookkeeping, for tests.
    static int uploadsInFlight();

private:
    void _onUploadDone();

    Ref<HVExceptionHandler> m_exceptionHandler;
    std::function<void()> m_successBlock;
    Ref<NSURL> m_url;
};
