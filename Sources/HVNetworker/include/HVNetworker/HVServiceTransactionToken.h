// HVServiceTransactionToken.h: what a service send returns. Cancelling a
// token (or dropping its last reference) cancels its transaction once;
// changing the priority is written into the request at once. A compound
// token passes both on to the tokens it holds, in order.
#pragma once

#include <Foundation/NSArray.h>
#include <ObjC/Id.h>
#include <ObjC/Lock.h>
#include <ObjC/Weak.h>

class HVServiceNetworkerRequest;

class HVServiceTransactionMutating {
    OBJC_PROTOCOL(HVServiceTransactionMutating, NSObjectProtocol)
public:
    virtual ~HVServiceTransactionMutating() = default;
    virtual void cancel() = 0;
    virtual void changePriorityToNewPriority(uint32_t priority) = 0;
};

class HVServiceTransactionTokenDelegate {
    OBJC_PROTOCOL(HVServiceTransactionTokenDelegate, NSObjectProtocol)
public:
    virtual ~HVServiceTransactionTokenDelegate() = default;
    virtual void serviceShouldCancelRequest(HVServiceNetworkerRequest* request) = 0;
    virtual void serviceShouldChangePriorityForRequest(HVServiceNetworkerRequest* request, uint32_t priority) = 0;
};

class HVServiceTransactionToken : public NSObject, public HVServiceTransactionMutating {
    OBJC_CLASS(HVServiceTransactionToken, NSObject, HVServiceTransactionMutating)
public:
    HVServiceTransactionToken(HVServiceNetworkerRequest* request, const Id<HVServiceTransactionTokenDelegate>& delegate);
    ~HVServiceTransactionToken() override;

    void cancel() override { _cancelIfNotCanceled(); }
    // Nothing once cancelled.
    void changePriorityToNewPriority(uint32_t priority) override EXCLUDES(m_lock);
    HVServiceNetworkerRequest* request() const { return m_request.get(); }

private:
    void _cancelIfNotCanceled() EXCLUDES(m_lock);

    const Ref<HVServiceNetworkerRequest> m_request;
    const WeakId<HVServiceTransactionTokenDelegate> m_delegate;
    Lock m_lock;
    bool m_canceled GUARDED_BY(m_lock) { false };
};

class HVServiceTransactionCompoundToken : public NSObject, public HVServiceTransactionMutating {
    OBJC_CLASS(HVServiceTransactionCompoundToken, NSObject, HVServiceTransactionMutating)
public:
    // initWithTokens: — objects adopting HVServiceTransactionMutating.
    explicit HVServiceTransactionCompoundToken(NSArray* tokens);
    ~HVServiceTransactionCompoundToken() override;

    void cancel() override EXCLUDES(m_lock);
    void changePriorityToNewPriority(uint32_t priority) override EXCLUDES(m_lock);

private:
    Lock m_lock;
    Ref<NSArray> m_tokens GUARDED_BY(m_lock);
    bool m_canceled GUARDED_BY(m_lock) { false };
};
