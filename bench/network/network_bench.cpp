// What a setup costs over a network, measured through the delaying proxy on the loopback at
// round-trip times of 0, 5, 20 and 50 ms, in one run:
//   setup   the built program, unattended, placing the database by the server with the
//           catalogue: `qorsetup --unattended --database 127.0.0.1/PORT:/var/lib/firebird/
//           3.0/data/<unique>.fdb`, from a fresh program folder each time;
//   anchor  what the service manager needs for the same result: the restore of a backup of
//           a seeded database, streamed to it, then adding a user;
// with turns (request/response round trips, counted by the proxy) and wall time of each, and
// their ratio. Then the local default path (db/qor.gdb beside the program) from start to
// done, without the proxy. Databases and the anchor's user are dropped afterwards; the
// application user QOR is left as the runs leave it. Needs the local server and its
// administrator's login.
//
//   qor_network_bench [rounds]   (default 1 per round-trip time; 5 for the local path)
#include "bench/Stats.h"
#include "db/IBRestore.h"
#include "db/IBUserAdmin.h"
#include "support/DelayProxy.h"
#include "support/ServerEnv.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

using benchstats::Median;
using benchstats::Check;
using benchstats::Min;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

std::string RandomName() {
  static std::mt19937_64 rng{std::random_device{}()};
  std::string s;
  for (int i = 0; i < 8; ++i) s += "abcdefghijklmnopqrstuvwxyz0123456789"[rng() % 36];
  return s;
}

std::string ServerPath(const std::string& what) {
  return "/var/lib/firebird/3.0/data/qorbench-" + what + "-" + RandomName() + ".fdb";
}

void DropDatabase(const std::string& path) {
  const fbenv::RunResult r = fbenv::Isql(fbenv::IsqlConnect(fbenv::LocalName(path)) + "DROP DATABASE;\n");
  if (r.status != 0) std::fprintf(stderr, "warning: could not drop %s:\n%s\n", path.c_str(), r.output.c_str());
}

// A program folder of its own: the built program and everything in its db/ folder (the
// templates and their backups), in a folder the server may use.
class ProgramFolder {
public:
  ProgramFolder() : path_(fbenv::MakeServerFolder("qorbench")) {
    const fs::path built = QOR_RUN_DIR;
    fs::copy_file(built / "qorsetup", path_ / "qorsetup");
    fs::create_directory(path_ / "db");
    for (const auto& e : fs::directory_iterator(built / "db"))
      if (e.is_regular_file()) fs::copy_file(e.path(), path_ / "db" / e.path().filename());
  }
  ~ProgramFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;
  const fs::path& Path() const { return path_; }

  // Runs the program unattended with the administrator's login; the wall time in seconds.
  double Run(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{(path_ / "qorsetup").string(), "--unattended"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto t0 = Clock::now();
    const fbenv::RunResult r = fbenv::Run(argv, fbenv::AdminEnvironment());
    const auto t1 = Clock::now();
    Check(r.status == 0, "qorsetup " + (args.empty() ? std::string() : args.back()) + " ended with " +
                             std::to_string(r.status) + ":\n" + r.output);
    return Seconds(t0, t1);
  }

private:
  fs::path path_;
};

void AdminLogin(TIBCustomService& service, const std::string& server) {
  service.SetServerName(server);
  service.SetProtocol(TProtocol::TCP);
  service.SetLoginPrompt(false);
  service.Params().Add("user_name=" + fbenv::Admin().user);
  service.Params().Add("password=" + fbenv::Admin().password);
}

// The backup of a seeded database: the build's (db/schlagworte.fbk) when it makes one, else
// made here: the program seeds a database of the server's, and gbak backs it up.
fs::path SeededBackup(const fs::path& scratch) {
  const fs::path built = fs::path(QOR_RUN_DIR) / "db" / "schlagworte.fbk";
  if (fs::exists(built)) return built;
  ProgramFolder seeder;
  const std::string path = ServerPath("seed");
  seeder.Run({"--database", fbenv::LocalName(path)});
  const fs::path backup = scratch / "seeded.fbk";
  const fbenv::RunResult r = fbenv::Run({"gbak", "-b", fbenv::LocalName(path), backup.string()}, fbenv::AdminEnvironment());
  DropDatabase(path);
  Check(r.status == 0 && fs::exists(backup), "gbak backup of the seeded database:\n" + r.output);
  return backup;
}

struct Figures {
  std::int64_t turns = 0;
  double seconds = 0;
};

Figures Setup(fbenv::DelayProxy& proxy) {
  ProgramFolder folder;
  const std::string path = ServerPath("setup");
  proxy.Reset();
  Figures f;
  f.seconds = folder.Run({"--database", "127.0.0.1/" + std::to_string(proxy.Port()) + ":" + path});
  f.turns = proxy.Read().turns;
  DropDatabase(path);
  return f;
}

Figures Anchor(fbenv::DelayProxy& proxy, const fs::path& backup) {
  const std::string server = "127.0.0.1/" + std::to_string(proxy.Port());
  const std::string path = ServerPath("anchor");
  const std::string user = "QORBENCH" + RandomName();
  proxy.Reset();
  const auto t0 = Clock::now();
  {
    TIBRestoreService restore;
    AdminLogin(restore, server);
    restore.SetDatabaseName(path);
    restore.SetBackupFile(backup.string());
    restore.SetActive(true);
    restore.ServiceStart();
    restore.SetActive(false);
    TIBSecurityService users;
    AdminLogin(users, server);
    users.SetActive(true);
    users.SetSecurityAction(TSecurityAction::ActionAddUser);
    users.SetUserName(user);
    users.SetPassword("bench");
    users.AddUserAccount();
    users.SetActive(false);
  }
  Figures f;
  f.seconds = Seconds(t0, Clock::now());
  f.turns = proxy.Read().turns;
  // Straight to the server: the anchor's user and database go again.
  TIBSecurityService drop;
  AdminLogin(drop, "localhost");
  drop.SetActive(true);
  drop.SetSecurityAction(TSecurityAction::ActionDeleteUser);
  drop.SetUserName(user);
  drop.ServiceStart();
  drop.SetActive(false);
  DropDatabase(path);
  return f;
}

}  // namespace

int main(int argc, char** argv) try {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
  Check(!fbenv::Admin().password.empty(), "no administrator password (QOR_FB_PASSWORD)");
  const fs::path scratch = fbenv::MakeServerFolder("qorbench-net");
  const fs::path backup = SeededBackup(scratch);

  std::printf("A setup over a network: the delaying proxy on the loopback adds the round-trip time to every turn\n");
  std::printf("setup:  qorsetup --unattended --database 127.0.0.1/PORT:<new database of the server's>, with the catalogue\n");
  std::printf("anchor: the service manager restores %s (%ju bytes), then adds a user\n",
              backup.filename().c_str(), static_cast<std::uintmax_t>(fs::file_size(backup)));
  std::printf("%d round(s) per round-trip time; times are medians, in seconds\n\n", rounds);
  std::printf("%8s %12s %10s %13s %10s %12s %11s\n", "RTT ms", "setup turns", "setup s", "anchor turns",
              "anchor s", "turns ratio", "time ratio");
  for (int rtt : {0, 5, 20, 50}) {
    fbenv::DelayProxy proxy(
        {.roundTripMs = rtt, .maxConnections = 100 * rounds, .lifetime = std::chrono::seconds(1800)});
    std::vector<double> setupTime, anchorTime;
    std::int64_t setupTurns = 0, anchorTurns = 0;
    for (int r = 0; r < rounds; ++r) {
      const Figures s = Setup(proxy);
      const Figures a = Anchor(proxy, backup);
      setupTime.push_back(s.seconds);
      anchorTime.push_back(a.seconds);
      setupTurns = std::max(setupTurns, s.turns);
      anchorTurns = std::max(anchorTurns, a.turns);
    }
    std::printf("%8d %12lld %10.2f %13lld %10.2f %12.2f %11.2f\n", rtt, static_cast<long long>(setupTurns),
                Median(setupTime), static_cast<long long>(anchorTurns), Median(anchorTime),
                static_cast<double>(setupTurns) / static_cast<double>(anchorTurns),
                Median(setupTime) / Median(anchorTime));
    std::fflush(stdout);
  }

  // The local default path: db/qor.gdb beside the program, the local server, no proxy.
  std::vector<double> local;
  for (int r = 0; r < std::max(rounds, 5); ++r) {
    ProgramFolder folder;
    local.push_back(folder.Run({}));
    DropDatabase((folder.Path() / "db" / "qor.gdb").string());
  }
  std::printf("\nlocal default path (db/qor.gdb, unattended, start to done): median %.3f s, best %.3f s, %zu rounds\n",
              Median(local), Min(local), local.size());
  std::error_code ec;
  fs::remove_all(scratch, ec);
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "failed: %s\n", e.what());
  return 1;
}
