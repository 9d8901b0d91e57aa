// object.h: the reference-counted base of every dispatch object.
//
// Dispatch objects are plain C++ objects with an intrusive atomic count and
// are held through Ref<T> (see <ObjC/Ref.h>): a new object starts with a count
// of one that belongs to the Ref its creation function returns. Functions take
// raw pointers ("used during this call"); a Ref converts to one implicitly.
#pragma once

#include <ObjC/Ref.h>

#include <atomic>
#include <cstdint>
#include <functional>

class dispatch_object_s {
public:
    enum class Kind : uint8_t { Queue, Group, Semaphore, Source, Data };

    dispatch_object_s(const dispatch_object_s&) = delete;
    dispatch_object_s& operator=(const dispatch_object_s&) = delete;

    void retain() const noexcept { m_referenceCount.fetch_add(1, std::memory_order_relaxed); }
    void release() const noexcept
    {
        if (m_referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    Kind kind() const { return m_kind; }

protected:
    explicit dispatch_object_s(Kind kind)
        : m_kind(kind)
    {
    }
    virtual ~dispatch_object_s();

private:
    mutable std::atomic<int32_t> m_referenceCount { 1 };
    const Kind m_kind;
};

// The object kinds; their state lives in the library.
class dispatch_queue_s : public dispatch_object_s {
protected:
    dispatch_queue_s()
        : dispatch_object_s(Kind::Queue)
    {
    }
};
class dispatch_group_s : public dispatch_object_s {
protected:
    dispatch_group_s()
        : dispatch_object_s(Kind::Group)
    {
    }
};
class dispatch_semaphore_s : public dispatch_object_s {
protected:
    dispatch_semaphore_s()
        : dispatch_object_s(Kind::Semaphore)
    {
    }
};
class dispatch_source_s : public dispatch_object_s {
protected:
    dispatch_source_s()
        : dispatch_object_s(Kind::Source)
    {
    }
};

using dispatch_object_t = Ref<dispatch_object_s>;
using dispatch_queue_t = Ref<dispatch_queue_s>;
using dispatch_group_t = Ref<dispatch_group_s>;
using dispatch_semaphore_t = Ref<dispatch_semaphore_s>;
using dispatch_source_t = Ref<dispatch_source_s>;

using dispatch_block_t = std::function<void()>;
using dispatch_function_t = void (*)(void*);

// Suspends a queue or a source: no new block of it starts until a matching
// dispatch_resume. Blocks already running go on. Sources are created
// suspended and start delivering at their first resume.
void dispatch_suspend(dispatch_object_s* object);
// Resuming more often than suspending is a programming error and aborts.
void dispatch_resume(dispatch_object_s* object);
// Where a queue's or a source's blocks run; nil means the default-priority
// global queue. Has no effect on the global queues and the main queue.
void dispatch_set_target_queue(dispatch_object_s* object, dispatch_queue_s* queue);
