#include "platform/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace splyx::platform {
namespace {

void set_variable(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  // An empty value removes the variable.
  _putenv_s(name.c_str(), value ? value->c_str() : "");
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

}  // namespace
}  // namespace splyx::platform
