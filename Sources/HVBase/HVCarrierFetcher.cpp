#include <HVBase/HVCarrierFetcher.h>

OBJC_REGISTER_CLASS(HVCarrierFetcher)
