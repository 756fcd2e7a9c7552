// prof_out hands its text to the message box under the profile title.

#include <gtest/gtest.h>

#include <string>

#include "profile_info.h"

namespace {

std::string shownText, shownTitle;
int shown = 0;

TEST(ProfileInfoTest, TheTextReachesTheBoxUnderTheProfileTitle) {
    profileInfoBox = [](const char* text, const char* title) {
        ++shown;
        shownText = text;
        shownTitle = title;
    };
    prof_out("units: 3\nlines: 120");
    profileInfoBox = nullptr;
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(shownText, "units: 3\nlines: 120");
    EXPECT_EQ(shownTitle, "Compiler Profile Info");
}

}  // namespace
