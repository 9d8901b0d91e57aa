// HVReceivedData.cpp
#include <HVNetworker/HVReceivedData.h>

#include <HVBase/NSObject+HVBase.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>

OBJC_REGISTER_CLASS(HVReceivedData)

HVReceivedData::HVReceivedData(NSData* data)
    : m_data(data ? Ref<NSData>(data) : NSData::data())
{
}

HVReceivedData::~HVReceivedData() = default;

void HVReceivedData::performRead(const std::function<void(NSData*)>& block) const
{
    if (block)
        block(m_data.get());
}

Ref<NSString> HVReceivedData::description() const
{
    return hv::hv_description(this, NSDictionary::dictionaryWithObject(NSNumber::numberWithUnsignedInt(length()), NSSTR("length")));
}
