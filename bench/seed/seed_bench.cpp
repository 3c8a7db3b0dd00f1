// Seeds the 68-node keyword tree into fresh copies of the template database over loopback,
// three ways, and prints times and ratios:
//   (a) the catalogue's seed step through the client layer,
//   (b) a plain program making the same client library calls directly,
//   (c) one isql-fb script inserting the same rows in a single transaction.
// It also counts the client library calls of (a) and (b), in total and node by node. (b)
// makes the calls of the seed before a new id came back from its own insert, so it is the
// yardstick the step is held to (at most 1.10 of its time). Needs the local server and its
// user QOR (the setup or the tests make it).
//
//   qor_seed_bench [rounds]          the comparison (default 7 rounds, interleaved)
//   qor_seed_bench --only a|b        one seed, nothing else (for trace_calls.py)
#include "bench/Stats.h"
#include "PlainSeed.h"

#include "db/IBIntf.h"
#include "keywords/Catalogue.h"
#include "app/DatabaseName.h"
#include "app/SetupRun.h"
#include "keywords/SeedTree.h"
#include "keywords/uhilf.h"
#include "support/ServerEnv.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

using benchstats::Median;
using benchstats::Check;
using benchstats::Min;

namespace {

// A fresh copy of the template in a folder that its owner and the server (user firebird)
// may use, and nobody else.
class FreshCopy {
public:
  FreshCopy() : dir_(fbenv::MakeServerFolder("qorbench")), path_(dir_ / "seed.gdb") {
    fs::copy_file(QOR_TEMPLATE_DB, path_);
    fbenv::GrantServer(path_);
  }
  ~FreshCopy() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  FreshCopy(const FreshCopy&) = delete;
  FreshCopy& operator=(const FreshCopy&) = delete;
  std::string Path() const { return path_.string(); }
  const fs::path& Dir() const { return dir_; }

private:
  fs::path dir_;
  fs::path path_;
};

struct Sample {
  double wall = 0;  // seconds
  double cpu = 0;   // user + system seconds of this process
  std::uint64_t calls = 0;
};

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

template <typename F>
Sample Measure(F&& run) {
  Sample s;
  const double cpu0 = CpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  s.calls = run();
  const auto t1 = std::chrono::steady_clock::now();
  s.cpu = CpuSeconds() - cpu0;
  s.wall = std::chrono::duration<double>(t1 - t0).count();
  return s;
}

std::vector<std::int32_t> g_expectedIds;

std::uint64_t SeedWithCatalogue(const std::string& path) {
  TCatalogue catalogue;
  ResetClientCallCount();
  const std::vector<std::int32_t> ids = catalogue.SeedKeywords(LocateDatabase(path), TLogin{kAppUser, kAppPassword});
  const std::uint64_t calls = ClientCallCount();
  Check(ids == g_expectedIds, "(a) returned other ids");
  return calls;
}

std::uint64_t SeedPlain(const std::string& path) {
  PlainSeedResult r = PlainSeed(ServerDatabaseName(path));
  Check(r.ids == g_expectedIds, "(b) returned other ids");
  return r.calls;
}


// The same rows (ids as a fresh database gives them, keys as the catalogue computes them)
// in one transaction; Windows-1252 bytes as they stand.
std::string IsqlScript(const std::string& path) {
  std::string s = "SET NAMES WIN1252;\nCONNECT " + fbenv::IsqlQuoted(ServerDatabaseName(path)) +
                  " USER 'QOR' PASSWORD 'kurbelrad';\nSET AUTODDL OFF;\n";
  int id = 0;
  for (const SeedNode& node : SeedTree()) {
    ++id;
    const WordKeys k = ComputeWordKeys(NormaliseWord(node.word));
    s += "INSERT INTO WOERTER (ID, NAME, CRC1, CRC2, CRC3, CRC4, CRC5, CRC6) VALUES (" + std::to_string(id) +
         ", " + fbenv::IsqlQuoted(node.word);
    for (std::int32_t key : k) s += ", " + std::to_string(key);
    s += ");\nINSERT INTO SCHLUESSEL (ID, KEYRUBRIKID, WORTID) VALUES (" + std::to_string(id) + ", " +
         (node.parent == 0 ? std::string("NULL") : std::to_string(node.parent)) + ", " + std::to_string(id) +
         ");\n";
  }
  return s + "COMMIT;\n";
}

std::uint64_t SeedWithIsql(const FreshCopy& copy) {
  const fs::path script = copy.Dir() / "seed.sql";
  std::ofstream(script, std::ios::binary) << IsqlScript(copy.Path());
  const fbenv::RunResult r = fbenv::Run({"isql-fb", "-q", "-bail", "-i", script.string()});
  Check(r.status == 0, "(c) isql-fb failed: " + r.output);
  return 0;
}

// Node-by-node client call counts of the catalogue's registrations, for comparison with (b).
std::vector<std::uint64_t> CatalogueCallsPerNode(const std::string& path) {
  TCatalogue catalogue;
  TIBDatabase& db = catalogue.dhaupt();
  db.SetDatabaseName(ServerDatabaseName(path));
  db.Params().Add("user_name=QOR");
  db.Params().Add("password=kurbelrad");
  std::vector<std::uint64_t> counts;
  ResetClientCallCount();
  db.SetConnected(true);
  counts.push_back(ClientCallCount());
  std::vector<std::int32_t> ids;
  for (const SeedNode& node : SeedTree()) {
    ResetClientCallCount();
    ids.push_back(catalogue.RegisterKeyword(
        node.word, node.parent == 0 ? TCatalogue::kNoParent : ids[static_cast<std::size_t>(node.parent - 1)]));
    counts.push_back(ClientCallCount());
  }
  ResetClientCallCount();
  db.CloseConnection();
  counts.push_back(ClientCallCount());
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  for (std::int32_t i = 1; i <= static_cast<std::int32_t>(kSeedNodeCount); ++i) g_expectedIds.push_back(i);

  if (argc == 3 && std::string(argv[1]) == "--only") {
    FreshCopy copy;
    const std::string which = argv[2];
    const std::uint64_t calls = which == "a" ? SeedWithCatalogue(copy.Path()) : SeedPlain(copy.Path());
    std::printf("%s: %llu client calls\n", which.c_str(), static_cast<unsigned long long>(calls));
    return 0;
  }
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

  // Warm up the library, the server's caches and the page cache of the template.
  {
    FreshCopy a, b;
    SeedWithCatalogue(a.Path());
    SeedPlain(b.Path());
  }

  // Node-by-node agreement of the call counts.
  std::vector<std::uint64_t> perNodeA, perNodeB;
  {
    FreshCopy a, b;
    perNodeA = CatalogueCallsPerNode(a.Path());
    perNodeB = PlainSeed(ServerDatabaseName(b.Path())).callsPerStep;
  }

  std::vector<double> wall[3], cpu[3], pairRatio;
  std::uint64_t calls[2] = {0, 0};
  for (int r = 0; r < rounds; ++r) {
    // Interleaved, and (a) and (b) in turn first, so drift in the machine's load spreads
    // over all three; (a) and (b) of one round are compared as a pair.
    const int order[2][3] = {{0, 1, 2}, {1, 0, 2}};
    for (int way : order[r % 2]) {
      FreshCopy copy;
      Sample s = way == 0   ? Measure([&] { return SeedWithCatalogue(copy.Path()); })
                 : way == 1 ? Measure([&] { return SeedPlain(copy.Path()); })
                            : Measure([&] { return SeedWithIsql(copy); });
      wall[way].push_back(s.wall);
      cpu[way].push_back(s.cpu);
      if (way < 2) calls[way] = s.calls;
    }
    pairRatio.push_back(wall[0].back() / wall[1].back());
  }

  const char* names[3] = {"(a) catalogue seed step", "(b) plain client calls", "(c) one isql-fb script"};
  std::printf("Seeding %zu nodes over loopback, %d rounds (seconds; cpu = this process only)\n",
              kSeedNodeCount, rounds);
  std::printf("%-26s %10s %10s %12s\n", "", "median", "min", "cpu median");
  for (int way = 0; way < 3; ++way)
    std::printf("%-26s %10.4f %10.4f %12.4f\n", names[way], Median(wall[way]), Min(wall[way]), Median(cpu[way]));
  std::printf("ratio (a)/(b): of medians %.3f, of minima %.3f, median of round pairs %.3f  (target <= 1.10)\n",
              Median(wall[0]) / Median(wall[1]), Min(wall[0]) / Min(wall[1]), Median(pairRatio));
  std::printf("client cpu (a)/(b): %.3f; (a) spends %.1f ms more of its own per seed\n",
              Median(cpu[0]) / Median(cpu[1]), (Median(cpu[0]) - Median(cpu[1])) * 1e3);
  std::printf("ratio (c)/(b): median %.3f, min %.3f\n", Median(wall[2]) / Median(wall[1]),
              Min(wall[2]) / Min(wall[1]));
  // (b) is the seed as it was before a new id came back from its own insert (RETURNING):
  // the yardstick, not a copy. The counts say where the calls went.
  std::printf("client library calls: (a) %llu, (b) %llu\n", static_cast<unsigned long long>(calls[0]),
              static_cast<unsigned long long>(calls[1]));
  const auto Span = [](const std::vector<std::uint64_t>& perStep) {
    if (perStep.size() < 3) return std::string("-");
    const auto [low, high] = std::minmax_element(perStep.begin() + 1, perStep.end() - 1);
    return *low == *high ? std::to_string(*low) : std::to_string(*low) + "-" + std::to_string(*high);
  };
  std::printf("calls per node: (a) %s, (b) %s; connect (a) %llu, (b) %llu\n", Span(perNodeA).c_str(),
              Span(perNodeB).c_str(), static_cast<unsigned long long>(perNodeA.empty() ? 0 : perNodeA.front()),
              static_cast<unsigned long long>(perNodeB.empty() ? 0 : perNodeB.front()));
  return 0;
}
