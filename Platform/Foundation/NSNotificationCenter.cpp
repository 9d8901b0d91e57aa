// NSNotificationCenter.cpp
#include <Foundation/NSNotificationCenter.h>

#include <Foundation/NSException.h>
#include <Foundation/NSOperationQueue.h>
#include <ObjC/Runtime.h>

#include <atomic>

OBJC_REGISTER_CLASS(NSNotificationCenter)

namespace {

// The token of a block observer; the center keeps it until it is removed.
class NSNotificationObserverToken : public NSObject {
    OBJC_CLASS(NSNotificationObserverToken, NSObject)
public:
    NSNotificationObserverToken(NSOperationQueue* queue, std::function<void(NSNotification*)> block)
        : m_queue(queue)
        , m_block(std::move(block))
    {
    }

    void deliver(NSNotification* notification) const
    {
        if (!m_queue || m_queue == NSOperationQueue::currentQueue()) {
            m_block(notification);
            return;
        }
        Ref<NSNotification> protectedNotification(notification);
        Ref<NSBlockOperation> operation = NSBlockOperation::blockOperationWithBlock([block = m_block, protectedNotification] {
            block(protectedNotification);
        });
        m_queue->addOperation(operation);
        operation->waitUntilFinished();
    }

private:
    Ref<NSOperationQueue> m_queue;
    std::function<void(NSNotification*)> m_block;
};

}

OBJC_REGISTER_CLASS(NSNotificationObserverToken)

struct NSNotificationCenter::Registration {
    // Selector observers: unretained and zeroing.
    Weak<NSObject> observer;
    SEL selector;
    // Block observers: kept by the center.
    Ref<NSNotificationObserverToken> token;
    Ref<NSString> name;
    // The sender filter, unretained; a sender that has gone matches nothing
    // (not even a new object at the same address).
    Weak<NSObject> object;
    std::atomic<bool> removed { false };

    const void* observerIdentity() const { return token ? static_cast<const void*>(token.get()) : observer.identity(); }

    bool matches(NSString* postedName, NSObject* sender) const
    {
        if (name && !name->isEqualToString(postedName))
            return false;
        if (object.identity()) {
            if (object.identity() != sender)
                return false;
            if (object.expired())
                return false;
        }
        return true;
    }
};

NSNotificationCenter::NSNotificationCenter() = default;
NSNotificationCenter::~NSNotificationCenter() = default;

NSNotificationCenter* NSNotificationCenter::defaultCenter()
{
    static NSNotificationCenter* const center = make<NSNotificationCenter>().leakRef();
    return center;
}

void NSNotificationCenter::addObserver(NSObject* observer, SEL selector, NSString* name, NSObject* object)
{
    if (!observer)
        NSException::raise(NSInvalidArgumentException, "*** -[NSNotificationCenter addObserver:selector:name:object:]: observer cannot be nil");
    if (!selector)
        NSException::raise(NSInvalidArgumentException, "*** -[NSNotificationCenter addObserver:selector:name:object:]: selector cannot be NULL");
    auto registration = std::make_shared<Registration>();
    registration->observer = observer;
    registration->selector = selector;
    registration->name = name ? name->copy() : nullptr;
    registration->object = object;
    Locker locker { m_lock };
    m_registrations.push_back(std::move(registration));
}

Ref<NSObject> NSNotificationCenter::addObserverForName(NSString* name, NSObject* object, NSOperationQueue* queue, std::function<void(NSNotification*)> block)
{
    if (!block)
        NSException::raise(NSInvalidArgumentException, "*** -[NSNotificationCenter addObserverForName:object:queue:usingBlock:]: block cannot be nil");
    auto registration = std::make_shared<Registration>();
    registration->token = make<NSNotificationObserverToken>(queue, std::move(block));
    registration->name = name ? name->copy() : nullptr;
    registration->object = object;
    Ref<NSObject> token = registration->token;
    Locker locker { m_lock };
    m_registrations.push_back(std::move(registration));
    return token;
}

void NSNotificationCenter::postNotification(NSNotification* notification)
{
    if (!notification)
        NSException::raise(NSInvalidArgumentException, "*** -[NSNotificationCenter postNotification:]: notification is nil");
    Ref<NSNotification> protectedNotification(notification);
    NSString* name = notification->name();
    NSObject* sender = notification->object();

    std::vector<std::shared_ptr<Registration>> snapshot;
    {
        Locker locker { m_lock };
        for (const auto& registration : m_registrations) {
            if (registration->matches(name, sender))
                snapshot.push_back(registration);
        }
    }
    bool foundDead = false;
    for (const auto& registration : snapshot) {
        if (registration->removed.load(std::memory_order_acquire))
            continue;
        if (registration->token) {
            registration->token->deliver(notification);
            continue;
        }
        Ref<NSObject> observer = registration->observer.lock();
        if (!observer) {
            registration->removed.store(true, std::memory_order_release);
            foundDead = true;
            continue;
        }
        objc_msgSend(observer, registration->selector, notification);
    }
    if (foundDead) {
        Locker locker { m_lock };
        std::erase_if(m_registrations, [](const auto& registration) { return registration->removed.load(std::memory_order_relaxed); });
    }
}

void NSNotificationCenter::postNotificationName(NSString* name, NSObject* object)
{
    postNotificationName(name, object, nullptr);
}

void NSNotificationCenter::postNotificationName(NSString* name, NSObject* object, NSDictionary* userInfo)
{
    if (!name)
        NSException::raise(NSInvalidArgumentException, "*** -[NSNotificationCenter postNotificationName:object:userInfo:]: name cannot be nil");
    postNotification(NSNotification::notificationWithName(name, object, userInfo));
}

void NSNotificationCenter::removeObserver(NSObject* observer)
{
    removeMatching(observer, nullptr, nullptr);
}

void NSNotificationCenter::removeObserver(NSObject* observer, NSString* name, NSObject* object)
{
    removeMatching(observer, name, object);
}

void NSNotificationCenter::removeMatching(NSObject* observer, NSString* name, NSObject* object)
{
    if (!observer)
        return;
    // Tokens released outside the lock: a token's block may own objects whose
    // destruction removes observers.
    std::vector<std::shared_ptr<Registration>> removed;
    {
        Locker locker { m_lock };
        std::erase_if(m_registrations, [&](const std::shared_ptr<Registration>& registration) {
            if (registration->observerIdentity() != observer)
                return false;
            if (name && !(registration->name && registration->name->isEqualToString(name)))
                return false;
            if (object && registration->object.identity() != object)
                return false;
            registration->removed.store(true, std::memory_order_release);
            removed.push_back(registration);
            return true;
        });
    }
}
