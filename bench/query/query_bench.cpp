// Times one workload three ways against the local server over loopback: (a) through TIBQuery,
// (b) through the raw client calls doing the same work, (c) through SOCI's Firebird backend.
// Each way prepares once per transaction, then runs N parameterised inserts and N
// parameterised look-ups that open, read one row and close, and commits; each has its own
// connection and its own database file. The ways take turns in short slices, so that other load
// on the machine falls on all three alike; the median and best rounds of the statements are
// compared, and the commits are shown apart.
//
// Build with the bench preset (cmake --preset bench; cmake --build --preset bench --target
// qor_query_bench) and run build-bench/bench/query/qor_query_bench [N] [rounds] (2000 and 5 by
// default). The server's administrator login comes from QOR_FB_USER / QOR_FB_PASSWORD, else
// from the Debian package's password file.
#include "bench/Stats.h"
#include "db/IBDatabase.h"
#include "db/IBIntf.h"
#include "db/IBQuery.h"
#include "db/IBUtils.h"
#include "support/ServerEnv.h"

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
#include <time.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

using benchstats::Median;
using benchstats::Min;

namespace {

using Login = fbenv::Login;

Login AdminLogin() {
  const Login& login = fbenv::Admin();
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
    dir_ = fbenv::MakeServerFolder("qor-query-bench");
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
    for (const char* table : {"W"}) {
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

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

const char* const InsertSql = " (ID, NAME, CRC1, CRC2, CRC3, CRC4, CRC5, CRC6) VALUES ";

// One way of doing the work: connected and prepared at construction, then asked for slices of
// inserts and look-ups; a look-up adds the id it read to the checksum.
class Way {
public:
  virtual ~Way() = default;
  virtual void Insert(int from, int to) = 0;
  virtual void LookUp(int from, int to) = 0;
  virtual void Commit() = 0;
  long checksum = 0;
};

// (a) The query layer, used as the keyword registration uses it.
class ViaQuery : public Way {
public:
  explicit ViaQuery(const BenchDatabase& file) {
    tr_.SetDefaultDatabase(&db_);
    db_.SetDefaultTransaction(&tr_);
    file.Connect(db_);
    for (TIBQuery* q : {&ins_, &sel_}) {
      q->SetDatabase(&db_);
      q->SetTransaction(&tr_);
    }
    ins_.SQL().Add(std::string("INSERT INTO W") + InsertSql + "(:ID, :NAME, :CRC1, :CRC2, :CRC3, :CRC4, :CRC5, :CRC6)");
    sel_.SQL().Add("SELECT ID FROM W WHERE NAME = :NAME");
    tr_.StartWork();
    ins_.PrepareQuery();
    sel_.PrepareQuery();
  }
  void Insert(int from, int to) override {
    for (int i = from; i < to; ++i) {
      ins_.ParamNamed("ID")->SetAsInteger(i);
      ins_.ParamNamed("NAME")->SetAsString(Word(i));
      for (int k = 1; k <= 6; ++k) ins_.ParamNamed(kCrc[k - 1])->SetAsInteger(Key(i, k));
      ins_.Execute();
    }
  }
  void LookUp(int from, int to) override {
    for (int i = from; i < to; ++i) {
      sel_.ParamNamed("NAME")->SetAsString(Word(i));
      sel_.Open();
      if (sel_.FetchedCount() > 0) checksum += sel_.FieldNamed("ID")->AsInteger();
      sel_.Close();
    }
  }
  // The commit frees the server statements; they are prepared again here, as the other ways do.
  void Commit() override {
    tr_.CommitWork();
    tr_.StartWork();
    for (TIBQuery* q : {&ins_, &sel_}) {
      q->UnprepareQuery();
      q->PrepareQuery();
    }
  }

private:
  static constexpr const char* kCrc[6] = {"CRC1", "CRC2", "CRC3", "CRC4", "CRC5", "CRC6"};
  TIBDatabase db_;
  TIBTransaction tr_;
  TIBQuery ins_{"QAddWort"}, sel_{"QWoerter"};
};

// (b) The same calls made directly: prepare once, bind by position, execute, fetch, close.
class RawStatement {
public:
  RawStatement(isc_db_handle* db, isc_tr_handle* tr, const std::string& sql) : tr_(tr), db_(db), sql_(sql) { Prepare(); }
  ~RawStatement() { Free(); }
  void Prepare() {
    const TClientApi& api = ClientApi();
    Check(api.isc_dsql_alloc_statement2(StatusVector(), db_, &stmt_));
    Check(api.isc_dsql_prepare(StatusVector(), tr_, &stmt_, 0, sql_.c_str(), 1, nullptr));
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
  void Free() {
    if (stmt_) ClientApi().isc_dsql_free_statement(StatusVector(), &stmt_, DSQL_drop);
    stmt_ = 0;
    std::free(in_);
    std::free(out_);
    in_ = out_ = nullptr;
    buffers_.clear();
    indicators_.clear();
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
    buffers_.emplace_back(static_cast<size_t>(v.sqllen) / 8 + 2, 0);
    v.sqldata = reinterpret_cast<char*>(buffers_.back().data());
    indicators_.push_back(std::make_unique<short>(0));
    v.sqlind = indicators_.back().get();
  }
  isc_tr_handle* tr_;
  isc_db_handle* db_;
  std::string sql_;
  isc_stmt_handle stmt_ = 0;
  XSQLDA* in_ = nullptr;
  XSQLDA* out_ = nullptr;
  std::vector<std::vector<std::int64_t>> buffers_;
  std::vector<std::unique_ptr<short>> indicators_;
};

class ViaRawCalls : public Way {
public:
  explicit ViaRawCalls(const BenchDatabase& file) {
    file.Connect(db_);  // only for the attach; everything else goes straight to the library
    Start();
    ins_ = std::make_unique<RawStatement>(db_.DatabaseHandleAddress(), &tr_,
                                          std::string("INSERT INTO W") + InsertSql + "(?, ?, ?, ?, ?, ?, ?, ?)");
    sel_ = std::make_unique<RawStatement>(db_.DatabaseHandleAddress(), &tr_, "SELECT ID FROM W WHERE NAME = ?");
  }
  ~ViaRawCalls() override {
    ins_.reset();
    sel_.reset();
    if (tr_) ClientApi().isc_rollback_transaction(StatusVector(), &tr_);
  }
  void Insert(int from, int to) override {
    for (int i = from; i < to; ++i) {
      ins_->SetInt(0, i);
      ins_->SetText(1, Word(i));
      for (int k = 1; k <= 6; ++k) ins_->SetInt(1 + k, Key(i, k));
      ins_->Execute();
    }
  }
  void LookUp(int from, int to) override {
    for (int i = from; i < to; ++i) {
      sel_->SetText(0, Word(i));
      int id = 0;
      if (sel_->SelectOne(id)) checksum += id;
    }
  }
  // Freed and prepared again, as the query layer does at every commit.
  void Commit() override {
    ins_->Free();
    sel_->Free();
    Check(ClientApi().isc_commit_transaction(StatusVector(), &tr_));
    Start();
    ins_->Prepare();
    sel_->Prepare();
  }

private:
  void Start() {
    struct TransactionBlock {
      isc_db_handle* db;
      std::int32_t length;
      const char* block;
    } teb{db_.DatabaseHandleAddress(), 0, nullptr};
    Check(ClientApi().isc_start_multiple(StatusVector(), &tr_, 1, &teb));
  }
  TIBDatabase db_;
  isc_tr_handle tr_ = 0;
  std::unique_ptr<RawStatement> ins_, sel_;
};

// (c) SOCI's Firebird backend: prepared statements with bound variables.
class ViaSoci : public Way {
public:
  explicit ViaSoci(const BenchDatabase& file)
      : sql_(*soci::factory_firebird(), "service=" + file.Name() + " user=" + file.login().user +
                                            " password=" + file.login().password + " charset=WIN1252") {
    Prepare();
  }
  ~ViaSoci() override {
    ins_.reset();
    sel_.reset();
    tr_.reset();
  }
  void Insert(int from, int to) override {
    for (int i = from; i < to; ++i) {
      id_ = i;
      name_ = Word(i);
      for (int k = 1; k <= 6; ++k) crc_[k - 1] = Key(i, k);
      ins_->execute(true);
    }
  }
  void LookUp(int from, int to) override {
    for (int i = from; i < to; ++i) {
      name_ = Word(i);
      if (sel_->execute(true)) checksum += found_;
    }
  }
  void Commit() override {
    ins_.reset();
    sel_.reset();
    tr_->commit();
    tr_.reset();
    Prepare();
  }

private:
  void Prepare() {
    tr_ = std::make_unique<soci::transaction>(sql_);
    ins_ = std::make_unique<soci::statement>(
        (sql_.prepare << std::string("INSERT INTO W") + InsertSql + "(:ID, :NAME, :CRC1, :CRC2, :CRC3, :CRC4, :CRC5, :CRC6)",
         soci::use(id_), soci::use(name_), soci::use(crc_[0]), soci::use(crc_[1]), soci::use(crc_[2]),
         soci::use(crc_[3]), soci::use(crc_[4]), soci::use(crc_[5])));
    sel_ = std::make_unique<soci::statement>(
        (sql_.prepare << "SELECT ID FROM W WHERE NAME = :NAME", soci::use(name_), soci::into(found_)));
  }
  soci::session sql_;
  int id_ = 0;
  std::string name_;
  int crc_[6] = {};
  int found_ = 0;
  std::unique_ptr<soci::transaction> tr_;
  std::unique_ptr<soci::statement> ins_, sel_;
};

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const int slice = 50;
  try {
    const Login login = AdminLogin();
    // A file per way: the commit of one way must not flush another's pages.
    BenchDatabase fileA(login), fileB(login), fileC(login);
    const char* labels[3] = {"(a) TIBQuery", "(b) raw isc_* calls", "(c) SOCI firebird"};
    ViaQuery a(fileA);
    ViaRawCalls b(fileB);
    ViaSoci c(fileC);
    Way* ways[3] = {&a, &b, &c};
    // Per way and round: seconds spent in its statements; commits (with the new prepares) are
    // timed apart, as the disk's flushes would swamp the statements.
    std::vector<double> times[3];
    for (auto& t : times) t.assign(static_cast<size_t>(rounds), 0.0);
    std::uint64_t calls[3] = {};
    double cpu[3] = {};  // client-side processor time, all rounds
    double phase[3][3] = {};  // wall time in inserts, look-ups and commits, all rounds
    std::printf("per round and way: %d inserts, %d look-ups (open, read one row, close), one commit;\n"
                "the ways take turns every %d statements\n", n, n, slice);
    auto timed = [&](int way, int round, int part, const std::function<void()>& work) {
      const auto before = ClientCallCount();
      const double cpuBefore = ThreadCpuSeconds();
      const auto start = std::chrono::steady_clock::now();
      work();
      const double took = Since(start);
      if (part < 2) times[way][static_cast<size_t>(round)] += took;  // the statements alone
      phase[way][part] += took;
      cpu[way] += ThreadCpuSeconds() - cpuBefore;
      calls[way] += ClientCallCount() - before;
    };
    for (int r = 0; r < rounds; ++r) {
      const int base = r * n;
      for (int part = 0; part < 2; ++part) {
        for (int from = base; from < base + n; from += slice) {
          const int to = std::min(from + slice, base + n);
          for (int k = 0; k < 3; ++k) {
            const int w = (k + from / slice) % 3;  // a different way leads each slice
            timed(w, r, part, [&] { part == 0 ? ways[w]->Insert(from, to) : ways[w]->LookUp(from, to); });
          }
        }
      }
      for (int k = 0; k < 3; ++k) {
        const int w = (k + r) % 3;
        timed(w, r, 2, [&] { ways[w]->Commit(); });
      }
    }
    long want = 0;
    for (int i = 0; i < rounds * n; ++i) want += i;
    for (int w = 0; w < 3; ++w) {
      if (ways[w]->checksum != want) {
        std::fprintf(stderr, "%s: wrong look-up results\n", labels[w]);
        return 1;
      }
    }
    double median[3], best[3];
    for (int w = 0; w < 3; ++w) {
      median[w] = Median(times[w]);
      best[w] = *std::min_element(times[w].begin(), times[w].end());
      std::printf("%-22s median %7.3f s  best %7.3f s  (%5.1f us per statement, %4.1f us of it client CPU)", labels[w],
                  median[w], best[w], median[w] / (2.0 * n) * 1e6, cpu[w] / (2.0 * n * rounds) * 1e6);
      if (w < 2) std::printf("  %llu client calls", static_cast<unsigned long long>(calls[w]));
      std::printf("\n%-22s   insert %5.1f us, look-up %5.1f us, commit and prepare %5.2f ms on average\n", "",
                  phase[w][0] / (n * rounds) * 1e6, phase[w][1] / (n * rounds) * 1e6, phase[w][2] / rounds * 1e3);
    }
    std::printf("ratio (a)/(b): median %.3f  best %.3f   (target <= 1.05)\n", median[0] / median[1], best[0] / best[1]);
    std::printf("ratio (a)/(c): median %.3f  best %.3f   (target < 1)\n", median[0] / median[2], best[0] / best[2]);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    return 1;
  }
}
