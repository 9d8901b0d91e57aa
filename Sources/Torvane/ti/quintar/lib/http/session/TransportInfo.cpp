#include <ti/quintar/lib/http/session/TransportInfo.h>

#include <cerrno>

namespace halvora::quintar {

bool TransportInfo::initWithSocket(const apache::thrift::async::TAsyncSocket*)
{
    socketRtt = -1;
    socketInfoErrno = EINVAL;
    return true;
}

void TransportInfo::copySetupFields(const TransportInfo& setup)
{
    secure = setup.secure;
    connectionValue = setup.connectionValue;
    sslError = setup.sslError;
    sslSetupTimeMs = setup.sslSetupTimeMs;
    sslSetupBytesRead = setup.sslSetupBytesRead;
    sslVersion = setup.sslVersion;
    sslCipher = setup.sslCipher;
}

} // namespace halvora::quintar
