#include "platform/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include "platform/unicode.h"
#endif

namespace splyx::platform {
namespace {

void set_variable(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  SetEnvironmentVariableW(utf8_to_utf16(name).c_str(),
                          value ? utf8_to_utf16(*value).c_str() : nullptr);
#else
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
#endif
}

// Sets the two variables for one test and puts back what the process had.
class HomeDirectoryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    set_variable("HOME", saved_home_);
    set_variable("USERPROFILE", saved_profile_);
  }
  std::optional<std::string> saved_home_ = environment_variable("HOME");
  std::optional<std::string> saved_profile_ = environment_variable("USERPROFILE");
};

TEST_F(HomeDirectoryTest, HomeComesFirst) {
  set_variable("HOME", "H:\\me");
  set_variable("USERPROFILE", "C:\\Users\\me");
  EXPECT_EQ(home_directory(), "H:\\me");
}

TEST_F(HomeDirectoryTest, WithoutHomeWindowsHasTheUserProfile) {
  set_variable("HOME", std::nullopt);
  set_variable("USERPROFILE", "C:\\Users\\me");
#ifdef _WIN32
  EXPECT_EQ(home_directory(), "C:\\Users\\me");
#else
  EXPECT_EQ(home_directory(), std::nullopt);
#endif
  set_variable("USERPROFILE", std::nullopt);
  EXPECT_EQ(home_directory(), std::nullopt);
}

// Names and values outside any one code page, an empty value, and one longer than a first
// guess at its size come back as they were set.
TEST(EnvironmentTest, ValuesComeBackAsTheyWereSet) {
  const std::pair<std::string, std::string> variables[] = {
      {"SPLYX_TEST_VALUE", "C:\\Users\\Jos\xC3\xA9\\\xCF\x89\xE6\x97\xA5\xF0\x9F\x98\x80"},
      {"SPLYX_TEST_\xC3\xA9", "caf\xC3\xA9"},
      {"SPLYX_TEST_LONG", std::string(5000, 'v')},
      {"SPLYX_TEST_EMPTY", ""},
  };
  for (const auto& [name, value] : variables) {
    set_variable(name, value);
    EXPECT_EQ(environment_variable(name), value) << name;
    set_variable(name, std::nullopt);
    EXPECT_EQ(environment_variable(name), std::nullopt) << name;
  }
  EXPECT_EQ(environment_variable("SPLYX_TEST_=X"), std::nullopt);
}

}  // namespace
}  // namespace splyx::platform
