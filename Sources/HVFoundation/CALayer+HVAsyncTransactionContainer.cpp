// CALayer+HVAsyncTransactionContainer.cpp: container transactions kept in
// the layer's key-value attributes.
#include <HVFoundation/CALayer+HVAsyncTransactionContainer.h>

#include <HVFoundation/HVAsyncTransaction.h>
#include <HVFoundation/HVAsyncTransactionGroup.h>

#include <HVBase/HVAssert.h>
#include <HVBase/NSSet+HVFoundation.h>

#include <Foundation/NSHashTable.h>
#include <Foundation/NSNumber.h>
#include <ObjC/Runtime.h>
#include <QuartzCore/CALayer.h>

#include <vector>

static NSString* containerKey()
{
    return NSSTR("hv_asyncTransactionContainer");
}

static NSString* transactionsKey()
{
    return NSSTR("hv_asyncLayerTransactions");
}

static NSString* currentTransactionKey()
{
    return NSSTR("hv_currentAsyncLayerTransaction");
}

template <class T>
static Ref<T> attribute(CALayer* layer, NSString* key)
{
    Ref<NSObject> value = layer ? layer->valueForUndefinedKey(key) : nullptr;
    return dyn_cast<T>(value.get());
}

static void setAttribute(CALayer* layer, NSString* key, NSObject* value)
{
    if (layer)
        layer->setValueForUndefinedKey(value, key);
}

// MARK: - HVAsyncTransactionContainer

namespace hv {

bool hv_isAsyncTransactionContainer(CALayer* layer)
{
    Ref<NSNumber> number = attribute<NSNumber>(layer, containerKey());
    return number && number->boolValue();
}

void hv_setAsyncTransactionContainer(CALayer* layer, bool flag)
{
    setAttribute(layer, containerKey(), NSNumber::numberWithBool(flag).get());
}

CALayer* hv_parentTransactionContainer(CALayer* layer)
{
    for (CALayer* candidate = layer; candidate; candidate = candidate->superlayer()) {
        if (hv_isAsyncTransactionContainer(candidate))
            return candidate;
    }
    return nullptr;
}

HVAsyncTransactionContainerState hv_asyncTransactionContainerState(CALayer* layer)
{
    Ref<NSHashTable> transactions = hv_asyncLayerTransactions(layer);
    return transactions && transactions->count() ? HVAsyncTransactionContainerStatePending : HVAsyncTransactionContainerStateNone;
}

Ref<HVAsyncTransaction> hv_asyncTransaction(CALayer* layer)
{
    HVAssertMainThread();
    if (!layer)
        return nullptr;
    Ref<HVAsyncTransaction> transaction = hv_currentAsyncLayerTransaction(layer);
    if (!transaction) {
        Ref<NSHashTable> transactions = hv_asyncLayerTransactions(layer);
        if (!transactions) {
            transactions = newSetWithOptions(kHVMutableSetObjectPointerPersonality, 0);
            hv_setAsyncLayerTransactions(layer, transactions.get());
        }
        // The block keeps the layer until delivery; delivery takes the
        // transaction out of the set, which ends the cycle set -> transaction
        // -> block -> set.
        transaction = make<HVAsyncTransaction>(nullptr, [transactions, protectedLayer = Ref<CALayer>(layer)](HVAsyncTransaction* completed, bool) {
            transactions->removeObject(completed);
            hv_asyncTransactionContainerDidCompleteTransaction(protectedLayer.get(), completed);
            if (!transactions->count())
                hv_asyncTransactionContainerStateDidChange(protectedLayer.get());
        });
        transactions->addObject(transaction.get());
        hv_setCurrentAsyncLayerTransaction(layer, transaction.get());
        hv_asyncTransactionContainerWillBeginTransaction(layer, transaction.get());
        if (transactions->count() == 1)
            hv_asyncTransactionContainerStateDidChange(layer);
    }
    HVAsyncTransactionGroup::mainTransactionGroup()->addTransactionContainer(layer);
    return transaction;
}

void hv_cancelAsyncTransactions(CALayer* layer)
{
    HVAssertMainThread();
    if (!layer)
        return;
    // Committed first, so that no transaction is released while still open.
    if (Ref<HVAsyncTransaction> current = hv_currentAsyncLayerTransaction(layer))
        current->commit();
    hv_setCurrentAsyncLayerTransaction(layer, nullptr);
    Ref<NSHashTable> transactions = hv_asyncLayerTransactions(layer);
    if (!transactions)
        return;
    std::vector<Ref<HVAsyncTransaction>> copy;
    for (NSObject* transaction : *transactions)
        copy.emplace_back(cast<HVAsyncTransaction>(transaction));
    for (const auto& transaction : copy)
        transaction->cancel();
}

void hv_asyncTransactionContainerStateDidChange(CALayer* layer)
{
    if (!layer)
        return;
    Id<CALayerDelegate> delegate = layer->delegate();
    if (auto* container = dyn_cast<HVAsyncTransactionContainer>(delegate.object()))
        container->hv_asyncTransactionContainerStateDidChange();
}

// MARK: - HVAsyncTransactionContainerTransactions

Ref<NSHashTable> hv_asyncLayerTransactions(CALayer* layer)
{
    return attribute<NSHashTable>(layer, transactionsKey());
}

void hv_setAsyncLayerTransactions(CALayer* layer, NSHashTable* transactions)
{
    setAttribute(layer, transactionsKey(), transactions);
}

Ref<HVAsyncTransaction> hv_currentAsyncLayerTransaction(CALayer* layer)
{
    return attribute<HVAsyncTransaction>(layer, currentTransactionKey());
}

void hv_setCurrentAsyncLayerTransaction(CALayer* layer, HVAsyncTransaction* transaction)
{
    setAttribute(layer, currentTransactionKey(), transaction);
}

void hv_asyncTransactionContainerWillBeginTransaction(CALayer* layer, HVAsyncTransaction* transaction)
{
    if (auto* container = dyn_cast<HVAsyncTransactionContainer>(layer))
        container->hv_asyncTransactionContainerWillBeginTransaction(transaction);
}

void hv_asyncTransactionContainerDidCompleteTransaction(CALayer* layer, HVAsyncTransaction* transaction)
{
    if (auto* container = dyn_cast<HVAsyncTransactionContainer>(layer))
        container->hv_asyncTransactionContainerDidCompleteTransaction(transaction);
}

} // namespace hv
