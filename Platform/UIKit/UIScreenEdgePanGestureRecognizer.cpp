#include <UIKit/UIScreenEdgePanGestureRecognizer.h>

#include "UIGestureConstants.h"

#include <UIKit/UITouch.h>
#include <UIKit/UIWindow.h>

#include <Foundation/NSSet.h>

#include <cmath>

OBJC_REGISTER_CLASS(UIScreenEdgePanGestureRecognizer)

void UIScreenEdgePanGestureRecognizer::touchesBegan(NSSet* touches, UIEvent* event)
{
    if (m_startEdges == UIRectEdgeNone) {
        auto* touch = cast<UITouch>(touches->anyObject());
        CGRect bounds = touch->window() ? touch->window()->bounds() : CGRectZero;
        CGPoint point = touch->locationInWindow();
        if (point.x - CGRectGetMinX(bounds) <= kUIScreenEdgeZone)
            m_startEdges |= UIRectEdgeLeft;
        if (CGRectGetMaxX(bounds) - point.x <= kUIScreenEdgeZone)
            m_startEdges |= UIRectEdgeRight;
        if (point.y - CGRectGetMinY(bounds) <= kUIScreenEdgeZone)
            m_startEdges |= UIRectEdgeTop;
        if (CGRectGetMaxY(bounds) - point.y <= kUIScreenEdgeZone)
            m_startEdges |= UIRectEdgeBottom;
        m_startEdges &= m_edges;
        if (m_startEdges == UIRectEdgeNone)
            return setState(UIGestureRecognizerStateFailed);
    }
    UIPanGestureRecognizer::touchesBegan(touches, event);
}

void UIScreenEdgePanGestureRecognizer::touchesMoved(NSSet* touches, UIEvent* event)
{
    UIPanGestureRecognizer::touchesMoved(touches, event);
    // Moved far enough, but not away from the edge: no edge pan.
    CGPoint t = windowTranslation();
    if (state() == UIGestureRecognizerStatePossible && std::hypot(t.x, t.y) > kUIPanHysteresis)
        setState(UIGestureRecognizerStateFailed);
}

bool UIScreenEdgePanGestureRecognizer::shouldBeginWithTranslation(CGPoint t) const
{
    if (!UIPanGestureRecognizer::shouldBeginWithTranslation(t))
        return false;
    // Away from a start edge, more than along it.
    return ((m_startEdges & UIRectEdgeLeft) && t.x > std::abs(t.y)) || ((m_startEdges & UIRectEdgeRight) && -t.x > std::abs(t.y))
        || ((m_startEdges & UIRectEdgeTop) && t.y > std::abs(t.x)) || ((m_startEdges & UIRectEdgeBottom) && -t.y > std::abs(t.x));
}

void UIScreenEdgePanGestureRecognizer::reset()
{
    UIPanGestureRecognizer::reset();
    m_startEdges = UIRectEdgeNone;
}
