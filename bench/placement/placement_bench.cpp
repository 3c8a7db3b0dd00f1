// The two ways the setup places the template database, timed in one run over loopback:
//   (a) the server restores the template's backup, streamed to it by the restore service,
//       into a new file of its own;
//   (b) this process copies the template, gives the copy to the server's user, and the
//       server opens it once as the administrator (the check every placement is followed by).
// Each round places one fresh database each way, in a fresh folder the server may use; the
// two ways alternate which goes first. Needs the local server and its administrator's login.
//
//   qor_placement_bench [rounds]   (default 15)
#include "bench/Stats.h"
#include "db/IBDatabase.h"
#include "db/IBRestore.h"
#include "platform/FileCopy.h"
#include "support/ServerEnv.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

using benchstats::Median;
using benchstats::Check;
using benchstats::Min;

namespace {

using Clock = std::chrono::steady_clock;

double Millis(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// A folder the server may write in, removed with what it holds.
class Folder {
public:
  Folder() : path_(fbenv::MakeServerFolder("qorbench")) {}
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  fs::path File(const char* name) const { return path_ / name; }

private:
  fs::path path_;
};

void AdminLogin(TStringList& params) {
  params.Add("user_name=" + fbenv::Admin().user);
  params.Add("password=" + fbenv::Admin().password);
}

// (a): the restore alone; the database is the server's file afterwards.
double Restore(const fs::path& target) {
  TIBRestoreService restore;
  restore.SetServerName("localhost");
  restore.SetProtocol(TProtocol::TCP);
  restore.SetLoginPrompt(false);
  AdminLogin(restore.Params());
  restore.SetDatabaseName(target.string());
  restore.SetBackupFile(QOR_TEMPLATE_BACKUP);
  const auto t0 = Clock::now();
  restore.SetActive(true);
  restore.ServiceStart();
  restore.SetActive(false);
  const auto t1 = Clock::now();
  struct stat st {};
  Check(::stat(target.c_str(), &st) == 0 && st.st_size > 0, "(a) no database at " + target.string());
  return Millis(t0, t1);
}

struct CopyTimes {
  double copy = 0, grant = 0, check = 0;
  double Total() const { return copy + grant + check; }
};

// (b): copy, permission step, the server's check.
CopyTimes CopyAndCheck(const fs::path& target) {
  CopyTimes t;
  TIBDatabase probe;
  probe.SetLoginPrompt(false);
  AdminLogin(probe.Params());
  probe.SetDatabaseName(fbenv::LocalName(target));
  const auto t0 = Clock::now();
  const platform::CopyResult copy = platform::CopyFileExclusive(QOR_TEMPLATE_DB, target.string());
  const auto t1 = Clock::now();
  Check(static_cast<bool>(copy), "(b) copy failed: " + platform::SystemErrorText(copy.error));
  const platform::ServerAccessResult access = platform::GrantServerAccess(target.string());
  const auto t2 = Clock::now();
  Check(static_cast<bool>(access), "(b) permission step failed: " + platform::SystemErrorText(access.error));
  probe.SetConnected(true);
  probe.CloseConnection();
  const auto t3 = Clock::now();
  t.copy = Millis(t0, t1);
  t.grant = Millis(t1, t2);
  t.check = Millis(t2, t3);
  return t;
}

}  // namespace

int main(int argc, char** argv) try {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  Check(!fbenv::Admin().password.empty(), "no administrator password (QOR_FB_PASSWORD)");

  // Warm up the client library, the server and the page cache of both sources.
  {
    Folder f;
    Restore(f.File("warm-a.gdb"));
    CopyAndCheck(f.File("warm-b.gdb"));
  }

  std::vector<double> restore, total, copy, grant, check;
  for (int r = 0; r < rounds; ++r) {
    Folder f;
    auto a = [&] { restore.push_back(Restore(f.File("a.gdb"))); };
    auto b = [&] {
      const CopyTimes t = CopyAndCheck(f.File("b.gdb"));
      total.push_back(t.Total());
      copy.push_back(t.copy);
      grant.push_back(t.grant);
      check.push_back(t.check);
    };
    if (r % 2) {
      b();
      a();
    } else {
      a();
      b();
    }
  }

  std::printf("Placing the template (%ju bytes; backup %ju bytes) over loopback, %d rounds (milliseconds)\n",
              static_cast<std::uintmax_t>(fs::file_size(QOR_TEMPLATE_DB)),
              static_cast<std::uintmax_t>(fs::file_size(QOR_TEMPLATE_BACKUP)), rounds);
  std::printf("%-40s %10s %10s\n", "", "median", "best");
  std::printf("%-40s %10.2f %10.2f\n", "(a) restore by the server", Median(restore), Min(restore));
  std::printf("%-40s %10.2f %10.2f\n", "(b) copy + permissions + server check", Median(total), Min(total));
  std::printf("%-40s %10.2f %10.2f\n", "    of which the copy", Median(copy), Min(copy));
  std::printf("%-40s %10.2f %10.2f\n", "    of which the permission step", Median(grant), Min(grant));
  std::printf("%-40s %10.2f %10.2f\n", "    of which the server's check", Median(check), Min(check));
  std::printf("ratio (a)/(b): of medians %.2f, of bests %.2f\n", Median(restore) / Median(total),
              Min(restore) / Min(total));
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "failed: %s\n", e.what());
  return 1;
}
