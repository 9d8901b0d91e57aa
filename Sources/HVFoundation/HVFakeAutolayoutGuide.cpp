#include <HVFoundation/HVFakeAutolayoutGuide.h>

OBJC_REGISTER_CLASS(HVFakeAutolayoutGuide,
    .properties = { OBJC_PROPERTY_ENTRY(HVFakeAutolayoutGuide, length) })

HVFakeAutolayoutGuide* HVFakeAutolayoutGuide::zeroLengthGuide()
{
    static HVFakeAutolayoutGuide* const guide = make<HVFakeAutolayoutGuide>(0).leakRef();
    return guide;
}

HVFakeAutolayoutGuide* HVFakeAutolayoutGuide::duskenNavigationBarHeightGuide()
{
    static HVFakeAutolayoutGuide* const guide = make<HVFakeAutolayoutGuide>(50).leakRef();
    return guide;
}

HVFakeAutolayoutGuide* HVFakeAutolayoutGuide::standardNavControllerLengthGuide()
{
    static HVFakeAutolayoutGuide* const guide = make<HVFakeAutolayoutGuide>(44).leakRef();
    return guide;
}
