// HVEventBasePerformer.cpp: the stack's loop thread as a performer.
#include <HVTorvaneBridge/HVEventBasePerformer.h>

#include <HVTorvaneBridge/HVTorvaneHandOff.h>

#include <HVBase/HVAssert.h>

#include <mossbank/io/async/EventBase.h>

#include <memory>

OBJC_REGISTER_CLASS(HVEventBasePerformer)

namespace {

// What performBlockAndWait waits for: the end of its block's life, whether
// it ran or was dropped.
struct BlockEnd {
    Lock lock;
    Condition changed;
    bool hasEnded GUARDED_BY(lock) { false };
};

// Owned by the handed-over work: tells the waiter when the work goes.
class BlockEndSignal {
public:
    explicit BlockEndSignal(std::shared_ptr<BlockEnd> end) : m_end(std::move(end)) { }
    BlockEndSignal(BlockEndSignal&&) = default;
    ~BlockEndSignal()
    {
        if (!m_end)
            return;
        Locker locker { m_end->lock };
        m_end->hasEnded = true;
        m_end->changed.notifyAll();
    }

private:
    std::shared_ptr<BlockEnd> m_end;
};

}

HVEventBasePerformer::HVEventBasePerformer(mossbank::EventBase* eventBase)
    : m_eventBase(eventBase)
{
    HVAssert(eventBase, "must have an event base to perform on");
}

HVEventBasePerformer::~HVEventBasePerformer() = default;

void HVEventBasePerformer::handOver(std::function<void()> onceBlock)
{
    // When the base refuses the block or is gone, `onceBlock` holds the last
    // reference to the work, which is then destroyed here, after the lock.
    Locker locker { m_lock };
    if (m_eventBase)
        m_eventBase->runInEventBaseThread(onceBlock);
}

void HVEventBasePerformer::performBlock(std::function<void()> block)
{
    handOver(HVTorvaneBridgeDetail::onceBlock(std::move(block)));
}

void HVEventBasePerformer::performBlockAndWait(std::function<void()> block)
{
    if (isCurrentPerformer()) {
        block();
        return;
    }
    auto end = std::make_shared<BlockEnd>();
    handOver(HVTorvaneBridgeDetail::onceBlock([block = std::move(block), signal = BlockEndSignal(end)] { block(); }));
    Locker locker { end->lock };
    end->changed.wait(end->lock, [&]() REQUIRES(end->lock) { return end->hasEnded; });
}

bool HVEventBasePerformer::isCurrentPerformer() const
{
    Locker locker { m_lock };
    return m_eventBase && m_eventBase->inRunningEventBaseThread();
}

void HVEventBasePerformer::invalidate()
{
    Locker locker { m_lock };
    m_eventBase = nullptr;
}
