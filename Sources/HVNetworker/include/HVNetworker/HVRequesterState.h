// HVRequesterState.h: the immutable record of one transfer: when the
// request was queued, sent, answered and finished, the header fields that
// went out and came back, byte counts, whether SPDY carried it, its URL and
// whether it succeeded. A state never changes; the requester derives a new
// one for every change, so snapshots cross queues without locks.
//
// Each field keeps its value and whether it was set; an unset field reads
// as 0, nil or NO, and a derivation only ever sets fields.
#pragma once

#include <Foundation/NSDictionary.h>
#include <Foundation/NSURL.h>
#include <ObjC/NSObject.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>

namespace HV::ImmutableState {

template<class T>
struct Field {
    T value {};
    bool wasSet { false };
};

// A record of the fields named by Tags (each tag has a Type and a label; a
// null label keeps the field out of descriptions).
template<class... Tags>
class StateObj {
public:
    template<class Tag>
    const typename Tag::Type& get() const { return std::get<indexOf<Tag>()>(m_fields).value; }
    template<class Tag>
    bool wasSet() const { return std::get<indexOf<Tag>()>(m_fields).wasSet; }
    template<class Tag>
    void set(typename Tag::Type value)
    {
        auto& field = std::get<indexOf<Tag>()>(m_fields);
        field.value = std::move(value);
        field.wasSet = true;
    }
    // Calls visit(tag pointer, field) for each field in record order.
    template<class Visitor>
    void forEachField(Visitor&& visit) const
    {
        forEach(visit, std::index_sequence_for<Tags...>());
    }

private:
    template<class Tag, size_t index = 0>
    static constexpr size_t indexOf()
    {
        static_assert(index < sizeof...(Tags), "not a field of this record");
        if constexpr (std::is_same_v<Tag, std::tuple_element_t<index, std::tuple<Tags...>>>)
            return index;
        else
            return indexOf<Tag, index + 1>();
    }
    template<class Visitor, size_t... indexes>
    void forEach(Visitor& visit, std::index_sequence<indexes...>) const
    {
        (visit(static_cast<const Tags*>(nullptr), std::get<indexes>(m_fields)), ...);
    }

    std::tuple<Field<typename Tags::Type>...> m_fields;
};

template<class... Tags>
using StateObjUniquePtr = std::unique_ptr<StateObj<Tags...>>;

} // namespace HV::ImmutableState

namespace HV::HVRequesterState {

#define HV_REQUESTER_STATE_FIELD(Name, ValueType, Label) \
    struct Name {                                        \
        using Type = ValueType;                          \
        static constexpr const char* label = Label;      \
    };
HV_REQUESTER_STATE_FIELD(RequestBeginTime, double, "RequestBeginTime")
HV_REQUESTER_STATE_FIELD(RequestEndTime, double, "RequestEndTime")
HV_REQUESTER_STATE_FIELD(ResponseBeginTime, double, "ResponseBeginTime")
HV_REQUESTER_STATE_FIELD(ResponseEndTime, double, "ResponseEndTime")
HV_REQUESTER_STATE_FIELD(RequestAddTime, double, "QueueTime")
HV_REQUESTER_STATE_FIELD(HttpRequestHeaders, Ref<NSDictionary>, nullptr)
HV_REQUESTER_STATE_FIELD(HttpResponseHeaders, Ref<NSDictionary>, nullptr)
HV_REQUESTER_STATE_FIELD(BytesUp, uint64_t, "BytesUp")
HV_REQUESTER_STATE_FIELD(BytesDownUncompressed, uint64_t, "BytesDownUncompressed")
HV_REQUESTER_STATE_FIELD(ExpectedBytesDownOnWire, uint64_t, "ExpectedBytesDownOnWire")
HV_REQUESTER_STATE_FIELD(ExpectedBytesDownUncompressed, uint64_t, "ExpectedBytesDownUncompressed")
HV_REQUESTER_STATE_FIELD(DidUseSPDY, bool, "DidUseSPDY")
HV_REQUESTER_STATE_FIELD(DidStreamResults, bool, "DidStreamResults")
HV_REQUESTER_STATE_FIELD(Url, Ref<NSURL>, "Url")
HV_REQUESTER_STATE_FIELD(Success, bool, "Success")
#undef HV_REQUESTER_STATE_FIELD

using Record = HV::ImmutableState::StateObj<RequestBeginTime, RequestEndTime, ResponseBeginTime, ResponseEndTime, RequestAddTime, HttpRequestHeaders,
    HttpResponseHeaders, BytesUp, BytesDownUncompressed, ExpectedBytesDownOnWire, ExpectedBytesDownUncompressed, DidUseSPDY, DidStreamResults, Url, Success>;
using RecordUniquePtr = std::unique_ptr<Record>;

} // namespace HV::HVRequesterState

class HVRequesterState : public NSObject {
    OBJC_CLASS(HVRequesterState, NSObject)
public:
    using Record = HV::HVRequesterState::Record;

    // Every field unset.
    HVRequesterState();
    // initWithState: — takes the record (the caller's pointer is emptied).
    explicit HVRequesterState(HV::HVRequesterState::RecordUniquePtr&& record);
    ~HVRequesterState() override;

    const Record& state() const { return *m_record; }

    // A new state: this one's fields (objects shared) with change applied.
    Ref<HVRequesterState> stateBySetting(const std::function<void(Record&)>& change) const;
    // This very state when the field is set already; else a new one with it.
    template<class Tag>
    Ref<HVRequesterState> stateBySettingIfUnset(typename Tag::Type value) const
    {
        if (m_record->wasSet<Tag>())
            return Ref(const_cast<HVRequesterState*>(this));
        return stateBySetting([&](Record& record) { record.set<Tag>(std::move(value)); });
    }

    double requestBeginTime() const { return m_record->get<HV::HVRequesterState::RequestBeginTime>(); }
    double requestEndTime() const { return m_record->get<HV::HVRequesterState::RequestEndTime>(); }
    double responseBeginTime() const { return m_record->get<HV::HVRequesterState::ResponseBeginTime>(); }
    double responseEndTime() const { return m_record->get<HV::HVRequesterState::ResponseEndTime>(); }
    double requestAddTime() const { return m_record->get<HV::HVRequesterState::RequestAddTime>(); }
    bool wasSetRequestAddTime() const { return m_record->wasSet<HV::HVRequesterState::RequestAddTime>(); }
    NSDictionary* httpRequestHeaders() const { return m_record->get<HV::HVRequesterState::HttpRequestHeaders>().get(); }
    NSDictionary* httpResponseHeaders() const { return m_record->get<HV::HVRequesterState::HttpResponseHeaders>().get(); }
    int64_t bytesUp() const { return static_cast<int64_t>(m_record->get<HV::HVRequesterState::BytesUp>()); }
    uint64_t bytesDownUncompressed() const { return m_record->get<HV::HVRequesterState::BytesDownUncompressed>(); }
    uint64_t expectedBytesDownOnWire() const { return m_record->get<HV::HVRequesterState::ExpectedBytesDownOnWire>(); }
    bool wasSetExpectedBytesDownOnWire() const { return m_record->wasSet<HV::HVRequesterState::ExpectedBytesDownOnWire>(); }
    uint64_t expectedBytesDownUncompressed() const { return m_record->get<HV::HVRequesterState::ExpectedBytesDownUncompressed>(); }
    bool wasSetExpectedBytesDownUncompressed() const { return m_record->wasSet<HV::HVRequesterState::ExpectedBytesDownUncompressed>(); }
    bool didUseSPDY() const { return m_record->get<HV::HVRequesterState::DidUseSPDY>(); }
    bool didStreamResults() const { return m_record->get<HV::HVRequesterState::DidStreamResults>(); }
    NSURL* url() const { return m_record->get<HV::HVRequesterState::Url>().get(); }
    bool success() const { return m_record->get<HV::HVRequesterState::Success>(); }

    // "<" + the inherited description + ":" + " (Label:value)" for each set
    // field but the header fields + ">".
    Ref<NSString> description() const override;

private:
    const HV::HVRequesterState::RecordUniquePtr m_record;
};
