// Descriptor areas without a server: growing in place, and name normalisation by dialect.
#include "db/IBDescriptor.h"

#include "db/IBSQL.h"
#include "db/IBUtils.h"

#include <gtest/gtest.h>

namespace {

// A descriptor grows in place of the old area: entries already set keep their contents, every
// variable points into the new area, and a smaller count reuses it.
TEST(DescriptorTest, GrowingKeepsEntriesAndRepointsEveryVariable) {
  TIBSQL sql;
  TIBXSQLDA& d = sql.OutputDescriptor();
  d.Resize(0);
  EXPECT_EQ(d.Area(), nullptr);  // allocated on the first need only
  d.Resize(1);
  ASSERT_NE(d.Area(), nullptr);
  EXPECT_EQ(d.Area()->version, SQLDA_VERSION1);
  d.NameVar(0, "a");
  d.Var(0).SetInt32(7);
  d.Var(0).SetNull(true);
  d.Resize(300);
  EXPECT_EQ(d.Capacity(), 300);
  EXPECT_EQ(d.Area()->version, SQLDA_VERSION1);
  EXPECT_EQ(d.Area()->sqln, 300);
  EXPECT_EQ(d.Area()->sqld, 300);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(&d.Var(i).Entry(), &d.Area()->sqlvar[i]) << i;
  EXPECT_EQ(d.Var(0).SqlType(), 496);
  EXPECT_TRUE(d.Var(0).IsNull());
  EXPECT_EQ(d.Area()->sqlvar[0].sqldata, d.Var(0).Data());
  d.Var(0).SetNull(false);
  EXPECT_EQ(d.Var(0).AsInt64(), 7);
  d.Resize(2);
  EXPECT_EQ(d.Capacity(), 300);
  EXPECT_EQ(d.Area()->sqln, 2);
  EXPECT_EQ(d.Area()->sqld, 2);
  EXPECT_EQ(d.IndexOf("a"), -1);  // names go with every resize
  d.Resize(0);
  EXPECT_EQ(d.Count(), 0);
  EXPECT_EQ(d.Area()->sqln, 2);  // nothing but the count changes
  try {
    d.Var(0);
    ADD_FAILURE() << "no error";
  } catch (const EIBClientError& e) {
    EXPECT_EQ(e.SqlCode(), 26);
    EXPECT_EQ(e.Message(), "XSQLDA-Index außerhalb des gültigen Bereichs.");
  }
}

TEST(NormalizeNameTest, ByDialect) {
  struct Case {
    const char* name;
    int dialect;
    const char* expected;
  };
  const Case cases[] = {
      {"WId", 1, "WID"},
      {"  id ", 1, "ID"},
      {"\"Mixed\"", 1, "\"MIXED\""},
      {"\"Mixed\"", 3, "Mixed"},
      {"\"a\"\"b\"", 3, "a\"b"},
      {"gen_id", 3, "GEN_ID"},
      // Windows-1252: a umlaut and o umlaut fold, sharp s has no capital.
      {"gr\xE4\xDF" "e", 1, "GR\xC4\xDF" "E"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizeName(c.name, c.dialect), c.expected) << c.name << " / " << c.dialect;
}

}  // namespace
