// HVAnnouncerBase.h: plain announcers, multicast proxies of a listener
// protocol.
//
// One announcer class per listener protocol HV<X>Listener, made from the
// template and named after the protocol ("HV<X>ListenerAnnouncer"). The
// object that has something to tell announces each protocol message, and
// the announcer calls it synchronously, on the calling thread, on every
// registered listener:
//
//   using HVUploadListenerAnnouncer = HVListenerAnnouncer<HVUploadListener>;
//   Ref<HVUploadListenerAnnouncer> announcer = make<HVUploadListenerAnnouncer>();
//   announcer->addListener(listener);
//   announcer->announce(&HVUploadListener::uploadDidFinish, upload);
//
// Optional listener methods have empty defaults, so a listener that does not
// override one does nothing for it.
//
// Listeners are held weakly, in registration order, in an immutable vector
// that every add or remove replaces (copy on write). Announcers may be used
// from any thread: adds and removes are serialised by a lock; an
// announcement takes no lock, works on the vector current when it began and
// calls no listener with a lock held, so listeners may add or remove
// listeners from their callbacks. A listener removed during an announcement
// is still called by it if it comes later and still exists; one added
// during it is first called by the next.
#pragma once

#include <HVBase/Mutex.h>

#include <ObjC/Id.h>
#include <ObjC/NSObject.h>

#include <memory>
#include <tuple>
#include <type_traits>
#include <vector>

class HVAnnouncerBase : public NSObject {
    OBJC_CLASS(HVAnnouncerBase, NSObject)
public:
    using ListenerVector = std::vector<Weak<NSObject>>;

    HVAnnouncerBase();
    ~HVAnnouncerBase() override;

private:
    friend std::shared_ptr<const ListenerVector> HVAnnouncerCopyListeners(const HVAnnouncerBase*);
    friend void HVAnnouncerAddListener(HVAnnouncerBase*, NSObject*);
    friend void HVAnnouncerRemoveListener(HVAnnouncerBase*, NSObject*);
    friend void HVAnnouncerSetListeners(HVAnnouncerBase*, std::shared_ptr<const ListenerVector>);

    // Null until the first add. A published vector is never changed. Read
    // and replaced only through the standard atomic shared-pointer functions.
    std::shared_ptr<const ListenerVector> m_listenerVector;
    Mutex m_listenerAddRemoveLock;
};

// A snapshot of the listeners (null before the first add).
std::shared_ptr<const HVAnnouncerBase::ListenerVector> HVAnnouncerCopyListeners(const HVAnnouncerBase* announcer);
// Appends the listener (held weakly; a listener added twice is called
// twice) and drops the entries of listeners that have gone.
void HVAnnouncerAddListener(HVAnnouncerBase* announcer, NSObject* listener);
// Removes every entry of the listener and those of listeners that have gone.
void HVAnnouncerRemoveListener(HVAnnouncerBase* announcer, NSObject* listener);
// Publishes a new vector; for the two above.
void HVAnnouncerSetListeners(HVAnnouncerBase* announcer, std::shared_ptr<const HVAnnouncerBase::ListenerVector> listeners) REQUIRES(announcer->m_listenerAddRemoveLock);

namespace HVAnnouncerDetail {
template<class T>
auto keepAlive(T* object)
{
    if constexpr (std::is_base_of_v<NSObject, std::remove_cv_t<T>>)
        return Ref<std::remove_cv_t<T>>(const_cast<std::remove_cv_t<T>*>(object));
    else
        return 0;
}
template<class T>
int keepAlive(const T&) { return 0; }
}

// Calls `method` with the arguments on every current listener of protocol P,
// in registration order, on this thread. Object arguments are kept alive
// until the last listener returns.
template<class P, class... Parameters, class... Arguments>
void HVAnnounceToListeners(const HVAnnouncerBase* announcer, void (P::*method)(Parameters...), Arguments&&... arguments)
{
    std::shared_ptr<const HVAnnouncerBase::ListenerVector> listeners = HVAnnouncerCopyListeners(announcer);
    if (!listeners || listeners->empty())
        return;
    [[maybe_unused]] auto protectedArguments = std::make_tuple(HVAnnouncerDetail::keepAlive(arguments)...);
    for (const Weak<NSObject>& entry : *listeners) {
        Ref<NSObject> listener = entry.lock();
        if (P* target = dyn_cast<P>(listener.get()))
            (target->*method)(arguments...);
    }
}

// The name of the announcer class of a listener protocol: the protocol's
// name followed by "Announcer".
const char* HVAnnouncerClassName(const Protocol* listenerProtocol);

// The announcer of listener protocol P.
template<class P>
class HVListenerAnnouncer : public HVAnnouncerBase {
    OBJC_CLASS(HVListenerAnnouncer, HVAnnouncerBase)
public:
    void addListener(const Id<P>& listener) { HVAnnouncerAddListener(this, listener.object()); }
    void removeListener(const Id<P>& listener) { HVAnnouncerRemoveListener(this, listener.object()); }

    template<class... Parameters, class... Arguments>
    void announce(void (P::*method)(Parameters...), Arguments&&... arguments) const
    {
        HVAnnounceToListeners(this, method, std::forward<Arguments>(arguments)...);
    }
};

template<class P>
Class HVListenerAnnouncer<P>::classObject()
{
    if (Class cls = objc_registeredClass.load(std::memory_order_acquire))
        return cls;
    static const Class cls = objc_detail::registerClass<HVListenerAnnouncer>(HVAnnouncerClassName(P::protocolObject()), {});
    objc_registeredClass.store(cls, std::memory_order_release);
    return cls;
}
