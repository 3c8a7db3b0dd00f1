// Reading Params lines into items and writing the database and transaction blocks.
#include "db/IBParamBlock.h"

#include "db/IBErrorCodes.h"
#include "db/IBError.h"
#include "db/IBNumbers.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }

bool BlankAfterTrim(const std::string& s) {
  for (char c : s)
    if (!IsTrimmed(c)) return false;
  return true;
}

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

constexpr std::array<const char*, 67> DatabaseNames = {
    "cdd_pathname", "allocation", "journal", "page_size", "num_buffers", "buffer_length", "debug",
    "garbage_collect", "verify", "sweep", "enable_journal", "disable_journal", "dbkey_scope",
    "number_of_users", "trace", "no_garbage_collect", "damaged", "license", "sys_user_name",
    "encrypt_key", "activate_shadow", "sweep_interval", "delete_shadow", "force_write", "begin_log",
    "quit_log", "no_reserve", "user_name", "password", "password_enc", "sys_user_name_enc", "interp",
    "online_dump", "old_file_size", "old_num_files", "old_file", "old_start_page", "old_start_seqno",
    "old_start_file", "drop_walfile", "old_dump_id", "wal_backup_dir", "wal_chkptlen", "wal_numbufs",
    "wal_bufsize", "wal_grp_cmt_wait", "lc_messages", "lc_ctype", "cache_manager", "shutdown",
    "online", "shutdown_delay", "reserved", "overwrite", "sec_attach", "disable_wal",
    "connect_timeout", "dummy_packet_interval", "gbak_attach", "sql_role_name", "set_page_buffers",
    "working_directory", "sql_dialect", "set_db_readonly", "set_db_sql_dialect", "gfix_attach",
    "gstat_attach"};

constexpr std::array<const char*, 20> TransactionNames = {
    "consistency", "concurrency", "shared", "protected", "exclusive", "wait", "nowait",
    "read", "write", "lock_read", "lock_write", "verb_time", "commit_time", "ignore_limbo",
    "read_committed", "autocommit", "rec_version", "no_rec_version", "restart_requests",
    "no_auto_undo"};

// Database parameter codes by how their values are written.
enum : int {
  dpbNumBuffers = 5, dpbVerify = 9, dpbSweep = 10, dpbDbkeyScope = 13, dpbDamaged = 17,
  dpbLicense = 18, dpbSysUserName = 19, dpbEncryptKey = 20, dpbActivateShadow = 21,
  dpbSweepInterval = 22, dpbDeleteShadow = 23, dpbForceWrite = 24, dpbBeginLog = 25,
  dpbQuitLog = 26, dpbNoReserve = 27, dpbUserName = 28, dpbPassword = 29, dpbPasswordEnc = 30,
  dpbLcMessages = 47, dpbLcCtype = 48, dpbConnectTimeout = 57, dpbDummyPacketInterval = 58,
  dpbSqlRoleName = 60, dpbSqlDialect = 63,
};

}  // namespace

const std::span<const char* const> DatabaseParamNames{DatabaseNames};
const std::span<const char* const> TransactionParamNames{TransactionNames};

TParamLine ReadParamLine(const std::string& line, const std::string& prefix, TLineWithoutEquals rule) {
  TParamLine item;
  const auto eq = line.find('=');
  if (eq != std::string::npos) {
    item.name = line.substr(0, eq);
    item.value = line.substr(eq + 1);
    item.skip = rule == TLineWithoutEquals::EmptyName ? BlankAfterTrim(item.name) : BlankAfterTrim(line);
  } else if (rule == TLineWithoutEquals::WholeLineIsName) {
    item.name = line;
    item.skip = BlankAfterTrim(line);
  } else {
    item.skip = true;
  }
  item.key = LowerAscii(item.name);
  if (item.key.compare(0, prefix.size(), prefix) == 0) item.key.erase(0, prefix.size());
  return item;
}

int FindParamCode(const std::string& key, std::span<const char* const> names) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (key == names[i]) return static_cast<int>(i) + 1;
  return 0;
}

std::int32_t ParseParamInteger(const std::string& value) {
  // Blanks may lead, as in the lines the setup writes; nothing may follow.
  const std::size_t start = std::min(value.find_first_not_of(' '), value.size());
  const auto number = ReadInteger(std::string_view(value).substr(start), std::numeric_limits<std::int32_t>::min(),
                                  std::numeric_limits<std::int32_t>::max());
  if (!number) RaiseNotAnInteger(value);
  return static_cast<std::int32_t>(*number);
}

void TParamBlockWriter::Text(std::uint8_t code, const std::string& value, const std::string& paramName) {
  if (value.size() > 255) RaiseClientError(ceParamValueTooLong, {paramName});
  Byte(code);
  Byte(static_cast<std::uint8_t>(value.size()));
  bytes_ += value;
}

std::string TParamBlockWriter::Take(std::size_t maxLength) {
  if (bytes_.size() > maxLength) RaiseClientError(ceParamBlockTooLong, {static_cast<long long>(maxLength)});
  return std::move(bytes_);
}

void TParamBlockWriter::ByteNumber(std::uint8_t code, std::int32_t number) {
  Byte(code);
  Byte(1);
  Byte(static_cast<std::uint8_t>(number & 0xFF));
}

void TParamBlockWriter::Int32Number(std::uint8_t code, std::int32_t number) {
  Byte(code);
  Byte(4);
  auto u = static_cast<std::uint32_t>(number);
  for (int i = 0; i < 4; ++i) Byte(static_cast<std::uint8_t>((u >> (8 * i)) & 0xFF));
}

std::string WithNumberItem(std::string block, std::uint8_t code, std::int32_t number, std::size_t maxLength) {
  TParamBlockWriter writer(std::move(block));
  writer.Int32Number(code, number);
  return writer.Take(maxLength);
}

std::string BuildDatabaseParamBlock(const TStringList& params) {
  TParamBlockWriter block(std::string(1, static_cast<char>(isc_dpb_version1)));
  for (const std::string& line : params.Lines()) {
    TParamLine item = ReadParamLine(line, "isc_dpb_", TLineWithoutEquals::EmptyName);
    if (item.skip) continue;
    // A later published name, outside the numbered table: it marks the block's texts and
    // the database name as UTF-8, so the client library converts nothing by the locale.
    // Its value is not sent.
    if (item.key == "utf8_filename") {
      block.Text(isc_dpb_utf8_filename, {}, item.name);
      continue;
    }
    // Another later one: the client library's own configuration for this connection, as
    // firebird.conf lines (its wire and login rules).
    if (item.key == "config") {
      block.Text(isc_dpb_config, item.value, item.name);
      continue;
    }
    const int code = FindParamCode(item.key, DatabaseParamNames);
    if (code == 0) RaiseClientError(ceDPBConstantUnknown, {item.name});
    const auto c = static_cast<std::uint8_t>(code);
    switch (code) {
      case dpbSqlDialect:
        // The dialect travels as a byte, not a digit: "3" becomes byte 3.
        if (!item.value.empty()) item.value[0] = static_cast<char>(static_cast<unsigned char>(item.value[0]) - 48);
        block.Text(c, item.value, item.name);
        break;
      case dpbLicense: case dpbSysUserName: case dpbEncryptKey: case dpbUserName: case dpbPassword:
      case dpbPasswordEnc: case dpbLcMessages: case dpbLcCtype: case dpbSqlRoleName:
        block.Text(c, item.value, item.name);
        break;
      case dpbNumBuffers: case dpbVerify: case dpbDbkeyScope: case dpbDamaged: case dpbForceWrite:
      case dpbNoReserve:
        block.ByteNumber(c, ParseParamInteger(item.value));
        break;
      case dpbSweep:
        block.ByteNumber(c, 2);
        break;
      // The two waits of a connection over the network, in seconds: how long the client
      // library waits for the server to take up the connection (its default is 180 s), and
      // after how many idle seconds of a call it sends a keep-alive packet.
      case dpbSweepInterval: case dpbConnectTimeout: case dpbDummyPacketInterval:
        block.Int32Number(c, ParseParamInteger(item.value));
        break;
      case dpbActivateShadow: case dpbDeleteShadow: case dpbBeginLog: case dpbQuitLog:
        block.ByteNumber(c, 0);
        break;
      default:
        RaiseClientError(ceDPBConstantNotSupported, {DatabaseParamNames[code - 1]});
    }
  }
  return block.Take(MaxDatabaseParamBlockLength);
}

std::string BuildTransactionParamBlock(const TStringList& params) {
  if (params.Empty()) return {};
  TParamBlockWriter block(std::string(1, static_cast<char>(isc_tpb_version3)));
  for (const std::string& line : params.Lines()) {
    TParamLine item = ReadParamLine(line, "isc_tpb_", TLineWithoutEquals::WholeLineIsName);
    if (item.skip) continue;
    const int code = FindParamCode(item.key, TransactionParamNames);
    if (code == 0) {
      // The message names the text before "=", which a line without one lacks.
      RaiseClientError(ceTPBConstantUnknown, {line.find('=') == std::string::npos ? std::string() : item.name});
    }
    const auto c = static_cast<std::uint8_t>(code);
    switch (code) {
      case isc_tpb_lock_read:
      case isc_tpb_lock_write:
        block.Text(c, item.value, item.name);
        break;
      case isc_tpb_verb_time:
      case isc_tpb_commit_time:
      case isc_tpb_autocommit:
      case isc_tpb_restart_requests:
      case isc_tpb_no_auto_undo:
        RaiseClientError(ceTPBConstantNotSupported, {TransactionParamNames[code - 1]});
      default:
        block.Byte(c);
    }
  }
  // The start request carries the length as a signed 32-bit number.
  return block.Take(std::numeric_limits<std::int32_t>::max());
}
