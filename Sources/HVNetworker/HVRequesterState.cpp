// HVRequesterState.cpp
#include <HVNetworker/HVRequesterState.h>

#include <Foundation/NSMutableString.h>
#include <Foundation/NSNumber.h>

OBJC_REGISTER_CLASS(HVRequesterState)

namespace {

Ref<NSString> describeValue(double value)
{
    return NSNumber::numberWithDouble(value)->description();
}

Ref<NSString> describeValue(uint64_t value)
{
    return NSNumber::numberWithUnsignedLongLong(value)->description();
}

Ref<NSString> describeValue(bool value)
{
    return value ? NSSTR("YES") : NSSTR("NO");
}

Ref<NSString> describeValue(const Ref<NSURL>& value)
{
    return value ? value->absoluteString() : Ref<NSString>(NSSTR("nil"));
}

} // namespace

HVRequesterState::HVRequesterState()
    : m_record(std::make_unique<Record>())
{
}

HVRequesterState::HVRequesterState(HV::HVRequesterState::RecordUniquePtr&& record)
    : m_record(std::move(record))
{
}

HVRequesterState::~HVRequesterState() = default;

Ref<HVRequesterState> HVRequesterState::stateBySetting(const std::function<void(Record&)>& change) const
{
    auto record = std::make_unique<Record>(*m_record);
    change(*record);
    return make<HVRequesterState>(std::move(record));
}

Ref<NSString> HVRequesterState::description() const
{
    Ref<NSMutableString> text = NSMutableString::stringWithFormat("<%@:", NSObject::description().get());
    m_record->forEachField([&](const auto* tag, const auto& field) {
        using Tag = std::remove_const_t<std::remove_pointer_t<decltype(tag)>>;
        if constexpr (Tag::label != nullptr) {
            if (field.wasSet)
                text->appendFormat(" (%s:%@)", Tag::label, describeValue(field.value).get());
        }
    });
    text->appendString(NSSTR(">"));
    return text;
}
