// The reading of markers: one pass that copies strings and comments as they stand and replaces
// each marker outside them; and the statement's rewrite on top of it.
#include "db/IBMarkers.h"

#include "db/IBErrorCodes.h"
#include "db/IBError.h"

namespace {

constexpr const char* kEofInComment = "EOF im Kommentar gefunden";
constexpr const char* kEofInString = "EOF im String gefunden";

bool IsNameChar(char c) {
  return c == '$' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

[[noreturn]] void ParseError(const char* detail) { RaiseClientError(ceSQLParseError, {detail}); }

// The end of the string or quoted identifier that opens at `open`; npos when it does not close.
size_t QuotedEnd(std::string_view text, size_t open) {
  const char quote = text[open];
  for (size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] != quote) continue;
    if (i + 1 < text.size() && text[i + 1] == quote) {
      ++i;
      continue;
    }
    return i + 1;
  }
  return std::string_view::npos;
}

}  // namespace

TMarkedSql ReadMarkers(std::string_view text) {
  TMarkedSql out;
  out.Text.reserve(text.size());
  const size_t n = text.size();
  // Copies the rest unread, for a text that ends inside something.
  auto unclosed = [&](size_t from, const char* detail) {
    out.Text.append(text.substr(from));
    out.Unclosed = detail;
  };
  size_t i = 0;
  while (i < n) {
    const char c = text[i];
    const char next = i + 1 < n ? text[i + 1] : '\0';
    if (c == '\'' || c == '"') {
      const size_t end = QuotedEnd(text, i);
      if (end == std::string_view::npos) {
        unclosed(i, kEofInString);
        return out;
      }
      out.Text.append(text.substr(i, end - i));
      i = end;
    } else if (c == '/' && next == '*') {
      const size_t close = text.find("*/", i + 2);
      if (close == std::string_view::npos) {
        unclosed(i, kEofInComment);
        return out;
      }
      out.Text.append(text.substr(i, close + 2 - i));
      i = close + 2;
    } else if (c == '-' && next == '-') {
      size_t end = text.find_first_of("\r\n", i + 2);
      if (end == std::string_view::npos) end = n;
      out.Text.append(text.substr(i, end - i));
      i = end;
    } else if (c == ':' && next == ':') {
      out.Text += ':';
      i += 2;
    } else if (c == ':' && next == '"') {
      const size_t close = text.find('"', i + 2);
      if (close == std::string_view::npos) {
        unclosed(i, kEofInString);
        return out;
      }
      out.Markers.push_back({std::string(text.substr(i + 2, close - i - 2)), true});
      out.Text += '?';
      i = close + 1;
    } else if (c == ':' && IsNameChar(next)) {
      size_t end = i + 1;
      while (end < n && IsNameChar(text[end])) ++end;
      out.Markers.push_back({std::string(text.substr(i + 1, end - i - 1)), true});
      out.Text += '?';
      i = end;
    } else if (c == ':' || c == '?') {
      out.Markers.push_back({});
      out.Text += '?';
      ++i;
    } else {
      out.Text += c;
      ++i;
    }
  }
  return out;
}

TRewrittenSql RewriteMarkers(std::string_view text, bool autoNameParams) {
  TMarkedSql marked = ReadMarkers(text);
  TRewrittenSql out;
  int generated = 0;
  for (TSqlMarker& marker : marked.Markers) {
    if (marker.Named) {
      out.Names.push_back(std::move(marker.Name));
    } else if (autoNameParams) {
      out.Names.push_back("IBXParam" + std::to_string(generated++));
    } else {
      ParseError("Parametername erwartet");
    }
  }
  // Every marker stands before the point where the text stopped being read.
  if (marked.Unclosed) ParseError(marked.Unclosed);
  out.ServerText = std::move(marked.Text);
  return out;
}
