// Registration of words and keyword nodes, and the seed step.
//
// Every registration ends with both transactions ended: TSelect is committed and started
// again around each look-up so it sees what earlier calls committed, TInsert is committed
// after an insert or rolled back after a failed one. A new id comes back from its own insert
// (RETURNING ID): the trigger fills it from the generator, and no other connection's draw can
// be mistaken for it. A completion of an existing catalogue holds the server lock (TSperre)
// for its whole length, so two of them on one database cannot both insert the same node.
#include "keywords/Catalogue.h"

#include "keywords/SeedTree.h"
#include "keywords/uhilf.h"

#include <algorithm>
#include <exception>
#include <functional>

namespace {

void SetStatement(TIBQuery& query, const std::string& text) {
  if (query.Active()) query.Close();
  query.SQL().Clear();
  query.SQL().Add(text);
}

void SetUpQuery(TIBQuery& query, TIBDatabase& database, TIBTransaction& transaction) {
  query.SetDatabase(&database);
  query.SetTransaction(&transaction);
  query.SetBufferChunks(1000);
  query.SetCachedUpdates(false);
}

// Runs a statement that returns its one row at once (an insert with RETURNING) and gives its
// first column.
std::int64_t ExecuteForValue(TIBQuery& query) {
  query.Execute();
  return query.SelectStatement().Field(0).AsInt64();
}

// The marker row of the completion lock: a key the generators never hand out.
const char* const kLockStatement = "INSERT INTO WOERTER (ID, NAME) VALUES (-2147483647, 'QOR-Setup')";

std::string BuildPresenceStatement() {
  // The look-ups of the registrations, in seed order, on the server: each word's first row,
  // then its node under the node found for its parent (none when the parent was not found).
  // A node counts when the seed would have found it rather than inserted it.
  std::string declarations = "  DECLARE W INTEGER;\n";
  std::string body;
  std::size_t number = 0;
  for (const SeedNode& node : SeedTree()) {
    const std::string k = "K" + std::to_string(++number);
    declarations += "  DECLARE " + k + " INTEGER;\n";
    body += "  W = NULL;\n  SELECT FIRST 1 ID FROM WOERTER WHERE NAME = '" + SqlQuoted(node.word) + "' INTO :W;\n";
    body += "  SELECT FIRST 1 ID FROM SCHLUESSEL WHERE " +
            (node.parent == 0 ? std::string("KEYRUBRIKID IS NULL") : "KEYRUBRIKID = :K" + std::to_string(node.parent)) +
            " AND WORTID = :W INTO :" + k + ";\n";
    body += "  IF (" + k + " IS NOT NULL) THEN N = N + 1;\n";
  }
  return "EXECUTE BLOCK RETURNS (N INTEGER) AS\n" + declarations + "BEGIN\n  N = 0;\n" + body + "  SUSPEND;\nEND";
}

// The one number a select of one row gives, read as a singleton: over a network the row
// comes back with the execute, without a cursor and its fetch. The transaction is started
// when it is not, and ended.
std::size_t CountOnServer(TIBDatabase& database, TIBTransaction& transaction, const std::string& text) {
  TIBSQL query;
  query.SetDatabase(&database);
  query.SetTransaction(&transaction);
  // A block's own variables are written with colons: no parameter markers here.
  query.SetParamCheck(false);
  query.SQL().Add(text);
  if (!transaction.Active()) transaction.StartWork();
  try {
    query.ExecuteSingleton();
    const std::int64_t count = query.Field(0).AsInt64();
    transaction.CommitWork();
    return count < 0 ? 0 : static_cast<std::size_t>(count);
  } catch (...) {
    if (transaction.Active()) {
      try {
        transaction.RollbackWork();
      } catch (...) {
      }
    }
    throw;
  }
}

}  // namespace

const std::string& SeedPresenceStatement() {
  static const std::string statement = BuildPresenceStatement();
  return statement;
}

std::size_t CountSeedNodesPresent(TIBDatabase& database, TIBTransaction& transaction) {
  return CountOnServer(database, transaction, SeedPresenceStatement());
}

std::string SqlQuoted(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

TCatalogue::TCatalogue()
    : QWoerter_("QWoerter"), QAddWort_("QAddWort"), QSchlag_("QSchlag"), QASchlag_("QASchlag"), QSperre_("QSperre") {
  dhaupt_.Params().Add("");
  dhaupt_.Params().Add("");
  dhaupt_.Params().Add("lc_ctype=WIN1252");
  // The database name goes out as the file system's bytes (UTF-8), whatever the locale.
  dhaupt_.Params().Add("utf8_filename=");
  dhaupt_.SetLoginPrompt(false);
  dhaupt_.SetIdleTimer(0);
  dhaupt_.SetSQLDialect(1);
  dhaupt_.SetTraceFlags(0);
  for (TIBTransaction* t : {&TSelect_, &TInsert_, &TSperre_}) {
    t->SetDefaultDatabase(&dhaupt_);
    t->SetAutoStopAction(saNone);
  }
  dhaupt_.SetDefaultTransaction(&TSelect_);
  SetUpQuery(QWoerter_, dhaupt_, TSelect_);
  SetUpQuery(QAddWort_, dhaupt_, TInsert_);
  SetUpQuery(QSchlag_, dhaupt_, TSelect_);
  SetUpQuery(QASchlag_, dhaupt_, TInsert_);
  SetUpQuery(QSperre_, dhaupt_, TSperre_);
}

std::int32_t TCatalogue::FindOrInsert(TIBQuery& lookup, const std::string& lookupSql, TIBQuery& insert,
                                      const std::function<void()>& prepareInsert, TIBQuery& closeAfter,
                                      std::int32_t failed) {
  std::int32_t result = failed;
  try {
    if (TSelect_.Active()) TSelect_.CommitWork();
    TSelect_.StartWork();
    try {
      SetStatement(lookup, lookupSql);
      lookup.Open();
      if (lookup.FetchedCount() > 0) {
        result = lookup.FieldNamed("ID")->AsInteger();
      } else {
        TInsert_.StartWork();
        try {
          prepareInsert();
          result = static_cast<std::int32_t>(ExecuteForValue(insert));
          TInsert_.CommitWork();
        } catch (const std::exception&) {
          // Nothing half-written stays; an id read before a failed commit is no id.
          NoteFailure();
          result = failed;
          if (TInsert_.Active()) TInsert_.RollbackWork();
        }
      }
      closeAfter.Close();
    } catch (const std::exception&) {
      TSelect_.CommitWork();
      throw;
    }
    TSelect_.CommitWork();
  } catch (const std::exception&) {
    // A registration never reaches the operator; the result says it failed.
    NoteFailure();
  }
  return result;
}

void TCatalogue::NoteFailure() {
  if (!firstFailure_) firstFailure_ = std::current_exception();
}

std::int32_t TCatalogue::RegisterWord(const std::string& word) {
  // NAME and the look-up use the word as given; only the keys see the normalised form.
  const WordKeys keys = ComputeWordKeys(NormaliseWord(word));
  return FindOrInsert(
      QWoerter_, "SELECT ID FROM WOERTER WHERE NAME='" + SqlQuoted(word) + "'", QAddWort_,
      [&] {
        SetStatement(QAddWort_,
                     "INSERT INTO WOERTER (NAME, CRC1, CRC2, CRC3, CRC4, CRC5, CRC6) VALUES "
                     "(:NAME, :CRC1, :CRC2, :CRC3, :CRC4, :CRC5, :CRC6) RETURNING ID");
        QAddWort_.ParamNamed("NAME")->SetAsString(word);
        static const char* const kKeyParams[] = {"CRC1", "CRC2", "CRC3", "CRC4", "CRC5", "CRC6"};
        for (std::size_t i = 0; i < keys.size(); ++i) QAddWort_.ParamNamed(kKeyParams[i])->SetAsInteger(keys[i]);
      },
      QWoerter_, kWordFailed);
}

std::int32_t TCatalogue::RegisterKeyword(const std::string& word, std::int32_t parent) {
  // A failed word (-1) is passed on as it is: the look-up finds nothing and the insert
  // breaks the link to WOERTER, which yields kKeywordFailed.
  const std::int32_t wordId = RegisterWord(word);
  const std::string lookupSql =
      parent == kNoParent
          ? "SELECT ID FROM SCHLUESSEL WHERE ((KEYRUBRIKID is NULL) AND (WORTID='" + std::to_string(wordId) + "'))"
          : "SELECT ID FROM SCHLUESSEL WHERE ((KEYRUBRIKID='" + std::to_string(parent) + "') AND (WORTID='" +
                std::to_string(wordId) + "'))";
  // QSchlag stays open after the look-up; committing TSelect closes it.
  return FindOrInsert(
      QSchlag_, lookupSql, QASchlag_,
      [&] {
        if (parent == kNoParent) {
          SetStatement(QASchlag_, "INSERT INTO SCHLUESSEL (WORTID) Values (:WId) RETURNING ID");
          QASchlag_.ParamNamed("WID")->SetAsInteger(wordId);
        } else {
          SetStatement(QASchlag_, "INSERT INTO SCHLUESSEL (KEYRUBRIKID, WORTID) Values (:Id, :WId) RETURNING ID");
          QASchlag_.ParamNamed("ID")->SetAsInteger(parent);
          QASchlag_.ParamNamed("WID")->SetAsInteger(wordId);
        }
      },
      QASchlag_, kKeywordFailed);
}

void TCatalogue::Connect(const TDatabaseLocation& database, const TLogin& login) {
  firstFailure_ = nullptr;
  dhaupt_.SetDatabaseName(database.AttachName());
  ApplyConnectionRules(dhaupt_.Params(), database);
  dhaupt_.Params().Add("user_name=" + login.name);
  dhaupt_.Params().Add("password=" + login.password);
  dhaupt_.SetConnected(true);
}

std::vector<std::int32_t> TCatalogue::RegisterSeedTree() {
  firstFailure_ = nullptr;
  std::vector<std::int32_t> ids;
  ids.reserve(SeedTree().size());
  // A failed node's children go under id 0, as returned: nothing checks the ids on the way.
  for (const SeedNode& node : SeedTree()) {
    ids.push_back(RegisterKeyword(
        node.word, node.parent == 0 ? kNoParent : ids[static_cast<std::size_t>(node.parent - 1)]));
    if (OnRegistered) OnRegistered(ids.size());
  }
  return ids;
}

std::size_t TCatalogue::SeedNodesPresent() { return CountSeedNodesPresent(dhaupt_, TSelect_); }

std::size_t TCatalogue::CountPlacedNodes() {
  return CountOnServer(dhaupt_, TSelect_, "SELECT COUNT(*) FROM SCHLUESSEL S JOIN WOERTER W ON W.ID = S.WORTID");
}

void TCatalogue::TakeLock() {
  if (TSperre_.Active()) TSperre_.RollbackWork();
  TSperre_.StartWork();
  try {
    SetStatement(QSperre_, kLockStatement);
    QSperre_.Execute();
  } catch (...) {
    ReleaseLock();
    throw;
  }
}

void TCatalogue::ReleaseLock() {
  if (!TSperre_.Active()) return;
  try {
    TSperre_.RollbackWork();
  } catch (const std::exception&) {
    // A connection that is gone has ended the transaction on the server already.
  }
}

TCatalogue::TEnsured TCatalogue::EnsureSeedKeywords(const TDatabaseLocation& database, const TLogin& login,
                                                     bool placedSeeded) {
  Connect(database, login);
  TEnsured ensured;
  WhileConnected([&] {
    if (placedSeeded && CountPlacedNodes() == kSeedNodeCount)
      ensured.presentBefore = kSeedNodeCount;
    else
      ensured.presentBefore = SeedNodesPresent();
    if (ensured.presentBefore < kSeedNodeCount) {
      bool locked = false;
      try {
        TakeLock();
        locked = true;
      } catch (const std::exception&) {
        // A database that takes no row (a full disk, say) is as incomplete as one whose rows
        // fail: reported like them.
        NoteFailure();
        ensured.failed = kSeedNodeCount - ensured.presentBefore;
      }
      if (locked) {
        try {
          if (SeedNodesPresent() < kSeedNodeCount) ensured.ids = RegisterSeedTree();
        } catch (...) {
          ReleaseLock();
          throw;
        }
        ReleaseLock();
        ensured.failed = static_cast<std::size_t>(
            std::count(ensured.ids.begin(), ensured.ids.end(), kKeywordFailed));
      }
    }
  });
  return ensured;
}

std::vector<std::int32_t> TCatalogue::SeedKeywords(const TDatabaseLocation& database, const TLogin& login) {
  Connect(database, login);
  std::vector<std::int32_t> ids;
  WhileConnected([&] { ids = RegisterSeedTree(); });
  return ids;
}

void TCatalogue::WhileConnected(const std::function<void()>& work) {
  // The connection is closed on every way out, even when the server has gone and the logout
  // itself fails; a connection left counted as open would refuse every later seed.
  try {
    work();
  } catch (...) {
    dhaupt_.ForceClose();
    throw;
  }
  try {
    dhaupt_.CloseConnection();
  } catch (const std::exception&) {
    dhaupt_.ForceClose();
    // A failed registration is the news; a logout that fails with it adds nothing.
    if (!firstFailure_) throw;
  }
}
