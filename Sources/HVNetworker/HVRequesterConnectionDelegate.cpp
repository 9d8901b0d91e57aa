// HVRequesterConnectionDelegate.cpp
#include <HVNetworker/HVRequesterConnectionDelegate.h>

OBJC_REGISTER_CLASS(HVRequesterConnectionDelegate)

void HVRequesterConnectionDelegate::connectionDidSendBodyData(NSURLConnection* connection, NSInteger bytesWritten, NSInteger totalBytesWritten,
    NSInteger totalBytesExpectedToWrite)
{
    if (m_forwardee)
        m_forwardee->connectionDidSendBodyData(connection, bytesWritten, totalBytesWritten, totalBytesExpectedToWrite);
}

Ref<NSCachedURLResponse> HVRequesterConnectionDelegate::connectionWillCacheResponse(NSURLConnection* connection, NSCachedURLResponse* cachedResponse)
{
    return m_forwardee ? m_forwardee->connectionWillCacheResponse(connection, cachedResponse) : Ref<NSCachedURLResponse>(cachedResponse);
}

void HVRequesterConnectionDelegate::connectionDidReceiveResponse(NSURLConnection* connection, NSURLResponse* response)
{
    if (m_forwardee)
        m_forwardee->connectionDidReceiveResponse(connection, response);
}

void HVRequesterConnectionDelegate::connectionDidReceiveData(NSURLConnection* connection, NSData* data)
{
    if (m_forwardee)
        m_forwardee->connectionDidReceiveData(connection, data);
}

void HVRequesterConnectionDelegate::connectionDidFailWithError(NSURLConnection* connection, NSError* error)
{
    if (m_forwardee)
        m_forwardee->connectionDidFailWithError(connection, error);
}

void HVRequesterConnectionDelegate::connectionDidFinishLoading(NSURLConnection* connection)
{
    if (m_forwardee)
        m_forwardee->connectionDidFinishLoading(connection);
}
