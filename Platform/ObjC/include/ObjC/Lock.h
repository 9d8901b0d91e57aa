// Lock.h: the locks of the tree, checked by clang's thread-safety analysis.
//
//   class HVQueue {
//       Lock m_lock;
//       std::vector<Ref<NSObject>> m_items GUARDED_BY(m_lock);
//       Condition m_itemsChanged;
//   public:
//       void add(NSObject* item) EXCLUDES(m_lock)
//       {
//           Locker locker { m_lock };
//           m_items.push_back(item);
//           m_itemsChanged.notifyAll();
//       }
//       void waitForItem()
//       {
//           Locker locker { m_lock };
//           m_itemsChanged.wait(m_lock, [&]() REQUIRES(m_lock) { return !m_items.empty(); });
//       }
//   };
//
// Lock is not recursive; RecursiveLock is, for the few places whose
// semantics are recursive (@synchronized). Locker holds any of them (and the
// base library's Mutex types) for its scope. Call no callout (a delegate, a
// block of the caller, a listener) with a lock held.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define THREAD_ANNOTATION(x) __attribute__((x))
#else
#define THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define RETURN_CAPABILITY(x) THREAD_ANNOTATION(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS THREAD_ANNOTATION(no_thread_safety_analysis)

class CAPABILITY("lock") Lock {
public:
    Lock() = default;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    void lock() ACQUIRE() { m_mutex.lock(); }
    void unlock() RELEASE() { m_mutex.unlock(); }
    bool tryLock() TRY_ACQUIRE(true) { return m_mutex.try_lock(); }

private:
    friend class Condition;
    std::mutex m_mutex;
};

class CAPABILITY("recursive lock") RecursiveLock {
public:
    RecursiveLock() = default;
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;

    void lock() ACQUIRE() { m_mutex.lock(); }
    void unlock() RELEASE() { m_mutex.unlock(); }
    bool tryLock() TRY_ACQUIRE(true) { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
};

// Holds the lock for its scope: Locker locker { m_lock }; unlock() and
// lock() let go of it and take it again inside the scope (around a callout).
template<class L>
class SCOPED_CAPABILITY Locker {
public:
    explicit Locker(L& lock) ACQUIRE(lock)
        : m_lock(lock)
    {
        m_lock.lock();
    }
    ~Locker() RELEASE()
    {
        if (m_isHeld)
            m_lock.unlock();
    }
    Locker(const Locker&) = delete;
    Locker& operator=(const Locker&) = delete;

    void unlock() RELEASE()
    {
        m_lock.unlock();
        m_isHeld = false;
    }
    void lock() ACQUIRE()
    {
        m_lock.lock();
        m_isHeld = true;
    }

private:
    L& m_lock;
    bool m_isHeld { true };
};

// Waits for a condition of state guarded by a Lock. The predicate runs with
// the lock held (annotate it: [&]() REQUIRES(m_lock) { ... }).
class Condition {
public:
    template<class Predicate>
    void wait(Lock& lock, Predicate predicate) REQUIRES(lock) NO_THREAD_SAFETY_ANALYSIS
    {
        std::unique_lock<std::mutex> held(lock.m_mutex, std::adopt_lock);
        m_condition.wait(held, predicate);
        held.release();
    }
    // The predicate's last answer: false when the time ran out first.
    template<class Rep, class Period, class Predicate>
    bool waitFor(Lock& lock, std::chrono::duration<Rep, Period> timeout, Predicate predicate) REQUIRES(lock) NO_THREAD_SAFETY_ANALYSIS
    {
        std::unique_lock<std::mutex> held(lock.m_mutex, std::adopt_lock);
        bool result = m_condition.wait_for(held, timeout, predicate);
        held.release();
        return result;
    }
    template<class Clock, class Duration, class Predicate>
    bool waitUntil(Lock& lock, std::chrono::time_point<Clock, Duration> deadline, Predicate predicate) REQUIRES(lock) NO_THREAD_SAFETY_ANALYSIS
    {
        std::unique_lock<std::mutex> held(lock.m_mutex, std::adopt_lock);
        bool result = m_condition.wait_until(held, deadline, predicate);
        held.release();
        return result;
    }
    void notifyOne() { m_condition.notify_one(); }
    void notifyAll() { m_condition.notify_all(); }

private:
    std::condition_variable m_condition;
};
