// QuartzCore.h: the whole stand-in.
#pragma once

#include <QuartzCore/CABase.h>
#include <QuartzCore/CALayer.h>
#include <QuartzCore/CALayerRenderer.h>
#include <QuartzCore/CATransaction.h>
#include <QuartzCore/CATransform3D.h>
