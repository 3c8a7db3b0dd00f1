// The whole setup run by an ordinary local user, neither root nor in group firebird, as an
// operator without administrator rights runs it: into a folder of its own, and into the
// server's data folder by the server itself. Afterwards a second ordinary user can neither
// read nor change the database. The users are made for the test and removed again; making
// them needs root, so the test skips elsewhere. It acts as other local users: it runs alone.
#include <gtest/gtest.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <acl/libacl.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "tests/app/ProgramFolder.h"

namespace fs = std::filesystem;

namespace {

std::string UniqueName(const std::string& stem) {
  static std::mt19937 rng{std::random_device{}()};
  std::string name = stem;
  for (int i = 0; i < 6; ++i) name += static_cast<char>('a' + rng() % 26);
  return name;
}

// A local user for the length of the test, with no group but its own.
class LocalUser {
public:
  explicit LocalUser(const std::string& stem) : name_(UniqueName(stem)) {
    const fbenv::RunResult r = fbenv::Run({"useradd", "--no-create-home", "--user-group", "--shell", "/bin/sh", name_});
    created_ = r.status == 0;
    if (!created_) ADD_FAILURE() << "useradd failed: " << r.output;
  }
  ~LocalUser() {
    if (created_) fbenv::Run({"userdel", name_});
  }
  const std::string& Name() const { return name_; }

  // Runs a command as this user, with the environment given (runuser keeps it).
  fbenv::RunResult Run(const std::vector<std::string>& command, const std::vector<std::string>& env = {}) const {
    std::vector<std::string> argv = {"runuser", "-u", name_, "--"};
    argv.insert(argv.end(), command.begin(), command.end());
    return fbenv::Run(argv, env);
  }

private:
  std::string name_;
  bool created_ = false;
};

std::string AccessEntries(const fs::path& file) {
  acl_t acl = ::acl_get_file(file.c_str(), ACL_TYPE_ACCESS);
  if (!acl) return {};
  char* text = ::acl_to_any_text(acl, nullptr, ',', 0);
  std::string entries = text ? text : "";
  ::acl_free(text);
  ::acl_free(acl);
  return entries;
}

class OrdinaryUser : public ::testing::Test {
protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "making local users needs root";
    qor.SetPassword("kurbelrad");
    // The operator's own folder (others may pass through, not write), the program in it.
    home = fs::temp_directory_path() / UniqueName("qoruser-");
    fs::create_directory(home);
    apptest::CopyProgramFolder(home / "programm");
    fs::create_directory(home / "daten");
    fbenv::Run({"chown", "-R", op.Name() + ":" + op.Name(), home.string()});
    ::chmod(home.c_str(), 0755);
  }
  void TearDown() override {
    std::error_code ec;
    if (!home.empty()) fs::remove_all(home, ec);
  }

  fbenv::RunResult Setup(const std::string& database) const {
    return op.Run({(home / "programm" / "qorsetup").string(), "--unattended", "--database", database},
                  fbenv::AdminEnvironment());
  }

  fbtest::AppUser qor;
  LocalUser op{"qorop"};
  LocalUser other{"qorot"};
  fs::path home;
};

TEST_F(OrdinaryUser, SetsUpInAFolderOfItsOwnWithTheFileOpenToTheServerOnly) {
  const fs::path database = home / "daten" / "qor.gdb";
  const fbenv::RunResult run = Setup(database.string());
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(apptest::CatalogueNodes(fbenv::LocalName(database)), 68);

  struct stat st {};
  ASSERT_EQ(::stat(database.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0007, 0u) << std::oct << st.st_mode;
  // Owner and the server's user may read and write; the owning group and others nothing.
  const std::string entries = AccessEntries(database);
  EXPECT_NE(entries.find("user:firebird:rw-"), std::string::npos) << entries;
  EXPECT_NE(entries.find("group::---"), std::string::npos) << entries;
  EXPECT_NE(entries.find("other::---"), std::string::npos) << entries;

  // The second user can neither read nor change it.
  EXPECT_NE(other.Run({"cat", database.string()}).status, 0);
  EXPECT_NE(other.Run({"sh", "-c", "printf x >> \"$0\"", database.string()}).status, 0);
  EXPECT_EQ(apptest::CatalogueNodes(fbenv::LocalName(database)), 68);

  const std::string ini = [&] {
    std::ifstream in(home / "programm" / "database.ini");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  EXPECT_EQ(ini, "[MAIN]\nDATABASE=" + database.string() + "\nRUNSETUP=TRUE\n");
}

TEST_F(OrdinaryUser, SetsUpOnTheServersOwnDisk) {
  const fs::path path = fs::path("/var/lib/firebird/3.0/data") / (UniqueName("qortest-") + ".fdb");
  const std::string name = "localhost:" + path.string();
  const fbenv::RunResult run = Setup(name);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("vom Server angelegt"), std::string::npos) << run.output;
  EXPECT_EQ(apptest::CatalogueNodes(name), 68);

  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0007, 0u) << std::oct << st.st_mode;
  EXPECT_NE(other.Run({"cat", path.string()}).status, 0);
  EXPECT_NE(op.Run({"cat", path.string()}).status, 0);

  fbtest::RunIsql(fbtest::IsqlConnect(name) + "DROP DATABASE;\n");
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
