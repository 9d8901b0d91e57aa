// Files, property lists, user defaults and bundles, on real files in the
// test's container.
#include "ServiceTestSupport.h"

#include <Foundation/NSBundle.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSException.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSPropertyListSerialization.h>
#include <Foundation/NSUserDefaults.h>
#include <Testing/ApplicationContainer.h>

#include <cmath>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace ServiceTests;

namespace {

std::string container()
{
    return Testing::applicationContainerPath();
}

void writeFile(const std::string& path, std::string_view contents)
{
    size_t slash = path.find_last_of('/');
    NSFileManager::defaultManager()->createDirectoryAtPath(ns(path.substr(0, slash)), true, nullptr, nullptr);
    std::ofstream(path, std::ios::binary) << contents;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string utf16LittleEndianWithBOM(const std::u16string& text)
{
    std::string bytes = "\xff\xfe";
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xff));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

Ref<NSData> dataOf(std::string_view text)
{
    return NSData::dataWithBytes(text.data(), static_cast<NSUInteger>(text.size()));
}

bool raisesInvalidArgument(const std::function<void()>& body, std::string* reason = nullptr)
{
    try {
        body();
    } catch (const ObjCException& e) {
        if (reason)
            *reason = str(e.exception()->reason());
        return e.exception()->name()->isEqualToString(NSInvalidArgumentException);
    }
    return false;
}

NSInteger underlyingPOSIXCode(NSError* error)
{
    auto* underlying = dyn_cast<NSError>(error->userInfo()->objectForKey(NSUnderlyingErrorKey));
    return underlying && underlying->domain()->isEqualToString(NSPOSIXErrorDomain) ? underlying->code() : -1;
}

}

// MARK: - NSFileManager

TEST(ServiceFileManager, CreatesAndListsDirectoriesAndFiles)
{
    NSFileManager* files = NSFileManager::defaultManager();
    std::string root = container() + "/Documents/tree";
    Ref<NSError> error = NSError::errorWithDomain(NSCocoaErrorDomain, 1, nullptr);
    EXPECT_TRUE(files->createDirectoryAtPath(ns(root + "/a/b"), true, nullptr, &error));
    EXPECT_FALSE(error);
    EXPECT_TRUE(files->createDirectoryAtPath(ns(root + "/a/b"), true, nullptr, &error));

    EXPECT_TRUE(files->createFileAtPath(ns(root + "/zeta.txt"), dataOf("zeta"), nullptr));
    EXPECT_TRUE(files->createFileAtPath(ns(root + "/alpha.txt"), nullptr, nullptr));
    EXPECT_TRUE(files->createFileAtPath(ns(root + "/alpha.txt"), dataOf("replaced"), nullptr));
    EXPECT_EQ(readFile(root + "/alpha.txt"), "replaced");
    EXPECT_EQ(stdStrings(files->contentsOfDirectoryAtPath(ns(root), &error)), (std::vector<std::string> { "a", "alpha.txt", "zeta.txt" }));

    bool isDirectory = false;
    EXPECT_TRUE(files->fileExistsAtPath(ns(root + "/a"), &isDirectory));
    EXPECT_TRUE(isDirectory);
    EXPECT_TRUE(files->fileExistsAtPath(ns(root + "/zeta.txt"), &isDirectory));
    EXPECT_FALSE(isDirectory);
    EXPECT_FALSE(files->fileExistsAtPath(ns(root + "/missing")));
    EXPECT_FALSE(files->fileExistsAtPath(nullptr));
    EXPECT_TRUE(files->isReadableFileAtPath(ns(root + "/zeta.txt")));
    EXPECT_TRUE(files->isWritableFileAtPath(ns(root + "/zeta.txt")));
    EXPECT_FALSE(files->isExecutableFileAtPath(ns(root + "/zeta.txt")));
    EXPECT_TRUE(files->isDeletableFileAtPath(ns(root + "/zeta.txt")));

    Ref<NSData> contents = files->contentsAtPath(ns(root + "/zeta.txt"));
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->view(), "zeta");
    EXPECT_FALSE(files->contentsAtPath(ns(root + "/missing")));
    EXPECT_FALSE(files->contentsAtPath(ns(root)));

    Ref<NSDictionary> attributes = files->attributesOfItemAtPath(ns(root + "/zeta.txt"), &error);
    ASSERT_TRUE(attributes);
    EXPECT_EQ(dyn_cast<NSNumber>(attributes->objectForKey(NSFileSize))->unsignedLongLongValue(), 4u);
    EXPECT_TRUE(dyn_cast<NSString>(attributes->objectForKey(NSFileType))->isEqualToString(NSFileTypeRegular));
    EXPECT_LT(std::fabs(dyn_cast<NSDate>(attributes->objectForKey(NSFileModificationDate))->timeIntervalSinceNow()), 60.0);
    Ref<NSDictionary> directoryAttributes = files->attributesOfItemAtPath(ns(root + "/a"), nullptr);
    EXPECT_TRUE(dyn_cast<NSString>(directoryAttributes->objectForKey(NSFileType))->isEqualToString(NSFileTypeDirectory));

    Ref<NSMutableDictionary> wanted = make<NSMutableDictionary>();
    wanted->setObject(NSNumber::numberWithShort(0600), NSFilePosixPermissions);
    wanted->setObject(NSDate::dateWithTimeIntervalSince1970(1000000000), NSFileModificationDate);
    EXPECT_TRUE(files->createFileAtPath(ns(root + "/private"), dataOf("x"), wanted));
    Ref<NSDictionary> applied = files->attributesOfItemAtPath(ns(root + "/private"), nullptr);
    EXPECT_EQ(dyn_cast<NSNumber>(applied->objectForKey(NSFilePosixPermissions))->intValue(), 0600);
    EXPECT_EQ(dyn_cast<NSDate>(applied->objectForKey(NSFileModificationDate))->timeIntervalSince1970(), 1000000000.0);
}

TEST(ServiceFileManager, FailuresGiveFoundationCodesWithThePOSIXErrorBeneath)
{
    NSFileManager* files = NSFileManager::defaultManager();
    std::string root = container() + "/Documents";
    writeFile(root + "/file", "x");
    writeFile(root + "/other", "y");
    struct Case {
        const char* what;
        std::function<bool(Ref<NSError>*)> operation;
        NSInteger code;
        int posix;
        std::string path;
    } cases[] = {
        { "directory without parents", [&](Ref<NSError>* e) { return files->createDirectoryAtPath(ns(root + "/x/y"), false, nullptr, e); }, NSFileNoSuchFileError, ENOENT, root + "/x/y" },
        { "directory exists", [&](Ref<NSError>* e) { return files->createDirectoryAtPath(ns(root), false, nullptr, e); }, NSFileWriteFileExistsError, EEXIST, root },
        { "directory over a file", [&](Ref<NSError>* e) { return files->createDirectoryAtPath(ns(root + "/file"), true, nullptr, e); }, NSFileWriteFileExistsError, EEXIST, root + "/file" },
        { "list missing", [&](Ref<NSError>* e) { return !!files->contentsOfDirectoryAtPath(ns(root + "/missing"), e); }, NSFileReadNoSuchFileError, ENOENT, root + "/missing" },
        { "list a file", [&](Ref<NSError>* e) { return !!files->contentsOfDirectoryAtPath(ns(root + "/file"), e); }, NSFileReadNoSuchFileError, ENOTDIR, root + "/file" },
        { "remove missing", [&](Ref<NSError>* e) { return files->removeItemAtPath(ns(root + "/missing"), e); }, NSFileNoSuchFileError, ENOENT, root + "/missing" },
        { "move missing", [&](Ref<NSError>* e) { return files->moveItemAtPath(ns(root + "/missing"), ns(root + "/new"), e); }, NSFileNoSuchFileError, ENOENT, root + "/missing" },
        { "move onto existing", [&](Ref<NSError>* e) { return files->moveItemAtPath(ns(root + "/file"), ns(root + "/other"), e); }, NSFileWriteFileExistsError, EEXIST, root + "/other" },
        { "copy missing", [&](Ref<NSError>* e) { return files->copyItemAtPath(ns(root + "/missing"), ns(root + "/new"), e); }, NSFileReadNoSuchFileError, ENOENT, root + "/missing" },
        { "copy onto existing", [&](Ref<NSError>* e) { return files->copyItemAtPath(ns(root + "/file"), ns(root + "/other"), e); }, NSFileWriteFileExistsError, EEXIST, root + "/other" },
        { "attributes missing", [&](Ref<NSError>* e) { return !!files->attributesOfItemAtPath(ns(root + "/missing"), e); }, NSFileReadNoSuchFileError, ENOENT, root + "/missing" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<NSError> error;
        EXPECT_FALSE(c.operation(&error));
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->domain()->isEqualToString(NSCocoaErrorDomain));
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(underlyingPOSIXCode(error), c.posix);
        EXPECT_EQ(str(dyn_cast<NSString>(error->userInfo()->objectForKey(NSFilePathErrorKey))), c.path);
        EXPECT_FALSE(c.operation(nullptr));
    }
    EXPECT_EQ(readFile(root + "/other"), "y");
}

TEST(ServiceFileManager, MovesCopiesAndRemovesTrees)
{
    NSFileManager* files = NSFileManager::defaultManager();
    std::string root = container() + "/Documents";
    writeFile(root + "/tree/a.txt", "A");
    writeFile(root + "/tree/sub/b.txt", "B");
    ASSERT_EQ(symlink("a.txt", (root + "/tree/link").c_str()), 0);

    Ref<NSError> error;
    ASSERT_TRUE(files->copyItemAtPath(ns(root + "/tree"), ns(root + "/copy"), &error)) << str(error ? error->description() : nullptr);
    EXPECT_EQ(readFile(root + "/copy/sub/b.txt"), "B");
    Ref<NSDictionary> link = files->attributesOfItemAtPath(ns(root + "/copy/link"), nullptr);
    EXPECT_TRUE(dyn_cast<NSString>(link->objectForKey(NSFileType))->isEqualToString(NSFileTypeSymbolicLink));
    EXPECT_EQ(readFile(root + "/copy/link"), "A");

    ASSERT_TRUE(files->moveItemAtPath(ns(root + "/copy"), ns(root + "/moved"), &error));
    EXPECT_FALSE(files->fileExistsAtPath(ns(root + "/copy")));
    EXPECT_EQ(readFile(root + "/moved/a.txt"), "A");

    ASSERT_TRUE(files->removeItemAtPath(ns(root + "/moved"), &error));
    EXPECT_FALSE(files->fileExistsAtPath(ns(root + "/moved")));
    // Removing a link removes the link, not what it points to.
    ASSERT_TRUE(files->removeItemAtPath(ns(root + "/tree/link"), &error));
    EXPECT_EQ(readFile(root + "/tree/a.txt"), "A");
}

// MARK: - NSPropertyListSerialization

TEST(ServicePropertyList, XMLRoundTripKeepsEveryKind)
{
    Ref<NSMutableDictionary> root = make<NSMutableDictionary>();
    root->setObject(NSSTR("a <b> & \"c\" — ☃ 😀"), NSSTR("text"));
    root->setObject(NSString::string(), NSSTR("empty"));
    root->setObject(NSNumber::numberWithInt(-42), NSSTR("int"));
    root->setObject(NSNumber::numberWithLongLong(9007199254740993ll), NSSTR("long"));
    root->setObject(NSNumber::numberWithUnsignedLongLong(18446744073709551615ull), NSSTR("unsigned"));
    root->setObject(NSNumber::numberWithDouble(0.1), NSSTR("real"));
    root->setObject(NSNumber::numberWithBool(true), NSSTR("yes"));
    root->setObject(NSNumber::numberWithBool(false), NSSTR("no"));
    root->setObject(NSDate::dateWithTimeIntervalSinceReferenceDate(410000000), NSSTR("date"));
    const uint8_t bytes[] = { 0, 1, 2, 0xfe, 0xff };
    root->setObject(NSData::dataWithBytes(bytes, sizeof bytes), NSSTR("data"));
    root->setObject(NSArray::arrayWithObjects({ NSSTR("x"), NSArray::array().get(), NSDictionary::dictionary().get() }), NSSTR("array"));
    root->setObject(NSDictionary::dictionaryWithObject(NSSTR("deep"), NSSTR("inner")), NSSTR("dict"));

    Ref<NSError> error;
    Ref<NSData> data = NSPropertyListSerialization::dataWithPropertyList(root, NSPropertyListXMLFormat_v1_0, 0, &error);
    ASSERT_TRUE(data) << str(error ? error->description() : nullptr);
    std::string xml(data->view());
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n\t<key>array</key>", 0), 0u) << xml;
    EXPECT_NE(xml.find("<string>a &lt;b&gt; &amp; \"c\" — ☃ 😀</string>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<date>2013-12-29T08:53:20Z</date>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<real>0.1</real>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<array/>"), std::string::npos) << xml;

    NSPropertyListFormat format {};
    Ref<NSObject> read = NSPropertyListSerialization::propertyListWithData(data, NSPropertyListImmutable, &format, &error);
    ASSERT_TRUE(read) << str(error ? error->description() : nullptr);
    EXPECT_EQ(format, NSPropertyListXMLFormat_v1_0);
    EXPECT_TRUE(read->isEqual(root)) << str(read->description());
    EXPECT_FALSE(dyn_cast<NSMutableDictionary>(read.get()));
    auto* readDictionary = dyn_cast<NSDictionary>(read.get());
    EXPECT_TRUE(dyn_cast<NSNumber>(readDictionary->objectForKey(NSSTR("yes")))->isBoolean());
    EXPECT_EQ(dyn_cast<NSNumber>(readDictionary->objectForKey(NSSTR("unsigned")))->unsignedLongLongValue(), 18446744073709551615ull);

    Ref<NSObject> mutableRead = NSPropertyListSerialization::propertyListWithData(data, NSPropertyListMutableContainers, nullptr, nullptr);
    EXPECT_TRUE(dyn_cast<NSMutableDictionary>(mutableRead.get()));
    EXPECT_TRUE(dyn_cast<NSMutableArray>(dyn_cast<NSDictionary>(mutableRead.get())->objectForKey(NSSTR("array"))));
}

TEST(ServicePropertyList, XMLWritesWholeStringsOrFails)
{
    using namespace std::string_literals;
    auto roundTrip = [](NSObject* plist, NSPropertyListFormat format, Ref<NSError>* error) -> Ref<NSObject> {
        Ref<NSData> data = NSPropertyListSerialization::dataWithPropertyList(plist, format, 0, error);
        return data ? NSPropertyListSerialization::propertyListWithData(data, NSPropertyListImmutable, nullptr, error) : nullptr;
    };

    // Control characters other than NUL go out as they are, as the platform
    // writes them, and read back.
    Ref<NSString> controls = ns("tab\t cr\r lf\n \x01 \x1b[0m \x7f \x1f end");
    Ref<NSDictionary> plain = NSDictionary::dictionaryWithObject(controls, ns("key \x01\x1b"));
    Ref<NSError> error;
    Ref<NSData> xml = NSPropertyListSerialization::dataWithPropertyList(plain, NSPropertyListXMLFormat_v1_0, 0, &error);
    ASSERT_TRUE(xml) << str(error ? error->description() : nullptr);
    EXPECT_NE(std::string(xml->view()).find("<key>key \x01\x1b</key>\n\t<string>tab\t cr\r lf\n \x01 \x1b[0m \x7f \x1f end</string>"), std::string::npos)
        << xml->view();
    Ref<NSObject> read = roundTrip(plain, NSPropertyListXMLFormat_v1_0, &error);
    EXPECT_TRUE(read && read->isEqual(plain)) << str(error ? error->description() : nullptr);

    // NUL and unpaired surrogates: the binary form keeps the whole string;
    // the XML form cannot hold them and fails rather than cut the string.
    Ref<NSString> nulValue = ns("a\0b"s);
    Ref<NSString> loneSurrogate = make<NSString>(std::u16string { u'a', char16_t(0xd800), u'b' });
    struct Case {
        const char* name;
        Ref<NSObject> plist;
        const char* character;
    } cases[] = {
        { "NUL in a key and a value", NSDictionary::dictionaryWithObject(nulValue, ns("k\0ey"s)), "U+0000 of a key" },
        { "NUL in a value", NSArray::arrayWithObject(nulValue), "U+0000 of a string" },
        { "keys alike up to a NUL", NSDictionary::dictionaryWithKeysAndObjects({ { ns("k\0a"s), NSSTR("1") }, { ns("k\0b"s), NSSTR("2") } }), "U+0000 of a key" },
        { "unpaired surrogate", NSArray::arrayWithObject(loneSurrogate), "U+D800 of a string" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<NSError> failure;
        EXPECT_FALSE(NSPropertyListSerialization::dataWithPropertyList(c.plist, NSPropertyListXMLFormat_v1_0, 0, &failure));
        ASSERT_TRUE(failure);
        EXPECT_TRUE(failure->domain()->isEqualToString(NSCocoaErrorDomain));
        EXPECT_EQ(failure->code(), NSPropertyListWriteStreamError);
        std::string reason = str(dyn_cast<NSString>(failure->userInfo()->objectForKey(NSDebugDescriptionErrorKey)));
        EXPECT_NE(reason.find(c.character), std::string::npos) << reason;

        Ref<NSError> binaryError;
        Ref<NSObject> copy = roundTrip(c.plist, NSPropertyListBinaryFormat_v1_0, &binaryError);
        EXPECT_TRUE(copy && copy->isEqual(c.plist)) << str(binaryError ? binaryError->description() : nullptr);
    }
}

TEST(ServicePropertyList, ReadsWhatOtherWritersProduce)
{
    const char* xml = "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE plist PUBLIC \"-//X//DTD PLIST 1.0//EN\" \"http://example.com/PropertyList-1.0.dtd\">\n"
                      "<plist version=\"1.0\"><!-- a comment -->\n"
                      "<dict><key>a&#x41;&#66;</key><string><![CDATA[<raw>]]>&apos;</string>"
                      "<key>n</key><integer> 0x10 </integer><key>r</key><real>-inf</real>"
                      "<key>t</key><true></true><key>d</key><data>AAEC\n  /w==</data><key>s</key><string/></dict></plist>";
    Ref<NSObject> read = NSPropertyListSerialization::propertyListWithData(dataOf(xml), NSPropertyListImmutable, nullptr, nullptr);
    auto* dictionary = dyn_cast<NSDictionary>(read.get());
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(str(dyn_cast<NSString>(dictionary->objectForKey(NSSTR("aAB")))), "<raw>'");
    EXPECT_EQ(dyn_cast<NSNumber>(dictionary->objectForKey(NSSTR("n")))->intValue(), 16);
    EXPECT_TRUE(std::isinf(dyn_cast<NSNumber>(dictionary->objectForKey(NSSTR("r")))->doubleValue()));
    EXPECT_TRUE(dyn_cast<NSNumber>(dictionary->objectForKey(NSSTR("t")))->boolValue());
    EXPECT_EQ(dyn_cast<NSData>(dictionary->objectForKey(NSSTR("d")))->length(), 4u);
    EXPECT_EQ(str(dyn_cast<NSString>(dictionary->objectForKey(NSSTR("s")))), "");

    // The old text form, as strings files and hand-written lists use it.
    const char* text = "{ name = \"Tr\\u00e9llion\\n\"; list = (a, \"b c\", <0aff>, ); nested = { k = v; }; /* c */ bare = one.two-three; }";
    NSPropertyListFormat format {};
    Ref<NSObject> old = NSPropertyListSerialization::propertyListWithData(dataOf(text), NSPropertyListImmutable, &format, nullptr);
    auto* oldDictionary = dyn_cast<NSDictionary>(old.get());
    ASSERT_TRUE(oldDictionary);
    EXPECT_EQ(format, NSPropertyListOpenStepFormat);
    EXPECT_EQ(str(dyn_cast<NSString>(oldDictionary->objectForKey(NSSTR("name")))), "Tréllion\n");
    auto* list = dyn_cast<NSArray>(oldDictionary->objectForKey(NSSTR("list")));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 3u);
    EXPECT_EQ(dyn_cast<NSData>(list->objectAtIndex(2))->length(), 2u);
    EXPECT_EQ(str(dyn_cast<NSString>(oldDictionary->objectForKey(NSSTR("bare")))), "one.two-three");
}

TEST(ServicePropertyList, ReadsTheBinaryForm)
{
    // { "a" = 1; "b" = (true, "x", 2.5); "u" = "é"; } with one-byte offsets
    // and references.
    std::string bytes = "bplist00";
    std::vector<size_t> offsets;
    auto object = [&](std::initializer_list<uint8_t> content) {
        offsets.push_back(bytes.size());
        for (uint8_t b : content)
            bytes.push_back(static_cast<char>(b));
    };
    object({ 0xD3, 1, 2, 3, 4, 5, 6 }); // 0: dictionary, keys 1..3, values 4..6
    object({ 0x51, 'a' }); // 1
    object({ 0x51, 'b' }); // 2
    object({ 0x51, 'u' }); // 3
    object({ 0x10, 0x01 }); // 4
    object({ 0xA3, 7, 8, 9 }); // 5
    object({ 0x61, 0x00, 0xE9 }); // 6: "é" in UTF-16
    object({ 0x09 }); // 7
    object({ 0x51, 'x' }); // 8
    object({ 0x23, 0x40, 0x04, 0, 0, 0, 0, 0, 0 }); // 9: 2.5
    size_t offsetTable = bytes.size();
    for (size_t offset : offsets)
        bytes.push_back(static_cast<char>(offset));
    std::string trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = static_cast<char>(offsets.size());
    trailer[23] = 0;
    trailer[31] = static_cast<char>(offsetTable);
    std::string good = bytes + trailer;

    NSPropertyListFormat format {};
    Ref<NSError> error;
    Ref<NSObject> read = NSPropertyListSerialization::propertyListWithData(dataOf(good), NSPropertyListImmutable, &format, &error);
    ASSERT_TRUE(read) << str(error ? error->description() : nullptr);
    EXPECT_EQ(format, NSPropertyListBinaryFormat_v1_0);
    EXPECT_EQ(str(read->description()), str(NSDictionary::dictionaryWithKeysAndObjects({
                                                                                           { NSSTR("a"), NSNumber::numberWithInt(1).get() },
                                                                                           { NSSTR("b"), NSArray::arrayWithObjects({ NSNumber::numberWithBool(true).get(), NSSTR("x"), NSNumber::numberWithDouble(2.5).get() }).get() },
                                                                                           { NSSTR("u"), NSSTR("é") },
                                                                                       })
                                                ->description()));

    // Hostile variants: a container holding itself, references and offsets
    // out of range, a count running past the data.
    std::string selfReference = good;
    selfReference[offsets[5] + 1] = 5;
    std::string badReference = good;
    badReference[offsets[5] + 1] = 40;
    std::string badOffset = good;
    badOffset[offsetTable + 4] = static_cast<char>(200);
    std::string longCount = good;
    longCount[offsets[0]] = static_cast<char>(0xDE);
    for (const std::string& hostile : { selfReference, badReference, badOffset, longCount, good.substr(0, good.size() - 1) }) {
        Ref<NSError> failure;
        EXPECT_FALSE(NSPropertyListSerialization::propertyListWithData(dataOf(hostile), NSPropertyListImmutable, nullptr, &failure));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code(), NSPropertyListReadCorruptError);
    }
}

TEST(ServicePropertyList, MalformedInputIsAnErrorNotACrash)
{
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<array>";
    std::string deepText(5000, '(');
    const std::string cases[] = {
        "",
        "<?xml version=\"1.0\"?><plist><dict><key>a</key></dict></plist>",
        "<?xml version=\"1.0\"?><plist><dict><string>a</string><string>b</string></dict></plist>",
        "<?xml version=\"1.0\"?><plist><integer>12x</integer></plist>",
        "<?xml version=\"1.0\"?><plist><string>a &bogus; b</string></plist>",
        "<?xml version=\"1.0\"?><plist><string>unterminated",
        "<?xml version=\"1.0\"?><plist><date>yesterday</date></plist>",
        "<?xml version=\"1.0\"?><plist><widget/></plist>",
        "<?xml version=\"1.0\"?><plist><true/><true/></plist>",
        "<?xml version=\"1.0\"?><plist>" + deep,
        "{ a = b; ",
        "{ a = \"b\" }",
        "\"key\" = \"value\" \"other\"",
        deepText,
        "\xff\xff\xff",
    };
    for (const std::string& input : cases) {
        SCOPED_TRACE(input.substr(0, 60));
        Ref<NSError> error;
        EXPECT_FALSE(NSPropertyListSerialization::propertyListWithData(dataOf(input), NSPropertyListImmutable, nullptr, &error));
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->domain()->isEqualToString(NSCocoaErrorDomain));
        EXPECT_EQ(error->code(), NSPropertyListReadCorruptError);
    }

    Ref<NSError> error;
    Ref<NSArray> withObject = NSArray::arrayWithObject(make<NSObject>());
    EXPECT_FALSE(NSPropertyListSerialization::dataWithPropertyList(withObject, NSPropertyListXMLFormat_v1_0, 0, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSPropertyListWriteStreamError);
    EXPECT_FALSE(NSPropertyListSerialization::propertyListIsValidForFormat(NSDictionary::dictionaryWithObject(NSSTR("v"), NSNumber::numberWithInt(1)), NSPropertyListXMLFormat_v1_0));
    EXPECT_TRUE(NSPropertyListSerialization::propertyListIsValidForFormat(NSSTR("v"), NSPropertyListBinaryFormat_v1_0));
}

// MARK: - NSUserDefaults

namespace {

// A main bundle with an identifier in the container, and fresh defaults.
class ServiceUserDefaults : public testing::Test {
protected:
    void SetUp() override
    {
        std::string bundle = container() + "/Bundle";
        writeFile(bundle + "/Info.plist", "<?xml version=\"1.0\"?><plist><dict><key>CFBundleIdentifier</key><string>com.example.defaults</string></dict></plist>");
        m_environment.set("TRELLION_BUNDLE", bundle.c_str());
        NSUserDefaults::resetStandardUserDefaults();
    }
    void TearDown() override { NSUserDefaults::resetStandardUserDefaults(); }

    std::string preferencesFile() const { return container() + "/Library/Preferences/com.example.defaults.plist"; }

    ScopedEnvironment m_environment;
};

}

TEST_F(ServiceUserDefaults, TypedValuesAndConversions)
{
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    defaults->setInteger(42, NSSTR("int"));
    defaults->setBool(true, NSSTR("bool"));
    defaults->setDouble(2.5, NSSTR("double"));
    defaults->setObject(NSSTR("17"), NSSTR("numericString"));
    defaults->setObject(NSSTR("YES"), NSSTR("yesString"));
    defaults->setObject(NSArray::arrayWithObjects({ NSSTR("a"), NSSTR("b") }), NSSTR("strings"));
    defaults->setObject(NSArray::arrayWithObjects({ NSSTR("a"), NSNumber::numberWithInt(1).get() }), NSSTR("mixed"));
    defaults->setObject(dataOf("bytes"), NSSTR("data"));

    EXPECT_EQ(defaults->integerForKey(NSSTR("int")), 42);
    EXPECT_EQ(str(defaults->stringForKey(NSSTR("int"))), "42");
    EXPECT_TRUE(defaults->boolForKey(NSSTR("bool")));
    EXPECT_EQ(defaults->doubleForKey(NSSTR("double")), 2.5);
    EXPECT_EQ(defaults->floatForKey(NSSTR("double")), 2.5f);
    EXPECT_EQ(defaults->integerForKey(NSSTR("double")), 2);
    EXPECT_EQ(defaults->integerForKey(NSSTR("numericString")), 17);
    EXPECT_TRUE(defaults->boolForKey(NSSTR("yesString")));
    EXPECT_EQ(stdStrings(defaults->stringArrayForKey(NSSTR("strings"))), (std::vector<std::string> { "a", "b" }));
    EXPECT_FALSE(defaults->stringArrayForKey(NSSTR("mixed")));
    EXPECT_TRUE(defaults->arrayForKey(NSSTR("mixed")));
    EXPECT_FALSE(defaults->arrayForKey(NSSTR("int")));
    EXPECT_FALSE(defaults->dictionaryForKey(NSSTR("strings")));
    EXPECT_EQ(defaults->dataForKey(NSSTR("data"))->view(), "bytes");
    EXPECT_FALSE(defaults->stringForKey(NSSTR("data")));
    EXPECT_EQ(defaults->integerForKey(NSSTR("missing")), 0);
    EXPECT_FALSE(defaults->boolForKey(NSSTR("missing")));
    EXPECT_FALSE(defaults->objectForKey(NSSTR("missing")));

    defaults->setObject(nullptr, NSSTR("int"));
    EXPECT_FALSE(defaults->objectForKey(NSSTR("int")));
    defaults->removeObjectForKey(NSSTR("bool"));
    EXPECT_FALSE(defaults->objectForKey(NSSTR("bool")));
}

TEST_F(ServiceUserDefaults, StoresImmutableCopiesOfPropertyListsOnly)
{
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    Ref<NSMutableArray> inner = NSMutableArray::arrayWithObjects({ NSSTR("a") });
    Ref<NSMutableDictionary> value = make<NSMutableDictionary>();
    value->setObject(inner, NSSTR("list"));
    defaults->setObject(value, NSSTR("settings"));
    inner->addObject(NSSTR("b"));
    value->setObject(NSSTR("x"), NSSTR("later"));
    Ref<NSDictionary> stored = defaults->dictionaryForKey(NSSTR("settings"));
    EXPECT_EQ(stored->count(), 1u);
    EXPECT_EQ(dyn_cast<NSArray>(stored->objectForKey(NSSTR("list")))->count(), 1u);
    EXPECT_FALSE(dyn_cast<NSMutableDictionary>(stored.get()));

    std::string reason;
    EXPECT_TRUE(raisesInvalidArgument([&] { defaults->setObject(make<NSObject>(), NSSTR("object")); }, &reason));
    EXPECT_NE(reason.find("Attempt to insert non-property list object"), std::string::npos) << reason;
    EXPECT_NE(reason.find("for key object"), std::string::npos) << reason;
    EXPECT_TRUE(raisesInvalidArgument([&] { defaults->setObject(NSArray::arrayWithObject(make<NSObject>()), NSSTR("nested")); }));
    EXPECT_FALSE(defaults->objectForKey(NSSTR("nested")));
}

TEST_F(ServiceUserDefaults, PersistsTheApplicationDomainButNotRegistrations)
{
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    defaults->registerDefaults(NSDictionary::dictionaryWithKeysAndObjects({
        { NSSTR("volume"), NSNumber::numberWithInt(5).get() },
        { NSSTR("theme"), NSSTR("light") },
    }));
    EXPECT_EQ(defaults->integerForKey(NSSTR("volume")), 5);
    defaults->setObject(NSSTR("dark"), NSSTR("theme"));
    defaults->setObject(NSSTR("ünïcode ✓"), NSSTR("name"));
    EXPECT_EQ(str(defaults->stringForKey(NSSTR("theme"))), "dark");
    EXPECT_TRUE(defaults->synchronize());

    struct stat info;
    ASSERT_EQ(stat(preferencesFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    Ref<NSUserDefaults> fresh = make<NSUserDefaults>();
    EXPECT_EQ(str(fresh->stringForKey(NSSTR("theme"))), "dark");
    EXPECT_EQ(str(fresh->stringForKey(NSSTR("name"))), "ünïcode ✓");
    EXPECT_FALSE(fresh->objectForKey(NSSTR("volume")));

    defaults->removeObjectForKey(NSSTR("theme"));
    EXPECT_EQ(str(defaults->stringForKey(NSSTR("theme"))), "light");
    NSUserDefaults::resetStandardUserDefaults();
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->objectForKey(NSSTR("theme")));
    EXPECT_EQ(str(NSUserDefaults::standardUserDefaults()->stringForKey(NSSTR("name"))), "ünïcode ✓");
}

TEST_F(ServiceUserDefaults, ChangesReachTheFileWithoutSynchronize)
{
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    defaults->setInteger(7, NSSTR("launches"));
    bool written = false;
    for (int i = 0; i < 500 && !written; ++i) {
        written = readFile(preferencesFile()).find("<key>launches</key>") != std::string::npos;
        if (!written)
            usleep(10000);
    }
    EXPECT_TRUE(written);
}

TEST_F(ServiceUserDefaults, SynchronizeTakesInOtherWriters)
{
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_FALSE(defaults->objectForKey(NSSTR("k")));
    Ref<NSUserDefaults> other = make<NSUserDefaults>();
    other->setObject(NSSTR("v"), NSSTR("k"));
    other->synchronize();
    EXPECT_FALSE(defaults->objectForKey(NSSTR("k")));
    defaults->synchronize();
    EXPECT_EQ(str(defaults->stringForKey(NSSTR("k"))), "v");
}

TEST_F(ServiceUserDefaults, PostsDidChange)
{
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    std::vector<NSObject*> senders;
    Ref<NSObject> token = NSNotificationCenter::defaultCenter()->addObserverForName(NSUserDefaultsDidChangeNotification, nullptr, nullptr, [&](NSNotification* n) { senders.push_back(n->object()); });
    defaults->setBool(true, NSSTR("a"));
    defaults->removeObjectForKey(NSSTR("a"));
    defaults->removeObjectForKey(NSSTR("never-set"));
    NSNotificationCenter::defaultCenter()->removeObserver(token);
    EXPECT_EQ(senders, (std::vector<NSObject*> { defaults.get(), defaults.get() }));
}

TEST_F(ServiceUserDefaults, PersistentDomainsByName)
{
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(NSSTR("mine"), NSSTR("own"));
    Ref<NSDictionary> own = defaults->persistentDomainForName(NSSTR("com.example.defaults"));
    ASSERT_TRUE(own);
    EXPECT_EQ(str(dyn_cast<NSString>(own->objectForKey(NSSTR("own")))), "mine");

    EXPECT_FALSE(defaults->persistentDomainForName(NSSTR("com.example.shared")));
    defaults->setPersistentDomain(NSDictionary::dictionaryWithObject(NSSTR("v"), NSSTR("k")), NSSTR("com.example.shared"));
    EXPECT_NE(readFile(container() + "/Library/Preferences/com.example.shared.plist").find("<key>k</key>"), std::string::npos);
    EXPECT_EQ(str(dyn_cast<NSString>(make<NSUserDefaults>()->persistentDomainForName(NSSTR("com.example.shared"))->objectForKey(NSSTR("k")))), "v");
    EXPECT_FALSE(defaults->objectForKey(NSSTR("k")));

    defaults->setPersistentDomain(NSDictionary::dictionaryWithObject(NSSTR("replaced"), NSSTR("own")), NSSTR("com.example.defaults"));
    EXPECT_EQ(str(defaults->stringForKey(NSSTR("own"))), "replaced");

    defaults->removePersistentDomainForName(NSSTR("com.example.shared"));
    EXPECT_FALSE(defaults->persistentDomainForName(NSSTR("com.example.shared")));
    defaults->removePersistentDomainForName(NSSTR("com.example.defaults"));
    EXPECT_FALSE(defaults->objectForKey(NSSTR("own")));
    defaults->synchronize();
    EXPECT_FALSE(make<NSUserDefaults>()->objectForKey(NSSTR("own")));

    // Domain names are file names inside Library/Preferences, nothing else.
    EXPECT_FALSE(defaults->persistentDomainForName(NSSTR("../../Documents/secret")));
    EXPECT_TRUE(raisesInvalidArgument([&] { defaults->setPersistentDomain(NSDictionary::dictionary(), NSSTR("../escape")); }));
    EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(ns(container() + "/Library/escape.plist")));
}

// MARK: - NSBundle

namespace {

// A bundle with English (the development region), French and Base
// localizations.
class ServiceBundle : public testing::Test {
protected:
    void SetUp() override
    {
        m_path = container() + "/Resources/Sample.app";
        writeFile(m_path + "/Info.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                          "<key>CFBundleIdentifier</key><string>com.example.sample</string>"
                                          "<key>CFBundleDevelopmentRegion</key><string>en</string>"
                                          "<key>CFBundleDisplayName</key><string>Sample</string>"
                                          "<key>CFBundleVersion</key><string>1.2</string></dict></plist>");
        writeFile(m_path + "/en.lproj/Localizable.strings", utf16LittleEndianWithBOM(u"/* Greeting */\n\"hello\" = \"Hello\";\n// line comment\n\"quote\" = \"Say \\\"hi\\\"\\n\";\n\"only_en\" = \"English only\";\n"));
        writeFile(m_path + "/fr.lproj/Localizable.strings", "\"hello\" = \"Bonjour\";\n\"unicode\" = \"\\U00e9t\\U00e9\";\n");
        writeFile(m_path + "/fr.lproj/InfoPlist.strings", "CFBundleDisplayName = \"Échantillon\";");
        writeFile(m_path + "/en.lproj/Menu.strings", "\"open\" = \"Open\";");
        writeFile(m_path + "/fr.lproj/icon.png", "fr-icon");
        writeFile(m_path + "/Base.lproj/icon.png", "base-icon");
        writeFile(m_path + "/Base.lproj/Main.storyboardc", "base-only");
        writeFile(m_path + "/icon.png", "root-icon");
        writeFile(m_path + "/data.json", "{}");
        writeFile(m_path + "/Sounds/click.wav", "click");
        m_bundle = NSBundle::bundleWithPath(ns(m_path));
        ASSERT_TRUE(m_bundle);
    }

    std::string localized(const char* key, const char* value = nullptr, const char* table = nullptr)
    {
        return str(m_bundle->localizedStringForKey(ns(key), value ? ns(value) : nullptr, table ? ns(table) : nullptr));
    }
    std::string resource(const char* name, const char* type, const char* directory = nullptr)
    {
        Ref<NSString> path = m_bundle->pathForResource(name ? ns(name) : nullptr, type ? ns(type) : nullptr, directory ? ns(directory) : nullptr);
        if (!path)
            return "(nil)";
        return str(path).substr(m_path.size());
    }

    std::string m_path;
    Ref<NSBundle> m_bundle;
    ScopedLocaleOverrides m_overrides;
};

}

TEST_F(ServiceBundle, InfoDictionaryAndIdentity)
{
    EXPECT_EQ(str(m_bundle->bundleIdentifier()), "com.example.sample");
    EXPECT_EQ(str(m_bundle->developmentLocalization()), "en");
    EXPECT_EQ(str(dyn_cast<NSString>(m_bundle->infoDictionary()->objectForKey(NSSTR("CFBundleVersion")))), "1.2");
    EXPECT_EQ(str(m_bundle->bundlePath()), m_path);
    EXPECT_EQ(NSBundle::bundleWithPath(ns(m_path + "/")), m_bundle.get());
    EXPECT_FALSE(NSBundle::bundleWithPath(ns(m_path + "/missing")));
    EXPECT_FALSE(NSBundle::bundleWithPath(ns(m_path + "/data.json")));
    EXPECT_EQ(stdStrings(m_bundle->localizations()), (std::vector<std::string> { "Base", "en", "fr" }));

    NSLocale::setPreferredLanguagesOverride(strings({ "en" }));
    EXPECT_EQ(str(dyn_cast<NSString>(m_bundle->objectForInfoDictionaryKey(NSSTR("CFBundleDisplayName")).get())), "Sample");
    NSLocale::setPreferredLanguagesOverride(strings({ "fr-CA" }));
    EXPECT_EQ(str(dyn_cast<NSString>(m_bundle->objectForInfoDictionaryKey(NSSTR("CFBundleDisplayName")).get())), "Échantillon");
    EXPECT_EQ(str(dyn_cast<NSString>(m_bundle->objectForInfoDictionaryKey(NSSTR("CFBundleVersion")).get())), "1.2");
}

TEST_F(ServiceBundle, PreferredLocalizationsFollowThePreferredLanguages)
{
    struct Case {
        std::vector<const char*> languages;
        std::vector<std::string> expected;
    } cases[] = {
        { { "fr" }, { "fr" } },
        { { "fr-FR", "en" }, { "fr", "en" } },
        { { "de", "fr" }, { "fr" } },
        { { "de" }, { "en" } },
        { { "en-GB" }, { "en" } },
        { { "Base" }, { "en" } },
    };
    for (const Case& c : cases) {
        Ref<NSMutableArray> languages = make<NSMutableArray>();
        for (const char* language : c.languages)
            languages->addObject(ns(language));
        SCOPED_TRACE(str(languages->description()));
        NSLocale::setPreferredLanguagesOverride(languages);
        EXPECT_EQ(stdStrings(m_bundle->preferredLocalizations()), c.expected);
    }
    EXPECT_EQ(stdStrings(NSBundle::preferredLocalizationsFromArray(strings({ "en", "en-GB", "pt-PT", "pt-BR", "zh-Hans" }), strings({ "pt-BR", "zh-Hans-CN", "en-GB" }))), (std::vector<std::string> { "pt-BR", "zh-Hans", "en-GB" }));
    EXPECT_EQ(stdStrings(NSBundle::preferredLocalizationsFromArray(strings({ "English", "French" }), strings({ "fr" }))), (std::vector<std::string> { "French" }));
}

TEST_F(ServiceBundle, LocalizedStringsFromTheBestTable)
{
    NSLocale::setPreferredLanguagesOverride(strings({ "fr" }));
    EXPECT_EQ(localized("hello"), "Bonjour");
    EXPECT_EQ(localized("unicode"), "été");
    // The French table has no such key: no fall back to English.
    EXPECT_EQ(localized("only_en"), "only_en");
    EXPECT_EQ(localized("only_en", "Fallback"), "Fallback");
    EXPECT_EQ(localized("only_en", ""), "only_en");
    // No French Menu table: the development region's.
    EXPECT_EQ(localized("open", nullptr, "Menu"), "Open");
    EXPECT_EQ(localized("anything", "value", "NoSuchTable"), "value");

    NSLocale::setPreferredLanguagesOverride(strings({ "ja", "en" }));
    EXPECT_EQ(localized("hello"), "Hello");
    EXPECT_EQ(localized("quote"), "Say \"hi\"\n");
    EXPECT_EQ(localized("only_en"), "English only");
    EXPECT_EQ(str(m_bundle->localizedStringForKey(nullptr, NSSTR("v"), nullptr)), "v");
}

TEST_F(ServiceBundle, ResourcesLookInLocalizationsThenBaseThenTheRoot)
{
    NSLocale::setPreferredLanguagesOverride(strings({ "fr" }));
    EXPECT_EQ(resource("icon", "png"), "/fr.lproj/icon.png");
    EXPECT_EQ(resource("icon.png", nullptr), "/fr.lproj/icon.png");
    NSLocale::setPreferredLanguagesOverride(strings({ "en" }));
    EXPECT_EQ(resource("icon", "png"), "/Base.lproj/icon.png");
    EXPECT_EQ(resource("Main", "storyboardc"), "/Base.lproj/Main.storyboardc");
    EXPECT_EQ(resource("data", "json"), "/data.json");
    EXPECT_EQ(resource(nullptr, "json"), "/data.json");
    EXPECT_EQ(resource("click", "wav", "Sounds"), "/Sounds/click.wav");
    EXPECT_EQ(resource("click", "wav"), "(nil)");
    EXPECT_EQ(resource("missing", "png"), "(nil)");
    EXPECT_EQ(resource(nullptr, nullptr), "(nil)");
}

TEST_F(ServiceBundle, MainBundleComesFromTheEnvironment)
{
    NSLocale::setPreferredLanguagesOverride(strings({ "fr" }));
    ScopedEnvironment environment;
    environment.set("TRELLION_BUNDLE", m_path.c_str());
    EXPECT_EQ(NSBundle::mainBundle(), m_bundle.get());
    EXPECT_EQ(str(NSLocalizedString(NSSTR("hello"), NSSTR("greeting"))), "Bonjour");
    EXPECT_EQ(str(NSLocalizedStringFromTable(NSSTR("open"), NSSTR("Menu"), nullptr)), "Open");
    environment.set("TRELLION_BUNDLE", nullptr);
    EXPECT_NE(NSBundle::mainBundle(), m_bundle.get());
    EXPECT_EQ(str(NSLocalizedString(NSSTR("hello"), nullptr)), "hello");
}
