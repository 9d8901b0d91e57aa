// HVSessionInvalidatorHook.h: the error hook that tells the application an
// access token was rejected: an HVAPIErrorDomain error of code 102 or 190
// posts "HVInvalidAccessTokenErrorNotification" at once, on the calling
// thread, with the hook as object and the error under
// "HVInvalidAccessTokenErrorCauseKey".
#pragma once

#include <HVNetworker/HVResponseProcessor.h>

extern NSString* const HVInvalidAccessTokenErrorNotification;
extern NSString* const HVInvalidAccessTokenErrorCauseKey;

class HVSessionInvalidatorHook : public NSObject, public HVErrorHooking {
    OBJC_CLASS(HVSessionInvalidatorHook, NSObject, HVErrorHooking)
public:
    void hookResponseProcessorWithError(HVResponseProcessor* processor, NSError* error) override;
};
