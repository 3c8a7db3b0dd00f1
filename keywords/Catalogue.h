// The keyword catalogue's database components and the operations over them: finding or
// inserting a word with its similarity keys (RegisterWord), finding or inserting a node of
// the keyword tree (RegisterKeyword), and the seed step that writes the starting catalogue.
// The setup window owns one of these; the components carry the settings the window gives
// them at design time: the connection dhaupt (dialect 1, WIN1252, no login prompt), the
// transactions TSelect for look-ups and TInsert for inserts, and four queries.
//
// The registrations swallow every error of the client layer and report failure only by
// their result; the seed step lets a failed connect rise to the caller. A new row's id is read
// from its own insert (RETURNING), never from the generator, so another connection inserting
// at the same time cannot hand its id to this one. Completing an existing catalogue takes a
// lock on the server first, so that two completions of one database run one after the other.
#pragma once

#include "db/IBDatabase.h"
#include "db/IBDatabaseLocation.h"
#include "db/IBQuery.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

class TCatalogue {
public:
  // What RegisterWord and RegisterKeyword return when they fail.
  static constexpr std::int32_t kWordFailed = -1;
  static constexpr std::int32_t kKeywordFailed = 0;
  // The parent of a root node.
  static constexpr std::int32_t kNoParent = -1;

  TCatalogue();
  TCatalogue(const TCatalogue&) = delete;
  TCatalogue& operator=(const TCatalogue&) = delete;

  // The WOERTER id of the word as given, inserting it with its six keys when absent;
  // kWordFailed on any failure. Needs dhaupt connected.
  std::int32_t RegisterWord(const std::string& word);
  // The SCHLUESSEL id of the word's node under parent (kNoParent: a root), inserting it when
  // absent; kKeywordFailed when no id could be had. Needs dhaupt connected.
  std::int32_t RegisterKeyword(const std::string& word, std::int32_t parent);

  // Registers the 68 seed nodes in order on the connected dhaupt, each under the id its
  // parent's call returned (kKeywordFailed for a node that could not be registered;
  // FirstFailure then holds the first error). OnRegistered is told after each node.
  std::vector<std::int32_t> RegisterSeedTree();

  // How many of the 68 seed nodes the connected database holds, each under its parent's
  // node: one statement in a TSelect transaction of its own. 68 means complete.
  std::size_t SeedNodesPresent();

  // What EnsureSeedKeywords found and did.
  struct TEnsured {
    std::size_t presentBefore = 0;  // seed nodes found by the first look
    std::vector<std::int32_t> ids;  // the ids registered row by row; empty when none were
    // Nodes left missing: registrations that failed, or every missing node when the lock
    // could not be taken (nothing is registered without it). FirstFailure says why.
    std::size_t failed = 0;
  };
  // Connects to the database with the login (the setup's is its application user), looks at
  // the catalogue in one statement and, when it is incomplete, completes it row by row under the server lock (looking again once the lock is held: a
  // completion that ran meanwhile leaves nothing to do), then closes the connection. The
  // connect and the look raise the client layer's errors; the lock and the registrations
  // swallow theirs into `failed` and FirstFailure.
  // placedSeeded: the caller has just placed the seeded template there, so a read of its 68
  // nodes with their words is look enough (any other count gets the full look).
  TEnsured EnsureSeedKeywords(const TDatabaseLocation& database, const TLogin& login, bool placedSeeded = false);

  // Connects dhaupt to the database with the login, registers the 68 seed nodes in order,
  // each under the id its parent's call returned, and closes the connection. Returns the id
  // each node got, in seed order (kKeywordFailed for a node that could not be registered; FirstFailure
  // then holds the first registration error of this seed). A failed connect raises the
  // client layer's error; nothing is written then. On every way out dhaupt is left
  // disconnected, so that a later seed can connect again.
  std::vector<std::int32_t> SeedKeywords(const TDatabaseLocation& database, const TLogin& login);

  // The first error a registration swallowed since the last seed began; empty when none did.
  std::exception_ptr FirstFailure() const { return firstFailure_; }

  // Told after each seed node, with the number of nodes done so far; an exception from it
  // stops the seed (the connection is closed) and leaves SeedKeywords.
  std::function<void(std::size_t done)> OnRegistered;

  // The connection; its transactions and queries are the catalogue's own.
  TIBDatabase& dhaupt() { return dhaupt_; }

  // Takes the server lock of a completion in TSperre: an insert of a fixed marker row into
  // WOERTER that is never committed. A second completion's insert of the same key waits until
  // the first one's transaction ends; ReleaseLock rolls it back, and so does the server when
  // the connection dies. No generator value is drawn and no row stays.
  void TakeLock();
  void ReleaseLock();

private:
  void Connect(const TDatabaseLocation& database, const TLogin& login);
  // Runs work on the connected dhaupt, then closes the connection, on every way out.
  void WhileConnected(const std::function<void()>& work);
  // The nodes whose words the login can read: the whole look a freshly placed seeded template needs.
  std::size_t CountPlacedNodes();
  // What both registrations do: in a fresh TSelect, look the row up; when it is absent,
  // insert it in TInsert (prepareInsert sets the insert's statement and parameters) and
  // read its id from that insert, rolling back when any of that fails; then close
  // closeAfter and commit TSelect. Errors stop here; failed is the result when no id was had.
  std::int32_t FindOrInsert(TIBQuery& lookup, const std::string& lookupSql, TIBQuery& insert,
                            const std::function<void()>& prepareInsert, TIBQuery& closeAfter, std::int32_t failed);
  void NoteFailure();

  std::exception_ptr firstFailure_;

  // Declared so that the connection outlives the transactions and both outlive the queries.
  TIBDatabase dhaupt_;
  TIBTransaction TSelect_;
  TIBTransaction TInsert_;
  TIBQuery QWoerter_;
  TIBQuery QAddWort_;
  TIBQuery QSchlag_;
  TIBQuery QASchlag_;
  TIBTransaction TSperre_;
  TIBQuery QSperre_;
};

// The statement that counts the seed nodes a database holds where the seed would find them
// (an EXECUTE BLOCK giving one row, one column N: the registrations' look-ups in seed order,
// each word's first row, then its node under the node found for its parent). N is 68 exactly
// when a seed would insert nothing. Needs only SELECT on WOERTER and SCHLUESSEL.
const std::string& SeedPresenceStatement();
// Runs it on the connection in the given transaction (started when inactive, committed
// afterwards) and returns N.
std::size_t CountSeedNodesPresent(TIBDatabase& database, TIBTransaction& transaction);

// The word as an SQL string literal's contents: every single quote doubled, so a word
// with a quote is found and can never end the literal early.
std::string SqlQuoted(const std::string& text);
