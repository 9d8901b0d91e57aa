#include <CoreLocation/CLLocation.h>

#include <Foundation/NSDate.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

double degrees(double d, double m, double s)
{
    double value = std::fabs(d) + m / 60 + s / 3600;
    return d < 0 ? -value : value;
}

} // namespace

TEST(CLLocation, DistancesOnTheEllipsoid)
{
    struct Case {
        const char* name;
        CLLocationCoordinate2D from;
        CLLocationCoordinate2D to;
        double meters;
        double tolerance;
    } cases[] = {
        // Vincenty's own worked example.
        { "Flinders Peak to Buninyong", { degrees(-37, 57, 3.72030), degrees(144, 25, 29.52440) }, { degrees(-37, 39, 10.15610), degrees(143, 55, 35.38390) }, 54972.271, 0.001 },
        // One degree of the equator: a·π/180.
        { "along the equator", { 0, 0 }, { 0, 1 }, 111319.491, 0.001 },
        // The quarter meridian of WGS 84.
        { "equator to pole", { 0, 10 }, { 90, 10 }, 10001965.729, 0.001 },
        { "across the date line", { 0, 179.5 }, { 0, -179.5 }, 111319.491, 0.001 },
        { "the same point", { 51.5, -0.12 }, { 51.5, -0.12 }, 0, 0 },
        // Nearly antipodal: the iteration fails, the sphere answers.
        { "nearly antipodal", { 0, 0 }, { 0.5, 179.7 }, 19936000, 100000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<CLLocation> from = make<CLLocation>(c.from.latitude, c.from.longitude);
        Ref<CLLocation> to = make<CLLocation>(c.to.latitude, c.to.longitude);
        EXPECT_NEAR(from->distanceFromLocation(to.get()), c.meters, c.tolerance);
        EXPECT_NEAR(to->distanceFromLocation(from.get()), c.meters, c.tolerance);
    }
}

TEST(CLLocation, InvalidCoordinatesHaveNoDistance)
{
    Ref<CLLocation> london = make<CLLocation>(51.5, -0.12);
    Ref<CLLocation> invalid = make<CLLocation>(kCLLocationCoordinate2DInvalid, 0, -1, -1, NSDate::date().get());
    EXPECT_FALSE(CLLocationCoordinate2DIsValid(kCLLocationCoordinate2DInvalid));
    EXPECT_FALSE(CLLocationCoordinate2DIsValid({ 90.5, 0 }));
    EXPECT_TRUE(CLLocationCoordinate2DIsValid({ -90, 180 }));
    EXPECT_EQ(london->distanceFromLocation(invalid.get()), -1);
    EXPECT_EQ(invalid->distanceFromLocation(london.get()), -1);
    EXPECT_EQ(london->distanceFromLocation(nullptr), -1);
}

TEST(CLLocation, LatitudeLongitudeInitialiserMeasuresNowWithoutAltitude)
{
    Ref<CLLocation> location = make<CLLocation>(48.85, 2.35);
    EXPECT_EQ(location->coordinate().latitude, 48.85);
    EXPECT_EQ(location->coordinate().longitude, 2.35);
    EXPECT_EQ(location->altitude(), 0);
    EXPECT_EQ(location->horizontalAccuracy(), 0);
    EXPECT_LT(location->verticalAccuracy(), 0);
    ASSERT_TRUE(location->timestamp());
    EXPECT_LT(std::fabs(location->timestamp()->timeIntervalSinceNow()), 5);
}
