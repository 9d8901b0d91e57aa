// CAPathFlattening.h: paths as polylines, for following a path (keyframe
// animations) and stroking part of one (shape layers). Private to
// QuartzCore.
#pragma once

#include <CoreGraphics/CGPath.h>

#include <vector>

// One element of a path as a polyline from the point before it to its end
// (curves in `kCAPathCurveSteps` pieces). A move after the first starts a
// new subpath; its piece joins the two points without drawing.
struct CAPathPiece {
    std::vector<CGPoint> points;
    bool isMove { false };
};

inline constexpr int kCAPathCurveSteps = 24;

// The pieces of a path, and the point it starts at (the first move).
std::vector<CAPathPiece> CAFlattenPath(CGPathRef path, CGPoint* start);
double CAPolylineLength(const std::vector<CGPoint>& points);
