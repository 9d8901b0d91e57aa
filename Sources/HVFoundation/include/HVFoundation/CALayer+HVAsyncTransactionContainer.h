// CALayer+HVAsyncTransactionContainer.h: the transaction-container
// categories on CALayer (HVAsyncTransactionContainer and
// HVAsyncTransactionContainerTransactions). Main thread only.
//
// The container state lives in the layer's key-value attributes under the
// keys "hv_asyncTransactionContainer", "hv_asyncLayerTransactions" and
// "hv_currentAsyncLayerTransaction" (NO, nil and nil until set). A null layer
// answers NO, nil or 0 and is otherwise ignored.
#pragma once

#include <HVFoundation/HVAsyncTransactionContainer.h>

class CALayer;
class NSHashTable;

namespace hv {

// MARK: - HVAsyncTransactionContainer

bool hv_isAsyncTransactionContainer(CALayer* layer);
void hv_setAsyncTransactionContainer(CALayer* layer, bool flag);
// The layer itself when it is a container, else its nearest superlayer that
// is one, else nil.
CALayer* hv_parentTransactionContainer(CALayer* layer);
// Pending while transactions of the layer await delivery.
HVAsyncTransactionContainerState hv_asyncTransactionContainerState(CALayer* layer);
// The layer's open transaction, made when there is none; the layer joins the
// main transaction group, which commits it at the end of this run-loop pass.
Ref<HVAsyncTransaction> hv_asyncTransaction(CALayer* layer);
// Commits the open transaction and cancels every undelivered one: their
// completions still run, with canceled = YES.
void hv_cancelAsyncTransactions(CALayer* layer);
// Tells the layer's delegate, when it adopts HVAsyncTransactionContainer and
// implements the hook.
void hv_asyncTransactionContainerStateDidChange(CALayer* layer);

// MARK: - HVAsyncTransactionContainerTransactions

// The undelivered transactions (an identity set holding them strongly), or
// nil before the first.
Ref<NSHashTable> hv_asyncLayerTransactions(CALayer* layer);
void hv_setAsyncLayerTransactions(CALayer* layer, NSHashTable* transactions);
Ref<HVAsyncTransaction> hv_currentAsyncLayerTransaction(CALayer* layer);
void hv_setCurrentAsyncLayerTransaction(CALayer* layer, HVAsyncTransaction* transaction);
// Hooks for layer classes: call the layer's own override when its class
// adopts HVAsyncTransactionContainer and implements it; nothing otherwise.
void hv_asyncTransactionContainerWillBeginTransaction(CALayer* layer, HVAsyncTransaction* transaction);
void hv_asyncTransactionContainerDidCompleteTransaction(CALayer* layer, HVAsyncTransaction* transaction);

} // namespace hv
