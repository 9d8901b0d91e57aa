// ShutdownSocketSet.cpp
#include "thrift/lib/cpp/ShutdownSocketSet.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <glog/logging.h>
#include <unistd.h>

namespace apache::thrift {

static int closeNoInterrupt(int fd)
{
    int result = ::close(fd);
    // The descriptor is gone even when close is interrupted; retrying could
    // close a descriptor another thread has just been given.
    if (result == -1 && errno == EINTR)
        return 0;
    return result == 0 ? 0 : -1;
}

ShutdownSocketSet::ShutdownSocketSet(size_t capacity)
    : capacity_(capacity)
    , data_(new std::atomic<uint8_t>[capacity])
{
    for (size_t i = 0; i < capacity; ++i)
        data_[i].store(FREE, std::memory_order_relaxed);
}

ShutdownSocketSet::State ShutdownSocketSet::state(int fd) const
{
    if (static_cast<size_t>(fd) >= capacity_)
        return FREE;
    return static_cast<State>(data_[fd].load(std::memory_order_acquire));
}

void ShutdownSocketSet::add(int fd)
{
    if (static_cast<size_t>(fd) >= capacity_)
        return;
    auto& sref = data_[fd];
    uint8_t prevState = FREE;
    CHECK(sref.compare_exchange_strong(prevState, IN_USE, std::memory_order_acq_rel))
        << "Invalid prev state for fd " << fd << ": " << int(prevState);
}

void ShutdownSocketSet::remove(int fd)
{
    if (static_cast<size_t>(fd) >= capacity_)
        return;
    auto& sref = data_[fd];
    uint8_t prevState = sref.load(std::memory_order_acquire);
    do {
        while (prevState == SHUTTING_DOWN) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            prevState = sref.load(std::memory_order_acquire);
        }
        CHECK(prevState != FREE) << "Invalid prev state for fd " << fd << ": " << int(prevState);
    } while (!sref.compare_exchange_weak(prevState, FREE, std::memory_order_acq_rel));
}

int ShutdownSocketSet::close(int fd)
{
    if (static_cast<size_t>(fd) >= capacity_)
        return closeNoInterrupt(fd);

    auto& sref = data_[fd];
    uint8_t prevState = sref.load(std::memory_order_acquire);
    uint8_t newState = 0;
    do {
        switch (prevState) {
        case IN_USE:
        case SHUT_DOWN:
            newState = FREE;
            break;
        case SHUTTING_DOWN:
            newState = CLOSE_PENDING;
            break;
        default:
            LOG(FATAL) << "Invalid prev state for fd " << fd << ": " << int(prevState);
        }
    } while (!sref.compare_exchange_weak(prevState, newState, std::memory_order_acq_rel));

    return newState == FREE ? closeNoInterrupt(fd) : 0;
}

} // namespace apache::thrift
