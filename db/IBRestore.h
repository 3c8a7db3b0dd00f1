// Placing a database by the server: the restore service has a Firebird server's service
// manager restore a backup that this client streams to it over the service connection. The
// server writes the database itself, as its own user, so no file permission on this machine
// is involved and the server may stand on another host. The backup file is named "stdin"
// on the server's side; the server asks for the bytes it wants (isc_info_svc_stdin) and the
// client answers in the send block of its next query, until the end of the file.
//
// Nothing is overwritten: the request never asks for a replace, so the server refuses a
// database that exists. Builds on the service connection (IBServices); every failure is an
// exception of the EIBError family, except a backup file that cannot be read here (EOSError).
#pragma once

#include "db/IBServices.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// What one reply to a restore query says.
struct TRestoreReply {
  std::vector<std::string> lines;  // output lines of the restore, in order
  std::size_t stdinWanted = 0;     // bytes the server wants next; 0: none
  bool waiting = false;            // the server had nothing yet (timeout, not ready, truncated)
  bool finished = false;           // no output, nothing wanted, not waiting: the restore is over
};

// Reads one reply buffer (items up to isc_info_end). An unknown item, or one that runs past
// the bytes, is client error 95.
TRestoreReply ParseRestoreReply(std::string_view reply);

// The send block of one query: a one-second wait for output and, when given, the next piece
// of the backup (at most 65535 bytes with the rest of the block). An empty piece tells the
// server that the backup has ended.
std::string RestoreSendItems(std::string_view piece, bool withPiece);

// The most backup bytes one query can carry.
constexpr std::size_t MaxRestorePiece = 65535 - 7 - 3 - 1;

class TIBRestoreService : public TIBControlAndQueryService {
public:
  // The database's name on the server: a path there, or an alias. Required.
  const std::string& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const std::string& value) { databaseName_ = value; }

  // The backup file on this machine that is streamed to the server. Required.
  const std::string& BackupFile() const { return backupFile_; }
  void SetBackupFile(const std::string& value) { backupFile_ = value; }

  // What the server wrote while restoring (normally nothing: no verbose output is asked for).
  const std::vector<std::string>& Output() const { return output_; }

  // Sends the restore request and feeds the backup until the server has finished. Needs an
  // attached connection (client error 90); an empty name or backup file is client error 94.
  // A backup file that cannot be read ends the restore by logging out (the server then
  // abandons it) and raises EOSError.
  void ServiceStart() override;

protected:
  void PrepareStartRequest() override;

private:
  [[noreturn]] void AbandonRestore(int err);
  std::string UnreadableBackup(int err) const;

  std::string databaseName_;
  std::string backupFile_;
  std::vector<std::string> output_;
};
