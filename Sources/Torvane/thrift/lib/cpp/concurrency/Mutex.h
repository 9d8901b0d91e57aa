// Mutex.h: a plain (non-recursive) mutual-exclusion lock.
//
// Copies share one underlying platform mutex, destroyed with the last copy.
#pragma once

#include <memory>

namespace apache {
namespace thrift {
namespace concurrency {

class Mutex {
public:
    /// Initialises the platform mutex (a pthread_mutex_t*).
    using Initializer = void (*)(void*);
    /// The platform mutex with default attributes.
    static void DEFAULT_INITIALIZER(void* mutex);

    explicit Mutex(Initializer init = DEFAULT_INITIALIZER);
    virtual ~Mutex();

    virtual void lock() const;
    virtual bool trylock() const;
    virtual void unlock() const;
    /// Whether some thread holds the lock (a try-lock that is undone).
    virtual bool isLocked() const;

    void* getUnderlyingImpl() const;

private:
    class Impl;
    std::shared_ptr<Impl> impl_;
};

} // namespace concurrency
} // namespace thrift
} // namespace apache
