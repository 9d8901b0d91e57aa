// RequestContext.cpp: saving and installing the per-thread context.
#include <mossbank/io/async/RequestContext.h>

#include <atomic>

namespace mossbank {

static std::atomic<bool> s_contextEnabled {true};

ThreadLocalSlot<std::shared_ptr<RequestContext>>& RequestContext::staticContext()
{
    static ThreadLocalSlot<std::shared_ptr<RequestContext>> slot;
    return slot;
}

bool RequestContext::isEnabled()
{
    return s_contextEnabled.load(std::memory_order_relaxed);
}

void RequestContext::setEnabled(bool enabled)
{
    s_contextEnabled.store(enabled, std::memory_order_relaxed);
}

std::shared_ptr<RequestContext> RequestContext::saveContext()
{
    if (!isEnabled())
        return {};
    auto* current = staticContext().get();
    return current != nullptr ? *current : std::shared_ptr<RequestContext> {};
}

std::shared_ptr<RequestContext> RequestContext::setContext(std::shared_ptr<RequestContext> context)
{
    if (!isEnabled())
        return {};
    auto previous = saveContext();
    if (!context)
        staticContext().reset(nullptr);
    else
        staticContext().reset(new std::shared_ptr<RequestContext>(std::move(context)));
    return previous;
}

} // namespace mossbank
