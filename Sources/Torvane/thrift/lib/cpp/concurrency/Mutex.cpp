// Mutex.cpp: the platform mutex behind a shared implementation record.
#include <thrift/lib/cpp/concurrency/Mutex.h>

#include <glog/logging.h>

#include <pthread.h>

namespace apache {
namespace thrift {
namespace concurrency {

class Mutex::Impl {
public:
    explicit Impl(Initializer init)
    {
        init(&mutex_);
        initialized_ = true;
    }
    ~Impl()
    {
        if (initialized_) {
            initialized_ = false;
            int ret = pthread_mutex_destroy(&mutex_);
            DCHECK_EQ(ret, 0);
        }
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    pthread_mutex_t mutex_;
    bool initialized_ = false;
};

void Mutex::DEFAULT_INITIALIZER(void* mutex)
{
    int ret = pthread_mutex_init(static_cast<pthread_mutex_t*>(mutex), nullptr);
    CHECK_EQ(ret, 0);
}

Mutex::Mutex(Initializer init)
    : impl_(std::make_shared<Impl>(init))
{
}

Mutex::~Mutex() = default;

void Mutex::lock() const
{
    pthread_mutex_lock(&impl_->mutex_);
}

bool Mutex::trylock() const
{
    return pthread_mutex_trylock(&impl_->mutex_) == 0;
}

void Mutex::unlock() const
{
    pthread_mutex_unlock(&impl_->mutex_);
}

bool Mutex::isLocked() const
{
    if (!trylock())
        return true;
    unlock();
    return false;
}

void* Mutex::getUnderlyingImpl() const
{
    return &impl_->mutex_;
}

} // namespace concurrency
} // namespace thrift
} // namespace apache
