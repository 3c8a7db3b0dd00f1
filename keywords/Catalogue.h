// The keyword catalogue's database components and the operations over them: finding or
// inserting a word with its similarity keys (RegisterWord), finding or inserting a node of
// the keyword tree (RegisterKeyword), and the seed step that writes the starting catalogue.
// The setup window owns one of these; the components carry the settings the window gives
// them at design time: the connection dhaupt (dialect 1, WIN1252, no login prompt), the
// transactions TSelect for look-ups and TInsert for inserts, and four queries.
//
// The registrations swallow every error of the client layer and report failure only by
// their result; the seed step lets a failed connect rise to the caller.
#pragma once

#include "db/IBDatabase.h"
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
  // The application's own server user, which the setup creates and the seed logs in as.
  static constexpr const char* kAppUser = "QOR";
  static constexpr const char* kAppPassword = "kurbelrad";

  TCatalogue();
  TCatalogue(const TCatalogue&) = delete;
  TCatalogue& operator=(const TCatalogue&) = delete;

  // The WOERTER id of the word as given, inserting it with its six keys when absent;
  // kWordFailed on any failure. Needs dhaupt connected.
  std::int32_t RegisterWord(const std::string& word);
  // The SCHLUESSEL id of the word's node under parent (kNoParent: a root), inserting it when
  // absent; kKeywordFailed when no id could be had. Needs dhaupt connected.
  std::int32_t RegisterKeyword(const std::string& word, std::int32_t parent);

  // Connects dhaupt to the database as the application user QOR, registers the 68 seed
  // nodes in order, each under the id its parent's call returned, and closes the
  // connection. databasePath is the text as the operator typed it. Returns the id each node
  // got, in seed order (kKeywordFailed for a node that could not be registered; FirstFailure
  // then holds the first registration error of this seed). A failed connect raises the
  // client layer's error; nothing is written then. On every way out dhaupt is left
  // disconnected, so that a later seed can connect again.
  std::vector<std::int32_t> SeedKeywords(const std::string& databasePath);

  // The first error a registration swallowed since the last seed began; empty when none did.
  std::exception_ptr FirstFailure() const { return firstFailure_; }

  // Told after each seed node, with the number of nodes done so far; an exception from it
  // stops the seed (the connection is closed) and leaves SeedKeywords.
  std::function<void(std::size_t done)> OnRegistered;

  TIBDatabase& dhaupt() { return dhaupt_; }
  TIBTransaction& TSelect() { return TSelect_; }
  TIBTransaction& TInsert() { return TInsert_; }
  TIBQuery& QWoerter() { return QWoerter_; }
  TIBQuery& QAddWort() { return QAddWort_; }
  TIBQuery& QSchlag() { return QSchlag_; }
  TIBQuery& QASchlag() { return QASchlag_; }

private:
  // What both registrations do: in a fresh TSelect, look the row up; when it is absent,
  // insert it in TInsert (prepareInsert sets the insert's statement and parameters) and
  // read its id from the generator, rolling back when any of that fails; then close
  // closeAfter and commit TSelect. Errors stop here; failed is the result when no id was had.
  std::int32_t FindOrInsert(TIBQuery& lookup, const std::string& lookupSql, TIBQuery& insert,
                            const std::function<void()>& prepareInsert, const char* generatorSql,
                            TIBQuery& closeAfter, std::int32_t failed);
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
};

// The word as an SQL string literal's contents: every single quote doubled, so a word
// with a quote is found and can never end the literal early.
std::string SqlQuoted(const std::string& text);
