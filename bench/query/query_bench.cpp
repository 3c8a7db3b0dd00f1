// Times one workload three ways against the local server over loopback: (a) through TIBQuery,
// (b) through the raw client calls doing the same work, (c) through SOCI's Firebird backend.
// Each way prepares once, then runs N parameterised inserts and N parameterised look-ups that
// open, read one row and close, in one transaction on a table of its own. Rounds alternate the
// ways so that load on the machine falls on all three alike; best and median rounds are
// compared.
//
// Usage: qor_query_bench [N] [rounds]. The server's administrator login comes from
// QOR_FB_USER / QOR_FB_PASSWORD, else from the Debian package's password file.
#include "db/IBDatabase.h"
#include "db/IBIntf.h"
#include "db/IBQuery.h"
#include "db/IBUtils.h"

// Debian's SOCI headers announce Boost support, which would pull in Boost headers this machine
// need not have; the Boost conversions are header-only and unused here.
#include <soci/soci-config.h>
#undef SOCI_HAVE_BOOST
#undef SOCI_HAVE_BOOST_DATE_TIME
#include <soci/firebird/soci-firebird.h>
#include <soci/soci.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Login {
  std::string user = "SYSDBA";
  std::string password;
};

Login AdminLogin() {
  Login login;
  if (const char* u = std::getenv("QOR_FB_USER"); u && *u) login.user = u;
  if (const char* p = std::getenv("QOR_FB_PASSWORD"); p && *p) {
    login.password = p;
    return login;
  }
  std::ifstream in("/etc/firebird/3.0/SYSDBA.password");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("ISC_PASSWORD=", 0) != 0) continue;
    std::string v = line.substr(13);
    while (!v.empty() && (v.back() == '\r' || v.back() == ' ')) v.pop_back();
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    login.password = v;
  }
  if (login.password.empty()) throw std::runtime_error("no administrator password (set QOR_FB_PASSWORD)");
  return login;
}

void Check(ISC_STATUS result) {
  if (result) RaiseServerError();
}

// A dialect-1 WIN1252 database in a folder the server (user firebird) can write, removed at
// the end. Made and dropped through the client library itself.
class BenchDatabase {
public:
  explicit BenchDatabase(const Login& login) : login_(login) {
    char pattern[] = "/tmp/qor-query-bench-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    chmod(dir_.c_str(), 0777);
    name_ = "localhost:" + (dir_ / "bench.fdb").string();
    const std::string create = "CREATE DATABASE '" + name_ + "' USER '" + login.user + "' PASSWORD '" +
                               login.password + "' PAGE_SIZE 4096 DEFAULT CHARACTER SET WIN1252";
    isc_db_handle created = 0;
    isc_tr_handle none = 0;
    Check(ClientApi().isc_dsql_execute_immediate(StatusVector(), &created, &none, 0, create.c_str(), 1, nullptr));
    Check(ClientApi().isc_detach_database(StatusVector(), &created));
    TIBDatabase db;
    TIBTransaction tr;
    tr.SetDefaultDatabase(&db);
    Connect(db);
    for (const char* table : {"W_A", "W_B", "W_C"}) {
      const std::string ddl = std::string("CREATE TABLE ") + table +
                              " (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(80), CRC1 INTEGER, CRC2 INTEGER, "
                              "CRC3 INTEGER, CRC4 INTEGER, CRC5 INTEGER, CRC6 INTEGER)";
      const std::string index = std::string("CREATE INDEX ") + table + "_NAME ON " + table + " (NAME)";
      for (const std::string& sql : {ddl, index}) {
        tr.StartWork();
        Check(ClientApi().isc_dsql_execute_immediate(StatusVector(), db.DatabaseHandleAddress(),
                                                     tr.TransactionHandleAddress(), 0, sql.c_str(), 1, nullptr));
        tr.CommitWork();
      }
    }
  }
  ~BenchDatabase() {
    try {
      TIBDatabase db;
      Connect(db);
      isc_db_handle h = db.DatabaseHandle();
      db.SetHandle(0);
      ClientApi().isc_drop_database(StatusVector(), &h);
    } catch (...) {
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const std::string& Name() const { return name_; }
  void Connect(TIBDatabase& db) const {
    db.SetLoginPrompt(false);
    db.SetSQLDialect(1);
    db.SetDatabaseName(name_);
    db.Params().Add("lc_ctype=WIN1252");
    db.Params().Add("user_name=" + login_.user);
    db.Params().Add("password=" + login_.password);
    db.Open();
  }
  const Login& login() const { return login_; }

private:
  Login login_;
  fs::path dir_;
  std::string name_;
};

std::string Word(int i) { return "Wort" + std::to_string(i) + " Schl\xFC" "ssel"; }
int Key(int i, int k) { return i * 7919 + k * 104729; }

const char* const InsertSql = " (ID, NAME, CRC1, CRC2, CRC3, CRC4, CRC5, CRC6) VALUES ";

struct Result {
  double seconds;
  long checksum;
};

// (a) The query layer, used as the keyword registration uses it.
Result ViaQuery(const BenchDatabase& file, int n, int round) {
  TIBDatabase db;
  TIBTransaction tr;
  tr.SetDefaultDatabase(&db);
  db.SetDefaultTransaction(&tr);
  file.Connect(db);
  TIBQuery ins("QAddWort"), sel("QWoerter");
  for (TIBQuery* q : {&ins, &sel}) {
    q->SetDatabase(&db);
    q->SetTransaction(&tr);
  }
  ins.SQL().Add(std::string("INSERT INTO W_A") + InsertSql + "(:ID, :NAME, :CRC1, :CRC2, :CRC3, :CRC4, :CRC5, :CRC6)");
  sel.SQL().Add("SELECT ID FROM W_A WHERE NAME = :NAME");
  long checksum = 0;
  const auto start = std::chrono::steady_clock::now();
  tr.StartWork();
  const int base = round * n;
  for (int i = base; i < base + n; ++i) {
    ins.ParamNamed("ID")->SetAsInteger(i);
    ins.ParamNamed("NAME")->SetAsString(Word(i));
    for (int k = 1; k <= 6; ++k) ins.ParamNamed("CRC" + std::to_string(k))->SetAsInteger(Key(i, k));
    ins.Execute();
  }
  for (int i = base; i < base + n; ++i) {
    sel.ParamNamed("NAME")->SetAsString(Word(i));
    sel.Open();
    if (sel.FetchedCount() > 0) checksum += sel.FieldNamed("ID")->AsInteger();
    sel.Close();
  }
  tr.CommitWork();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), checksum};
}

// (b) The same calls made directly: prepare once, bind by position, execute, fetch, close.
class RawStatement {
public:
  RawStatement(isc_db_handle* db, isc_tr_handle* tr, const std::string& sql) : tr_(tr) {
    const TClientApi& api = ClientApi();
    Check(api.isc_dsql_alloc_statement2(StatusVector(), db, &stmt_));
    Check(api.isc_dsql_prepare(StatusVector(), tr, &stmt_, 0, sql.c_str(), 1, nullptr));
    in_ = Allocate(8);
    Check(api.isc_dsql_describe_bind(StatusVector(), &stmt_, 1, in_));
    in_->sqln = in_->sqld;
    out_ = Allocate(1);
    Check(api.isc_dsql_describe(StatusVector(), &stmt_, 1, out_));
    if (out_->sqld == 0) {
      std::free(out_);
      out_ = nullptr;
    } else {
      for (int i = 0; i < out_->sqld; ++i) Bind(out_->sqlvar[i]);
    }
    for (int i = 0; i < in_->sqld; ++i) Bind(in_->sqlvar[i]);
  }
  ~RawStatement() {
    ClientApi().isc_dsql_free_statement(StatusVector(), &stmt_, DSQL_drop);
    std::free(in_);
    std::free(out_);
  }
  void SetInt(int index, int value) {
    XSQLVAR& v = in_->sqlvar[index];
    v.sqltype = SQL_LONG | 1;
    v.sqllen = 4;
    std::memcpy(v.sqldata, &value, 4);
    *v.sqlind = 0;
  }
  void SetText(int index, const std::string& text) {
    XSQLVAR& v = in_->sqlvar[index];
    v.sqltype = SQL_TEXT | 1;
    v.sqllen = static_cast<short>(text.size());
    std::memcpy(v.sqldata, text.data(), text.size());
    *v.sqlind = 0;
  }
  void Execute() { Check(ClientApi().isc_dsql_execute(StatusVector(), tr_, &stmt_, 1, in_)); }
  // Opens the cursor, reads one row when there is one, closes; returns whether it found one.
  bool SelectOne(int& id) {
    const TClientApi& api = ClientApi();
    Check(api.isc_dsql_execute2(StatusVector(), tr_, &stmt_, 1, in_, nullptr));
    const ISC_STATUS fetched = api.isc_dsql_fetch(StatusVector(), &stmt_, 1, out_);
    if (fetched != 0 && fetched != 100) RaiseServerError();
    if (fetched == 0) std::memcpy(&id, out_->sqlvar[0].sqldata, 4);
    Check(api.isc_dsql_free_statement(StatusVector(), &stmt_, DSQL_close));
    return fetched == 0;
  }

private:
  static XSQLDA* Allocate(int n) {
    auto* area = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(n)));
    area->version = SQLDA_VERSION1;
    area->sqln = static_cast<short>(n);
    return area;
  }
  void Bind(XSQLVAR& v) {
    buffers_.emplace_back(static_cast<size_t>(v.sqllen) + 8, 0);
    v.sqldata = reinterpret_cast<char*>(buffers_.back().data());
    indicators_.push_back(std::make_unique<short>(0));
    v.sqlind = indicators_.back().get();
  }
  isc_tr_handle* tr_;
  isc_stmt_handle stmt_ = 0;
  XSQLDA* in_ = nullptr;
  XSQLDA* out_ = nullptr;
  std::vector<std::vector<std::int64_t>> buffers_;
  std::vector<std::unique_ptr<short>> indicators_;
};

Result ViaRawCalls(const BenchDatabase& file, int n, int round) {
  TIBDatabase db;  // only for the attach; everything else goes straight to the library
  file.Connect(db);
  isc_db_handle* dbh = db.DatabaseHandleAddress();
  isc_tr_handle tr = 0;
  long checksum = 0;
  const auto start = std::chrono::steady_clock::now();
  struct TransactionBlock {
    isc_db_handle* db;
    std::int32_t length;
    const char* block;
  } teb{dbh, 0, nullptr};
  Check(ClientApi().isc_start_multiple(StatusVector(), &tr, 1, &teb));
  {
    RawStatement ins(dbh, &tr, std::string("INSERT INTO W_B") + InsertSql + "(?, ?, ?, ?, ?, ?, ?, ?)");
    RawStatement sel(dbh, &tr, "SELECT ID FROM W_B WHERE NAME = ?");
    const int base = round * n;
    for (int i = base; i < base + n; ++i) {
      ins.SetInt(0, i);
      ins.SetText(1, Word(i));
      for (int k = 1; k <= 6; ++k) ins.SetInt(1 + k, Key(i, k));
      ins.Execute();
    }
    for (int i = base; i < base + n; ++i) {
      sel.SetText(0, Word(i));
      int id = 0;
      if (sel.SelectOne(id)) checksum += id;
    }
  }
  Check(ClientApi().isc_commit_transaction(StatusVector(), &tr));
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), checksum};
}

// (c) SOCI's Firebird backend: prepared statements with bound variables.
Result ViaSoci(const BenchDatabase& file, int n, int round) {
  soci::session sql(*soci::factory_firebird(), "service=" + file.Name() + " user=" + file.login().user +
                                                   " password=" + file.login().password + " charset=WIN1252");
  long checksum = 0;
  const auto start = std::chrono::steady_clock::now();
  {
    soci::transaction tr(sql);
    int id = 0;
    std::string name;
    int crc[6] = {};
    soci::statement ins = (sql.prepare << std::string("INSERT INTO W_C") + InsertSql +
                                              "(:ID, :NAME, :CRC1, :CRC2, :CRC3, :CRC4, :CRC5, :CRC6)",
                           soci::use(id), soci::use(name), soci::use(crc[0]), soci::use(crc[1]), soci::use(crc[2]),
                           soci::use(crc[3]), soci::use(crc[4]), soci::use(crc[5]));
    const int base = round * n;
    for (int i = base; i < base + n; ++i) {
      id = i;
      name = Word(i);
      for (int k = 1; k <= 6; ++k) crc[k - 1] = Key(i, k);
      ins.execute(true);
    }
    int found = 0;
    soci::statement sel = (sql.prepare << "SELECT ID FROM W_C WHERE NAME = :NAME", soci::use(name), soci::into(found));
    for (int i = base; i < base + n; ++i) {
      name = Word(i);
      if (sel.execute(true)) checksum += found;
    }
    tr.commit();
  }
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), checksum};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  try {
    const Login login = AdminLogin();
    BenchDatabase file(login);
    using Way = std::function<Result(const BenchDatabase&, int, int)>;
    const struct {
      const char* label;
      Way run;
    } ways[] = {{"(a) TIBQuery", ViaQuery}, {"(b) raw isc_* calls", ViaRawCalls}, {"(c) SOCI firebird", ViaSoci}};
    std::vector<double> times[3];
    long expected = -1;
    std::printf("workload per round and way: %d inserts + %d look-ups (open, read one row, close)\n", n, n);
    for (int r = 0; r < rounds; ++r) {
      for (int w = 0; w < 3; ++w) {
        // A different way leads each round.
        const int way = (w + r) % 3;
        const auto calls = ClientCallCount();
        const Result result = ways[way].run(file, n, r);
        times[way].push_back(result.seconds);
        long want = 0;
        for (int i = r * n; i < r * n + n; ++i) want += i;
        if (result.checksum != want) {
          std::fprintf(stderr, "%s: wrong look-up results\n", ways[way].label);
          return 1;
        }
        expected = want;
        if (r == 0 && way < 2)
          std::printf("  %s: %llu client calls in round 1\n", ways[way].label,
                      static_cast<unsigned long long>(ClientCallCount() - calls));
      }
    }
    (void)expected;
    double median[3];
    for (int w = 0; w < 3; ++w) {
      median[w] = Median(times[w]);
      const double best = *std::min_element(times[w].begin(), times[w].end());
      std::printf("%-22s median %8.3f s  best %8.3f s  (%6.1f us per statement)\n", ways[w].label, median[w], best,
                  median[w] / (2.0 * n) * 1e6);
    }
    double best[3];
    for (int w = 0; w < 3; ++w) best[w] = *std::min_element(times[w].begin(), times[w].end());
    // The best round is the one least disturbed by other work on the machine.
    std::printf("ratio (a)/(b): best %.3f  median %.3f   (target <= 1.05)\n", best[0] / best[1], median[0] / median[1]);
    std::printf("ratio (a)/(c): best %.3f  median %.3f   (target < 1)\n", best[0] / best[2], median[0] / median[2]);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    return 1;
  }
}
