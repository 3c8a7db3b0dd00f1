// dlopen/dlsym/dlclose with the loader's error text captured at the point of failure.
#include "platform/DynamicLibrary.h"

#include <cerrno>
#include <dlfcn.h>

namespace platform {

namespace {

LoaderError CaptureError(int savedErrno, int fallbackCode) {
  LoaderError e;
  const char* text = dlerror();
  e.text = text ? text : "";
  e.code = savedErrno != 0 ? savedErrno : fallbackCode;
  return e;
}

}  // namespace

DynamicLibrary::~DynamicLibrary() { Close(); }

bool DynamicLibrary::Open(const std::string& file) {
  Close();
  dlerror();
  errno = 0;
  void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    error_ = CaptureError(errno, ENOENT);
    return false;
  }
  handle_ = h;
  file_ = file;
  error_ = {};
  return true;
}

void DynamicLibrary::Close() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
  file_.clear();
}

void* DynamicLibrary::Symbol(const char* name) {
  if (!handle_) {
    error_ = {ENOENT, std::string("no library open for ") + name};
    return nullptr;
  }
  dlerror();
  void* p = dlsym(handle_, name);
  if (!p) {
    // A symbol whose value is null is of no use to a caller either: report it as missing.
    const char* text = dlerror();
    error_ = {ENOENT, text ? text : file_ + ": undefined symbol: " + name};
  }
  return p;
}

}  // namespace platform
