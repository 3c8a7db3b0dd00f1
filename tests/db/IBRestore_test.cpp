// The streamed restore without a server: the send block that carries a piece of the backup,
// the reading of the server's replies, and the requests refused before anything is sent.
#include "db/IBRestore.h"

#include "DbTestFixture.h"
#include "db/IBErrorCodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dbtest::Bytes;

TEST(RestoreSendItems, TimeoutThenThePieceThenTheEnd) {
  // isc_info_svc_timeout (64), 4 bytes of length, one second; isc_info_svc_line (62), the
  // piece with a two-byte length, low byte first; isc_info_end (1).
  EXPECT_EQ(RestoreSendItems("", false), Bytes({64, 4, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(RestoreSendItems("", true), Bytes({64, 4, 0, 1, 0, 0, 0, 62, 0, 0, 1}));
  EXPECT_EQ(RestoreSendItems("ab", true), Bytes({64, 4, 0, 1, 0, 0, 0, 62, 2, 0, 'a', 'b', 1}));
  const std::string piece(MaxRestorePiece, 'x');
  const std::string full = RestoreSendItems(piece, true);
  // The largest piece fills the 16-bit send length exactly.
  EXPECT_EQ(full.size(), 65535u);
  EXPECT_EQ(full.substr(7, 3), Bytes({62, 0xF4, 0xFF}));
}

struct ReplyCase {
  const char* what;
  std::string reply;
  std::vector<std::string> lines;
  std::size_t wanted;
  bool waiting;
  bool finished;
};

TEST(ParseRestoreReply, ReadsWhatTheServerSays) {
  const ReplyCase cases[] = {
      {"the server asks for 32768 bytes", Bytes({62, 0, 0, 78, 0, 0x80, 0, 0, 1}), {}, 32768, false, false},
      {"nothing yet", Bytes({64, 62, 0, 0, 1}), {}, 0, true, false},
      {"not ready", Bytes({4, 1}), {}, 0, true, false},
      {"a line of output, then more to come", Bytes({62, 3, 0, 'g', 'b', 'k', 78, 0, 0, 0, 0, 1}), {"gbk"}, 0, false, false},
      {"an empty line and no request: done", Bytes({62, 0, 0, 78, 0, 0, 0, 0, 1}), {}, 0, false, true},
      {"an empty line alone: done", Bytes({62, 0, 0, 1}), {}, 0, false, true},
      {"a truncated reply is read again", Bytes({62, 0, 0, 2, 1}), {}, 0, true, false},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TRestoreReply r = ParseRestoreReply(c.reply);
    EXPECT_EQ(r.lines, c.lines);
    EXPECT_EQ(r.stdinWanted, c.wanted);
    EXPECT_EQ(r.waiting, c.waiting);
    EXPECT_EQ(r.finished, c.finished);
  }
}

TEST(ParseRestoreReply, RefusesWhatItCannotRead) {
  const std::string cases[] = {
      Bytes({99, 1}),              // an item the restore never asks for
      Bytes({62, 5, 0, 'a', 1}),   // a line longer than the bytes received
      Bytes({78, 0, 1}),           // a request cut short
      Bytes({62, 0, 0}),           // no end item
      std::string(),               // nothing at all
  };
  for (const std::string& reply : cases)
    EXPECT_EQ(dbtest::ClientErrorOf([&] { ParseRestoreReply(reply); }), ceOutputBufferUnexpected);
}

TEST(RestoreService, RefusesAStartWithoutNameOrBackupAndWithoutAConnection) {
  TIBRestoreService restore;
  EXPECT_EQ(dbtest::ClientErrorOf([&] { restore.ServiceStart(); }), ceServiceNotActive);
}

}  // namespace
