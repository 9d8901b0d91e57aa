// NotificationQueue.h: messages from any thread to one event-loop thread.
//
// Messages wait in a first-in first-out queue under a spin lock; each put
// also writes one byte into a non-blocking pipe whose read end is an event
// of the loop, so a sleeping loop wakes up. On the loop thread a Consumer
// takes messages off when the pipe is readable, at most `maxPerWakeup` per
// readiness so that a flood of messages cannot starve other events.
//
// Each message carries the request context of the thread that put it; the
// consumer installs that context while the message runs.
//
// The queue must not be used in a child process created by fork.
#pragma once

#include <mossbank/SpinLock.h>
#include <mossbank/io/async/EventHandler.h>
#include <mossbank/io/async/RequestContext.h>

#include <glog/logging.h>

#include <cerrno>
#include <cstdint>
#include <deque>
#include <vector>
#include <iterator>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace mossbank {

template <class MessageT>
class NotificationQueue {
public:
    class Consumer : private EventHandler {
    public:
        Consumer() = default;
        /// Tells a running `handlerReady` that the consumer is gone.
        ~Consumer() override
        {
            if (destroyedFlagPtr_ != nullptr)
                *destroyedFlagPtr_ = true;
        }

        /// Called on the loop thread for each message. Must not throw.
        virtual void messageAvailable(MessageT&& message) noexcept = 0;

        /// Registers for the queue's pipe on `eventBase` (keeps the loop
        /// running).
        void startConsuming(EventBase* eventBase, NotificationQueue* queue)
        {
            init(eventBase, queue);
            registerHandler(READ | PERSIST);
        }
        /// As startConsuming, but the event does not keep the loop running.
        void startConsumingInternal(EventBase* eventBase, NotificationQueue* queue)
        {
            init(eventBase, queue);
            registerInternalHandler(READ | PERSIST);
        }
        void stopConsuming()
        {
            if (queue_ == nullptr)
                return;
            unregisterHandler();
            detachEventBase();
            queue_ = nullptr;
        }

        NotificationQueue* getCurrentQueue() const { return queue_; }
        EventBase* getEventBase() const { return eventBase_; }
        void setMaxReadAtOnce(uint32_t maxAtOnce) { maxPerWakeup_ = maxAtOnce; }
        bool isConsuming() const { return queue_ != nullptr; }

        /// Takes messages while the pipe signals them; see the class comment.
        void handlerReady(uint16_t) noexcept override
        {
            uint32_t count = 0;
            for (;;) {
                if (queue_ == nullptr || !queue_->consumeWakeup())
                    return;

                MessageT message;
                std::shared_ptr<RequestContext> previousContext;
                bool wasEmpty = false;
                bool taken = false;
                queue_->lock_.lock();
                try {
                    if (queue_->messages_.empty()) {
                        LOG(ERROR) << "found empty queue after signalled event";
                        queue_->lock_.unlock();
                        return;
                    }
                    auto& entry = queue_->messages_.front();
                    message = std::move(entry.message);
                    previousContext = RequestContext::setContext(entry.context);
                    queue_->messages_.pop_front();
                    wasEmpty = queue_->messages_.empty();
                    taken = true;
                    queue_->lock_.unlock();
                } catch (...) {
                    queue_->lock_.unlock();
                    if (taken)
                        RequestContext::setContext(std::move(previousContext));
                    // Put the wake-up back: the message is tried again later.
                    queue_->signalEvent();
                    return;
                }

                CHECK(destroyedFlagPtr_ == nullptr);
                bool destroyed = false;
                destroyedFlagPtr_ = &destroyed;
                messageAvailable(std::move(message));
                RequestContext::setContext(std::move(previousContext));
                if (destroyed)
                    return;
                destroyedFlagPtr_ = nullptr;

                if (queue_ == nullptr)
                    return;
                ++count;
                if (maxPerWakeup_ != 0 && count >= maxPerWakeup_)
                    return;
                if (wasEmpty)
                    return;
            }
        }

    private:
        void init(EventBase* eventBase, NotificationQueue* queue)
        {
            queue->checkProcess();
            eventBase_ = eventBase;
            queue_ = queue;
            initHandler(eventBase, queue->pipeReadFd_);
        }

        NotificationQueue* queue_ = nullptr;
        bool* destroyedFlagPtr_ = nullptr;
        uint32_t maxPerWakeup_ = 10;
        EventBase* eventBase_ = nullptr;
    };

    NotificationQueue()
        : pid_(getpid())
    {
        RequestContext::staticContext();
        int fds[2];
        if (pipe(fds) != 0)
            throwSystemError("Failed to create pipe for NotificationQueue");
        pipeReadFd_ = fds[0];
        pipeWriteFd_ = fds[1];
        if (fcntl(pipeReadFd_, F_SETFL, O_NONBLOCK) != 0) {
            int savedErrno = errno;
            closePipe();
            errno = savedErrno;
            throwSystemError("failed to put NotificationQueue pipe read endpoint into non-blocking mode");
        }
        if (fcntl(pipeWriteFd_, F_SETFL, O_WRONLY | O_NONBLOCK) != 0) {
            int savedErrno = errno;
            closePipe();
            errno = savedErrno;
            throwSystemError("failed to put NotificationQueue pipe write endpoint into non-blocking mode");
        }
    }

    /// Closes the pipe and drops undelivered messages without running them.
    ~NotificationQueue() { closePipe(); }

    NotificationQueue(const NotificationQueue&) = delete;
    NotificationQueue& operator=(const NotificationQueue&) = delete;

    /// Queues `message` with the caller's request context and wakes the
    /// consumer. Any thread. Throws std::system_error when the wake-up byte
    /// cannot be written (a full pipe); the message is then not queued and
    /// never runs.
    void putMessage(MessageT&& message)
    {
        checkProcess();
        uint64_t sequence;
        {
            std::lock_guard<SpinLock> guard(lock_);
            sequence = nextSequence_++;
            messages_.push_back(Entry {std::move(message), RequestContext::saveContext(), sequence});
        }
        try {
            signalEvent();
        } catch (...) {
            // Take the message back out so that the caller's failure report
            // holds: it will never run. When the consumer took it meanwhile
            // (the pipe is full, so it is awake) it runs: report success.
            bool removed = false;
            {
                std::lock_guard<SpinLock> guard(lock_);
                for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
                    if (it->sequence == sequence) {
                        messages_.erase(std::next(it).base());
                        removed = true;
                        break;
                    }
                }
            }
            if (removed)
                throw;
        }
    }

    /// Removes and returns every queued message without running it. Any thread.
    std::vector<MessageT> takeAllMessages()
    {
        std::deque<Entry> taken;
        {
            std::lock_guard<SpinLock> guard(lock_);
            taken.swap(messages_);
        }
        std::vector<MessageT> messages;
        messages.reserve(taken.size());
        for (Entry& entry : taken)
            messages.push_back(std::move(entry.message));
        return messages;
    }

    /// Number of queued messages. Any thread.
    size_t size()
    {
        std::lock_guard<SpinLock> guard(lock_);
        return messages_.size();
    }

    /// Reads one wake-up byte; false when none could be read.
    bool consumeWakeup()
    {
        uint8_t value;
        ssize_t bytesRead = read(pipeReadFd_, &value, 1);
        return bytesRead >= 0;
    }

    /// Fatal unless called in the process that created the queue.
    void checkProcess() const { CHECK_EQ(pid_, getpid()); }

private:
    void signalEvent()
    {
        const uint8_t byte = 0x01;
        ssize_t written;
        do {
            written = write(pipeWriteFd_, &byte, 1);
        } while (written < 0 && errno == EINTR);
        if (written != 1)
            throwSystemError("failed to signal NotificationQueue after write");
    }

    void closePipe()
    {
        if (pipeReadFd_ >= 0) {
            close(pipeReadFd_);
            pipeReadFd_ = -1;
        }
        if (pipeWriteFd_ >= 0) {
            close(pipeWriteFd_);
            pipeWriteFd_ = -1;
        }
    }

    [[noreturn]] static void throwSystemError(const char* text)
    {
        int savedErrno = errno;
        throw std::system_error(savedErrno, std::system_category(), std::string(text) + std::to_string(savedErrno));
    }

    struct Entry {
        MessageT message;
        std::shared_ptr<RequestContext> context;
        uint64_t sequence;
    };

    SpinLock lock_;
    int pipeReadFd_ = -1;
    int pipeWriteFd_ = -1;
    pid_t pid_;
    std::deque<Entry> messages_;
    uint64_t nextSequence_ = 0; // guarded by lock_
};

} // namespace mossbank
