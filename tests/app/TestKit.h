// What the app tests share beyond a program folder: a whole file's bytes, a placeholder
// filled in, a name no other test uses, a database the local server places in its own
// folder and that is dropped again at the end, and a program started in the background and
// waited for within a bound.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/FbTestEnv.h"

namespace apptest {

inline std::string Slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// `text` with every `key` replaced by `value`.
inline std::string Replace(std::string text, const std::string& key, const std::string& value) {
  for (std::size_t at = 0; (at = text.find(key, at)) != std::string::npos; at += value.size())
    text.replace(at, key.size(), value);
  return text;
}

inline std::string RandomName() {
  std::mt19937_64 rng{std::random_device{}()};
  std::string s;
  for (int i = 0; i < 10; ++i) s += "abcdefghijklmnopqrstuvwxyz0123456789"[rng() % 36];
  return s;
}

// A database in the server's own folder under a name of its own, dropped through the server at
// the end once a test has asked for its name. A run that stopped before the server made it
// leaves nothing to drop; the server may take a moment to let go of connections a test cut.
class ServerDatabase {
public:
  explicit ServerDatabase(const std::string& tag)
      : path_("/var/lib/firebird/3.0/data/qortest-" + tag + "-" + RandomName() + ".fdb") {}
  ~ServerDatabase() {
    if (!used_) return;
    std::string output;
    for (int i = 0; i < 20; ++i) {
      const fbenv::RunResult r = fbenv::Isql(fbenv::IsqlConnect(fbenv::LocalName(path_)) + "DROP DATABASE;\n");
      if (r.status == 0 || r.output.find("I/O error") != std::string::npos) return;
      output = r.output;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ADD_FAILURE() << "DROP DATABASE " << path_ << ":\n" << output;
  }
  ServerDatabase(const ServerDatabase&) = delete;
  ServerDatabase& operator=(const ServerDatabase&) = delete;
  // The name on the local server ("localhost:" and the path).
  std::string Name() {
    used_ = true;
    return fbenv::LocalName(path_);
  }
  // The path in the server's folder.
  const std::string& Path() {
    used_ = true;
    return path_;
  }

private:
  std::string path_;
  bool used_ = false;
};

// Starts the program with the administrator's login in its environment, standard input from
// /dev/null, standard output into `out` and standard error into `err` (one file when they
// are the same); its pid, 0 when it could not start.
inline pid_t StartWithLogin(const std::vector<std::string>& argv, const std::filesystem::path& out,
                            const std::filesystem::path& err) {
  std::vector<std::string> env = fbenv::EnvironmentWith(fbenv::AdminEnvironment());
  std::vector<std::string> argCopy = argv;
  const std::vector<char*> envp = fbenv::NullTerminated(env), args = fbenv::NullTerminated(argCopy);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (err == out)
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  if (::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The wait status once the process ended; -1 when it was still running after `limit` (it is
// killed then, so that nothing outlives the test).
inline int WaitAtMost(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0) return -1;
    if (std::chrono::steady_clock::now() >= until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace apptest
