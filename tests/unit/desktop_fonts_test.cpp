// The UI's font comes from fontconfig by name; without any font the backend is told why.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/desktop/fonts.h"
#include "temp_dir.h"

namespace {

TEST(DesktopFonts, TheUisFontIsFoundByNameAndAMachineWithoutFontsSaysWhy) {
    std::string why;
    const auto file = snow::desktop::find_font("DejaVu Sans:bold", &why);
    ASSERT_TRUE(file) << why << " (scripts/setup.sh installs fonts-dejavu-core)";
    EXPECT_TRUE(std::filesystem::is_regular_file(*file));
    EXPECT_EQ(file->filename(), "DejaVuSans-Bold.ttf");

    // A configuration that lists no font directory: nothing to find.
    test::TempDir dir;
    const auto conf = dir.path() / "fonts.conf";
    std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>"
                        << (dir.path() / "cache").string() << "</cachedir></fontconfig>\n";
    const char* old = std::getenv("FONTCONFIG_FILE");
    const std::string saved = old ? old : "";
    ::setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    why.clear();
    EXPECT_FALSE(snow::desktop::find_font("DejaVu Sans:bold", &why));
    EXPECT_FALSE(why.empty());
    if (old)
        ::setenv("FONTCONFIG_FILE", saved.c_str(), 1);
    else
        ::unsetenv("FONTCONFIG_FILE");
}

}  // namespace
