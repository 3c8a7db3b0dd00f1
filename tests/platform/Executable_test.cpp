// Where the running program lives, and links read whole: targets just below, at and above
// the first buffer's size and far beyond it come back complete.
#include "platform/Executable.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/FbTestEnv.h"

namespace {

TEST(Executable, LinkTargetsOfAnyLengthAreReadWhole) {
  fbtest::TempDir dir;
  for (size_t length : {1u, 255u, 256u, 257u, 511u, 512u, 513u, 1000u, 4095u}) {
    SCOPED_TRACE(length);
    // A link needs no target that exists: its text is all there is to read.
    std::string target = "/" + std::string(length - 1, 'x');
    for (size_t i = 100; i < length; i += 100) target[i] = '/';
    const std::string link = (dir.Path() / ("link" + std::to_string(length))).string();
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(platform::LinkTarget(link), target);
  }
  EXPECT_EQ(platform::LinkTarget((dir.Path() / "missing").string()), "");
  // A file that is no link has no target.
  const std::string plain = (dir.Path() / "plain").string();
  std::filesystem::create_directory(plain);
  EXPECT_EQ(platform::LinkTarget(plain), "");
}

TEST(Executable, PathFolderAndNameOfThisProgram) {
  const std::string path = platform::ExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe"));
  EXPECT_EQ(platform::ExecutableFolder() + platform::ExecutableFileName(), path);
  EXPECT_EQ(platform::ExecutableFolder().back(), '/');
  EXPECT_EQ(platform::ExecutableFileName(), "platform_Executable_test");
}

}  // namespace
