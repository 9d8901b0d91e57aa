// CLLocation.h: a position on the earth (WGS 84) with its accuracy and the
// time it was measured. Immutable; any thread.
#pragma once

#include <ObjC/NSObject.h>

class NSDate;

using CLLocationDegrees = double;
using CLLocationDistance = double;
using CLLocationAccuracy = double;

struct CLLocationCoordinate2D {
    CLLocationDegrees latitude { 0 };
    CLLocationDegrees longitude { 0 };
};

inline constexpr CLLocationCoordinate2D kCLLocationCoordinate2DInvalid { -180, -180 };

inline CLLocationCoordinate2D CLLocationCoordinate2DMake(CLLocationDegrees latitude, CLLocationDegrees longitude)
{
    return { latitude, longitude };
}

// Latitude within [-90, 90] and longitude within [-180, 180].
bool CLLocationCoordinate2DIsValid(CLLocationCoordinate2D coordinate);

class CLLocation : public NSObject {
    OBJC_CLASS(CLLocation, NSObject)
public:
    // initWithLatitude:longitude: altitude 0, horizontal accuracy 0,
    // vertical accuracy -1 (no altitude), measured now.
    CLLocation(CLLocationDegrees latitude, CLLocationDegrees longitude);
    // initWithCoordinate:altitude:horizontalAccuracy:verticalAccuracy:timestamp:
    // A negative accuracy marks the coordinate (or the altitude) as unknown.
    CLLocation(CLLocationCoordinate2D coordinate, CLLocationDistance altitude, CLLocationAccuracy horizontalAccuracy,
        CLLocationAccuracy verticalAccuracy, NSDate* timestamp);
    ~CLLocation() override;

    CLLocationCoordinate2D coordinate() const { return m_coordinate; }
    CLLocationDistance altitude() const { return m_altitude; }
    CLLocationAccuracy horizontalAccuracy() const { return m_horizontalAccuracy; }
    CLLocationAccuracy verticalAccuracy() const { return m_verticalAccuracy; }
    NSDate* timestamp() const { return m_timestamp.get(); }

    // The length in meters of the shortest path between the two
    // coordinates on the WGS 84 ellipsoid (Vincenty's inverse solution,
    // good to a millimetre; altitudes are ignored). -1 when either
    // coordinate is invalid or the location is null.
    CLLocationDistance distanceFromLocation(const CLLocation* location) const;

private:
    CLLocationCoordinate2D m_coordinate;
    CLLocationDistance m_altitude { 0 };
    CLLocationAccuracy m_horizontalAccuracy { 0 };
    CLLocationAccuracy m_verticalAccuracy { -1 };
    Ref<NSDate> m_timestamp;
};
