// HVStringFromDataResponseSerializer.h: the body as UTF-8 text; nil with an
// HVDataSerializerDomain error (code 1) when it is not UTF-8.
#pragma once

#include <HVNetworker/HVResponseProcessor.h>

// The error domain of the serializers that find the wrong kind of data.
extern NSString* const HVDataSerializerDomain;

class HVStringFromDataResponseSerializer : public NSObject, public HVDataSerializing {
    OBJC_CLASS(HVStringFromDataResponseSerializer, NSObject, HVDataSerializing)
public:
    Ref<NSObject> serialize(NSData* data, HVResponseProcessor* processor, Ref<NSError>* error) override;
};
