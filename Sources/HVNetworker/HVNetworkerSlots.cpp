// HVNetworkerSlots.cpp
#include <HVNetworker/HVNetworkerSlots.h>

#include <HVNetworker/HVNetworkerRequest.h>

#include <HVBase/HVAssert.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSNumber.h>

#include <algorithm>
#include <cmath>

OBJC_REGISTER_CLASS(HVNetworkerSlots)

namespace {

using Table = std::vector<Weak<HVNetworkerRequest>>;

// Members are held weakly: a request released without a check-in drops out.
int32_t liveCount(Table& table)
{
    std::erase_if(table, [](const Weak<HVNetworkerRequest>& entry) { return !entry.lock(); });
    return static_cast<int32_t>(table.size());
}

bool removeFrom(Table& table, HVNetworkerRequest* request)
{
    auto found = std::find_if(table.begin(), table.end(), [request](const Weak<HVNetworkerRequest>& entry) { return entry.lock().get() == request; });
    if (found == table.end())
        return false;
    table.erase(found);
    return true;
}

} // namespace

HVNetworkerSlots::HVNetworkerSlots(float prefetchFactor, uint32_t concurrency)
    : m_concurrency(concurrency)
    , m_prefetchFactor(prefetchFactor)
{
    _updateState();
    m_queue = dispatch_queue_create("com.halvora.networker.slots", DISPATCH_QUEUE_SERIAL);
}

HVNetworkerSlots::~HVNetworkerSlots() = default;

void HVNetworkerSlots::_updateState()
{
    int32_t C = static_cast<int32_t>(m_concurrency);
    int32_t F = liveCount(m_prefetchTable);
    int32_t N = liveCount(m_nonPrefetchTable);
    int32_t P = liveCount(m_preemptingTable);
    int32_t E = std::max(P - 1, 0);
    float share = static_cast<float>(m_concurrency) * m_prefetchFactor;
    int32_t R = static_cast<int32_t>(std::trunc(share));
    int32_t prefetch = N + E <= C - R ? R - F : C - N - E - F;
    m_prefetchSlots = std::max(prefetch, 0);
    m_nonPrefetchSlots = std::max(C - R - N - E, 0);
    m_preemptiveSlots = C ? std::max(1 - P, 0) : 0;
}

bool HVNetworkerSlots::checkoutSlotForRequest(HVNetworkerRequest* request)
{
    bool granted = false;
    dispatch_sync(m_queue.get(), [&] {
        Table* table = nullptr;
        if (!request->disableSPDY()) {
            table = &m_SPDYTable;
        } else if (request->preemptsOtherRequests()) {
            if (m_preemptiveSlots >= 1 || m_nonPrefetchSlots >= 1 || m_prefetchSlots >= 1)
                table = &m_preemptingTable;
        } else if (request->order() == HVNetworkerRequestOrderPrefetch) {
            if (m_prefetchSlots >= 1)
                table = &m_prefetchTable;
        } else if (m_nonPrefetchSlots >= 1 || m_prefetchSlots >= 1) {
            table = &m_nonPrefetchTable;
        }
        if (!table)
            return;
        table->push_back(Weak<HVNetworkerRequest>(request));
        _updateState();
        granted = true;
    });
    return granted;
}

void HVNetworkerSlots::checkinSlotForRequest(HVNetworkerRequest* request)
{
    dispatch_async(m_queue.get(), [self = Ref(this), request = Ref(request)] {
        bool found = removeFrom(self->m_SPDYTable, request.get()) || removeFrom(self->m_nonPrefetchTable, request.get())
            || removeFrom(self->m_prefetchTable, request.get()) || removeFrom(self->m_preemptingTable, request.get());
        if (!found)
            HVFailAssert("Illegal slot check-in: %@", request.get());
        self->_updateState();
    });
}

template<class T>
T HVNetworkerSlots::readOnQueue(T HVNetworkerSlots::*field) const
{
    T value {};
    dispatch_sync(m_queue.get(), [&] { value = this->*field; });
    return value;
}

bool HVNetworkerSlots::hasAvailableSlots() const
{
    bool available = false;
    dispatch_sync(m_queue.get(), [&] { available = m_prefetchSlots > 0 || m_nonPrefetchSlots > 0 || m_preemptiveSlots > 0; });
    return available;
}

uint32_t HVNetworkerSlots::concurrency() const
{
    return readOnQueue(&HVNetworkerSlots::m_concurrency);
}

float HVNetworkerSlots::prefetchFactor() const
{
    return readOnQueue(&HVNetworkerSlots::m_prefetchFactor);
}

int32_t HVNetworkerSlots::preemptiveSlots() const
{
    return readOnQueue(&HVNetworkerSlots::m_preemptiveSlots);
}

int32_t HVNetworkerSlots::prefetchSlots() const
{
    return readOnQueue(&HVNetworkerSlots::m_prefetchSlots);
}

int32_t HVNetworkerSlots::nonPrefetchSlots() const
{
    return readOnQueue(&HVNetworkerSlots::m_nonPrefetchSlots);
}

void HVNetworkerSlots::setConcurrency(uint32_t concurrency)
{
    dispatch_async(m_queue.get(), [self = Ref(this), concurrency] {
        if (self->m_concurrency == concurrency)
            return;
        self->m_concurrency = concurrency;
        self->_updateState();
    });
}

void HVNetworkerSlots::setPrefetchFactor(float factor)
{
    dispatch_async(m_queue.get(), [self = Ref(this), factor] {
        if (self->m_prefetchFactor == factor)
            return;
        self->m_prefetchFactor = std::clamp(factor, 0.0f, 1.0f);
        self->_updateState();
    });
}

Ref<NSArray> HVNetworkerSlots::_stateOfUsedSlots() const
{
    Ref<NSArray> state;
    dispatch_sync(m_queue.get(), [&] {
        state = NSArray::arrayWithObjects({
            NSNumber::numberWithInt(liveCount(m_prefetchTable)).get(),
            NSNumber::numberWithInt(liveCount(m_nonPrefetchTable)).get(),
            NSNumber::numberWithInt(liveCount(m_preemptingTable)).get(),
        });
    });
    return state;
}

Ref<NSString> HVNetworkerSlots::description() const
{
    Ref<NSString> text;
    dispatch_sync(m_queue.get(), [&] {
        text = NSString::stringWithFormat("<%s:%p prefetchFactor:%f concurrency:%d free slots:(%d, %d, %d) used slots:(%d, %d, %d)>", getClass()->name(),
            this, m_prefetchFactor, static_cast<int>(m_concurrency), m_prefetchSlots, m_nonPrefetchSlots, m_preemptiveSlots,
            liveCount(m_prefetchTable), liveCount(m_nonPrefetchTable), liveCount(m_preemptingTable));
    });
    return text;
}
