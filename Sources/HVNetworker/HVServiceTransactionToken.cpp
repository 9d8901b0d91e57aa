// HVServiceTransactionToken.cpp
#include <HVNetworker/HVServiceTransactionToken.h>

#include <HVNetworker/HVService.h>

OBJC_REGISTER_CLASS(HVServiceTransactionToken)
OBJC_REGISTER_CLASS(HVServiceTransactionCompoundToken)

HVServiceTransactionToken::HVServiceTransactionToken(HVServiceNetworkerRequest* request, const Id<HVServiceTransactionTokenDelegate>& delegate)
    : m_request(request)
    , m_delegate(delegate)
{
}

HVServiceTransactionToken::~HVServiceTransactionToken()
{
    _cancelIfNotCanceled();
}

void HVServiceTransactionToken::_cancelIfNotCanceled()
{
    {
        Locker locker { m_lock };
        if (m_canceled)
            return;
        m_canceled = true;
    }
    if (Id<HVServiceTransactionTokenDelegate> delegate = m_delegate.lock())
        delegate->serviceShouldCancelRequest(m_request.get());
}

void HVServiceTransactionToken::changePriorityToNewPriority(uint32_t priority)
{
    {
        Locker locker { m_lock };
        if (m_canceled)
            return;
    }
    if (Id<HVServiceTransactionTokenDelegate> delegate = m_delegate.lock())
        delegate->serviceShouldChangePriorityForRequest(m_request.get(), priority);
}

HVServiceTransactionCompoundToken::HVServiceTransactionCompoundToken(NSArray* tokens)
    : m_tokens(tokens ? tokens->copy() : NSArray::array())
{
}

HVServiceTransactionCompoundToken::~HVServiceTransactionCompoundToken() = default;

void HVServiceTransactionCompoundToken::cancel()
{
    Ref<NSArray> tokens;
    {
        Locker locker { m_lock };
        if (m_canceled)
            return;
        m_canceled = true;
        tokens = std::exchange(m_tokens, nullptr);
    }
    for (NSUInteger index = 0; index < tokens->count(); ++index) {
        if (Id<HVServiceTransactionMutating> token { tokens->objectAtIndex(index) })
            token->cancel();
    }
}

void HVServiceTransactionCompoundToken::changePriorityToNewPriority(uint32_t priority)
{
    Ref<NSArray> tokens;
    {
        Locker locker { m_lock };
        if (m_canceled)
            return;
        tokens = m_tokens;
    }
    for (NSUInteger index = 0; index < tokens->count(); ++index) {
        if (Id<HVServiceTransactionMutating> token { tokens->objectAtIndex(index) })
            token->changePriorityToNewPriority(priority);
    }
}
