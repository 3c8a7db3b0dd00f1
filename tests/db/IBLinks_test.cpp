// Two-sided links on three small stand-ins: a list end linked to a list end, and a single
// link linked to a list end. Whatever side links or unlinks, both ends agree, each side's
// hooks run once, and slots follow the slot list's rule.
#include "db/IBLinks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Right;

// Every hook call lands in one shared journal, as "<side>+<peer>" or "<side>-<peer>".
std::vector<std::string> journal;

struct Left {
  explicit Left(std::string n);
  std::string name;
  TLinks<Left, Right> rights;
};

struct Single {
  explicit Single(std::string n);
  std::string name;
  TLink<Single, Right> right;
};

struct Right {
  explicit Right(std::string n);
  std::string name;
  TLinks<Right, Left> lefts;
  TLinks<Right, Single> singles;
};

template <typename Self, typename Peer>
void Journal(TLinks<Self, Peer>& end, const std::string& side) {
  end.OnLink = [side](Peer& peer) { journal.push_back(side + "+" + peer.name); };
  end.OnUnlink = [side](Peer& peer) { journal.push_back(side + "-" + peer.name); };
}

Left::Left(std::string n)
    : name(std::move(n)), rights(*this, [](Right& r) -> TLinkEnd<Left>& { return r.lefts; }) {
  Journal(rights, name);
}

Single::Single(std::string n)
    : name(std::move(n)), right(*this, [](Right& r) -> TLinkEnd<Single>& { return r.singles; }) {}

Right::Right(std::string n)
    : name(std::move(n)),
      lefts(*this, [](Left& l) -> TLinkEnd<Right>& { return l.rights; }),
      singles(*this, [](Single& s) -> TLinkEnd<Right>& { return s.right; }) {
  Journal(lefts, name);
  Journal(singles, name);
}

class Links : public ::testing::Test {
protected:
  void SetUp() override { journal.clear(); }
};

TEST_F(Links, ListToListFromEitherSide) {
  Left l("l");
  Right r1("r1"), r2("r2"), r3("r3");
  EXPECT_EQ(l.rights.Link(&r1), 0);
  EXPECT_EQ(r1.lefts.Find(&l), 0);
  EXPECT_EQ(journal, (std::vector<std::string>{"l+r1", "r1+l"}));

  // Already linked, from either side: its slot, nothing added, no hook.
  EXPECT_EQ(l.rights.Link(&r1), 0);
  EXPECT_EQ(r1.lefts.Link(&l), 0);
  EXPECT_EQ(l.rights.Count(), 1);
  EXPECT_EQ(r1.lefts.Count(), 1);
  EXPECT_EQ(journal.size(), 2u);

  EXPECT_EQ(r2.lefts.Link(&l), 0);  // r2's first slot, l's second
  EXPECT_EQ(l.rights.Find(&r2), 1);

  // Unlinked from the right side: both ends cleared, l's slot left empty and filled next.
  journal.clear();
  r1.lefts.Unlink(r1.lefts.Find(&l));
  EXPECT_EQ(l.rights.Find(&r1), -1);
  EXPECT_EQ(r1.lefts.Count(), 0);
  EXPECT_EQ(l.rights.Slots().Items(), (std::vector<Right*>{nullptr, &r2}));
  EXPECT_EQ(journal, (std::vector<std::string>{"r1-l", "l-r1"}));
  EXPECT_EQ(l.rights.Link(&r3), 0);

  // Empty slots, slots out of range and nullptr change nothing.
  journal.clear();
  r1.lefts.Unlink(0);
  l.rights.Unlink(7);
  l.rights.Unlink(-1);
  EXPECT_EQ(l.rights.Link(nullptr), -1);
  EXPECT_TRUE(journal.empty());

  l.rights.UnlinkAll();
  for (Right* r : {&r1, &r2, &r3}) EXPECT_EQ(r->lefts.Count(), 0) << r->name;
  EXPECT_EQ(l.rights.Count(), 0);
}

TEST_F(Links, SingleLinkMovesAndIsClearedFromTheList) {
  Single s("s");
  Right r1("r1"), r2("r2");
  EXPECT_EQ(s.right.PeerSlot(), -1);
  s.right.Set(&r1);
  EXPECT_EQ(s.right.Get(), &r1);
  EXPECT_EQ(r1.singles.Find(&s), 0);
  EXPECT_EQ(s.right.PeerSlot(), 0);

  // One link only: linking another leaves the first, whichever side links.
  s.right.Set(&r2);
  EXPECT_EQ(r1.singles.Count(), 0);
  EXPECT_EQ(r2.singles.Find(&s), 0);
  EXPECT_EQ(r1.singles.Link(&s), 0);
  EXPECT_EQ(s.right.Get(), &r1);
  EXPECT_EQ(r2.singles.Count(), 0);
  // Each side's hook once per link made or dropped (the order of the two sides is free).
  std::sort(journal.begin(), journal.end());
  EXPECT_EQ(journal, (std::vector<std::string>{"r1+s", "r1+s", "r1-s", "r2+s", "r2-s"}));

  // Already linked: its slot, no hook.
  journal.clear();
  EXPECT_EQ(r1.singles.Link(&s), 0);
  EXPECT_EQ(s.right.Link(&r1), 0);
  EXPECT_TRUE(journal.empty());

  r1.singles.Unlink(r1.singles.Find(&s));
  EXPECT_EQ(s.right.Get(), nullptr);
  EXPECT_EQ(s.right.PeerSlot(), -1);
  EXPECT_EQ(journal, (std::vector<std::string>{"r1-s"}));
  s.right.Set(nullptr);
  EXPECT_EQ(journal.size(), 1u);
}

// A peer's end that never answers in kind breaks the invariant; debug builds (the sanitizer
// preset) stop at the link that broke it.
struct Lonely;

// A peer's end that ignores every request.
struct Deaf final : TLinkEnd<Lonely> {
  int Link(Lonely*) override { return -1; }
  void Unlink(int) override {}
  int Find(const Lonely*) const override { return -1; }
};

struct DeafPeer {
  Deaf end;
};

struct Lonely {
  TLinks<Lonely, DeafPeer> peers{*this, [](DeafPeer& p) -> TLinkEnd<Lonely>& { return p.end; }};
};

// The tests run against a build that checks its asserts (QOR_ASSERTS in the optimised
// presets); one where they are compiled out fails here instead of passing without them.
TEST(LinksInvariant, APeerThatDoesNotLinkBackIsCaughtInTheTestedBuild) {
#ifdef NDEBUG
  FAIL() << "assertions are off in this build: configure it with QOR_ASSERTS=ON";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Lonely lonely;
  DeafPeer deaf;
  EXPECT_DEATH(lonely.peers.Link(&deaf), "did not link back");
#endif
}

}  // namespace
