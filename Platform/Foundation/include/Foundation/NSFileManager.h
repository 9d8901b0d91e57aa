// NSFileManager.h: files and directories by path.
//
// Failures fill the error slot with an NSCocoaErrorDomain error (the
// NSFileReadNoSuchFileError family) whose user info holds the path
// (NSFilePathErrorKey) and the POSIX error beneath (NSUnderlyingErrorKey).
#pragma once

#include <Foundation/NSPathUtilities.h>

class NSArray;
class NSData;
class NSDictionary;
class NSError;

// Keys of the attribute dictionaries.
extern NSString* const NSFileType;
extern NSString* const NSFileSize;
extern NSString* const NSFileModificationDate;
extern NSString* const NSFileCreationDate;
extern NSString* const NSFilePosixPermissions;
extern NSString* const NSFileReferenceCount;
extern NSString* const NSFileOwnerAccountID;
extern NSString* const NSFileGroupOwnerAccountID;
extern NSString* const NSFileSystemNumber;
extern NSString* const NSFileSystemFileNumber;
// Values of NSFileType.
extern NSString* const NSFileTypeDirectory;
extern NSString* const NSFileTypeRegular;
extern NSString* const NSFileTypeSymbolicLink;
extern NSString* const NSFileTypeSocket;
extern NSString* const NSFileTypeCharacterSpecial;
extern NSString* const NSFileTypeBlockSpecial;
extern NSString* const NSFileTypeUnknown;
// The data-protection attribute and its values. Files here have no
// per-file protection classes: the attribute is accepted and not applied.
extern NSString* const NSFileProtectionKey;
extern NSString* const NSFileProtectionNone;
extern NSString* const NSFileProtectionComplete;
extern NSString* const NSFileProtectionCompleteUnlessOpen;
extern NSString* const NSFileProtectionCompleteUntilFirstUserAuthentication;

// Stateless; the shared manager may be used from any thread.
class NSFileManager : public NSObject {
    OBJC_CLASS(NSFileManager, NSObject)
public:
    NSFileManager() = default;

    static NSFileManager* defaultManager();

    // Symbolic links are followed.
    bool fileExistsAtPath(NSString* path) const;
    bool fileExistsAtPath(NSString* path, bool* isDirectory) const;
    bool isReadableFileAtPath(NSString* path) const;
    bool isWritableFileAtPath(NSString* path) const;
    bool isExecutableFileAtPath(NSString* path) const;
    // True when the parent directory lets the item be removed.
    bool isDeletableFileAtPath(NSString* path) const;

    // An existing directory is success with intermediate directories and an
    // NSFileWriteFileExistsError without. Attributes: NSFilePosixPermissions
    // and NSFileModificationDate are applied, others are ignored.
    bool createDirectoryAtPath(NSString* path, bool withIntermediateDirectories, NSDictionary* attributes, Ref<NSError>* error);
    // Creates or replaces the file with the data (nil: empty), atomically.
    bool createFileAtPath(NSString* path, NSData* data, NSDictionary* attributes);
    // The file's contents, or nil.
    Ref<NSData> contentsAtPath(NSString* path) const;

    // Names of the directory's entries, without "." and "..", sorted (the
    // platform promises no order).
    Ref<NSArray> contentsOfDirectoryAtPath(NSString* path, Ref<NSError>* error) const;
    // Removes a file, a link or a directory with everything inside.
    bool removeItemAtPath(NSString* path, Ref<NSError>* error);
    // Fail with NSFileWriteFileExistsError when the destination exists.
    bool moveItemAtPath(NSString* source, NSString* destination, Ref<NSError>* error);
    bool copyItemAtPath(NSString* source, NSString* destination, Ref<NSError>* error);

    // The item itself (a link is not followed): NSFileType, NSFileSize,
    // NSFileModificationDate, NSFileCreationDate, NSFilePosixPermissions,
    // NSFileReferenceCount, owner, group and file-system numbers.
    Ref<NSDictionary> attributesOfItemAtPath(NSString* path, Ref<NSError>* error) const;
};
