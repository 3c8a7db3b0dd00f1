// One run at a time, and no node under the wrong word: the built program without a window,
// run twice at once, on one program folder and on two folders that share one database.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>

#include "keywords/SeedTree.h"
#include "tests/app/ProgramFolder.h"

namespace fs = std::filesystem;

namespace {

fbenv::RunResult Unattended(const fs::path& folder, const std::string& database) {
  return apptest::RunWithLogin({(folder / "qorsetup").string(), "--unattended", "--database", database});
}

// Every node of the database as "word<parent word" (a root as "word<"), the words as their
// Windows-1252 bytes (isql passes them on as they are), and how often each stands there;
// read as the administrator.
std::map<std::string, int> Nodes(const std::string& databaseName) {
  const fbenv::RunResult r = fbenv::Isql(
      fbenv::IsqlConnect(databaseName) +
      "SET HEADING OFF;\n"
      "SELECT 'N:' || W.NAME || '<' || COALESCE(PW.NAME, '') FROM SCHLUESSEL S"
      " JOIN WOERTER W ON W.ID = S.WORTID LEFT JOIN SCHLUESSEL P ON P.ID = S.KEYRUBRIKID"
      " LEFT JOIN WOERTER PW ON PW.ID = P.WORTID;\n");
  EXPECT_EQ(r.status, 0) << r.output;
  std::map<std::string, int> nodes;
  std::istringstream in(r.output);
  for (std::string line; std::getline(in, line);) {
    const auto at = line.find("N:");
    if (at == std::string::npos) continue;
    line = line.substr(at + 2);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    ++nodes[line];
  }
  return nodes;
}

int Words(const std::string& databaseName) {
  const fbenv::RunResult r =
      fbenv::Isql(fbenv::IsqlConnect(databaseName) + "SELECT 'W=' || COUNT(*) FROM WOERTER;\n");
  const auto at = r.output.find("W=");
  return at == std::string::npos ? -1 : std::stoi(r.output.substr(at + 2));
}

// The seed tree, each node once under its parent's word, in the form Nodes reads.
std::map<std::string, int> SeedNodes() {
  std::map<std::string, int> nodes;
  for (const SeedNode& node : SeedTree())
    ++nodes[std::string(node.word) + "<" + (node.parent ? SeedTree()[node.parent - 1].word : "")];
  return nodes;
}

class SetupRunLock : public ::testing::Test {
protected:
  void SetUp() override { qor.SetPassword("kurbelrad"); }
  fbtest::AppUser qor;
  fbtest::TempDir dir;
};

TEST_F(SetupRunLock, ASecondRunOnTheSameFolderChangesNothingAndExitsWithOne) {
  const fs::path folder = dir.Path() / "programm";
  fs::create_directory(folder);
  apptest::CopyProgramFolder(folder);
  const fs::path database = folder / "db" / "qor.gdb";

  // The first run holds the folder's lock.
  const int held = ::open((folder / "database.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const fbenv::RunResult second = Unattended(folder, database.string());
  EXPECT_EQ(second.status, 1) << second.output;
  EXPECT_NE(second.output.find("Ein anderes QOR-Setup richtet diese Installation gerade ein"), std::string::npos)
      << second.output;
  EXPECT_FALSE(fs::exists(database));
  EXPECT_FALSE(fs::exists(folder / "database.ini"));
  ::unlink((folder / "database.lock").c_str());
  ::close(held);

  // Two started together: one sets up, the other is refused or finds the setup done; either
  // way one catalogue.
  auto a = std::async(std::launch::async, [&] { return Unattended(folder, database.string()); });
  auto b = std::async(std::launch::async, [&] { return Unattended(folder, database.string()); });
  const fbenv::RunResult ra = a.get(), rb = b.get();
  const int done = (ra.status == 0) + (rb.status == 0);
  EXPECT_EQ(done, 1) << ra.output << "\n---\n" << rb.output;
  for (const fbenv::RunResult* r : {&ra, &rb})
    EXPECT_TRUE(r->status == 0 || r->status == 1 || r->status == 3) << r->output;
  EXPECT_EQ(Nodes(fbenv::LocalName(database)), SeedNodes());
  EXPECT_EQ(Words(fbenv::LocalName(database)), 68);
  EXPECT_FALSE(fs::exists(folder / "database.lock"));
}

TEST_F(SetupRunLock, TwoFoldersCompletingOneDatabaseAtOnceLeaveOneCatalogue) {
  // The operator's empty database, which both runs find and complete row by row.
  const fs::path database = dir.Path() / "gemeinsam.gdb";
  fs::copy_file(fbtest::TemplateDatabase(), database);
  fbenv::GrantServer(database);
  std::vector<fs::path> folders;
  for (const char* name : {"eins", "zwei"}) {
    folders.push_back(dir.Path() / name);
    fs::create_directory(folders.back());
    apptest::CopyProgramFolder(folders.back());
  }
  auto a = std::async(std::launch::async, [&] { return Unattended(folders[0], database.string()); });
  auto b = std::async(std::launch::async, [&] { return Unattended(folders[1], database.string()); });
  const fbenv::RunResult ra = a.get(), rb = b.get();
  EXPECT_EQ(ra.status, 0) << ra.output;
  EXPECT_EQ(rb.status, 0) << rb.output;
  EXPECT_EQ(Nodes(fbenv::LocalName(database)), SeedNodes());
  EXPECT_EQ(Words(fbenv::LocalName(database)), 68);
}

}  // namespace
