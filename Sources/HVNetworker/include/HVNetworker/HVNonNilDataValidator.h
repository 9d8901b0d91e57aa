// HVNonNilDataValidator.h: the data validator that rejects an empty body
// (HVValidationDomain, code 1).
#pragma once

#include <HVNetworker/HVResponseProcessor.h>

class HVNonNilDataValidator : public NSObject, public HVDataValidating, public HVTestable {
    OBJC_CLASS(HVNonNilDataValidator, NSObject, HVDataValidating, HVTestable)
public:
    bool validateData(NSData* data, HVResponseProcessor* processor, Ref<NSError>* error) override;
};
