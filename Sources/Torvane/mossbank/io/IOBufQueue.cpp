// IOBufQueue.cpp: appending to the tail and splitting off the front.
#include <mossbank/io/IOBufQueue.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace mossbank {

static constexpr uint64_t kMinAppendAllocation = 2000;
static constexpr uint64_t kMaxAppendAllocation = 8000;

IOBufQueue::IOBufQueue() = default;

IOBufQueue::IOBufQueue(const Options& options)
    : options_(options)
{
}

void IOBufQueue::appendChain(std::unique_ptr<IOBuf>&& chain)
{
    if (!chain)
        return;
    if (options_.cacheChainLength)
        chainLength_ += static_cast<size_t>(chain->chainDataLength());
    if (!head_)
        head_ = std::move(chain);
    else
        head_->appendChain(std::move(chain));
}

void IOBufQueue::appendBytes(const void* bytes, size_t length)
{
    auto* src = static_cast<const uint8_t*>(bytes);
    while (length != 0) {
        if (!head_ || head_->prev()->isShared() || head_->prev()->tailroom() == 0) {
            uint64_t size = std::max(kMinAppendAllocation, std::min<uint64_t>(length, kMaxAppendAllocation));
            auto buf = IOBuf::create(size);
            if (!head_)
                head_ = std::move(buf);
            else
                head_->appendChain(std::move(buf));
        }
        IOBuf* last = head_->prev();
        size_t copy = static_cast<size_t>(std::min<uint64_t>(length, last->tailroom()));
        memcpy(last->writableTail(), src, copy);
        last->append(copy);
        chainLength_ += copy;
        src += copy;
        length -= copy;
    }
}

std::pair<void*, uint64_t> IOBufQueue::preallocate(uint64_t minimum, uint64_t newAllocationSize, uint64_t maximum)
{
    if (head_) {
        IOBuf* last = head_->prev();
        if (!last->isShared() && last->tailroom() >= minimum)
            return {last->writableTail(), std::min(maximum, last->tailroom())};
    }
    auto buf = IOBuf::create(std::max(minimum, newAllocationSize));
    IOBuf* last = buf.get();
    if (!head_)
        head_ = std::move(buf);
    else
        head_->appendChain(std::move(buf));
    return {last->writableTail(), std::min(maximum, last->tailroom())};
}

void IOBufQueue::postallocate(uint64_t count)
{
    head_->prev()->append(count);
    chainLength_ += static_cast<size_t>(count);
}

std::unique_ptr<IOBuf> IOBufQueue::split(size_t count)
{
    std::unique_ptr<IOBuf> result;
    while (count != 0) {
        if (!head_)
            throw std::underflow_error("Attempt to remove more bytes than are present in IOBufQueue");
        if (head_->length() <= count) {
            count -= static_cast<size_t>(head_->length());
            chainLength_ -= static_cast<size_t>(head_->length());
            std::unique_ptr<IOBuf> rest = head_->pop();
            std::unique_ptr<IOBuf> front = std::move(head_);
            head_ = std::move(rest);
            if (!result)
                result = std::move(front);
            else
                result->appendChain(std::move(front));
            continue;
        }
        std::unique_ptr<IOBuf> clone = head_->cloneOne();
        clone->trimEnd(clone->length() - count);
        if (!result)
            result = std::move(clone);
        else
            result->appendChain(std::move(clone));
        head_->trimStart(count);
        chainLength_ -= count;
        break;
    }
    return result;
}

void IOBufQueue::trimStart(size_t count)
{
    while (count != 0) {
        if (!head_)
            throw std::underflow_error("Attempt to remove more bytes than are present in IOBufQueue");
        if (head_->length() > count) {
            head_->trimStart(count);
            chainLength_ -= count;
            return;
        }
        count -= static_cast<size_t>(head_->length());
        chainLength_ -= static_cast<size_t>(head_->length());
        head_ = head_->pop();
    }
}

std::unique_ptr<IOBuf> IOBufQueue::move()
{
    chainLength_ = 0;
    return std::move(head_);
}

bool IOBufQueue::empty() const
{
    if (!head_)
        return true;
    return head_->chainDataLength() == 0;
}

size_t IOBufQueue::chainLength() const
{
    if (!options_.cacheChainLength)
        throw std::invalid_argument("IOBufQueue: chain length not cached");
    return chainLength_;
}

} // namespace mossbank
