// HVQueuePerformer.cpp: a performer on a dispatch queue.
#include <HVBase/HVQueuePerformer.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVMath.h>
#include <HVBase/NSString+HVBase.h>

#include <ObjC/Lock.h>

OBJC_REGISTER_CLASS(HVQueuePerformer)

// The queue-specific key is the address of this constant string.
static NSString* queueIdentifierKeyString()
{
    static NSString* const key = NSString::constantString("HVQueuePerformerIdentifier");
    return key;
}

namespace {

// What a queue keeps under the key: the identifier its performers compare
// with.
struct QueueIdentifier {
    Ref<NSString> string;
};

}

static void deleteQueueIdentifier(void* identifier)
{
    delete static_cast<QueueIdentifier*>(identifier);
}

// Serialises reading or installing a queue's identifier, so that two
// performers made at once on one queue share one identifier.
static Lock& identifierLock()
{
    static Lock* const lock = new Lock;
    return *lock;
}

static Ref<NSString> identifierOfQueue(dispatch_queue_s* queue)
{
    const void* key = queueIdentifierKeyString();
    Locker locker { identifierLock() };
    if (auto* stored = static_cast<QueueIdentifier*>(dispatch_queue_get_specific(queue, key)))
        return stored->string;
    auto* made = new QueueIdentifier { hv::hv_UUID() };
    Ref<NSString> identifier = made->string;
    dispatch_queue_set_specific(queue, key, made, deleteQueueIdentifier);
    // Global queues keep no values: their performers then hold the only
    // reference (and are never current).
    if (dispatch_queue_get_specific(queue, key) != made)
        delete made;
    return identifier;
}

HVQueuePerformer::HVQueuePerformer(dispatch_queue_s* queue)
    : m_queue(queue)
{
    HVAssert(queue, "must have a queue object to initialize with");
    if (!queue)
        return;
    m_queueIdentifier = identifierOfQueue(queue);
}

HVQueuePerformer::~HVQueuePerformer() = default;

HVQueuePerformer* HVQueuePerformer::mainQueuePerformer()
{
    static HVQueuePerformer* const performer = make<HVQueuePerformer>(dispatch_get_main_queue()).leakRef();
    return performer;
}

HVQueuePerformer* HVQueuePerformer::globalDefaultPerformerWithFactory(Ref<HVQueuePerformer> (*factory)(dispatch_queue_s*))
{
    static HVQueuePerformer* const performer = factory(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0)).leakRef();
    return performer;
}

void HVQueuePerformer::performBlock(std::function<void()> block)
{
    if (!m_queue)
        return;
    dispatch_async(m_queue, std::move(block));
}

void HVQueuePerformer::performBlockAndWait(std::function<void()> block)
{
    if (!m_queue)
        return;
    if (isCurrentPerformer()) {
        block();
        return;
    }
    dispatch_sync(m_queue, std::move(block));
}

bool HVQueuePerformer::isCurrentPerformer() const
{
    if (!m_queueIdentifier)
        return false;
    auto* current = static_cast<QueueIdentifier*>(dispatch_get_specific(queueIdentifierKeyString()));
    return current && current->string.get() == m_queueIdentifier.get();
}

bool HVQueuePerformer::isEqual(const NSObject* other) const
{
    auto* performer = dyn_cast<HVQueuePerformer>(other);
    return performer && performer->m_queue.get() == m_queue.get();
}

NSUInteger HVQueuePerformer::hash() const
{
    return HVPointerHash(m_queue.get());
}
