// HVAnnouncerBase.cpp: plain announcers.
#include <HVBase/HVAnnouncerBase.h>

#include <atomic>
#include <string>

OBJC_REGISTER_CLASS(HVAnnouncerBase)

const char* HVAnnouncerClassName(const Protocol* listenerProtocol)
{
    // Interned names live for the process, as the class registered under
    // the name does.
    return sel_getName(sel_registerName((std::string(listenerProtocol->name()) + "Announcer").c_str()));
}

HVAnnouncerBase::HVAnnouncerBase() = default;

HVAnnouncerBase::~HVAnnouncerBase() = default;

// The free atomic shared-pointer functions serialise on a small lock per
// pointer address; C++20 deprecates them in favour of
// std::atomic<std::shared_ptr>, whose load in this standard library releases
// its lock without ordering the read (ThreadSanitizer reports it).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

std::shared_ptr<const HVAnnouncerBase::ListenerVector> HVAnnouncerCopyListeners(const HVAnnouncerBase* announcer)
{
    return std::atomic_load(&announcer->m_listenerVector);
}

void HVAnnouncerSetListeners(HVAnnouncerBase* announcer, std::shared_ptr<const HVAnnouncerBase::ListenerVector> listeners)
{
    std::shared_ptr<const HVAnnouncerBase::ListenerVector> old = std::atomic_exchange(&announcer->m_listenerVector, std::move(listeners));
}

#pragma GCC diagnostic pop

// The strong references taken while copying are dropped only after the lock
// is released: a listener whose last owner let go meanwhile is destroyed
// then, and its destructor may remove itself from this announcer.
using LiveListeners = std::vector<Ref<NSObject>>;

void HVAnnouncerAddListener(HVAnnouncerBase* announcer, NSObject* listener)
{
    LiveListeners live;
    Locker locker { announcer->m_listenerAddRemoveLock };
    std::shared_ptr<const HVAnnouncerBase::ListenerVector> old = HVAnnouncerCopyListeners(announcer);
    auto listeners = std::make_shared<HVAnnouncerBase::ListenerVector>();
    listeners->reserve((old ? old->size() : 0) + 1);
    if (old) {
        live.reserve(old->size());
        for (const Weak<NSObject>& entry : *old) {
            Ref<NSObject> existing = entry.lock();
            if (!existing)
                continue;
            listeners->push_back(entry);
            live.push_back(std::move(existing));
        }
    }
    listeners->emplace_back(listener);
    HVAnnouncerSetListeners(announcer, std::move(listeners));
}

void HVAnnouncerRemoveListener(HVAnnouncerBase* announcer, NSObject* listener)
{
    LiveListeners live;
    Locker locker { announcer->m_listenerAddRemoveLock };
    std::shared_ptr<const HVAnnouncerBase::ListenerVector> old = HVAnnouncerCopyListeners(announcer);
    if (!old)
        return;
    auto listeners = std::make_shared<HVAnnouncerBase::ListenerVector>();
    if (old->size() >= 3)
        listeners->reserve(old->size() - 1);
    live.reserve(old->size());
    for (const Weak<NSObject>& entry : *old) {
        Ref<NSObject> existing = entry.lock();
        if (!existing)
            continue;
        if (existing.get() != listener)
            listeners->push_back(entry);
        live.push_back(std::move(existing));
    }
    HVAnnouncerSetListeners(announcer, std::move(listeners));
}
