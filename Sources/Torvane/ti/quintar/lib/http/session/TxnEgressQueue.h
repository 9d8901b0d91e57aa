// TxnEgressQueue.h: the transactions of a session that wait to write.
//
// A binary min-heap keyed by each transaction's priority key (smaller keys
// are served first), plus a list that owns the entries so that each queued
// transaction has a stable handle. Keys are read from the transaction at
// every comparison: a transaction that changes its key calls `update` with
// its heap index. Loop thread only.
#pragma once

#include <boost/intrusive/list.hpp>
#include <glog/logging.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace halvora::quintar {

class HTTPTransaction;

/// `T` must offer `getPriority()`, read as an unsigned 32-bit key.
template <class T>
class EgressPriorityQueue {
public:
    struct Entry : public boost::intrusive::list_base_hook<> {
        explicit Entry(T* t)
            : txn(t)
        {
        }
        T* txn;
        uint32_t index = 0;
    };
    /// An entry's address; valid until the entry is erased.
    using Handle = Entry*;

    EgressPriorityQueue() = default;
    EgressPriorityQueue(const EgressPriorityQueue&) = delete;
    EgressPriorityQueue& operator=(const EgressPriorityQueue&) = delete;
    ~EgressPriorityQueue()
    {
        entries_.clear_and_dispose([](Entry* e) { delete e; });
    }

    Handle push(T* txn)
    {
        auto* entry = new Entry(txn);
        entries_.push_front(*entry);
        heap_.push_back(entry);
        entry->index = static_cast<uint32_t>(heap_.size() - 1);
        siftUp(entry->index);
        return entry;
    }

    void erase(Handle entry)
    {
        // Bring the entry to the root regardless of keys, then remove the
        // root the usual way.
        uint32_t i = entry->index;
        while (i > 0) {
            uint32_t parent = (i - 1) / 2;
            swapEntries(i, parent);
            i = parent;
        }
        swapEntries(0, static_cast<uint32_t>(heap_.size() - 1));
        heap_.pop_back();
        if (!heap_.empty()) {
            heap_[0]->index = 0;
            siftDown(0);
        }
        entries_.erase(entries_.iterator_to(*entry));
        delete entry;
    }

    /// Restores the order around the entry at `index` after its key changed.
    void update(uint32_t index)
    {
        DCHECK_LT(index, heap_.size());
        if (index == 0) {
            siftDown(0);
            return;
        }
        uint32_t parent = (index - 1) / 2;
        if (key(parent) > key(index))
            siftUp(index);
        else
            siftDown(index);
    }

    bool empty() const { return heap_.empty(); }
    size_t size() const { return entries_.size(); }
    /// The transaction with the smallest key; the queue must not be empty.
    T* top() const
    {
        CHECK(!heap_.empty());
        return heap_[0]->txn;
    }

    /// The heap array, for checking the invariant.
    const std::vector<Entry*>& heap() const { return heap_; }

private:
    uint32_t key(uint32_t i) const { return static_cast<uint32_t>(heap_[i]->txn->getPriority()); }

    void swapEntries(uint32_t a, uint32_t b)
    {
        std::swap(heap_[a], heap_[b]);
        heap_[a]->index = a;
        heap_[b]->index = b;
    }

    void siftUp(uint32_t i)
    {
        while (i > 0) {
            uint32_t parent = (i - 1) / 2;
            if (!(key(parent) > key(i)))
                break;
            swapEntries(i, parent);
            i = parent;
        }
    }

    void siftDown(uint32_t i)
    {
        const size_t n = heap_.size();
        while (2 * static_cast<size_t>(i) + 1 < n) {
            uint32_t child = 2 * i + 1;
            if (child + 1 < n && key(child + 1) < key(child))
                ++child;
            if (key(child) > key(i))
                break;
            swapEntries(i, child);
            i = child;
        }
    }

    std::vector<Entry*> heap_;
    boost::intrusive::list<Entry, boost::intrusive::constant_time_size<true>> entries_;
};

using TxnEgressQueue = EgressPriorityQueue<HTTPTransaction>;

} // namespace halvora::quintar
