// The platform layer's settings: which values each accepts, and what a refusal says.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/settings.h"

namespace {

TEST(SettingsTest, EachSettingAcceptsOnlyItsForm)
{
    struct Case {
        const char* name;
        const char* value;
        bool accepted;
    };
    const Case cases[] = {
        {"LAGOONVIEW_FRAMES", "1", true},
        {"LAGOONVIEW_FRAMES", "300", true},
        {"LAGOONVIEW_FRAMES", "4294967295", true},
        {"LAGOONVIEW_FRAMES", "4294967296", false},
        {"LAGOONVIEW_FRAMES", "99999999999999999999999", false},
        {"LAGOONVIEW_FRAMES", "0", false},
        {"LAGOONVIEW_FRAMES", "-1", false},
        {"LAGOONVIEW_FRAMES", "+3", false},
        {"LAGOONVIEW_FRAMES", "abc", false},
        {"LAGOONVIEW_FRAMES", "3x", false},
        {"LAGOONVIEW_FRAMES", " 3", false},
        {"LAGOONVIEW_CAPTURE", "last.png", true},
        {"LAGOONVIEW_CAPTURE", "/tmp/Last.PNG", true},
        {"LAGOONVIEW_CAPTURE", "/last.png", true},
        {"LAGOONVIEW_CAPTURE", "/tmp/last.bmp", false},
        {"LAGOONVIEW_CAPTURE", "/tmp/.png", false},
        {"LAGOONVIEW_CAPTURE", "/no/such/folder/last.png", false},
        {"LAGOONVIEW_CAPTURE", "/tmp", false},
        {"LAGOONVIEW_TIMING", "1", true},
        {"LAGOONVIEW_TIMING", "0", true},
        {"LAGOONVIEW_TIMING", "yes", false},
        {"LAGOONVIEW_TIMING", "10", false},
        {"LAGOONVIEW_MSGBOX", "stderr", true},
        {"LAGOONVIEW_MSGBOX", "STDERR", false},
        {"LAGOONVIEW_MSGBOX", "stdout", false},
        {"LAGOONVIEW_LOG", "1", true},
        {"LAGOONVIEW_LOG", "0", true},
        {"LAGOONVIEW_LOG", "on", false},
        // Unset and empty are the same; a name that is no setting has nothing to check.
        {"LAGOONVIEW_FRAMES", "", true},
        {"LAGOONVIEW_FRAMES", nullptr, true},
        {"LAGOONVIEW_NOT_A_SETTING", "abc", true},
    };
    for (const Case& c : cases) {
        std::string problem = lvsettings::Problem(c.name, c.value);
        EXPECT_EQ(problem.empty(), c.accepted) << c.name << "=" << (c.value ? c.value : "(unset)") << ": " << problem;
    }
}

TEST(SettingsTest, ARefusalNamesTheSettingTheValueAndWhatItAccepts)
{
    EXPECT_EQ(lvsettings::Problem("LAGOONVIEW_FRAMES", "3x"),
              "LAGOONVIEW_FRAMES=3x is not understood: it accepts a whole number of frames from 1 to 4294967295");
    EXPECT_EQ(lvsettings::Problem("LAGOONVIEW_TIMING", "yes"),
              "LAGOONVIEW_TIMING=yes is not understood: it accepts 1 (on) or 0 (off)");
    // A value of any length is shown by its start only.
    std::string problem = lvsettings::Problem("LAGOONVIEW_MSGBOX", std::string(5000, 'x').c_str());
    EXPECT_LT(problem.size(), 300u);
    EXPECT_NE(problem.find("xxx... is not understood: it accepts stderr"), std::string::npos) << problem;
}

}  // namespace
