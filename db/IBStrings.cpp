// The line list with its change hooks, and the blank tests.
#include "db/IBStrings.h"

EListError::EListError(int index)
    : Exception("Listenindex außerhalb des gültigen Bereichs (" + std::to_string(index) + ")") {}

const std::string& TStringList::operator[](int index) const {
  if (index < 0 || index >= Count()) throw EListError(index);
  return lines_[static_cast<std::size_t>(index)];
}


// OnChanging runs before the lines change, so a hook that throws (the service's detached check)
// leaves them as they were; OnChange runs only after apply succeeded.
template <typename F>
void TStringList::Change(F&& apply) {
  if (OnChanging) OnChanging();
  apply();
  if (OnChange) OnChange();
}

int TStringList::Add(const std::string& line) {
  Change([&] { lines_.push_back(line); });
  return Count() - 1;
}

void TStringList::Insert(int index, const std::string& line) {
  // Index equal to Count is allowed and appends.
  if (index < 0 || index > Count()) throw EListError(index);
  Change([&] { lines_.insert(lines_.begin() + index, line); });
}

void TStringList::Set(int index, const std::string& line) {
  if (index < 0 || index >= Count()) throw EListError(index);
  Change([&] { lines_[static_cast<std::size_t>(index)] = line; });
}

void TStringList::Delete(int index) {
  if (index < 0 || index >= Count()) throw EListError(index);
  Change([&] { lines_.erase(lines_.begin() + index); });
}

// An empty list fires no hooks, so clearing it is never refused.
void TStringList::Clear() {
  if (lines_.empty()) return;
  Change([&] { lines_.clear(); });
}

void TStringList::Assign(const TStringList& other) {
  if (&other == this) return;
  Assign(other.lines_);
}

void TStringList::Assign(const std::vector<std::string>& lines) {
  // Assign always fires both hooks, even when the new lines equal the old ones.
  std::vector<std::string> copy = lines;
  Change([&] { lines_ = std::move(copy); });
}

// Every line, the last included, ends in CR LF; an empty list gives an empty string.
std::string TStringList::Text() const {
  std::string text;
  for (const auto& line : lines_) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// CR, LF and CR LF each end a line. "a\r\nb\n\nc" gives "a", "b", "", "c"; a final break adds no
// empty line, so "a\r\n" gives just "a".
void TStringList::SetText(const std::string& text) {
  std::vector<std::string> lines;
  std::string current;
  bool pending = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(current);
      current.clear();
      pending = false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      current += c;
      pending = true;
    }
  }
  if (pending) lines.push_back(current);
  Assign(lines);
}

// Exact, case-sensitive match of the text before the first '=': "user" finds "user=x" but not
// "user_name=x" or "user =x"; a line without '=' never matches.
int TStringList::IndexOfName(const std::string& name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string& line = lines_[static_cast<std::size_t>(i)];
    auto eq = line.find('=');
    if (eq != std::string::npos && line.compare(0, eq, name) == 0 && eq == name.size()) return i;
  }
  return -1;
}

// Everything after the first '=': "a=b=c" gives "b=c". A missing name and an empty value both give
// an empty string.
std::string TStringList::Values(const std::string& name) const {
  int i = IndexOfName(name);
  if (i < 0) return {};
  const std::string& line = lines_[static_cast<std::size_t>(i)];
  return line.substr(line.find('=') + 1);
}

int TStringList::IndexOf(const std::string& line) const {
  for (int i = 0; i < Count(); ++i)
    if (lines_[static_cast<std::size_t>(i)] == line) return i;
  return -1;
}

// Any byte up to space, control characters included, counts as blank; an empty list is blank.
bool IsBlank(const TStringList& lines) {
  for (const std::string& line : lines.Lines()) {
    for (const char c : line) {
      if (static_cast<unsigned char>(c) > ' ') return false;
    }
  }
  return true;
}

// Bytes are compared unsigned, so bytes 0x80 and above are kept, and only bytes up to 0x20 are cut
// from both ends.
std::string Trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return std::string(text.substr(b, e - b));
}
