#include <ti/quintar/lib/http/session/TxnEgressQueue.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <vector>

using namespace halvora::quintar;

namespace {

struct FakeTxn {
    uint32_t priority;
    uint32_t getPriority() const { return priority; }
};

using Queue = EgressPriorityQueue<FakeTxn>;

void expectHeapInvariant(const Queue& q)
{
    const auto& heap = q.heap();
    for (size_t i = 0; i < heap.size(); ++i) {
        EXPECT_EQ(heap[i]->index, i) << "index of position " << i;
        if (i > 0) {
            EXPECT_LE(heap[(i - 1) / 2]->txn->priority, heap[i]->txn->priority) << "position " << i;
        }
    }
}

} // namespace

TEST(EgressQueueTest, EqualKeysServeFirstPushedUntilUpdated)
{
    FakeTxn a { 8 }, b { 4 }, c { 4 };
    Queue q;
    q.push(&a);
    auto hb = q.push(&b);
    q.push(&c);
    EXPECT_EQ(q.top(), &b);
    b.priority = 5;
    q.update(hb->index);
    EXPECT_EQ(q.top(), &c);
    expectHeapInvariant(q);
}

TEST(EgressQueueTest, EqualChildMovesDownOnSiftDownButNotUp)
{
    FakeTxn root { 1 }, child { 3 };
    Queue q;
    auto hr = q.push(&root);
    q.push(&child);
    // Raising the root to the child's key swaps them downwards.
    root.priority = 3;
    q.update(hr->index);
    EXPECT_EQ(q.top(), &child);
    // A pushed entry with a key equal to its parent stays below it.
    FakeTxn late { 3 };
    auto hl = q.push(&late);
    EXPECT_NE(hl->index, 0u);
    EXPECT_EQ(q.top(), &child);
}

TEST(EgressQueueTest, EraseKeepsIndexesAndOrder)
{
    Queue q;
    FakeTxn only { 7 };
    auto h = q.push(&only);
    q.erase(h);
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(q.size(), 0u);

    // Random pushes, updates and erases against a sorted model.
    std::mt19937 rng(42);
    std::deque<FakeTxn> txns;
    std::vector<Queue::Handle> handles;
    for (int i = 0; i < 200; ++i) {
        txns.push_back(FakeTxn { static_cast<uint32_t>(rng() % 50) });
        handles.push_back(q.push(&txns.back()));
    }
    expectHeapInvariant(q);
    for (int round = 0; round < 300; ++round) {
        size_t pick = rng() % handles.size();
        if (handles[pick] == nullptr)
            continue;
        if (round % 3 == 0) {
            q.erase(handles[pick]);
            handles[pick] = nullptr;
        } else {
            handles[pick]->txn->priority = static_cast<uint32_t>(rng() % 50);
            q.update(handles[pick]->index);
        }
        expectHeapInvariant(q);
    }
    // Draining by top yields ascending keys.
    uint32_t last = 0;
    while (!q.empty()) {
        FakeTxn* t = q.top();
        EXPECT_GE(t->priority, last);
        last = t->priority;
        auto it = std::find_if(handles.begin(), handles.end(), [&](Queue::Handle h) { return h != nullptr && h->txn == t; });
        ASSERT_NE(it, handles.end());
        q.erase(*it);
        *it = nullptr;
        expectHeapInvariant(q);
    }
}

TEST(EgressQueueTest, KeysCompareUnsigned)
{
    FakeTxn big { 0x80000000u }, small { 1 };
    Queue q;
    q.push(&big);
    q.push(&small);
    EXPECT_EQ(q.top(), &small);
}
