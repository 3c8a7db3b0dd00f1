// The program worked by keyboard alone, as a blind or mouse-less operator works it: under
// the test run's X display (Xvfb), xdotool types keys into the real windows, never moving a
// pointer. The location dialog is opened with F4, worked with Tab, arrows, Enter and Space,
// and left with Esc; the setup is filled in and started with Tab and Space, with the
// administrator's login typed from a file only its owner may read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/FbTestEnv.h"
#include "tests/app/ProgramFolder.h"

namespace fs = std::filesystem;

namespace {

fbenv::RunResult Xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  return fbenv::Run(args);
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// The id of the visible window with this exact title, waiting up to 20 s for it.
std::string WaitForWindow(const std::string& title) {
  const fbenv::RunResult r =
      fbenv::Run({"timeout", "20", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + title + "$"});
  if (r.status != 0) return {};
  const std::string out = Trim(r.output);
  return out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
}

bool WaitUntilGone(const std::string& title) {
  for (int i = 0; i < 200; ++i) {
    if (Xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"}).status != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Gives the keyboard to a window, as a window manager would when it is raised.
void Focus(const std::string& window) { ASSERT_EQ(Xdotool({"windowfocus", "--sync", window}).status, 0); }

void Keys(const std::vector<std::string>& keys) {
  std::vector<std::string> args{"key", "--delay", "40"};
  args.insert(args.end(), keys.begin(), keys.end());
  ASSERT_EQ(Xdotool(args).status, 0);
}

// Types a text through a file of its own, so that it never stands on a command line.
void Type(const fs::path& folder, const std::string& text) {
  const fs::path file = folder / "keys";
  {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
  }
  const fbenv::RunResult r = Xdotool({"type", "--delay", "20", "--file", file.string()});
  fs::remove(file);
  ASSERT_EQ(r.status, 0) << r.output;
}

// The program with its window on the test run's display, started in `folder`.
class Program {
public:
  Program(const fs::path& folder, const fs::path& log) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::chdir(folder.c_str());
      int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::setenv("QT_QPA_PLATFORM", "xcb", 1);
      ::unsetenv("ISC_USER");
      ::unsetenv("ISC_PASSWORD");
      const std::string program = (folder / "qorsetup").string();
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~Program() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // The exit status, or -1 when it has not ended within the time.
  int Wait(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -1;
  }

private:
  pid_t pid_ = -1;
  bool ended_ = false;
};

TEST(KeyboardRun, TheLocationDialogAndTheWholeSetupByKeysAlone) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (the test suite runs under Xvfb)";
  ASSERT_EQ(fbenv::Run({"xdotool", "version"}).status, 0) << "xdotool is missing: scripts/install-deps.sh";
  fbtest::AppUser qor;
  fbtest::TempDir dir;
  const fs::path folder = dir.Path();
  apptest::CopyProgramFolder(folder);
  // A folder beside db/ for the dialog to choose: the first one the directory list shows.
  ASSERT_EQ(::mkdir((folder / "daten").c_str(), 0770), 0);
  const fs::path log = folder / "ausgabe.log";

  Program program(folder, log);
  const std::string setup = WaitForWindow("QOR-Setup");
  ASSERT_FALSE(setup.empty()) << ReadFile(log);
  Focus(setup);

  // F4 opens the dialog. Its focus starts on "OK"; two Tabs reach the directory list, whose
  // current entry is the program folder: Down selects daten, Enter opens it, three Tabs
  // reach "OK" again, and Space presses it.
  Keys({"F4"});
  std::string dialog = WaitForWindow("Speicherort der Datenbank");
  ASSERT_FALSE(dialog.empty());
  Focus(dialog);
  Keys({"Tab", "Tab", "Down", "Return", "Tab", "Tab", "Tab", "space"});
  ASSERT_TRUE(WaitUntilGone("Speicherort der Datenbank"));

  // Esc leaves the dialog and changes nothing.
  Focus(setup);
  Keys({"F4"});
  dialog = WaitForWindow("Speicherort der Datenbank");
  ASSERT_FALSE(dialog.empty());
  Focus(dialog);
  Keys({"Escape"});
  ASSERT_TRUE(WaitUntilGone("Speicherort der Datenbank"));

  // The path field kept the focus; then the login, the box (off and on again) and the button.
  Focus(setup);
  Keys({"Tab", "ctrl+a"});
  Type(folder, fbtest::AdminUser());
  Keys({"Tab", "ctrl+a"});
  Type(folder, fbtest::AdminPassword());
  Keys({"Tab", "space", "space", "Tab", "space"});

  ASSERT_EQ(program.Wait(std::chrono::seconds(120)), 0) << ReadFile(log);
  const fs::path database = folder / "daten" / "qor.gdb";
  EXPECT_EQ(ReadFile(folder / "database.ini"), "[MAIN]\nDATABASE=" + database.string() + "\nRUNSETUP=TRUE\n");
  EXPECT_EQ(apptest::CatalogueNodes(fbtest::ServerName(database)), 68);
}

}  // namespace
