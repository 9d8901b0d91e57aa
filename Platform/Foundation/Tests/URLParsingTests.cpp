// NSURL: strict parsing, components, resolution against a base, file URLs
// and derived URLs.
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSURL.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

Ref<NSURL> url(const char* string)
{
    return NSURL::URLWithString(NSString::stringWithUTF8String(string));
}

std::string joined(NSArray* components)
{
    if (!components)
        return "<nil>";
    return components->componentsJoinedByString(NSSTR("|"))->utf8();
}

}

TEST(URLParsing, RejectsWhatThePlatformRejects)
{
    const char* rejected[] = {
        "",
        "http://example.com/a b",
        "http://example.com/\t",
        "http://example.com/caf\xC3\xA9",
        "http://example.com/?q=a|b",
        "http://example.com/\"quoted\"",
        "http://example.com/<tag>",
        "http://example.com/a\\b",
        "http://example.com/{x}",
        "http://example.com/^",
        "http://example.com/`",
        "http://example.com/%",
        "http://example.com/%4",
        "http://example.com/%zz",
        "http://example.com/#a#b",
        "http://example.com:80a/",
        "http://example.com:99999/",
        "http://[::1/",
        "http://[fe80::g]/",
        "http://a@b@example.com/",
    };
    for (const char* string : rejected) {
        SCOPED_TRACE(string);
        EXPECT_FALSE(url(string));
    }
    EXPECT_FALSE(NSURL::URLWithString(nullptr));
}

TEST(URLParsing, ComponentsOfValidStrings)
{
    struct Case {
        const char* string;
        const char* scheme;
        const char* host;
        int port; // -1: none
        const char* user;
        const char* password;
        const char* path;
        const char* query;
        const char* fragment;
        const char* resourceSpecifier;
    } cases[] = {
        { "http://example.com", "http", "example.com", -1, "<nil>", "<nil>", "", "<nil>", "<nil>", "//example.com" },
        { "https://example.com/", "https", "example.com", -1, "<nil>", "<nil>", "/", "<nil>", "<nil>", "//example.com/" },
        { "https://u%20s:p%40ss@Example.COM:8443/a/b%20c/?x=1&y=%2F#top", "https", "Example.COM", 8443, "u s", "p%40ss",
            "/a/b c", "x=1&y=%2F", "top", "//u%20s:p%40ss@Example.COM:8443/a/b%20c/?x=1&y=%2F#top" },
        { "http://example.com/?", "http", "example.com", -1, "<nil>", "<nil>", "/", "", "<nil>", "//example.com/?" },
        { "http://example.com/#", "http", "example.com", -1, "<nil>", "<nil>", "/", "<nil>", "", "//example.com/#" },
        { "http://example.com:/x", "http", "example.com", -1, "<nil>", "<nil>", "/x", "<nil>", "<nil>", "//example.com:/x" },
        { "http://[::1]:8080/p", "http", "::1", 8080, "<nil>", "<nil>", "/p", "<nil>", "<nil>", "//[::1]:8080/p" },
        { "http://example.com/a?b[]=x&b[]=y", "http", "example.com", -1, "<nil>", "<nil>", "/a", "b[]=x&b[]=y", "<nil>",
            "//example.com/a?b[]=x&b[]=y" },
        { "http://example.com/a%7Cb", "http", "example.com", -1, "<nil>", "<nil>", "/a|b", "<nil>", "<nil>", "//example.com/a%7Cb" },
        { "http://example.com//double//", "http", "example.com", -1, "<nil>", "<nil>", "//double/", "<nil>", "<nil>",
            "//example.com//double//" },
        { "http://example.com/%FF", "http", "example.com", -1, "<nil>", "<nil>", "<nil>", "<nil>", "<nil>", "//example.com/%FF" },
        { "file:///tmp/x.txt", "file", "<nil>", -1, "<nil>", "<nil>", "/tmp/x.txt", "<nil>", "<nil>", "///tmp/x.txt" },
        { "mailto:someone@example.com?subject=hi", "mailto", "<nil>", -1, "<nil>", "<nil>", "<nil>", "<nil>", "<nil>",
            "someone@example.com?subject=hi" },
        { "hv://profile/12?ref=a", "hv", "profile", -1, "<nil>", "<nil>", "/12", "ref=a", "<nil>", "//profile/12?ref=a" },
        { "a/b?c#d", "<nil>", "<nil>", -1, "<nil>", "<nil>", "a/b", "c", "d", "a/b?c#d" },
        { "//host.example/p", "<nil>", "host.example", -1, "<nil>", "<nil>", "/p", "<nil>", "<nil>", "//host.example/p" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.string);
        Ref<NSURL> u = url(c.string);
        ASSERT_TRUE(u);
        EXPECT_EQ(str(u->scheme()), c.scheme);
        EXPECT_EQ(str(u->host()), c.host);
        if (c.port < 0)
            EXPECT_FALSE(u->port());
        else {
            ASSERT_TRUE(u->port());
            EXPECT_EQ(u->port()->intValue(), c.port);
        }
        EXPECT_EQ(str(u->user()), c.user);
        EXPECT_EQ(str(u->password()), c.password);
        EXPECT_EQ(str(u->path()), c.path);
        EXPECT_EQ(str(u->query()), c.query);
        EXPECT_EQ(str(u->fragment()), c.fragment);
        EXPECT_EQ(str(u->resourceSpecifier()), c.resourceSpecifier);
        EXPECT_EQ(str(u->absoluteString()), c.string);
        EXPECT_EQ(str(u->description()), c.string);
        EXPECT_FALSE(u->baseURL());
    }
}

// RFC 3986 section 5.4, normal and abnormal examples.
TEST(URLParsing, ResolvesReferencesAgainstABase)
{
    Ref<NSURL> base = url("http://a/b/c/d;p?q");
    ASSERT_TRUE(base);
    struct Case {
        const char* reference;
        const char* resolved;
    } cases[] = {
        { "g:h", "g:h" },
        { "g", "http://a/b/c/g" },
        { "./g", "http://a/b/c/g" },
        { "g/", "http://a/b/c/g/" },
        { "/g", "http://a/g" },
        { "//g", "http://g" },
        { "?y", "http://a/b/c/d;p?y" },
        { "g?y", "http://a/b/c/g?y" },
        { "#s", "http://a/b/c/d;p?q#s" },
        { "g#s", "http://a/b/c/g#s" },
        { "g?y#s", "http://a/b/c/g?y#s" },
        { ";x", "http://a/b/c/;x" },
        { "g;x", "http://a/b/c/g;x" },
        { "g;x?y#s", "http://a/b/c/g;x?y#s" },
        { "", "http://a/b/c/d;p?q" },
        { ".", "http://a/b/c/" },
        { "./", "http://a/b/c/" },
        { "..", "http://a/b/" },
        { "../", "http://a/b/" },
        { "../g", "http://a/b/g" },
        { "../..", "http://a/" },
        { "../../", "http://a/" },
        { "../../g", "http://a/g" },
        { "../../../g", "http://a/g" },
        { "../../../../g", "http://a/g" },
        { "/./g", "http://a/g" },
        { "/../g", "http://a/g" },
        { "g.", "http://a/b/c/g." },
        { ".g", "http://a/b/c/.g" },
        { "g..", "http://a/b/c/g.." },
        { "..g", "http://a/b/c/..g" },
        { "./../g", "http://a/b/g" },
        { "./g/.", "http://a/b/c/g/" },
        { "g/./h", "http://a/b/c/g/h" },
        { "g/../h", "http://a/b/c/h" },
        { "g;x=1/./y", "http://a/b/c/g;x=1/y" },
        { "g;x=1/../y", "http://a/b/c/y" },
        { "g?y/./x", "http://a/b/c/g?y/./x" },
        { "g?y/../x", "http://a/b/c/g?y/../x" },
        { "g#s/./x", "http://a/b/c/g#s/./x" },
        { "g#s/../x", "http://a/b/c/g#s/../x" },
        { "http:g", "http:g" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        Ref<NSURL> u = NSURL::URLWithString(NSString::stringWithUTF8String(c.reference), base);
        ASSERT_TRUE(u);
        EXPECT_EQ(str(u->absoluteString()), c.resolved);
        EXPECT_EQ(str(u->relativeString()), c.reference);
        EXPECT_EQ(str(u->absoluteURL()->absoluteString()), c.resolved);
        EXPECT_FALSE(u->absoluteURL()->baseURL());
    }

    // A reference keeps its base and answers components from the resolved URL.
    Ref<NSURL> relative = NSURL::URLWithString(NSSTR("../x%20y?k=v"), base);
    EXPECT_EQ(relative->baseURL(), base.get());
    EXPECT_EQ(str(relative->host()), "a");
    EXPECT_EQ(str(relative->path()), "/b/x y");
    EXPECT_EQ(str(relative->relativePath()), "../x y");
    EXPECT_EQ(str(relative->query()), "k=v");
    EXPECT_EQ(str(relative->description()), "../x%20y?k=v -- http://a/b/c/d;p?q");
    // An absolute string drops the base; a bad reference is still nil.
    EXPECT_FALSE(NSURL::URLWithString(NSSTR("https://other/"), base)->baseURL());
    EXPECT_FALSE(NSURL::URLWithString(NSSTR("a b"), base));
}

TEST(URLParsing, PathsAndDerivedURLs)
{
    struct Case {
        const char* string;
        const char* components;
        const char* last;
        const char* extension;
        const char* appended; // + "new item"
        const char* withExtension; // + "gz"
        const char* deleted;
    } cases[] = {
        { "http://h/a/b.txt?q#f", "/|a|b.txt", "b.txt", "txt", "http://h/a/b.txt/new%20item?q#f", "http://h/a/b.txt.gz?q#f",
            "http://h/a/?q#f" },
        { "http://h/a/dir/", "/|a|dir", "dir", "", "http://h/a/dir/new%20item", "http://h/a/dir.gz/", "http://h/a/" },
        { "http://h/", "/", "/", "", "http://h/new%20item", "<nil>", "http://h/../" },
        { "http://h", "<nil>", "", "", "http://h/new%20item", "<nil>", "http://h/../" },
        { "http://h/l.php?u=x", "/|l.php", "l.php", "php", "http://h/l.php/new%20item?u=x", "http://h/l.php.gz?u=x", "http://h/?u=x" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.string);
        Ref<NSURL> u = url(c.string);
        ASSERT_TRUE(u);
        EXPECT_EQ(joined(u->pathComponents()), c.components);
        EXPECT_EQ(str(u->lastPathComponent()), c.last);
        EXPECT_EQ(str(u->pathExtension()), c.extension);
        Ref<NSURL> appended = u->URLByAppendingPathComponent(NSSTR("new item"));
        EXPECT_EQ(str(appended ? appended->absoluteString() : nullptr), c.appended);
        Ref<NSURL> extended = u->URLByAppendingPathExtension(NSSTR("gz"));
        EXPECT_EQ(str(extended ? extended->absoluteString() : nullptr), c.withExtension);
        Ref<NSURL> deleted = u->URLByDeletingLastPathComponent();
        EXPECT_EQ(str(deleted ? deleted->absoluteString() : nullptr), c.deleted);
    }
    EXPECT_EQ(str(url("http://h/a")->URLByAppendingPathComponent(NSSTR("d"), true)->absoluteString()), "http://h/a/d/");
    EXPECT_EQ(str(url("http://h/a/./b/../c/")->standardizedURL()->absoluteString()), "http://h/a/c/");
}

TEST(URLParsing, FileURLs)
{
    std::string directory = std::filesystem::temp_directory_path() / ("url-tests-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);

    Ref<NSURL> file = NSURL::fileURLWithPath(NSSTR("/tmp/a b/c#d.txt"));
    EXPECT_EQ(str(file->absoluteString()), "file:///tmp/a%20b/c%23d.txt");
    EXPECT_EQ(str(file->path()), "/tmp/a b/c#d.txt");
    EXPECT_TRUE(file->isFileURL());
    EXPECT_EQ(str(file->pathExtension()), "txt");

    Ref<NSURL> existing = NSURL::fileURLWithPath(NSString::stringWithUTF8String(directory.c_str()));
    EXPECT_EQ(str(existing->absoluteString()), "file://" + directory + "/");
    EXPECT_EQ(str(existing->path()), directory);
    EXPECT_EQ(str(NSURL::fileURLWithPath(NSSTR("/x"), true)->absoluteString()), "file:///x/");

    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
    EXPECT_EQ(str(NSURL::fileURLWithPath(NSSTR("rel/file"), false)->path()), std::string(cwd) + "/rel/file");
    EXPECT_FALSE(url("http://h/")->isFileURL());
    EXPECT_TRUE(url("FILE:///x")->isFileURL());

    for (NSString* bad : std::initializer_list<NSString*> { nullptr, NSSTR("") }) {
        try {
            NSURL::fileURLWithPath(bad);
            ADD_FAILURE() << "no exception";
        } catch (const ObjCException& e) {
            EXPECT_TRUE(e.exception()->name()->isEqualToString(NSInvalidArgumentException));
        }
    }
    std::filesystem::remove_all(directory);
}

TEST(URLParsing, EqualityFollowsTheStringAndTheBase)
{
    Ref<NSURL> base = url("http://a/b/");
    Ref<NSURL> relative = NSURL::URLWithString(NSSTR("c"), base);
    Ref<NSURL> absolute = url("http://a/b/c");
    EXPECT_TRUE(url("http://a/b/c")->isEqual(absolute));
    EXPECT_EQ(url("http://a/b/c")->hash(), absolute->hash());
    EXPECT_FALSE(relative->isEqual(absolute));
    EXPECT_TRUE(relative->isEqual(NSURL::URLWithString(NSSTR("c"), url("http://a/b/"))));
    EXPECT_FALSE(relative->isEqual(NSURL::URLWithString(NSSTR("c"), url("http://a/x/"))));
    EXPECT_FALSE(url("http://a/B")->isEqual(url("http://a/b")));

    Ref<NSDictionary> byURL = NSDictionary::dictionaryWithKeysAndObjects({ { absolute, NSSTR("v") } });
    EXPECT_TRUE(byURL->objectForKey(url("http://a/b/c")));
}
