// Run-time loading of shared libraries: open a library file by name, look entry points up
// by name, and report the loader's own error code and text when either fails. The client
// layer binds the database client library through this, so nothing links it at build time.
#pragma once

#include <string>

namespace platform {

// The loader's account of the last failure: a number (0 when the loader gives none) and its
// text. On Linux the loader reports a missing file with errno and a missing symbol without a
// number; the latter is given as ENOENT so that the failure always carries a code.
struct LoaderError {
  int code = 0;
  std::string text;
};

class DynamicLibrary {
public:
  DynamicLibrary() = default;
  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // Opens the file with the loader's standard search order; false and LastError() on failure.
  bool Open(const std::string& file);
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }
  const std::string& File() const { return file_; }

  // The entry point's address, or nullptr with LastError() filled.
  void* Symbol(const char* name);

  const LoaderError& LastError() const { return error_; }

private:
  void* handle_ = nullptr;
  std::string file_;
  LoaderError error_;
};

}  // namespace platform
