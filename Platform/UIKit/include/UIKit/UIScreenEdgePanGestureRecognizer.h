// UIScreenEdgePanGestureRecognizer.h: a pan that starts within 20 points
// of one of the window's `edges` and moves away from that edge (more away
// from it than along it); any other start fails.
#pragma once

#include <UIKit/UIPanGestureRecognizer.h>

enum UIRectEdge : NSUInteger {
    UIRectEdgeNone = 0,
    UIRectEdgeTop = 1 << 0,
    UIRectEdgeLeft = 1 << 1,
    UIRectEdgeBottom = 1 << 2,
    UIRectEdgeRight = 1 << 3,
    UIRectEdgeAll = UIRectEdgeTop | UIRectEdgeLeft | UIRectEdgeBottom | UIRectEdgeRight,
};

class UIScreenEdgePanGestureRecognizer : public UIPanGestureRecognizer {
    OBJC_CLASS(UIScreenEdgePanGestureRecognizer, UIPanGestureRecognizer)
public:
    UIScreenEdgePanGestureRecognizer() = default;
    UIScreenEdgePanGestureRecognizer(NSObject* target, SEL action) : UIPanGestureRecognizer(target, action) { }

    NSUInteger edges() const { return m_edges; }
    void setEdges(NSUInteger edges) { m_edges = edges; }

    void touchesBegan(NSSet* touches, UIEvent* event) override;
    void touchesMoved(NSSet* touches, UIEvent* event) override;
    void reset() override;

protected:
    bool shouldBeginWithTranslation(CGPoint windowTranslation) const override;

private:
    NSUInteger m_edges { UIRectEdgeNone };
    // The edges the touch started near.
    NSUInteger m_startEdges { UIRectEdgeNone };
};
