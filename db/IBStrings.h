// TStringList: the ordered list of text lines behind every Params and SQL property. Owners
// watch it through two hooks: OnChanging runs before any change and may throw to refuse it
// (the list is then left as it was); OnChange runs after the change. Beside it, the blank
// tests the layer makes on texts.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exception.h"

// An index outside the list: "Listenindex außerhalb des gültigen Bereichs (<index>)".
class EListError : public Exception {
public:
  explicit EListError(int index);
};

class TStringList {
public:
  TStringList() = default;
  TStringList(std::initializer_list<std::string> lines) : lines_(lines) {}
  // Copies the lines only; hooks belong to the list's owner.
  TStringList(const TStringList& other) : lines_(other.lines_) {}
  TStringList& operator=(const TStringList& other) {
    Assign(other);
    return *this;
  }

  int Count() const { return static_cast<int>(lines_.size()); }
  bool Empty() const { return lines_.empty(); }
  // EListError outside the list.
  const std::string& operator[](int index) const;
  const std::string& Strings(int index) const { return (*this)[index]; }
  const std::vector<std::string>& Lines() const { return lines_; }

  // Returns the new line's index. Insert, Set and Delete raise EListError for an index
  // outside the list, before anything changes.
  int Add(const std::string& line);
  void Insert(int index, const std::string& line);
  void Set(int index, const std::string& line);
  void Delete(int index);
  void Clear();
  void Assign(const TStringList& other);
  void Assign(const std::vector<std::string>& lines);

  // Every line followed by CR LF.
  std::string Text() const;
  // Splits at CR LF, LF or CR; a final line break does not start a new line.
  void SetText(const std::string& text);

  // The value after the first "=" of the first line whose name (text before "=") equals
  // name exactly; empty when there is none.
  std::string Values(const std::string& name) const;
  int IndexOfName(const std::string& name) const;
  int IndexOf(const std::string& line) const;

  std::function<void()> OnChanging;
  std::function<void()> OnChange;

private:
  template <typename F>
  void Change(F&& apply);

  std::vector<std::string> lines_;
};

// True when no line holds more than blanks (checked without joining the lines).
bool IsBlank(const TStringList& lines);

// The text without leading and trailing blanks and control characters.
std::string Trim(std::string_view text);
