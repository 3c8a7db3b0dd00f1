// The streamed restore: its start request, the send block that carries the backup, and the
// reading of the server's replies. Relies on the service connection's start and query
// primitives (IBServices) and the bounded reply reader (IBReplyReader).
#include "db/IBRestore.h"

#include "db/IBErrorCodes.h"
#include "db/IBIntf.h"
#include "db/IBReplyReader.h"
#include "platform/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char kStdin[] = "stdin";

// The backup file, open for the length of one restore.
class TBackupReader {
public:
  explicit TBackupReader(const std::string& file) : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) error_ = errno;
  }
  ~TBackupReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  TBackupReader(const TBackupReader&) = delete;
  TBackupReader& operator=(const TBackupReader&) = delete;

  int Error() const { return error_; }

  // Up to `wanted` bytes; fewer only at the end of the file. Sets Error() on failure.
  std::string Read(std::size_t wanted) {
    std::string piece(wanted, '\0');
    std::size_t got = 0;
    while (got < wanted) {
      const ssize_t n = ::read(fd_, piece.data() + got, wanted - got);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        break;
      }
      got += static_cast<std::size_t>(n);
    }
    piece.resize(got);
    return piece;
  }

private:
  int fd_;
  int error_ = 0;
};

void AppendLength16(std::string& out, std::size_t n) {
  out += static_cast<char>(n & 0xFF);
  out += static_cast<char>((n >> 8) & 0xFF);
}

}  // namespace

TRestoreReply ParseRestoreReply(std::string_view reply) {
  TRestoreReply result;
  TReplyReader reader(reply);
  bool sawLine = false;
  bool lineWasEmpty = true;
  for (;;) {
    const unsigned char tag = reader.Byte();
    if (tag == isc_info_end) break;
    switch (tag) {
      case isc_info_svc_line: {
        std::string_view line = reader.Take(reader.Length16());
        sawLine = true;
        if (!line.empty()) {
          lineWasEmpty = false;
          result.lines.emplace_back(line);
        }
        break;
      }
      case isc_info_svc_stdin:
        result.stdinWanted = static_cast<std::size_t>(static_cast<std::uint32_t>(reader.Int32()));
        break;
      case isc_info_svc_timeout:
      case isc_info_data_not_ready:
      case isc_info_truncated:
        result.waiting = true;
        break;
      default:
        RaiseClientError(ceOutputBufferUnexpected);
    }
  }
  result.finished = sawLine && lineWasEmpty && result.stdinWanted == 0 && !result.waiting;
  return result;
}

std::string RestoreSendItems(std::string_view piece, bool withPiece) {
  std::string send;
  send += static_cast<char>(isc_info_svc_timeout);
  AppendLength16(send, 4);
  send += std::string("\x01\x00\x00\x00", 4);  // wait at most one second for output
  if (withPiece) {
    send += static_cast<char>(isc_info_svc_line);
    AppendLength16(send, piece.size());
    send += piece;
  }
  send += static_cast<char>(isc_info_end);
  return send;
}

void TIBRestoreService::PrepareStartRequest() {
  if (databaseName_.empty() || backupFile_.empty()) RaiseClientError(ceStartParamsError);
  StartRequest.assign(1, static_cast<char>(isc_action_svc_restore));
  AppendStartParam(std::string(kStdin), static_cast<char>(isc_spb_bkp_file));
  AppendStartParam(databaseName_, static_cast<char>(isc_spb_dbname));
  // Create only: an existing database is refused by the server, never replaced.
  AppendStartParam(static_cast<std::int32_t>(isc_spb_res_create), static_cast<char>(isc_spb_options));
}

void TIBRestoreService::AbandonRestore(int err) {
  // Logging out ends the service on the server, which then drops the half-made database.
  try {
    Detach();
  } catch (const std::exception&) {
    // The handle is gone either way; the reading error is what the caller must hear.
  }
  throw EOSError(err, UnreadableBackup(err));
}

std::string TIBRestoreService::UnreadableBackup(int err) const {
  return "Die Sicherungsdatei " + backupFile_ + " kann nicht gelesen werden: " + platform::SystemErrorText(err);
}

void TIBRestoreService::ServiceStart() {
  RequireAttached();
  PrepareStartRequest();
  TBackupReader backup(backupFile_);
  if (backup.Error()) throw EOSError(backup.Error(), UnreadableBackup(backup.Error()));
  output_.clear();
  SendStartRequest();

  const std::string items{static_cast<char>(isc_info_svc_line), static_cast<char>(isc_info_svc_stdin)};
  std::size_t wanted = 0;
  for (;;) {
    std::string piece;
    const bool feeding = wanted > 0;
    if (feeding) {
      piece = backup.Read(std::min(wanted, MaxRestorePiece));
      if (backup.Error()) AbandonRestore(backup.Error());
    }
    QuerySendItems = RestoreSendItems(piece, feeding);
    QueryRequest = items;
    QueryService();
    const TRestoreReply reply = ParseRestoreReply(ReceivedReply());
    output_.insert(output_.end(), reply.lines.begin(), reply.lines.end());
    if (reply.finished) break;
    wanted = reply.stdinWanted;
  }
}
