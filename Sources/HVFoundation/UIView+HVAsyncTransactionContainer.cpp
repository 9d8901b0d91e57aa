// UIView+HVAsyncTransactionContainer.cpp: the view's container state is its
// layer's.
#include <HVFoundation/UIView+HVAsyncTransactionContainer.h>

#include <HVFoundation/CALayer+HVAsyncTransactionContainer.h>

#include <UIKit/UIView.h>

namespace hv {

bool hv_isAsyncTransactionContainer(UIView* view)
{
    return view && hv_isAsyncTransactionContainer(view->layer());
}

void hv_setAsyncTransactionContainer(UIView* view, bool flag)
{
    if (view)
        hv_setAsyncTransactionContainer(view->layer(), flag);
}

HVAsyncTransactionContainerState hv_asyncTransactionContainerState(UIView* view)
{
    return view ? hv_asyncTransactionContainerState(view->layer()) : HVAsyncTransactionContainerStateNone;
}

void hv_cancelAsyncTransactions(UIView* view)
{
    if (view)
        hv_cancelAsyncTransactions(view->layer());
}

void hv_asyncTransactionContainerStateDidChange(UIView*)
{
}

} // namespace hv
