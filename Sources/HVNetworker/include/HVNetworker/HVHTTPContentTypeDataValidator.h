// HVHTTPContentTypeDataValidator.h: accepts a response whose Content-Type
// (the field found without regard to case, its value up to the first ";",
// neither trimmed nor lower-cased) is exactly one of the listed types.
#pragma once

#include <HVNetworker/HVResponseProcessor.h>

class NSSet;

class HVHTTPContentTypeDataValidator : public NSObject, public HVDataValidating, public HVTestable {
    OBJC_CLASS(HVHTTPContentTypeDataValidator, NSObject, HVDataValidating, HVTestable)
public:
    // initWithHTTPContentTypes: — NSInvalidArgumentException "contentTypes
    // must not be nil." or "contentTypes must contain more than zero
    // types.".
    explicit HVHTTPContentTypeDataValidator(NSSet* contentTypes);
    ~HVHTTPContentTypeDataValidator() override;

    NSSet* contentTypes() const { return m_contentTypes.get(); }
    bool validateData(NSData* data, HVResponseProcessor* processor, Ref<NSError>* error) override;
    Ref<NSString> description() const override;

private:
    Ref<NSSet> m_contentTypes;
};
