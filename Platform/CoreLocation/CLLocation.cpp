#include <CoreLocation/CLLocation.h>

#include <Foundation/NSDate.h>

#include <algorithm>
#include <cmath>
#include <numbers>

OBJC_REGISTER_CLASS(CLLocation)

namespace {

// WGS 84.
constexpr double kSemiMajorAxis = 6378137.0;
constexpr double kFlattening = 1 / 298.257223563;
constexpr double kSemiMinorAxis = kSemiMajorAxis * (1 - kFlattening);
// The mean radius (IUGG), for the one case the ellipsoid solution misses.
constexpr double kMeanRadius = 6371008.8;

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180;
}

double greatCircleDistance(double latitude1, double longitude1, double latitude2, double longitude2)
{
    double sinHalfLatitude = std::sin((latitude2 - latitude1) / 2);
    double sinHalfLongitude = std::sin((longitude2 - longitude1) / 2);
    double h = sinHalfLatitude * sinHalfLatitude + std::cos(latitude1) * std::cos(latitude2) * sinHalfLongitude * sinHalfLongitude;
    return 2 * kMeanRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

// Vincenty's inverse solution. It does not converge for nearly antipodal
// points; those get the great-circle distance, which is within 0.5% there.
double ellipsoidDistance(CLLocationCoordinate2D from, CLLocationCoordinate2D to)
{
    double latitude1 = radians(from.latitude);
    double latitude2 = radians(to.latitude);
    // The short way round: across the date line 179.5 and -179.5 are one
    // degree apart.
    double longitudeDifference = std::remainder(radians(to.longitude - from.longitude), 2 * std::numbers::pi);
    double u1 = std::atan((1 - kFlattening) * std::tan(latitude1));
    double u2 = std::atan((1 - kFlattening) * std::tan(latitude2));
    double sinU1 = std::sin(u1), cosU1 = std::cos(u1);
    double sinU2 = std::sin(u2), cosU2 = std::cos(u2);

    double lambda = longitudeDifference;
    double sinSigma = 0, cosSigma = 0, sigma = 0, cosSquaredAlpha = 0, cos2SigmaM = 0;
    for (int iteration = 0; iteration < 200; ++iteration) {
        double sinLambda = std::sin(lambda), cosLambda = std::cos(lambda);
        double a = cosU2 * sinLambda;
        double b = cosU1 * sinU2 - sinU1 * cosU2 * cosLambda;
        sinSigma = std::sqrt(a * a + b * b);
        if (!sinSigma)
            return 0; // the same point
        cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosLambda;
        sigma = std::atan2(sinSigma, cosSigma);
        double sinAlpha = cosU1 * cosU2 * sinLambda / sinSigma;
        cosSquaredAlpha = 1 - sinAlpha * sinAlpha;
        // On the equator cos²α is 0 and the term drops out.
        cos2SigmaM = cosSquaredAlpha ? cosSigma - 2 * sinU1 * sinU2 / cosSquaredAlpha : 0;
        double c = kFlattening / 16 * cosSquaredAlpha * (4 + kFlattening * (4 - 3 * cosSquaredAlpha));
        double previous = lambda;
        lambda = longitudeDifference + (1 - c) * kFlattening * sinAlpha * (sigma + c * sinSigma * (cos2SigmaM + c * cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)));
        if (std::fabs(lambda) > std::numbers::pi)
            break;
        if (std::fabs(lambda - previous) < 1e-12) {
            double uSquared = cosSquaredAlpha * (kSemiMajorAxis * kSemiMajorAxis - kSemiMinorAxis * kSemiMinorAxis) / (kSemiMinorAxis * kSemiMinorAxis);
            double bigA = 1 + uSquared / 16384 * (4096 + uSquared * (-768 + uSquared * (320 - 175 * uSquared)));
            double bigB = uSquared / 1024 * (256 + uSquared * (-128 + uSquared * (74 - 47 * uSquared)));
            double deltaSigma = bigB * sinSigma * (cos2SigmaM + bigB / 4 * (cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM) - bigB / 6 * cos2SigmaM * (-3 + 4 * sinSigma * sinSigma) * (-3 + 4 * cos2SigmaM * cos2SigmaM)));
            return kSemiMinorAxis * bigA * (sigma - deltaSigma);
        }
    }
    return greatCircleDistance(latitude1, radians(from.longitude), latitude2, radians(to.longitude));
}

} // namespace

bool CLLocationCoordinate2DIsValid(CLLocationCoordinate2D coordinate)
{
    return coordinate.latitude >= -90 && coordinate.latitude <= 90 && coordinate.longitude >= -180 && coordinate.longitude <= 180;
}

CLLocation::CLLocation(CLLocationDegrees latitude, CLLocationDegrees longitude)
    : CLLocation({ latitude, longitude }, 0, 0, -1, NSDate::date().get())
{
}

CLLocation::CLLocation(CLLocationCoordinate2D coordinate, CLLocationDistance altitude, CLLocationAccuracy horizontalAccuracy,
    CLLocationAccuracy verticalAccuracy, NSDate* timestamp)
    : m_coordinate(coordinate)
    , m_altitude(altitude)
    , m_horizontalAccuracy(horizontalAccuracy)
    , m_verticalAccuracy(verticalAccuracy)
    , m_timestamp(timestamp)
{
}

CLLocation::~CLLocation() = default;

CLLocationDistance CLLocation::distanceFromLocation(const CLLocation* location) const
{
    if (!location || !CLLocationCoordinate2DIsValid(m_coordinate) || !CLLocationCoordinate2DIsValid(location->m_coordinate))
        return -1;
    return ellipsoidDistance(m_coordinate, location->m_coordinate);
}
