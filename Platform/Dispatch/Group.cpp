// Group.cpp: dispatch groups.
#include <dispatch/group.h>

#include "DispatchInternal.h"

#include <vector>

namespace dispatch_detail {
namespace {

class Group : public dispatch_group_s {
public:
    void enter() EXCLUDES(m_lock)
    {
        Locker locker { m_lock };
        ++m_count;
    }

    void leave() EXCLUDES(m_lock)
    {
        std::vector<Notification> notifications;
        {
            Locker locker { m_lock };
            if (m_count == 0)
                crash("unbalanced call to dispatch_group_leave");
            if (--m_count > 0)
                return;
            notifications.swap(m_notifications);
            m_emptied.notifyAll();
        }
        for (auto& notification : notifications)
            dispatch_async(notification.queue, std::move(notification.block));
    }

    void notify(dispatch_queue_s* queue, dispatch_block_t&& block) EXCLUDES(m_lock)
    {
        {
            Locker locker { m_lock };
            if (m_count > 0) {
                m_notifications.push_back({ queue, std::move(block) });
                return;
            }
        }
        dispatch_async(queue, std::move(block));
    }

    long wait(dispatch_time_t timeout) EXCLUDES(m_lock)
    {
        Locker locker { m_lock };
        return waitUntil(m_emptied, m_lock, timeout, [&]() REQUIRES(m_lock) { return m_count == 0; }) ? 0 : 1;
    }

private:
    struct Notification {
        dispatch_queue_t queue;
        dispatch_block_t block;
    };

    Lock m_lock;
    Condition m_emptied;
    long m_count GUARDED_BY(m_lock) { 0 };
    std::vector<Notification> m_notifications GUARDED_BY(m_lock);
};

Group* asGroup(dispatch_group_s* group)
{
    if (!group)
        crash("nil group");
    return static_cast<Group*>(group);
}

}
}

using namespace dispatch_detail;

dispatch_group_t dispatch_group_create()
{
    return adopt<dispatch_group_s>(new Group);
}

void dispatch_group_enter(dispatch_group_s* group)
{
    asGroup(group)->enter();
}

void dispatch_group_leave(dispatch_group_s* group)
{
    asGroup(group)->leave();
}

void dispatch_group_async(dispatch_group_s* group, dispatch_queue_s* queue, dispatch_block_t block)
{
    Ref<Group> held = asGroup(group);
    held->enter();
    dispatch_async(queue, [held, block = std::move(block)] {
        block();
        held->leave();
    });
}

void dispatch_group_notify(dispatch_group_s* group, dispatch_queue_s* queue, dispatch_block_t block)
{
    asGroup(group)->notify(asQueue(queue), std::move(block));
}

long dispatch_group_wait(dispatch_group_s* group, dispatch_time_t timeout)
{
    return asGroup(group)->wait(timeout);
}
