#include <QuartzCore/CATransition.h>

#include <QuartzCore/CALayerRenderer.h>

#include <Foundation/NSString.h>

#include <algorithm>

NSString* const kCATransitionFade = NSString::constantString("fade");
NSString* const kCATransitionMoveIn = NSString::constantString("moveIn");
NSString* const kCATransitionPush = NSString::constantString("push");
NSString* const kCATransitionReveal = NSString::constantString("reveal");
NSString* const kCATransitionFromRight = NSString::constantString("fromRight");
NSString* const kCATransitionFromLeft = NSString::constantString("fromLeft");
NSString* const kCATransitionFromTop = NSString::constantString("fromTop");
NSString* const kCATransitionFromBottom = NSString::constantString("fromBottom");
NSString* const kCATransition = NSString::constantString("transition");

OBJC_REGISTER_CLASS(CATransition)

void CATransition::copyValuesTo(CAAnimation* copy) const
{
    CAAnimation::copyValuesTo(copy);
    auto* transition = cast<CATransition>(copy);
    transition->m_type = m_type;
    transition->m_subtype = m_subtype;
    transition->m_startProgress = m_startProgress;
    transition->m_endProgress = m_endProgress;
    transition->m_snapshot = m_snapshot;
}

void CATransition::prepareForLayer(CALayer* layer, NSString*)
{
    // The picture at the scale the layer draws at, at least 1.
    CGFloat scale = std::max<CGFloat>(1, layer->contentsScale());
    m_snapshot = CALayerRenderer::createImage(layer, scale, CALayerRenderer::Tree::Presentation);
}

void CATransition::applyFraction(CALayer* presentation, const CALayer*, double fraction, CFTimeInterval, double) const
{
    auto state = std::make_unique<CALayerTransitionState>();
    state->type = m_type ? m_type : Ref<NSString>(kCATransitionFade);
    state->subtype = m_subtype;
    state->progress = std::clamp(m_startProgress + (m_endProgress - m_startProgress) * fraction, 0.0, 1.0);
    state->snapshot = m_snapshot;
    presentation->setTransitionState(std::move(state));
}
