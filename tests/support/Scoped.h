// Undoing what a test changed for the whole process, on every way out of the test's scope
// (a failed ASSERT returns early, a throwing call leaves by exception): a hook installed for
// one test, an environment variable set or removed for it.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include <stdlib.h>

namespace scoped {

// Runs `undo` when the scope ends.
template <typename Undo>
class OnExit {
public:
  explicit OnExit(Undo undo) : undo_(std::move(undo)) {}
  ~OnExit() { undo_(); }
  OnExit(const OnExit&) = delete;
  OnExit& operator=(const OnExit&) = delete;

private:
  Undo undo_;
};

// Sets (or, with no value, removes) an environment variable, and puts back what was there.
class Env {
public:
  Env(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~Env() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;

private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace scoped
