// Printf-like filling of message templates.
#include "db/IBFormat.h"

#include <gtest/gtest.h>

TEST(FormatText, FillsPlaceholdersAndLeavesMissingOnes) {
  EXPECT_EQ(FormatText("%s=%d", {"a", -42}), "a=-42");
  EXPECT_EQ(FormatText("handle %.8x", {0x1F2}), "handle 000001f2");
  EXPECT_EQ(FormatText("100%% %s", {7}), "100% 7");
  // Arguments run out: a placeholder with none left stays as written.
  EXPECT_EQ(FormatText("%s and %s", {"one"}), "one and %s");
  // %d with a text argument prints the text.
  EXPECT_EQ(FormatText("%d", {"text"}), "text");
}
