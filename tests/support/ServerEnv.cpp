// The server environment of the tests and benchmarks: the administrator's login, programs
// run through posix_spawn with their own environment (so a password travels in ISC_PASSWORD,
// never in an argument list that every local user can read), and private server folders.
#include "support/ServerEnv.h"

#include "platform/FileCopy.h"

#include <acl/libacl.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace fbenv {
namespace {

// Drops trailing newlines, carriage returns and blanks, then one pair of matching quotes around
// the whole value: "'abc'\n" becomes abc, while mismatched quotes stay as they are.
std::string Unquote(std::string v) {
  while (!v.empty() && (v.back() == '\n' || v.back() == '\r' || v.back() == ' ')) v.pop_back();
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  return v;
}

// A private folder of the caller's for scripts; removed with its content.
class PrivateFolder {
public:
  // mkdtemp fills in the six X's and creates the folder with mode 0700, so only the caller can
  // enter it; a failure throws.
  PrivateFolder() {
    std::string templ = (fs::temp_directory_path() / "qorscript-XXXXXX").string();
    if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    path_ = templ;
  }
  // Errors while removing are ignored, so the destructor never throws.
  ~PrivateFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }

private:
  fs::path path_;
};

}  // namespace

const Login& Admin() {
  // Computed once on the first call and kept for the process; later changes to the environment or
  // to the file are not seen.
  static const Login login = [] {
    Login l;
    const char* user = std::getenv("QOR_FB_USER");
    const char* pass = std::getenv("QOR_FB_PASSWORD");
    l.user = user && *user ? user : "SYSDBA";
    if (pass && *pass) {
      l.password = pass;
      return l;
    }
    std::ifstream in("/etc/firebird/3.0/SYSDBA.password");
    std::string line;
    // Each line starting with ISC_PASSWORD= overrides the one before, so the last one counts; a
    // missing or unreadable file leaves the password empty.
    while (std::getline(in, line))
      if (line.rfind("ISC_PASSWORD=", 0) == 0) l.password = Unquote(line.substr(13));
    return l;
  }();
  return login;
}

std::string LocalName(const fs::path& path) { return "localhost:" + path.string(); }

std::vector<std::string> AdminEnvironment() {
  return {"ISC_USER=" + Admin().user, "ISC_PASSWORD=" + Admin().password};
}

// Keeps each environ entry whose name (the text before the first '=') matches no extra entry, then
// appends every extra entry: with PATH=/bin and HOME=/root set and extra HOME=/tmp, the result is
// PATH=/bin, HOME=/tmp.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& extra : extraEnv)
      if (extra.substr(0, extra.find('=')) == name) replaced = true;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  return env;
}

// Takes the strings by non-const reference because the pointers point into their own buffers;
// resizing the vector afterwards would leave them dangling.
std::vector<char*> NullTerminated(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

RunResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
  RunResult result;
  std::vector<std::string> env = EnvironmentWith(extraEnv);
  std::vector<std::string> argCopy = argv;
  const std::vector<char*> envp = NullTerminated(env), args = NullTerminated(argCopy);

  int out[2];
  // Without a pipe the result keeps status -1 and empty output.
  if (::pipe2(out, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child reads stdin from /dev/null and writes both stdout and stderr into the one pipe, so
  // their text interleaves in the output.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    // posix_spawnp returns its error code instead of setting errno; the status stays -1.
    result.output = argv[0] + ": " + std::strerror(spawned);
    return result;
  }
  char buffer[4096];
  // Reads until end of file, retries reads interrupted by a signal, and stops on any other error.
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  // Reaps the child even after a read error, retrying on EINTR.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal gives -1, the same value as a failed start.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

RunResult Isql(const std::string& script) {
  PrivateFolder folder;
  const fs::path file = folder.Path() / "script.sql";
  {
    std::ofstream out(file, std::ios::binary);
    out << script;
  }
  ::chmod(file.c_str(), 0600);
  // -bail stops isql-fb at the first failing statement. The login reaches it only through ISC_USER
  // and ISC_PASSWORD in its environment.
  return Run({"isql-fb", "-q", "-bail", "-i", file.string()}, AdminEnvironment());
}

// Example: O'Brien becomes 'O''Brien'.
std::string IsqlQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

std::string IsqlConnect(const std::string& databaseName) { return "CONNECT " + IsqlQuoted(databaseName) + ";\n"; }

std::string IsqlConnectAs(const std::string& databaseName, const std::string& user, const std::string& password) {
  return "CONNECT " + IsqlQuoted(databaseName) + " USER " + IsqlQuoted(user) + " PASSWORD " + IsqlQuoted(password) +
         ";\n";
}

fs::path MakeServerFolder(const std::string& prefix) {
  std::string templ = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
  const fs::path path = templ;
  // The first choice: group firebird with 02770, whose setgid bit passes the group on to what is
  // created inside. A missing group or a refused chown or chmod falls through to the ACL route.
  if (const group* g = ::getgrnam("firebird"); g && ::chown(path.c_str(), static_cast<uid_t>(-1), g->gr_gid) == 0) {
    if (::chmod(path.c_str(), 02770) == 0) return path;
  }
  // The owner's own folder: the server's user gets its way in by access-control entries,
  // for the folder and, by default, for what is made inside it.
  const char* text = "u::rwx,u:firebird:rwx,g::---,m::rwx,o::---";
  // The mask m::rwx keeps the named firebird entry at full rights; g::--- and o::--- shut out
  // everyone else.
  acl_t acl = ::acl_from_text(text);
  const bool ok = acl && ::acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl) == 0 &&
                  ::acl_set_file(path.c_str(), ACL_TYPE_DEFAULT, acl) == 0;
  // errno is saved before acl_free can change it.
  const int err = errno;
  if (acl) ::acl_free(acl);
  if (!ok) {
    std::error_code ec;
    fs::remove_all(path, ec);
    throw std::runtime_error("no way to give user firebird a folder: " + std::string(std::strerror(err)));
  }
  return path;
}

void GrantServer(const fs::path& file) {
  const platform::ServerAccessResult result = platform::GrantServerAccess(file.string());
  // result.error is an errno value, turned into text for the message.
  if (!result) throw std::runtime_error("cannot give " + file.string() + " to the server: " + std::strerror(result.error));
}

}  // namespace fbenv
