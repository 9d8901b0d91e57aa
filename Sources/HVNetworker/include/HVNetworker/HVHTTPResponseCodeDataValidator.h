// HVHTTPResponseCodeDataValidator.h: accepts the status codes of an index
// set.
#pragma once

#include <HVNetworker/HVResponseProcessor.h>

class NSIndexSet;

class HVHTTPResponseCodeDataValidator : public NSObject, public HVDataValidating {
    OBJC_CLASS(HVHTTPResponseCodeDataValidator, NSObject, HVDataValidating)
public:
    // initWithRange: — NSInvalidArgumentException "range cannot be nil".
    explicit HVHTTPResponseCodeDataValidator(NSIndexSet* range);
    ~HVHTTPResponseCodeDataValidator() override;

    NSIndexSet* range() const { return m_range.get(); }
    bool validateData(NSData* data, HVResponseProcessor* processor, Ref<NSError>* error) override;
    Ref<NSString> description() const override;

private:
    Ref<NSIndexSet> m_range;
};
