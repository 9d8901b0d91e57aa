// UIView+HVAsyncTransactionContainer.h: the transaction-container category
// on UIView; each function forwards to the view's layer (see
// CALayer+HVAsyncTransactionContainer.h). Main thread only; a null view
// answers NO or 0.
#pragma once

#include <HVFoundation/HVAsyncTransactionContainer.h>

class UIView;

namespace hv {

bool hv_isAsyncTransactionContainer(UIView* view);
void hv_setAsyncTransactionContainer(UIView* view, bool flag);
HVAsyncTransactionContainerState hv_asyncTransactionContainerState(UIView* view);
void hv_cancelAsyncTransactions(UIView* view);
// Does nothing: a view subclass that wants the layer's state changes adopts
// HVAsyncTransactionContainer and overrides the hook, which its layer calls.
void hv_asyncTransactionContainerStateDidChange(UIView* view);

} // namespace hv
