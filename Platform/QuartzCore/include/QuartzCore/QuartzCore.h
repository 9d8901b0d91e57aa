// QuartzCore.h: the whole stand-in.
#pragma once

#include <QuartzCore/CAAnimation.h>
#include <QuartzCore/CAAnimationGroup.h>
#include <QuartzCore/CABase.h>
#include <QuartzCore/CABasicAnimation.h>
#include <QuartzCore/CADisplayLink.h>
#include <QuartzCore/CAGradientLayer.h>
#include <QuartzCore/CAKeyframeAnimation.h>
#include <QuartzCore/CALayer.h>
#include <QuartzCore/CALayerRenderer.h>
#include <QuartzCore/CAMediaTiming.h>
#include <QuartzCore/CAMediaTimingFunction.h>
#include <QuartzCore/CAPropertyAnimation.h>
#include <QuartzCore/CAShapeLayer.h>
#include <QuartzCore/CATransaction.h>
#include <QuartzCore/CATransform3D.h>
#include <QuartzCore/CATransition.h>
