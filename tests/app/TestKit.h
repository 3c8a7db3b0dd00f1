// What the app tests share beyond a program folder: a whole file's bytes, a placeholder
// filled in, a name no other test uses, and a database the local server places in its own
// folder and that is dropped again at the end.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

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

}  // namespace apptest
