// User administration without a server: the user list replies (whole, empty, cut across
// blocks, malformed) and the add, delete and change requests byte for byte. Reply bytes are
// the ones the local Firebird 3 server sent, or built by hand from its layout.
#include "db/IBUserAdmin.h"

#include "DbTestFixture.h"
#include "db/IBErrorCodes.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace dbtest;

// A text item is the tag byte, the length low byte first, then the bytes. For example, Text(7,
// "QOR") gives 7, 3, 0, 'Q', 'O', 'R'. This layout covers lengths up to 65535.
std::string Text(int tag, const std::string& value) {
  return Bytes({tag, static_cast<int>(value.size() & 0xFF), static_cast<int>(value.size() >> 8)}) + value;
}

// A record is the name (tag 7), first (10), middle (11) and last (12) names, then ten id bytes.
// Record("SYSDBA") is 9+3+3+3+10 = 28 bytes, the 0x1c block length in kSysdbaReply.
std::string Record(const std::string& name, const std::string& first = "", const std::string& middle = "",
                   const std::string& last = "", std::string ids = std::string(10, '\0')) {
  // ids: 5, four bytes of the user id, 6, four bytes of the group id.
  ids[0] = 5;
  // Only the two tag positions are overwritten. Bytes 1–4 and 6–9 of a caller's ids carry the user
  // and group ids, low byte first.
  ids[5] = 6;
  return Text(7, name) + Text(10, first) + Text(11, middle) + Text(12, last) + ids;
}

// A block is tag 68 (0x44), a two-byte length, the record bytes, and the end item 1. Block("")
// therefore equals kEnd.
std::string Block(const std::string& records) {
  return Bytes({68, static_cast<int>(records.size() & 0xFF), static_cast<int>(records.size() >> 8)}) + records +
         Bytes({1});
}

// The empty block: its length is zero and it ends the list.
const std::string kEnd = Bytes({0x44, 0x00, 0x00, 0x01});

// SYSDBA alone, as the server sent it with a 32000-byte buffer.
const std::string kSysdbaReply = Bytes({0x44, 0x1c, 0x00, 0x07, 0x06, 0x00, 'S',  'Y',  'S',  'D',  'B',
                                        'A',  0x0a, 0x00, 0x00, 0x0b, 0x00, 0x00, 0x0c, 0x00, 0x00, 0x05,
                                        0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x01});

// The same list with a 16-byte buffer: cut inside the first name's length, then inside the
// user id. The last byte of each reply lies beyond the block and is not read.
const std::vector<std::string> kSysdbaIn16ByteReplies = {
    Bytes({0x44, 0x0b, 0x00, 0x07, 0x06, 0x00, 'S', 'Y', 'S', 'D', 'B', 'A', 0x0a, 0x00, 0x01, 0x00}),
    Bytes({0x44, 0x0b, 0x00, 0x00, 0x0b, 0x00, 0x00, 0x0c, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x01, 0x00}),
    Bytes({0x44, 0x06, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}),
    kEnd,
};

// Reads replies as the security service does: block after block until the empty one.
std::vector<TUserInfo> ReadList(const std::vector<std::string>& replies) {
  // Records are gathered across blocks and parsed only once, after the empty block arrives. That
  // is how a record cut between blocks still parses. Errors from either call reach the caller.
  std::string records;
  for (const std::string& reply : replies)
    if (!AppendUserListBlock(reply, records)) return ParseUserRecords(records);
  // Reached only when the replies run out before an empty block.
  ADD_FAILURE() << "no empty block ends the list";
  return {};
}

struct ListCase {
  const char* title;
  std::vector<std::string> replies;
  std::vector<std::string> names;  // expected user names; ignored when an error is expected
  // When set, the case expects the unexpected-output-buffer client error, and names is not
  // checked.
  bool error95 = false;
};

class UserListReply : public testing::TestWithParam<ListCase> {};

TEST_P(UserListReply, ListsNamesOrRaises95) {
  const ListCase& c = GetParam();
  if (c.error95) {
    EXPECT_TRUE(RaisesClientError([&] { ReadList(c.replies); }, ceOutputBufferUnexpected,
                                  "Unerwarteter Wert für Ausgabepuffer"));
    return;
  }
  std::vector<std::string> names;
  for (const TUserInfo& user : ReadList(c.replies)) names.push_back(user.UserName);
  EXPECT_EQ(names, c.names);
}

// Eleven records give a list longer than ten entries and a two-digit name, U10.
std::string ElevenRecords() {
  std::string records;
  for (int i = 0; i < 11; ++i) records += Record("U" + std::to_string(i));
  return records;
}

// kTwo is 28 + 28 = 56 bytes. Offset 33 falls inside "QOR" of the second record, after 'Q' and
// 'O'. Offset 2 splits the first name's length bytes. Offset 21 falls inside SYSDBA's user id,
// whose tag is at 18.
const std::string kTwo = Record("SYSDBA") + Record("QOR", "Q", "O", "R");

// In TagsOutOfOrder, Record("B").substr(13) keeps only B's ten id bytes, because the four text
// items of Record("B") take 4+3+3+3 = 13 bytes. BlockWithoutEndItem drops the final 1 of the
// 60-byte block. BlockLengthPastReply announces 16 bytes but has 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserListReply,
    testing::Values(
        ListCase{"NoUsers", {kEnd}, {}},
        ListCase{"ServerSysdba", {kSysdbaReply, kEnd}, {"SYSDBA"}},
        ListCase{"ServerSysdbaCutIn16ByteReplies", kSysdbaIn16ByteReplies, {"SYSDBA"}},
        ListCase{"TwoRecords", {Block(kTwo), kEnd}, {"SYSDBA", "QOR"}},
        ListCase{"EmptyFirstName", {Block(Record("A", "", "M", "L")), kEnd}, {"A"}},
        ListCase{"ZeroByteInsideName",
                 {Block(Record(std::string("AB\0CD", 5)) + Record("NEXT")), kEnd},
                 {"AB", "NEXT"}},
        ListCase{"ElevenRecords",
                 {Block(ElevenRecords()), kEnd},
                 {"U0", "U1", "U2", "U3", "U4", "U5", "U6", "U7", "U8", "U9", "U10"}},
        ListCase{"TwoBlocksCutInsideName", {Block(kTwo.substr(0, 33)), Block(kTwo.substr(33)), kEnd}, {"SYSDBA", "QOR"}},
        ListCase{"ThreeBlocksCutInsideLengthAndNumber",
                 {Block(kTwo.substr(0, 2)), Block(kTwo.substr(2, 19)), Block(kTwo.substr(21)), kEnd},
                 {"SYSDBA", "QOR"}},
        ListCase{"LongNameAcrossBlocks",
                 {Block(Record(std::string(300, 'N')).substr(0, 200)), Block(Record(std::string(300, 'N')).substr(200)), kEnd},
                 {std::string(300, 'N')}},
        // Tiny buffers: the server answers "truncated" (2), or an empty block followed by 4.
        ListCase{"WrongFirstByte", {Bytes({0x02, 0x01, 0x00, 0x00})}, {}, true},
        ListCase{"EmptyBlockNotEnded", {Bytes({0x44, 0x00, 0x00, 0x04, 0x01})}, {}, true},
        ListCase{"BlockWithoutEndItem", {Block(kTwo).substr(0, 3 + kTwo.size())}, {}, true},
        ListCase{"BlockLengthPastReply", {Bytes({0x44, 0x10, 0x00, 0x07, 0x01})}, {}, true},
        ListCase{"ReplyOfTwoBytes", {Bytes({0x44, 0x00})}, {}, true},
        ListCase{"EmptyReply", {std::string()}, {}, true},
        ListCase{"RecordCutShort", {Block(kTwo.substr(0, kTwo.size() - 2)), kEnd}, {}, true},
        ListCase{"TextLengthPastData", {Block(Bytes({7, 0x20, 0x00, 'A', 'B'})), kEnd}, {}, true},
        ListCase{"TagsOutOfOrder",
                 {Block(Text(7, "A") + Text(11, "") + Text(10, "") + Text(12, "") + Record("B").substr(13)), kEnd},
                 {},
                 true},
        ListCase{"EndItemInsideRecords", {Block(Record("A") + Bytes({1})), kEnd}, {}, true}),
    [](const testing::TestParamInfo<ListCase>& info) { return std::string(info.param.title); });

// In the ids, positions 0 and 5 are replaced by tags. The user id FE FF FF FF read low byte first
// is the signed value -2. The group id bytes 04 03 02 01 give 0x01020304.
TEST(UserListReply, RecordFieldsAndSignedIds) {
  std::vector<TUserInfo> users = ReadList(
      {Block(Record("QOR", "Vor", "Mittel", "Nach", Bytes({0, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0x04, 0x03, 0x02, 0x01}))),
       kEnd});
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].UserName, "QOR");
  EXPECT_EQ(users[0].FirstName, "Vor");
  EXPECT_EQ(users[0].MiddleName, "Mittel");
  EXPECT_EQ(users[0].LastName, "Nach");
  EXPECT_EQ(users[0].UserID, -2);
  EXPECT_EQ(users[0].GroupID, 0x01020304);
}

// Opens the prepared start request to the test.
class TSecurityProbe : public TIBSecurityService {
public:
  // PrepareStartRequest writes its result into StartRequest, and the subclass exposes it to the
  // test.
  std::string Prepare() {
    PrepareStartRequest();
    return StartRequest;
  }
  // A reference, so a test can preset the request and then check that a refused prepare leaves it
  // unchanged.
  std::string& Request() { return StartRequest; }
};

// The request is action 4, then the name (7), user id (5) and group id (6) as zero, and the
// password (8). That is 1+6+5+5+12 = 29 bytes. The ids are sent even when never set.
TEST(SecurityRequest, AddRequestOfTheSetupRunIs29Bytes) {
  TSecurityProbe service;
  service.SetUserName("QOR");
  service.SetPassword("kurbelrad");
  service.SetSecurityAction(TSecurityAction::ActionAddUser);
  std::string expected = Bytes({4, 7, 3, 0, 'Q', 'O', 'R', 5, 0, 0, 0, 0, 6, 0, 0, 0, 0, 8, 9, 0}) + "kurbelrad";
  ASSERT_EQ(expected.size(), 29u);
  EXPECT_EQ(service.Prepare(), expected);
  // Every field but the name and role is cleared after a prepared request.
  EXPECT_EQ(service.UserName(), "QOR");
  EXPECT_TRUE(service.Password().empty());
  // No field stays marked as modified after a prepare.
  EXPECT_EQ(service.ModifiedFields(), 0u);
}

TEST(SecurityRequest, AddRequestWithEveryField) {
  TSecurityProbe service;
  service.SetSQlRole("R");
  service.SetUserName("U");
  service.SetUserID(1);
  service.SetGroupID(2);
  service.SetPassword("P");
  service.SetFirstName("F");
  service.SetMiddleName("M");
  service.SetLastName("L");
  // The order is role (tag 60), name, user id, group id, password, then first, middle and last
  // names.
  EXPECT_EQ(service.Prepare(), Bytes({4, 60, 1, 0, 'R', 7, 1, 0, 'U', 5, 1, 0, 0, 0, 6, 2, 0, 0, 0, 8, 1, 0, 'P',
                                      10, 1, 0, 'F', 11, 1, 0, 'M', 12, 1, 0, 'L'}));
  // The role survives the prepare like the name. The user id goes back to 0 and the names are
  // emptied.
  EXPECT_EQ(service.SQlRole(), "R");
  EXPECT_EQ(service.UserID(), 0);
  EXPECT_TRUE(service.LastName().empty());
}

TEST(SecurityRequest, DeleteAndModifyRequests) {
  TSecurityProbe service;
  service.SetUserName("QOR");
  service.SetPassword("secret");
  service.SetLastName("L");
  service.SetSecurityAction(TSecurityAction::ActionDeleteUser);
  // Choosing delete drops the fields at once, the name stays.
  EXPECT_TRUE(service.Password().empty());
  EXPECT_TRUE(service.LastName().empty());
  EXPECT_EQ(service.UserName(), "QOR");
  EXPECT_EQ(service.Prepare(), Bytes({5, 7, 3, 0, 'Q', 'O', 'R'}));

  // A change request, action 6, carries the name plus only the fields written since the last
  // prepare.
  service.SetSecurityAction(TSecurityAction::ActionModifyUser);
  service.SetLastName("Nach");
  EXPECT_EQ(service.Prepare(), Bytes({6, 7, 3, 0, 'Q', 'O', 'R', 12, 4, 0, 'N', 'a', 'c', 'h'}));
  // Without new writes a second change request carries the name only.
  EXPECT_EQ(service.Prepare(), Bytes({6, 7, 3, 0, 'Q', 'O', 'R'}));

  // Setting group id 0 still counts as a write and is sent as 6, 0, 0, 0, 0. Fields appear in the
  // fixed order user id, group id, password, whatever order they were set in.
  service.SetGroupID(0);
  service.SetPassword("pw");
  service.SetUserID(7);
  EXPECT_EQ(service.Prepare(),
            Bytes({6, 7, 3, 0, 'Q', 'O', 'R', 5, 7, 0, 0, 0, 6, 0, 0, 0, 0, 8, 2, 0, 'p', 'w'}));
}

// An add is refused when the name has a blank, and add, delete and change are each refused when
// the name is empty. A refused prepare changes neither the stored fields, their modified marks nor
// the preset request.
TEST(SecurityRequest, RefusedRequestsLeaveEverythingAsItWas) {
  struct Case {
    const char* title;
    TSecurityAction action;
    const char* userName;
  };
  const Case cases[] = {
      {"AddWithBlank", TSecurityAction::ActionAddUser, "A B"},
      {"AddWithoutName", TSecurityAction::ActionAddUser, ""},
      {"DeleteWithoutName", TSecurityAction::ActionDeleteUser, ""},
      {"ModifyWithoutName", TSecurityAction::ActionModifyUser, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TSecurityProbe service;
    service.SetSecurityAction(c.action);
    service.SetUserName(c.userName);
    service.SetPassword("pw");
    service.SetUserID(3);
    service.Request() = Bytes({7});
    EXPECT_TRUE(RaisesClientError([&] { service.Prepare(); }, ceStartParamsError,
                                  "start-Parameter fehlen oder sind nicht korrekt"));
    EXPECT_EQ(service.Password(), "pw");
    EXPECT_EQ(service.UserID(), 3);
    // The modified marks form a bit set: the two writes leave exactly ufPassword and ufUserID.
    EXPECT_EQ(service.ModifiedFields(), static_cast<TUserFields>(ufPassword | ufUserID));
    EXPECT_EQ(service.Request(), Bytes({7}));
  }
}

// A display request leaves the preset request untouched, but the stored fields are still cleared.
TEST(SecurityRequest, DisplayLeavesTheRequestAndClearsFields) {
  TSecurityProbe service;
  service.SetSecurityAction(TSecurityAction::ActionDisplayUser);
  service.SetPassword("pw");
  service.Request() = Bytes({7});
  EXPECT_EQ(service.Prepare(), Bytes({7}));
  EXPECT_TRUE(service.Password().empty());
}

// A count of -1 means no list has been read yet. UserEntry returns null for any index until then,
// including a negative one.
TEST(SecurityService, NoListBeforeTheFirstListUsers) {
  TIBSecurityService service;
  EXPECT_EQ(service.UserCount(), -1);
  EXPECT_EQ(service.UserEntry(0), nullptr);
  EXPECT_EQ(service.UserEntry(-1), nullptr);
}

// This refusal happens before any request is prepared, so the password is still held afterwards.
TEST(SecurityService, AddUserAccountNeedsAnAttachedService) {
  TIBSecurityService service;
  service.SetUserName("QOR");
  service.SetPassword("kurbelrad");
  EXPECT_TRUE(RaisesClientError([&] { service.AddUserAccount(); }, ceServiceNotActive,
                                "Operation kann nicht durchgeführt werden -- Es ist kein Service verbunden."));
  EXPECT_EQ(service.Password(), "kurbelrad");
}

// Deactivating while loading does not attach. Loaded clears every stored user field except the
// name.
TEST(SecurityService, LoadingEndsWithClearedUserFields) {
  TIBSecurityService service;
  service.BeginLoading();
  service.SetUserName("QOR");
  service.SetPassword("kurbelrad");
  service.SetUserID(5);
  service.SetActive(false);
  service.Loaded();
  EXPECT_EQ(service.UserName(), "QOR");
  EXPECT_TRUE(service.Password().empty());
  EXPECT_EQ(service.UserID(), 0);
  EXPECT_FALSE(service.Active());
}

TEST(SecurityService, StartBeforeLoadingEndedRunsTheLoadingHook) {
  TIBSecurityService service;
  service.BeginLoading();
  service.SetActive(true);
  service.SetUserName("QOR");
  service.SetPassword("kurbelrad");
  // The start first runs the loading hook: it attaches (and fails on the login prompt without
  // a handler, instead of reporting "not attached") and drops the stored user fields.
  EXPECT_EQ(ClientErrorOf([&] { service.AddUserAccount(); }), ceOperationCancelled);
  // The loading hook ran before the failing attach, so the password is already dropped while the
  // name stays.
  EXPECT_TRUE(service.Password().empty());
  EXPECT_EQ(service.UserName(), "QOR");
}

}  // namespace
