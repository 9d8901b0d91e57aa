// HVQueuePerformer.cpp: a performer on a dispatch queue.
#include <HVBase/HVQueuePerformer.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVMath.h>

#include <HVBase/NSString+HVBase.h>
#include <dispatch/once.h>

#include <pthread.h>

OBJC_REGISTER_CLASS(HVQueuePerformer)

// The queue-specific key is the address of this constant string.
static NSString* queueIdentifierKeyString()
{
    static NSString* const key = NSString::constantString("HVQueuePerformerIdentifier");
    return key;
}

// Serialises reading or installing a queue's identifier, so that two
// performers made at once on one queue share one identifier.
static pthread_mutex_t identifierLock = PTHREAD_MUTEX_INITIALIZER;

static void releaseIdentifier(void* identifier)
{
    static_cast<NSString*>(identifier)->release();
}

static Ref<NSString> identifierOfQueue(dispatch_queue_s* queue)
{
    const void* key = queueIdentifierKeyString();
    pthread_mutex_lock(&identifierLock);
    Ref<NSString> identifier = static_cast<NSString*>(dispatch_queue_get_specific(queue, key));
    if (!identifier) {
        identifier = hv::hv_UUID();
        dispatch_queue_set_specific(queue, key, identifier.get(), releaseIdentifier);
        // The queue owns one reference. Global queues keep no values: their
        // performers then hold the only one (and are never current).
        if (dispatch_queue_get_specific(queue, key) == identifier.get())
            identifier->retain();
    }
    pthread_mutex_unlock(&identifierLock);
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
    static dispatch_once_t once;
    static HVQueuePerformer* performer;
    dispatch_once(&once, [] { performer = make<HVQueuePerformer>(dispatch_get_main_queue()).leakRef(); });
    return performer;
}

HVQueuePerformer* HVQueuePerformer::globalDefaultPerformerWithFactory(Ref<HVQueuePerformer> (*factory)(dispatch_queue_s*))
{
    static dispatch_once_t once;
    static HVQueuePerformer* performer;
    dispatch_once(&once, [factory] { performer = factory(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0)).leakRef(); });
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
    return dispatch_get_specific(queueIdentifierKeyString()) == m_queueIdentifier.get();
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
