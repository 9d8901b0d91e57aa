// expect: a protocol derives from the protocols its OBJC_PROTOCOL names
#include <ObjC/NSObject.h>

class CFMoving {
    OBJC_PROTOCOL(CFMoving)
public:
    virtual ~CFMoving() = default;
};

#ifdef FAULT
class CFDriving {
#else
class CFDriving : public CFMoving {
#endif
    OBJC_PROTOCOL(CFDriving, CFMoving)
};

const Protocol* driving()
{
    return CFDriving::protocolObject();
}
