// HVDelegateForwarder.h: stands in as the one delegate of an object and
// passes every message of a protocol on to any number of observers.
//
// A protocol's forwarder is a subclass that adopts the protocol and hands
// each method to forwardInvocation. Its respondsToSelector answers for the
// observers present, so the delegating object calls only what some
// observer implements.
//
//   class HVScrollViewDelegateForwarder : public HVDelegateForwarder, public UIScrollViewDelegate {
//   public:
//       HVScrollViewDelegateForwarder() : HVDelegateForwarder(UIScrollViewDelegate::protocolObject()) { }
//       void scrollViewDidScroll(UIScrollView* scrollView) override
//       {
//           forwardInvocation(SELECTOR(scrollViewDidScroll:), &UIScrollViewDelegate::scrollViewDidScroll, scrollView);
//       }
//   };
//
// Observers are held weakly, in the order added; one added twice gets each
// message twice, and one that has gone is skipped. Used on the thread of the
// object it is the delegate of (normally the main thread); not locked.
#pragma once

#include <ObjC/NSObject.h>

#include <cassert>
#include <type_traits>
#include <vector>

class HVDelegateForwarder : public NSObject {
    OBJC_CLASS(HVDelegateForwarder, NSObject)
public:
    // initWithProtocol:
    explicit HVDelegateForwarder(const Protocol* protocol);
    ~HVDelegateForwarder() override;

    const Protocol* protocol() const { return m_protocol; }

    // Appends the observer, held weakly. Nil is ignored; an observer that
    // does not conform to the protocol is a non-fatal assertion and is
    // added all the same.
    using NSObject::addObserver;
    void addObserver(NSObject* observer);
    void removeAllObservers();

    // YES when a present observer responds to the selector; otherwise the
    // class's own answer.
    bool respondsToSelector(SEL selector) const override;

    // Calls `method` on every present observer that responds to the
    // selector, in order, over the observers present when the call began.
    // The protocol declares the selector (OBJC_METHOD_SELECTORS, required
    // methods too). The result is the last observer's (a default value when
    // none was called).
    template<class P, class R, class... Parameters, class... Arguments>
    R forwardInvocation(SEL selector, R (P::*method)(Parameters...), Arguments&&... arguments)
    {
        assert(m_protocol->declaresSelector(selector) && "the forwarded protocol declares the selector");
        std::vector<Ref<NSObject>> observers = presentObservers();
        std::conditional_t<std::is_void_v<R>, int, R> result {};
        for (const Ref<NSObject>& observer : observers) {
            if (!observer->respondsToSelector(selector))
                continue;
            P* target = dyn_cast<P>(observer.get());
            if (!target)
                continue;
            if constexpr (std::is_void_v<R>)
                (target->*method)(arguments...);
            else
                result = (target->*method)(arguments...);
        }
        if constexpr (!std::is_void_v<R>)
            return result;
    }

private:
    // Strong references to the observers that still exist, in order.
    std::vector<Ref<NSObject>> presentObservers() const;

    const Protocol* const m_protocol;
    std::vector<Weak<NSObject>> m_observers;
};
