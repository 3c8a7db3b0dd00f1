// Fuzz target for the state file: the input gives a section, a key, a value and then the
// file's whole contents. The file is read, then the key written, then read back. A write
// must succeed, the value must read back, and the new file must be the old one line for
// line, byte for byte, but for the one key line replaced or added (and "[section]" before it
// when the section was missing). A line ends at CR LF, LF or a lone CR; a final line without a
// line break may gain one when it is replaced or a line goes after it. Anything else is a finding; the sanitizers catch the rest.
#include "platform/PrivateProfile.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string g_file;

struct Line {
  std::string text;
  std::string end;  // "\r\n", "\n", "\r", or "" for a last line without a line break
  bool operator==(const Line&) const = default;
};

// The file's lines as an editor shows them: a line ends at CR LF, LF or a lone CR.
std::vector<Line> Lines(const std::string& bytes) {
  std::vector<Line> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t brk = at;
    while (brk < bytes.size() && bytes[brk] != '\r' && bytes[brk] != '\n') ++brk;
    if (brk == bytes.size()) {
      lines.push_back({bytes.substr(at), ""});
      break;
    }
    const bool pair = bytes[brk] == '\r' && brk + 1 < bytes.size() && bytes[brk + 1] == '\n';
    lines.push_back({bytes.substr(at, brk - at), pair ? "\r\n" : std::string(1, bytes[brk])});
    at = brk + (pair ? 2 : 1);
  }
  return lines;
}

bool IsBreak(const std::string& end) { return end == "\n" || end == "\r\n"; }

std::string Slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// A name the file format can carry: not empty, no blank at either end, no line break, and
// none of the characters that would make its line something else.
bool UsableName(const std::string& name, const char* forbidden) {
  if (name.empty() || IsBlank(name.front()) || IsBlank(name.back())) return false;
  return name.find_first_of(forbidden) == std::string::npos;
}

// Old lines equal new ones; the old last line may have gained a line break when it is no
// longer last.
bool SameLines(const std::vector<Line>& before, size_t from, size_t count, const std::vector<Line>& after,
               size_t at) {
  for (size_t i = 0; i < count; ++i) {
    const Line& old = before[from + i];
    const Line& now = after[at + i];
    if (old == now) continue;
    const bool gainedBreak = from + i + 1 == before.size() && old.end.empty() && at + i + 1 < after.size() &&
                             now.text == old.text && IsBreak(now.end);
    if (!gainedBreak) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string folder = (std::filesystem::temp_directory_path() / "qor-fuzz-profile-XXXXXX").string();
  if (!::mkdtemp(folder.data())) std::abort();
  g_file = folder + "/database.ini";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::string section = in.ConsumeRandomLengthString(16);
  std::string key = in.ConsumeRandomLengthString(16);
  std::string value = in.ConsumeRandomLengthString(64);
  const std::string before = in.ConsumeRemainingBytesAsString();
  if (!UsableName(section, "]\r\n")) section = "MAIN";
  if (!UsableName(key, "=[\r\n")) key = "RUNSETUP";
  // Values that read back as they are: no blanks at the ends, no quotes, no line breaks.
  if (!UsableName(value, "\"'\r\n")) value = "TRUE";

  std::ofstream(g_file, std::ios::binary | std::ios::trunc) << before;
  const std::string old = platform::ReadProfileString(g_file, section, key, "-");
  if (old.size() > platform::kProfileValueMax) std::abort();

  if (platform::WriteProfileString(g_file, section, key, value) != 0) std::abort();
  if (platform::ReadProfileString(g_file, section, key, "-") != value) std::abort();

  const std::vector<Line> a = Lines(before);
  const std::vector<Line> b = Lines(Slurp(g_file));
  const std::string keyLine = key + "=" + value;
  bool kept = false;
  if (b.size() == a.size()) {
    // One line replaced, keeping its line break (a last one without gains one).
    for (size_t i = 0; i < a.size() && !kept; ++i)
      kept = b[i].text == keyLine && (b[i].end == a[i].end || (a[i].end.empty() && IsBreak(b[i].end))) &&
             SameLines(a, 0, i, b, 0) &&
             SameLines(a, i + 1, a.size() - i - 1, b, i + 1);
  } else if (b.size() == a.size() + 1) {
    // One line added into its section.
    for (size_t i = 0; i <= a.size() && !kept; ++i)
      kept = b[i].text == keyLine && !b[i].end.empty() && SameLines(a, 0, i, b, 0) &&
             SameLines(a, i, a.size() - i, b, i + 1);
  } else if (b.size() == a.size() + 2) {
    // The section and the line added at the end.
    kept = SameLines(a, 0, a.size(), b, 0) && b[a.size()].text == "[" + section + "]" &&
           b[a.size() + 1].text == keyLine && !b[a.size()].end.empty() && !b[a.size() + 1].end.empty();
  }
  if (!kept) std::abort();
  return 0;
}
