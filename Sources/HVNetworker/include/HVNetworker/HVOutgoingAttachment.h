// HVOutgoingAttachment.h: a value sent as a file part of a multipart body,
// with its own type and file name. The class registers the class methods
// "mimeType" and "attachmentFilename" (both answering a string); when the
// class does not answer "attachmentFilename", the instance's
// attachmentFilename is used.
#pragma once

#include <ObjC/Id.h>

class NSData;
class NSString;

class HVOutgoingAttachment {
    OBJC_PROTOCOL(HVOutgoingAttachment, NSObjectProtocol)
public:
    virtual ~HVOutgoingAttachment() = default;
    virtual Ref<NSData> attachmentData() const = 0;
    // Optional: the file name when the class has none.
    virtual Ref<NSString> attachmentFilename() const { return nullptr; }
};
OBJC_METHOD_SELECTORS(HVOutgoingAttachment, (attachmentFilename, "attachmentFilename"))
