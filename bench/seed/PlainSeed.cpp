// The seed as a plain client program. It makes the client library calls the client layer
// makes for the same seed into a fresh database, in the same order: per node a look-up
// transaction, the word look-up, the insert transaction with the word's insert and
// generator read, then the same again for the node; the look-ups' column facts are read
// once per table as the layer's schema cache does. Statements are prepared, described and
// freed where the layer does so, so the call counts agree one for one.
#include "PlainSeed.h"

#include "keywords/SeedTree.h"
#include "keywords/uhilf.h"

#include <ibase.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

std::uint64_t g_calls = 0;
ISC_STATUS_ARRAY g_status;

// Every client library call goes through here, so it is counted like the layer's.
#define CALL(fn, ...) (++g_calls, fn(__VA_ARGS__))

void Check(ISC_STATUS result, const char* what) {
  if (result == 0) return;
  std::fprintf(stderr, "(b) %s failed:\n", what);
  const ISC_STATUS* cursor = g_status;
  char text[1024];
  while (fb_interpret(text, sizeof text, &cursor) > 0) std::fprintf(stderr, "  %s\n", text);
  std::exit(1);
}

struct Sqlda {
  explicit Sqlda(int n) : bytes(new char[XSQLDA_LENGTH(n)]()) {
    Get()->version = SQLDA_VERSION1;
    Get()->sqln = static_cast<ISC_SHORT>(n);
  }
  XSQLDA* Get() { return reinterpret_cast<XSQLDA*>(bytes.get()); }
  std::unique_ptr<char[]> bytes;
};

isc_db_handle g_db = 0;

// Allocate, prepare and ask the statement type, as every prepare of the layer does; then
// describe the parameters when asked (the layer does so once a statement's query has had
// parameters) and the columns.
void Prepare(isc_stmt_handle* stmt, isc_tr_handle* tr, const char* sql, XSQLDA* in, XSQLDA* out,
             int columnDescribes = 1) {
  Check(CALL(isc_dsql_alloc_statement2, g_status, &g_db, stmt), "alloc");
  Check(CALL(isc_dsql_prepare, g_status, tr, stmt, 0, sql, 1, nullptr), sql);
  const char item[] = {isc_info_sql_stmt_type};
  char reply[8];
  Check(CALL(isc_dsql_sql_info, g_status, stmt, sizeof item, item, sizeof reply, reply), "info");
  const ISC_LONG length = CALL(isc_vax_integer, reply + 1, 2);
  CALL(isc_vax_integer, reply + 3, static_cast<short>(length));
  if (in) Check(CALL(isc_dsql_describe_bind, g_status, stmt, 1, in), "describe bind");
  for (int i = 0; i < columnDescribes; ++i) Check(CALL(isc_dsql_describe, g_status, stmt, 1, out), "describe");
}

// Cursor names, one per statement role as the layer has one per statement object.
constexpr char kWordCursor[] = "40000001";
constexpr char kWordInsertCursor[] = "40000002";
constexpr char kNodeCursor[] = "40000003";
constexpr char kNodeInsertCursor[] = "40000004";
constexpr char kFactsCursor[] = "40000005";

// Opens the cursor and fetches the first row; true when there was one. The cursor is named
// on the first execute of a prepared statement only (cursor null afterwards).
bool OpenAndFetch(isc_stmt_handle* stmt, isc_tr_handle* tr, XSQLDA* in, XSQLDA* out, const char* cursor) {
  Check(CALL(isc_dsql_execute2, g_status, tr, stmt, 1, in, nullptr), "execute");
  if (cursor) Check(CALL(isc_dsql_set_cursor_name, g_status, stmt, cursor, 0), "cursor name");
  const ISC_STATUS r = CALL(isc_dsql_fetch, g_status, stmt, 1, out);
  if (r == 100) return false;
  Check(r, "fetch");
  return true;
}

void CloseCursor(isc_stmt_handle* stmt) { CALL(isc_dsql_free_statement, g_status, stmt, DSQL_close); }
void Drop(isc_stmt_handle* stmt) {
  Check(CALL(isc_dsql_free_statement, g_status, stmt, DSQL_drop), "drop");
  *stmt = 0;
}

// One entry of the start request: the connection and an empty parameter block, as the
// layer sends it for both transactions.
struct TransactionBlock {
  isc_db_handle* database;
  long length;
  char* block;
};

void Start(isc_tr_handle* tr) {
  TransactionBlock teb{&g_db, 0, nullptr};
  Check(CALL(isc_start_multiple, g_status, tr, 1, &teb), "start");
}
void Commit(isc_tr_handle* tr) { Check(CALL(isc_commit_transaction, g_status, tr), "commit"); }

// One 32-bit integer column or parameter.
struct IntVar {
  ISC_LONG value = 0;
  short null = 0;
  void Bind(XSQLVAR& v) {
    v.sqltype = SQL_LONG + 1;
    v.sqllen = sizeof(ISC_LONG);
    v.sqlscale = 0;
    v.sqldata = reinterpret_cast<char*>(&value);
    v.sqlind = &null;
  }
};

// The layer's schema cache reads the column facts of each table it selects from, once,
// in a transaction of its own, through one statement kept until the connection closes.
class ColumnFacts {
public:
  void Read(const char* relation) {
    isc_tr_handle tr = 0;
    Start(&tr);
    if (!stmt_) {
      Prepare(&stmt_, &tr,
              "Select F.RDB$COMPUTED_BLR, F.RDB$DEFAULT_VALUE, R.RDB$FIELD_NAME from RDB$RELATION_FIELDS R, "
              "RDB$FIELDS F where R.RDB$RELATION_NAME = ? and R.RDB$FIELD_SOURCE = F.RDB$FIELD_NAME and "
              "((not F.RDB$COMPUTED_BLR is NULL) or      (not F.RDB$DEFAULT_VALUE is NULL)) ",
              in_.Get(), out_.Get(), 2);
    }
    XSQLVAR& p = in_.Get()->sqlvar[0];
    in_.Get()->sqld = 1;
    short notNull = 0;
    p.sqltype = SQL_TEXT + 1;
    p.sqllen = static_cast<ISC_SHORT>(std::strlen(relation));
    p.sqldata = const_cast<char*>(relation);
    p.sqlind = &notNull;
    // Columns are only counted here; nothing of them is needed.
    char columns[3][256];
    short nulls[3];
    for (int i = 0; i < 3; ++i) {
      out_.Get()->sqlvar[i].sqldata = columns[i];
      out_.Get()->sqlvar[i].sqlind = &nulls[i];
    }
    bool row = OpenAndFetch(&stmt_, &tr, in_.Get(), out_.Get(), named_ ? nullptr : kFactsCursor);
    named_ = true;
    while (row) {
      const ISC_STATUS r = CALL(isc_dsql_fetch, g_status, &stmt_, 1, out_.Get());
      row = r == 0;
    }
    CloseCursor(&stmt_);
    Commit(&tr);
  }
  void Free() {
    if (stmt_) Drop(&stmt_);
  }

private:
  isc_stmt_handle stmt_ = 0;
  bool named_ = false;
  Sqlda in_{1};
  Sqlda out_{3};
};

struct Session {
  isc_tr_handle select = 0;
  isc_tr_handle insert = 0;
  ColumnFacts facts;
  bool wordFactsRead = false;
  bool nodeFactsRead = false;
};

// The insert, then the generator's current value read in the same transaction.
ISC_LONG InsertAndRead(Session& s, const char* insert, XSQLDA* params, const char* generatorRead,
                       const char* cursor) {
  isc_stmt_handle stmt = 0;
  Sqlda described(params->sqln);
  Prepare(&stmt, &s.insert, insert, described.Get(), nullptr, 0);
  Check(CALL(isc_dsql_execute, g_status, &s.insert, &stmt, 1, params), insert);
  // The layer asks the affected rows of every insert it runs.
  const char item[] = {isc_info_sql_records};
  char reply[1049];
  Check(CALL(isc_dsql_sql_info, g_status, &stmt, sizeof item, item, sizeof reply, reply), "records");
  CALL(isc_vax_integer, reply + 27, 4);
  Drop(&stmt);

  Sqlda out(1);
  IntVar id;
  Prepare(&stmt, &s.insert, generatorRead, described.Get(), out.Get());
  id.Bind(out.Get()->sqlvar[0]);
  Sqlda none(1);
  none.Get()->sqld = 0;
  if (!OpenAndFetch(&stmt, &s.insert, none.Get(), out.Get(), cursor)) Check(1, generatorRead);
  CloseCursor(&stmt);
  Drop(&stmt);
  Commit(&s.insert);
  return id.value;
}

// Ends the look-up transaction as the layer does: the look-up's cursor closed, its
// statement dropped, then the commit.
void EndLookUp(Session& s, isc_stmt_handle* lookUp) {
  CloseCursor(lookUp);
  Drop(lookUp);
  Commit(&s.select);
}

std::string Quoted(const char* word) {
  std::string out;
  for (const char* p = word; *p; ++p) {
    out += *p;
    if (*p == '\'') out += '\'';
  }
  return out;
}

ISC_LONG RegisterWord(Session& s, const char* word) {
  const WordKeys keys = ComputeWordKeys(NormaliseWord(word));
  Start(&s.select);
  isc_stmt_handle stmt = 0;
  Sqlda out(1);
  IntVar found;
  const std::string sql = "SELECT ID FROM WOERTER WHERE NAME='" + Quoted(word) + "'";
  Prepare(&stmt, &s.select, sql.c_str(), nullptr, out.Get());
  if (!s.wordFactsRead) {
    s.facts.Read("WOERTER");
    s.wordFactsRead = true;
  }
  found.Bind(out.Get()->sqlvar[0]);
  ISC_LONG id;
  if (OpenAndFetch(&stmt, &s.select, nullptr, out.Get(), kWordCursor)) {
    id = found.value;
  } else {
    Start(&s.insert);
    Sqlda params(7);
    params.Get()->sqld = 7;
    short notNull = 0;
    XSQLVAR& name = params.Get()->sqlvar[0];
    name.sqltype = SQL_TEXT + 1;
    name.sqllen = static_cast<ISC_SHORT>(std::strlen(word));
    name.sqldata = const_cast<char*>(word);
    name.sqlind = &notNull;
    IntVar crc[6];
    for (int i = 0; i < 6; ++i) {
      crc[i].value = keys[static_cast<std::size_t>(i)];
      crc[i].Bind(params.Get()->sqlvar[i + 1]);
    }
    id = InsertAndRead(s,
                       "INSERT INTO WOERTER (NAME, CRC1, CRC2, CRC3, CRC4, CRC5, CRC6) VALUES (?, ?, ?, ?, ?, ?, ?)",
                       params.Get(), "SELECT GEN_ID(GEN_WOERTER, 0) FROM RDB$DATABASE", kWordInsertCursor);
  }
  EndLookUp(s, &stmt);
  return id;
}

ISC_LONG RegisterKeyword(Session& s, const char* word, ISC_LONG parent) {
  const ISC_LONG wordId = RegisterWord(s, word);
  Start(&s.select);
  isc_stmt_handle stmt = 0;
  Sqlda out(1);
  IntVar found;
  const std::string sql =
      parent == -1 ? "SELECT ID FROM SCHLUESSEL WHERE ((KEYRUBRIKID is NULL) AND (WORTID='" + std::to_string(wordId) + "'))"
                   : "SELECT ID FROM SCHLUESSEL WHERE ((KEYRUBRIKID='" + std::to_string(parent) + "') AND (WORTID='" +
                         std::to_string(wordId) + "'))";
  Prepare(&stmt, &s.select, sql.c_str(), nullptr, out.Get());
  if (!s.nodeFactsRead) {
    s.facts.Read("SCHLUESSEL");
    s.nodeFactsRead = true;
  }
  found.Bind(out.Get()->sqlvar[0]);
  ISC_LONG id;
  if (OpenAndFetch(&stmt, &s.select, nullptr, out.Get(), kNodeCursor)) {
    id = found.value;
  } else {
    Start(&s.insert);
    IntVar ids[2];
    ids[0].value = parent;
    ids[1].value = wordId;
    if (parent == -1) {
      Sqlda params(1);
      params.Get()->sqld = 1;
      ids[1].Bind(params.Get()->sqlvar[0]);
      id = InsertAndRead(s, "INSERT INTO SCHLUESSEL (WORTID) Values (?)", params.Get(),
                         "SELECT GEN_ID(GEN_SCHLUESSEL, 0) FROM RDB$DATABASE", kNodeInsertCursor);
    } else {
      Sqlda params(2);
      params.Get()->sqld = 2;
      ids[0].Bind(params.Get()->sqlvar[0]);
      ids[1].Bind(params.Get()->sqlvar[1]);
      id = InsertAndRead(s, "INSERT INTO SCHLUESSEL (KEYRUBRIKID, WORTID) Values (?, ?)", params.Get(),
                         "SELECT GEN_ID(GEN_SCHLUESSEL, 0) FROM RDB$DATABASE", kNodeInsertCursor);
    }
  }
  EndLookUp(s, &stmt);
  return id;
}

}  // namespace

PlainSeedResult PlainSeed(const std::string& databaseName) {
  PlainSeedResult result;
  g_calls = 0;
  g_db = 0;
  std::uint64_t mark = 0;
  auto step = [&] {
    result.callsPerStep.push_back(g_calls - mark);
    mark = g_calls;
  };

  // The same block the connection builds: character set, user, password.
  std::string dpb(1, static_cast<char>(isc_dpb_version1));
  auto item = [&dpb](char code, const std::string& value) {
    dpb += code;
    dpb += static_cast<char>(value.size());
    dpb += value;
  };
  item(isc_dpb_lc_ctype, "WIN1252");
  item(isc_dpb_user_name, "QOR");
  item(isc_dpb_password, "kurbelrad");
  Check(CALL(isc_attach_database, g_status, static_cast<short>(databaseName.size()), databaseName.c_str(), &g_db,
             static_cast<short>(dpb.size()), dpb.data()),
        "attach");
  const char dialectItem[] = {isc_info_db_sql_dialect};
  char reply[512];
  Check(CALL(isc_database_info, g_status, &g_db, 1, dialectItem, sizeof reply, reply), "dialect");
  const ISC_LONG length = CALL(isc_vax_integer, reply + 1, 2);
  CALL(isc_vax_integer, reply + 3, static_cast<short>(length));
  step();

  Session session;
  for (const SeedNode& node : SeedTree()) {
    const ISC_LONG parent = node.parent == 0 ? -1 : result.ids[static_cast<std::size_t>(node.parent - 1)];
    result.ids.push_back(RegisterKeyword(session, node.word, parent));
    step();
  }

  session.facts.Free();
  Check(CALL(isc_detach_database, g_status, &g_db), "detach");
  step();
  result.calls = g_calls;
  return result;
}
