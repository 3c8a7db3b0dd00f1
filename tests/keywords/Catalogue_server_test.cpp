// Word and keyword registration and the seed step against the real local server, on fresh
// copies of the template database, logged in as the application user QOR. What the code
// wrote is read back independently with isql-fb as the administrator; texts come back as
// hexadecimal bytes so the Windows-1252 bytes are compared exactly.
#include "keywords/Catalogue.h"
#include "keywords/SeedTree.h"

#include "support/FbTestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace {

using Row = std::map<std::string, std::string>;

// Runs one select as the administrator and returns its rows, column alias → value as isql
// prints it in list mode ("<null>" for NULL, hex digits for OCTETS texts).
std::vector<Row> Query(const std::string& databaseName, const std::string& select) {
  const std::string out = fbtest::RunIsql(fbtest::IsqlConnect(databaseName) + "SET LIST ON;\n" + select + ";\n");
  std::vector<Row> rows;
  std::istringstream in(out);
  std::string line;
  bool inRow = false;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty()) {
      inRow = false;
      continue;
    }
    const auto gap = line.find(' ');
    if (!inRow) rows.emplace_back();
    inRow = true;
    if (gap == std::string::npos) {
      rows.back()[line] = "";
    } else {
      const auto value = line.find_first_not_of(' ', gap);
      rows.back()[line.substr(0, gap)] = line.substr(value);
    }
  }
  return rows;
}

std::vector<Row> Query(const fbtest::TempDatabase& db, const std::string& select) { return Query(db.Name(), select); }

int Count(const fbtest::TempDatabase& db, const std::string& table) {
  const auto rows = Query(db, "SELECT COUNT(*) AS N FROM " + table);
  return rows.size() == 1 ? std::stoi(rows[0].at("N")) : -1;
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The WOERTER rows whose NAME has exactly these bytes.
std::vector<Row> WordRows(const fbtest::TempDatabase& db, const std::string& word) {
  return Query(db,
               "SELECT ID, CAST(NAME AS VARCHAR(80) CHARACTER SET OCTETS) AS NAME, CRC1, CRC2, CRC3, "
               "CRC4, CRC5, CRC6 FROM WOERTER WHERE CAST(NAME AS VARCHAR(80) CHARACTER SET OCTETS) = x'" +
                   Hex(word) + "'");
}

// The application user, logging in with the application's password for the length of a
// test; given back as it was found.
class ApplicationUser {
public:
  ApplicationUser() { qor_.SetPassword("kurbelrad"); }

private:
  fbtest::AppUser qor_;
};

// A local test database as the setup names it, reached through the local server, and the
// login the setup's catalogue step sends.
TDatabaseLocation At(const std::filesystem::path& file) {
  TDatabaseLocation location;
  location.kind = TDatabaseLocation::Kind::LocalFile;
  location.typed = location.path = file.string();
  location.server = "localhost";
  return location;
}
const TLogin kQor{"QOR", "kurbelrad"};

// Every transaction on the catalogue's connection has ended.
bool NoTransactionActive(TCatalogue& catalogue) {
  for (const TIBTransaction* transaction : catalogue.dhaupt().Transactions())
    if (transaction && transaction->Active()) return false;
  return true;
}

class CatalogueServer : public testing::Test {
protected:
  ApplicationUser qor;

  // Connects the catalogue's connection the way the seed step does.
  void Connect() {
    catalogue.dhaupt().SetDatabaseName(db.Name());
    catalogue.dhaupt().Params().Add("user_name=QOR");
    catalogue.dhaupt().Params().Add("password=kurbelrad");
    catalogue.dhaupt().SetConnected(true);
  }

  fbtest::TempDatabase db;
  TCatalogue catalogue;
};

// The worked examples of the keys: stored bytes of NAME and the six keys as signed integers.
struct StoredWord {
  const char* word;
  const char* hex;
  std::array<const char*, 6> keys;
  friend void PrintTo(const StoredWord& w, std::ostream* os) { *os << w.hex; }
};

class StoredWordTest : public CatalogueServer, public testing::WithParamInterface<StoredWord> {};

TEST_P(StoredWordTest, RegisteringTwiceGivesOneRowAndOneId) {
  Connect();
  const StoredWord& w = GetParam();
  const std::int32_t first = catalogue.RegisterWord(w.word);
  const std::int32_t second = catalogue.RegisterWord(w.word);
  ASSERT_GT(first, 0);
  EXPECT_EQ(second, first);
  const auto rows = WordRows(db, w.word);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("ID"), std::to_string(first));
  EXPECT_EQ(rows[0].at("NAME"), w.hex);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(rows[0].at("CRC" + std::to_string(i + 1)), w.keys[i]) << i + 1;
  EXPECT_EQ(Count(db, "WOERTER"), 1);
  EXPECT_TRUE(NoTransactionActive(catalogue));
}

INSTANTIATE_TEST_SUITE_P(
    Words, StoredWordTest,
    testing::Values(
        StoredWord{"Makro", "4D616B726F",
                   {"-1472746828", "-300638616", "-1472746828", "1349902818", "-1468849117", "-1472746828"}},
        StoredWord{"Fr\xFChling", "4672FC686C696E67",
                   {"1145454020", "1955436872", "-47919884", "1108391723", "1145454020", "1328743258"}},
        StoredWord{"Schwarz-Weiss", "5363687761727A2D5765697373",
                   {"-585779369", "2133857596", "-793479404", "2094615428", "676629731", "-585779369"}}));

TEST_F(CatalogueServer, WordsWithQuotesAreFoundAndCannotChangeTheLookUp) {
  Connect();
  const std::int32_t makro = catalogue.RegisterWord("Makro");
  ASSERT_GT(makro, 0);
  // Pasted unquoted, the second word would turn the look-up into one that finds every row;
  // colons after other quote characters must not be taken for parameters.
  for (const std::string word :
       {"O'Brien", "x' OR NAME<>'", "'", "''", "Foto \"Berlin:Mitte\"", "a`b:c", "Uhr 12:30"}) {
    const std::int32_t id = catalogue.RegisterWord(word);
    EXPECT_GT(id, 0) << word;
    EXPECT_NE(id, makro) << word;
    EXPECT_EQ(catalogue.RegisterWord(word), id) << word;
    const auto rows = WordRows(db, word);
    ASSERT_EQ(rows.size(), 1u) << word;
    EXPECT_EQ(rows[0].at("ID"), std::to_string(id)) << word;
  }
  EXPECT_EQ(Count(db, "WOERTER"), 8);
}

TEST_F(CatalogueServer, NamesKeepTheirCaseWhileTheKeysIgnoreIt) {
  Connect();
  const std::int32_t mixed = catalogue.RegisterWord("Makro");
  const std::int32_t upper = catalogue.RegisterWord("MAKRO");
  ASSERT_GT(mixed, 0);
  ASSERT_GT(upper, 0);
  // The look-up compares NAME as the database does (case-sensitive here): two rows.
  EXPECT_NE(mixed, upper);
  const auto a = WordRows(db, "Makro");
  const auto b = WordRows(db, "MAKRO");
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  for (const char* key : {"CRC1", "CRC2", "CRC3", "CRC4", "CRC5", "CRC6"}) EXPECT_EQ(a[0].at(key), b[0].at(key)) << key;
}

TEST_F(CatalogueServer, RootNodeIsStoredWithoutParentAndFoundAgain) {
  Connect();
  const std::int32_t root = catalogue.RegisterKeyword("Bildinhalt", TCatalogue::kNoParent);
  ASSERT_GT(root, 0);
  EXPECT_EQ(catalogue.RegisterKeyword("Bildinhalt", TCatalogue::kNoParent), root);
  const auto nodes = Query(db, "SELECT S.ID, S.KEYRUBRIKID, CAST(W.NAME AS VARCHAR(80) CHARACTER SET OCTETS) AS "
                               "NAME FROM SCHLUESSEL S JOIN WOERTER W ON W.ID = S.WORTID");
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].at("ID"), std::to_string(root));
  EXPECT_EQ(nodes[0].at("KEYRUBRIKID"), "<null>");
  EXPECT_EQ(nodes[0].at("NAME"), Hex("Bildinhalt"));
  EXPECT_TRUE(NoTransactionActive(catalogue));
}

TEST_F(CatalogueServer, SameWordUnderTwoParentsSharesOneWordRow) {
  Connect();
  const std::int32_t tier = catalogue.RegisterKeyword("Tier", TCatalogue::kNoParent);
  const std::int32_t pflanze = catalogue.RegisterKeyword("Pflanze", TCatalogue::kNoParent);
  const std::int32_t underTier = catalogue.RegisterKeyword("Wasser", tier);
  const std::int32_t underPflanze = catalogue.RegisterKeyword("Wasser", pflanze);
  ASSERT_GT(tier, 0);
  ASSERT_GT(pflanze, 0);
  ASSERT_GT(underTier, 0);
  ASSERT_GT(underPflanze, 0);
  EXPECT_NE(underTier, underPflanze);
  EXPECT_EQ(catalogue.RegisterKeyword("Wasser", tier), underTier);
  EXPECT_EQ(catalogue.RegisterKeyword("Wasser", pflanze), underPflanze);

  const auto word = WordRows(db, "Wasser");
  ASSERT_EQ(word.size(), 1u);
  const auto nodes = Query(db, "SELECT ID, KEYRUBRIKID, WORTID FROM SCHLUESSEL WHERE WORTID = " +
                                   word[0].at("ID") + " ORDER BY ID");
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].at("ID"), std::to_string(underTier));
  EXPECT_EQ(nodes[0].at("KEYRUBRIKID"), std::to_string(tier));
  EXPECT_EQ(nodes[1].at("ID"), std::to_string(underPflanze));
  EXPECT_EQ(nodes[1].at("KEYRUBRIKID"), std::to_string(pflanze));
  EXPECT_EQ(Count(db, "SCHLUESSEL"), 4);
  EXPECT_EQ(Count(db, "WOERTER"), 3);
}

TEST_F(CatalogueServer, FailuresAreAbsorbedAndLeaveNothingBehind) {
  // Not connected: the look-up cannot start.
  EXPECT_EQ(catalogue.RegisterWord("Makro"), TCatalogue::kWordFailed);
  EXPECT_EQ(catalogue.RegisterKeyword("Makro", TCatalogue::kNoParent), TCatalogue::kKeywordFailed);

  Connect();
  // NAME holds 80 characters; a longer word cannot be inserted, and a node for it has no word.
  const std::string tooLong(81, 'x');
  EXPECT_EQ(catalogue.RegisterWord(tooLong), TCatalogue::kWordFailed);
  EXPECT_EQ(catalogue.RegisterKeyword(tooLong, TCatalogue::kNoParent), TCatalogue::kKeywordFailed);
  // A parent that does not exist breaks the tree's link.
  EXPECT_EQ(catalogue.RegisterKeyword("Makro", 999999), TCatalogue::kKeywordFailed);
  EXPECT_TRUE(NoTransactionActive(catalogue));
  EXPECT_EQ(Count(db, "SCHLUESSEL"), 0);
  EXPECT_EQ(Count(db, "WOERTER"), 1);  // "Makro" itself was registered before its node failed

  // Nothing is left open that would block the next registration.
  EXPECT_GT(catalogue.RegisterKeyword("Makro", TCatalogue::kNoParent), 0);
  EXPECT_EQ(Count(db, "SCHLUESSEL"), 1);
}

// The catalogue as typed from the table of the starting keyword tree: word and parent word
// (empty for a root), in call order.
const std::vector<std::pair<std::string, std::string>> kExpectedTree = {
    {"Aufnahmetechnik", ""},
    {"Makro", "Aufnahmetechnik"},
    {"Panorama", "Aufnahmetechnik"},
    {"Infrarot", "Aufnahmetechnik"},
    {"Lomographie", "Aufnahmetechnik"},
    {"Montage", "Aufnahmetechnik"},
    {"Experiment", "Aufnahmetechnik"},
    {"Luftaufnahme", "Aufnahmetechnik"},
    {"Schwarz-Weiss", "Aufnahmetechnik"},
    {"Aufnahmeort", ""},
    {"Europa", "Aufnahmeort"},
    {"Deutschland", "Europa"},
    {"Mecklenburg-Vorpommern", "Deutschland"},
    {"Berlin", "Deutschland"},
    {"Adlershof", "Berlin"},
    {"Tiergarten", "Berlin"},
    {"Potsdamer Platz", "Tiergarten"},
    {"Brandenburger Tor", "Tiergarten"},
    {"Mitte", "Berlin"},
    {"Fernsehturm", "Mitte"},
    {"Rheinland-Pfalz", "Deutschland"},
    {"Aufnahmezeit", ""},
    {"Fr\xFChling", "Aufnahmezeit"},
    {"Sommer", "Aufnahmezeit"},
    {"Herbst", "Aufnahmezeit"},
    {"Winter", "Aufnahmezeit"},
    {"Nacht", "Aufnahmezeit"},
    {"Bildinhalt", ""},
    {"Tier", "Bildinhalt"},
    {"S\xE4ugetier", "Tier"},
    {"Vogel", "Tier"},
    {"Fisch", "Tier"},
    {"Lurch", "Tier"},
    {"Molch", "Lurch"},
    {"Kr\xF6te", "Lurch"},
    {"Frosch", "Lurch"},
    {"Salamander", "Lurch"},
    {"Kriechtier", "Tier"},
    {"Plfanze", "Bildinhalt"},
    {"Landschaft", "Bildinhalt"},
    {"See", "Landschaft"},
    {"Strand", "Landschaft"},
    {"D\xFCnen", "Strand"},
    {"Deich", "Strand"},
    {"Berg", "Landschaft"},
    {"Fluss", "Landschaft"},
    {"Bach", "Landschaft"},
    {"Wald", "Landschaft"},
    {"Wiese", "Landschaft"},
    {"Moor", "Landschaft"},
    {"Feld", "Landschaft"},
    {"Himmel", "Landschaft"},
    {"Mensch", "Bildinhalt"},
    {"Port\xE4t", "Bildinhalt"},
    {"Architektur", "Bildinhalt"},
    {"Bahnhof", "Architektur"},
    {"Brunnen", "Architektur"},
    {"Burg", "Architektur"},
    {"Schloss", "Architektur"},
    {"Br\xFC" "cke", "Architektur"},
    {"Turm", "Architektur"},
    {"Technik", "Bildinhalt"},
    {"Flugzeug", "Technik"},
    {"Bus", "Technik"},
    {"Bahn", "Technik"},
    {"Auto", "Technik"},
    {"Zweirad", "Technik"},
    {"Schiff", "Technik"},
};

// Node id, word bytes and parent word bytes of every stored node, in id order.
struct StoredTree {
  std::vector<std::string> ids;
  std::vector<std::pair<std::string, std::string>> nodes;
};

StoredTree ReadTree(const fbtest::TempDatabase& db) {
  StoredTree tree;
  for (const Row& r : Query(db,
                            "SELECT S.ID, CAST(W.NAME AS VARCHAR(80) CHARACTER SET OCTETS) AS WORD, "
                            "CAST(PW.NAME AS VARCHAR(80) CHARACTER SET OCTETS) AS PARENT FROM SCHLUESSEL S "
                            "JOIN WOERTER W ON W.ID = S.WORTID LEFT JOIN SCHLUESSEL P ON P.ID = S.KEYRUBRIKID "
                            "LEFT JOIN WOERTER PW ON PW.ID = P.WORTID ORDER BY S.ID")) {
    tree.ids.push_back(r.at("ID"));
    tree.nodes.emplace_back(r.at("WORD"), r.at("PARENT") == "<null>" ? "" : r.at("PARENT"));
  }
  return tree;
}

TEST(CatalogueSeed, WritesTheWholeTreeOnceAndFindsItAgain) {
  ApplicationUser qor;
  fbtest::TempDatabase db;
  TCatalogue catalogue;
  // The path as the operator types it; the seed reaches it through the local server.
  const std::vector<std::int32_t> ids = catalogue.SeedKeywords(At(db.Path()), kQor);
  EXPECT_FALSE(catalogue.dhaupt().Connected());

  std::vector<std::pair<std::string, std::string>> expected;
  for (const auto& [word, parent] : kExpectedTree) expected.emplace_back(Hex(word), Hex(parent));
  const StoredTree tree = ReadTree(db);
  EXPECT_EQ(tree.nodes, expected);
  EXPECT_EQ(Count(db, "SCHLUESSEL"), 68);
  EXPECT_EQ(Count(db, "WOERTER"), 68);
  ASSERT_EQ(ids.size(), 68u);
  ASSERT_EQ(tree.ids.size(), 68u);
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(std::to_string(ids[i]), tree.ids[i]) << i + 1;
  EXPECT_EQ(std::set<std::int32_t>(ids.begin(), ids.end()).size(), 68u);

  // The umlaut words, byte for byte.
  const std::map<std::string, std::string> umlauts = {
      {"Fr\xFChling", "4672FC686C696E67"}, {"S\xE4ugetier", "53E475676574696572"},
      {"Kr\xF6te", "4B72F67465"},         {"D\xFCnen", "44FC6E656E"},
      {"Port\xE4t", "506F7274E474"},      {"Br\xFC" "cke", "4272FC636B65"}};
  for (const auto& [word, hex] : umlauts) {
    const auto rows = WordRows(db, word);
    ASSERT_EQ(rows.size(), 1u) << hex;
    EXPECT_EQ(rows[0].at("NAME"), hex);
  }

  // A second run against the full catalogue adds nothing and returns the same ids.
  const std::vector<std::int32_t> again = catalogue.SeedKeywords(At(db.Path()), kQor);
  EXPECT_EQ(again, ids);
  EXPECT_EQ(Count(db, "SCHLUESSEL"), 68);
  EXPECT_EQ(Count(db, "WOERTER"), 68);
  EXPECT_EQ(ReadTree(db).nodes, expected);
}

TEST(CatalogueSeed, AFailedConnectRaises) {
  ApplicationUser qor;
  fbtest::TempDir dir;
  TCatalogue catalogue;
  EXPECT_THROW(catalogue.SeedKeywords(At(dir.Path() / "missing.gdb"), kQor), EIBError);
  EXPECT_FALSE(catalogue.dhaupt().Connected());
}

// What a catalogue is, table by table: every row of both tables in id order (names as
// bytes) and the generators' values.
const std::pair<const char*, const char*> kTables[] = {
    {"WOERTER",
     "SELECT ID, CAST(NAME AS VARCHAR(80) CHARACTER SET OCTETS) AS NAME, CRC1, CRC2, CRC3, CRC4, CRC5, CRC6 "
     "FROM WOERTER ORDER BY ID"},
    {"SCHLUESSEL", "SELECT ID, KEYRUBRIKID, WORTID FROM SCHLUESSEL ORDER BY ID"},
    {"generators", "SELECT GEN_ID(GEN_WOERTER, 0) AS GW, GEN_ID(GEN_SCHLUESSEL, 0) AS GS FROM RDB$DATABASE"},
};

void ExpectSameTables(const std::string& expected, const std::string& actual) {
  for (const auto& [table, select] : kTables) {
    const std::vector<Row> want = Query(expected, select);
    ASSERT_FALSE(want.empty()) << table;
    EXPECT_EQ(Query(actual, select), want) << table;
  }
}

// Seeds the first `nodes` entries row by row, as a seed cut off there leaves them.
void SeedFirst(const fbtest::TempDatabase& db, std::size_t nodes) {
  TCatalogue catalogue;
  catalogue.OnRegistered = [nodes](std::size_t done) {
    if (done == nodes) throw std::runtime_error("cut off");
  };
  EXPECT_THROW(catalogue.SeedKeywords(At(db.Path()), kQor), std::runtime_error);
}

TEST(SeededTemplate, HoldsExactlyWhatTheRowByRowSeedWritesAndSoDoesItsBackup) {
  ApplicationUser qor;
  fbtest::TempDatabase seededNow;
  TCatalogue catalogue;
  catalogue.SeedKeywords(At(seededNow.Path()), kQor);
  EXPECT_EQ(Count(seededNow, "SCHLUESSEL"), 68);
  EXPECT_EQ(Count(seededNow, "WOERTER"), 68);

  fbtest::TempDir dir;
  const fs::path built = fbtest::TemplateDatabase().parent_path();
  const fs::path copy = dir.Path() / "kopie.gdb";
  fs::copy_file(built / "schlagworte.gdb", copy);
  fbenv::GrantServer(copy);
  const std::string restored = fbtest::ServerName(dir.Path() / "restored.fdb");
  const fbenv::RunResult restore =
      fbenv::Run({"gbak", "-c", (built / "schlagworte.fbk").string(), restored}, fbenv::AdminEnvironment());
  ASSERT_EQ(restore.status, 0) << restore.output;

  for (const std::string& placed : {fbtest::ServerName(copy), restored}) {
    SCOPED_TRACE(placed);
    ExpectSameTables(seededNow.Name(), placed);
  }
}

TEST_F(CatalogueServer, TheLookCountsTheSeedNodesFoundUnderTheirParents) {
  Connect();
  EXPECT_EQ(catalogue.SeedNodesPresent(), 0u);
  catalogue.dhaupt().CloseConnection();
  SeedFirst(db, 20);
  Connect();
  EXPECT_EQ(catalogue.SeedNodesPresent(), 20u);
  EXPECT_TRUE(NoTransactionActive(catalogue));

  // Complete, then changed as the administrator: a node twice counts once; a node under
  // another parent is missing, and so is everything below it.
  catalogue.RegisterSeedTree();
  const std::string admin = fbtest::IsqlConnect(db.Name());
  const auto node = [](const std::string& word) {
    return "(SELECT S.ID FROM SCHLUESSEL S JOIN WOERTER W ON W.ID = S.WORTID WHERE CAST(W.NAME AS VARCHAR(80) "
           "CHARACTER SET OCTETS) = x'" + Hex(word) + "')";
  };
  struct Change {
    const char* what;
    std::string sql;
    std::size_t present;
  };
  const Change changes[] = {
      {"complete", "", 68},
      {"Tiergarten twice", "INSERT INTO SCHLUESSEL (KEYRUBRIKID, WORTID) SELECT KEYRUBRIKID, WORTID FROM SCHLUESSEL "
                           "WHERE ID = " + node("Tiergarten") + ";\n", 68},
      {"Brandenburger Tor under Kroete", "UPDATE SCHLUESSEL SET KEYRUBRIKID = " + node("Kr\xF6te") + " WHERE ID = " +
                                             node("Brandenburger Tor") + ";\n", 67},
      {"Lurch word renamed", "UPDATE WOERTER SET NAME = 'Lurche' WHERE NAME = 'Lurch';\n", 62},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    if (!change.sql.empty()) fbtest::RunIsql(admin + change.sql + "COMMIT;\n");
    EXPECT_EQ(catalogue.SeedNodesPresent(), change.present);
  }
}

TEST(CatalogueSeed, AnIncompleteCatalogueIsCompletedAsTheSeedWouldHaveWrittenIt) {
  ApplicationUser qor;
  fbtest::TempDatabase seededNow;
  TCatalogue().SeedKeywords(At(seededNow.Path()), kQor);

  fbtest::TempDatabase db;
  SeedFirst(db, 20);
  TCatalogue catalogue;
  std::vector<std::size_t> progress;
  catalogue.OnRegistered = [&](std::size_t done) { progress.push_back(done); };
  const TCatalogue::TEnsured completed = catalogue.EnsureSeedKeywords(At(db.Path()), kQor);
  EXPECT_FALSE(catalogue.dhaupt().Connected());
  EXPECT_EQ(completed.presentBefore, 20u);
  ASSERT_EQ(completed.ids.size(), 68u);
  EXPECT_EQ(completed.failed, 0u);
  EXPECT_EQ(std::count(completed.ids.begin(), completed.ids.end(), TCatalogue::kKeywordFailed), 0);
  EXPECT_EQ(progress.size(), 68u);
  ExpectSameTables(seededNow.Name(), db.Name());

  // Complete now: one look, nothing registered, nothing changed.
  progress.clear();
  const TCatalogue::TEnsured again = catalogue.EnsureSeedKeywords(At(db.Path()), kQor);
  EXPECT_EQ(again.presentBefore, 68u);
  EXPECT_TRUE(again.ids.empty());
  EXPECT_TRUE(progress.empty());
  ExpectSameTables(seededNow.Name(), db.Name());
}

TEST(CatalogueSeed, WithoutTheLockNothingIsRegisteredAndAllMissingNodesCountAsFailed) {
  ApplicationUser qor;
  fbtest::TempDatabase db;
  SeedFirst(db, 20);
  // The database refuses the lock's marker row (as a full disk refuses any row).
  fbtest::RunIsql(fbtest::IsqlConnect(db.Name()) +
                  "SET TERM ^;\nCREATE TRIGGER KEINE_SPERRE FOR WOERTER BEFORE INSERT AS BEGIN\n"
                  "  IF (NEW.ID < 0) THEN NEW.ID = 1;\nEND^\nSET TERM ;^\nCOMMIT;\n");
  TCatalogue catalogue;
  const TCatalogue::TEnsured ensured = catalogue.EnsureSeedKeywords(At(db.Path()), kQor);
  EXPECT_EQ(ensured.presentBefore, 20u);
  EXPECT_EQ(ensured.failed, 48u);
  EXPECT_TRUE(ensured.ids.empty());
  EXPECT_TRUE(catalogue.FirstFailure());
  EXPECT_FALSE(catalogue.dhaupt().Connected());
  EXPECT_EQ(Count(db, "SCHLUESSEL"), 20);
}

TEST(CatalogueSeed, ASecondCompletionWaitsForTheFirstAndThenFindsItDone) {
  ApplicationUser qor;
  fbtest::TempDatabase db;
  // The first completion holds the lock, as it does while it registers.
  TCatalogue first;
  first.dhaupt().SetDatabaseName(db.Name());
  first.dhaupt().Params().Add("user_name=QOR");
  first.dhaupt().Params().Add("password=kurbelrad");
  first.dhaupt().SetConnected(true);
  first.TakeLock();

  std::atomic<bool> secondDone{false};
  TCatalogue::TEnsured second;
  std::exception_ptr secondFailure;
  std::thread other([&] {
    try {
      second = TCatalogue().EnsureSeedKeywords(At(db.Path()), kQor);
    } catch (...) {
      secondFailure = std::current_exception();
    }
    secondDone = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  const bool waited = !secondDone;
  const int wordsMeanwhile = Count(db, "WOERTER");

  const std::vector<std::int32_t> ids = first.RegisterSeedTree();
  first.ReleaseLock();
  first.dhaupt().CloseConnection();
  other.join();
  ASSERT_FALSE(secondFailure);
  EXPECT_TRUE(waited);
  EXPECT_EQ(wordsMeanwhile, 0);
  EXPECT_EQ(second.presentBefore, 0u);
  EXPECT_TRUE(second.ids.empty());
  EXPECT_EQ(std::count(ids.begin(), ids.end(), TCatalogue::kKeywordFailed), 0);
  EXPECT_EQ(Count(db, "WOERTER"), 68);
  EXPECT_EQ(Count(db, "SCHLUESSEL"), 68);
  // The lock's marker row never stays.
  EXPECT_TRUE(Query(db, "SELECT ID FROM WOERTER WHERE ID < 0").empty());
}

}  // namespace
