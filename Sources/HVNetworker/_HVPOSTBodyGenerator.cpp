// _HVPOSTBodyGenerator.cpp
#include <HVNetworker/_HVPOSTBodyGenerator.h>

#include <HVNetworker/_HVMultipartFormGenerator.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVQueryString.h>
#include <HVBase/NSData+HVBase.h>

#include <Foundation/NSData.h>
#include <Foundation/NSURLRequest.h>

Ref<NSData> HVGeneratePOSTBody(NSDictionary* parameters, NSMutableURLRequest* URLRequest, const Id<HVRequest>& request)
{
    Id<HVCompressiblePOSTRequest> compressible(request.object());
    bool compress = compressible && compressible->shouldCompressHTTPPostBody();
    Id<HVURLRequestGeneration> generation(request.object());
    bool simple = generation && generation->forceSimpleFormContentType();
    if (compress || simple) {
        Ref<NSString> form = HVFormURLEncodedStringFromDictionary(parameters);
        std::string text = form ? form->utf8() : std::string();
        Ref<NSData> data = NSData::dataWithBytes(text.data(), text.size());
        URLRequest->setValueForHTTPHeaderField(NSSTR("application/x-www-form-urlencoded"), NSSTR("Content-Type"));
        if (!compress)
            return data;
        if (compressible->compressionMethod() != 0) {
            HVFailAssert("Unsupported compression method!");
            return nullptr;
        }
        Ref<NSData> compressed = hv::newDataByCompressingWithGZIP(data.get());
        if (compressed)
            URLRequest->setValueForHTTPHeaderField(compressible->compressedContentEncodingHeaderFieldValue(), NSSTR("Content-Encoding"));
        return compressed;
    }
    Ref<_HVMultipartFormGenerator> generator = make<_HVMultipartFormGenerator>();
    URLRequest->setValueForHTTPHeaderField(generator->contentTypeHeaderFieldValue().get(), NSSTR("Content-Type"));
    bool gzipData = compressible && compressible->shouldCompressNSDataInMultipartForm();
    return generator->createDataBodyWithParameters(parameters, gzipData);
}
