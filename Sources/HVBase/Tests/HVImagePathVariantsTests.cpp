// Image path variants on real files in the test's container.
#include <HVBase/HVImagePathVariants.h>

#include <Testing/ApplicationContainer.h>
#include <Testing/ScopedEnvironment.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

class HVImagePathVariants : public testing::Test {
protected:
    void SetUp() override
    {
        m_directory = Testing::applicationContainerPath() + "/Images";
        std::filesystem::create_directories(m_directory);
    }

    void touch(const std::string& name) { std::ofstream(m_directory + "/" + name) << "x"; }
    std::string base() const { return m_directory + "/icon"; }
    // The found file's name relative to the directory, or "" for none.
    static std::string nameOf(const Ref<NSString>& path, const std::string& directory)
    {
        if (!path)
            return "";
        std::string full = path->utf8();
        return full.substr(directory.size() + 1);
    }

    std::string m_directory;
};

Ref<NSString> ns(const std::string& s) { return NSString::stringWithUTF8String(s); }

// Every candidate exists; removing the winner each time reveals the order.
TEST_F(HVImagePathVariants, PhoneAtScaleTwoTriesCandidatesInOrder)
{
    const std::vector<std::string> order = {
        "icon@2x~iphone.png", "icon@2x.png", "icon~iphone.png", "icon.png",
        "icon@2x~iphone", "icon@2x", "icon~iphone", "icon",
    };
    for (const std::string& name : order)
        touch(name);
    for (const std::string& expected : order) {
        Ref<NSString> found = HVFindImagePathVariant(ns(base()).get(), false, 1, CGSize { 320, 568 }, nullptr, 2);
        ASSERT_EQ(nameOf(found, m_directory), expected);
        std::filesystem::remove(m_directory + "/" + expected);
    }
    EXPECT_FALSE(HVFindImagePathVariant(ns(base()).get(), false, 1, CGSize { 320, 568 }, nullptr, 2));
}

TEST_F(HVImagePathVariants, ChoosesAmongExistingFiles)
{
    struct Case {
        const char* name;
        std::vector<std::string> files;
        bool launch;
        NSInteger orientation;
        const char* explicitSuffix;
        CGFloat scale;
        std::string expected;
    };
    const Case cases[] = {
        { "launch: full name first", { "icon-iOS7-Portrait-568h@2x~iphone.png", "icon-Portrait@2x.png" }, true, 1, nullptr, 2, "icon-iOS7-Portrait-568h@2x~iphone.png" },
        { "launch: within an orientation @2x comes first", { "icon-iOS7-Portrait-568h.png", "icon-Portrait@2x.png" }, true, 1, nullptr, 2, "icon-Portrait@2x.png" },
        { "launch: orientation varies slower than scale", { "icon-iOS7-Portrait-568h.png", "icon@2x.png" }, true, 1, nullptr, 2, "icon-iOS7-Portrait-568h.png" },
        { "launch: generation before none", { "icon-Portrait.png", "icon-iOS7-Portrait.png" }, true, 1, nullptr, 1, "icon-iOS7-Portrait.png" },
        { "launch: orientation before none", { "icon.png", "icon-Portrait.png" }, true, 1, nullptr, 1, "icon-Portrait.png" },
        { "launch: upside down before portrait", { "icon-Portrait.png", "icon-PortraitUpsideDown.png" }, true, 2, nullptr, 1, "icon-PortraitUpsideDown.png" },
        { "launch: landscape left falls back", { "icon-Landscape.png", "icon-LandscapeRight.png" }, true, 4, nullptr, 1, "icon-Landscape.png" },
        { "launch: unknown orientation finds nothing", { "icon.png" }, true, 5, nullptr, 1, "" },
        { "launch: explicit suffix replaces orientation", { "icon-Portrait.png", "icon-Wide.png" }, true, 1, "Wide", 1, "icon-Wide.png" },
        { "launch: explicit suffix is optional", { "icon-Portrait.png", "icon.png" }, true, 1, "Wide", 1, "icon.png" },
        { "launch: height", { "icon.png", "icon-568h.png" }, true, 1, nullptr, 1, "icon-568h.png" },
        { "no launch: height and orientation are not tried", { "icon-568h.png", "icon-Portrait.png" }, false, 1, nullptr, 1, "" },
        { "scale 3 tries @3x then @2x", { "icon@2x.png", "icon.png" }, false, 1, nullptr, 3, "icon@2x.png" },
        { "scale 3 prefers @3x", { "icon@2x.png", "icon@3x.png" }, false, 1, nullptr, 3, "icon@3x.png" },
        { "scale 1 tries no scale suffix", { "icon@2x.png" }, false, 1, nullptr, 1, "" },
        { "scale 2.5 tries @2.5x then @2x", { "icon@2x.png", "icon@2.5x.png" }, false, 1, nullptr, 2.5, "icon@2.5x.png" },
        { "no pad variant on a phone", { "icon~ipad.png" }, false, 1, nullptr, 2, "" },
        { "nothing", {}, false, 1, nullptr, 2, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_directory);
        std::filesystem::create_directories(m_directory);
        for (const std::string& file : c.files)
            touch(file);
        Ref<NSString> suffix = c.explicitSuffix ? ns(c.explicitSuffix) : nullptr;
        Ref<NSString> found = HVFindImagePathVariant(ns(base()).get(), c.launch, c.orientation, CGSize { 320, 568 }, suffix.get(), c.scale);
        EXPECT_EQ(nameOf(found, m_directory), c.expected);
    }
}

TEST_F(HVImagePathVariants, RelativeNamesAreMainBundleResources)
{
    Testing::ScopedEnvironment environment;
    environment.set("TRELLION_BUNDLE", m_directory.c_str());
    touch("icon@2x.png");
    touch("icon");
    Ref<NSString> found = HVFindImagePathVariant(NSSTR("icon"), false, 1, CGSize {}, nullptr, 2);
    EXPECT_EQ(nameOf(found, m_directory), "icon@2x.png");
    EXPECT_FALSE(HVFindImagePathVariant(NSSTR("missing"), false, 1, CGSize {}, nullptr, 2));
}

} // namespace
