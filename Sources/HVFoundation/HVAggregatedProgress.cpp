// HVAggregatedProgress.cpp: weighted average under a spin lock.
#include <HVFoundation/HVAggregatedProgress.h>

#include <HVBase/HVAssert.h>

#include <Foundation/NSException.h>

#include <sched.h>

OBJC_REGISTER_CLASS(HVAggregatedProgress)

void HVAggregatedProgress::lock() const
{
    while (m_lock.exchange(1, std::memory_order_acquire))
        sched_yield();
}

void HVAggregatedProgress::unlock() const
{
    m_lock.store(0, std::memory_order_release);
}

void HVAggregatedProgress::addProgress(const Id<HVProgressProtocol>& part)
{
    addProgress(part, 1.0);
}

void HVAggregatedProgress::addProgress(const Id<HVProgressProtocol>& part, double weight)
{
    if (!part)
        NSException::raise(NSInvalidArgumentException, "progress cannot be nil");
    if (!(weight > 0))
        NSException::raise(NSInvalidArgumentException, "weight must be greater than zero");
    lock();
    m_progressList.push_back(part);
    m_weightList.push_back(weight);
    unlock();
}

void HVAggregatedProgress::removeProgress(const Id<HVProgressProtocol>& part)
{
    if (!part)
        NSException::raise(NSInvalidArgumentException, "progress cannot be nil");
    bool found = false;
    lock();
    for (size_t i = 0; i < m_progressList.size(); ++i) {
        if (m_progressList[i].object()->isEqual(part.object())) {
            m_progressList.erase(m_progressList.begin() + static_cast<std::ptrdiff_t>(i));
            m_weightList.erase(m_weightList.begin() + static_cast<std::ptrdiff_t>(i));
            found = true;
            break;
        }
    }
    unlock();
    HVAssert(found, "progress not found in list");
}

double HVAggregatedProgress::progress() const
{
    lock();
    std::vector<Id<HVProgressProtocol>> parts = m_progressList;
    std::vector<double> weights = m_weightList;
    unlock();
    if (parts.empty())
        return 1.0;
    double total = 0;
    for (double weight : weights)
        total += weight;
    double result = 0;
    for (size_t i = 0; i < parts.size(); ++i)
        result += parts[i]->progress() * (weights[i] / total);
    return result;
}
