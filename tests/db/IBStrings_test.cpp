// The line list: an index outside it is refused with the operator's German text before
// anything changes, and the owner's hooks hear nothing of a refused change.
#include "db/IBStrings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

TEST(StringList, AnIndexOutsideTheListIsRefusedAndChangesNothing) {
  TStringList list{"a", "b"};
  int heard = 0;
  list.OnChanging = [&] { ++heard; };
  list.OnChange = [&] { ++heard; };
  struct Case {
    const char* what;
    std::function<void()> call;
    int index;
  };
  const Case cases[] = {
      {"insert past the end", [&] { list.Insert(3, "x"); }, 3},
      {"insert before the start", [&] { list.Insert(-1, "x"); }, -1},
      {"set at the end", [&] { list.Set(2, "x"); }, 2},
      {"delete at the end", [&] { list.Delete(2); }, 2},
      {"read at the end", [&] { (void)list[2]; }, 2},
      {"read before the start", [&] { (void)list.Strings(-1); }, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.call();
      ADD_FAILURE() << "no error";
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message(), "Listenindex außerhalb des gültigen Bereichs (" + std::to_string(c.index) + ")");
    }
  }
  EXPECT_EQ(heard, 0);
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"a", "b"}));
  // Inserting at the end is inside the list.
  list.Insert(2, "c");
  EXPECT_EQ(list[2], "c");
}

}  // namespace
