// The rewrite: one pass over the text that copies strings and comments as they stand and
// replaces each marker outside them. A parse error is client error 55 with its detail.
#include "db/IBMarkers.h"

#include "db/IBErrorCodes.h"
#include "db/IBUtils.h"

namespace {

bool IsNameChar(char c) {
  return c == '$' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

[[noreturn]] void ParseError(const char* detail) { RaiseClientError(ceSQLParseError, {detail}); }

}  // namespace

TRewrittenSql RewriteMarkers(std::string_view text, bool autoNameParams) {
  enum class State { Plain, Comment, String, Name };
  TRewrittenSql out;
  out.ServerText.reserve(text.size());
  State state = State::Plain;
  char quote = 0;
  std::string name;
  bool quotedName = false;
  int generated = 0;
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    const bool hasNext = i + 1 < n;
    const char next = hasNext ? text[i + 1] : '\0';
    switch (state) {
      case State::Plain:
        if (c == '"' || c == '\'') {
          quote = c;
          state = State::String;
          out.ServerText += c;
        } else if (c == '/' && next == '*') {
          out.ServerText += "/*";
          ++i;
          state = State::Comment;
        } else if (c == ':' || c == '?') {
          out.ServerText += '?';
          state = State::Name;
          name.clear();
          quotedName = false;
        } else {
          out.ServerText += c;
        }
        break;
      case State::Comment:
        if (!hasNext) ParseError("EOF im Kommentar gefunden");
        out.ServerText += c;
        // The closing slash is taken here, so "*/*" does not open a second comment.
        if (c == '*' && next == '/') {
          out.ServerText += next;
          ++i;
          state = State::Plain;
        }
        break;
      case State::String:
        if (!hasNext) ParseError("EOF im String gefunden");
        out.ServerText += c;
        if (c == quote) {
          if (next == quote) {
            out.ServerText += next;
            ++i;
          } else {
            state = State::Plain;
          }
        }
        break;
      case State::Name:
        if (quotedName) {
          if (c != '"') {
            name += c;
            // An unclosed quoted name would leave a marker without a name.
            if (!hasNext) ParseError("EOF im String gefunden");
            break;
          }
          out.Names.push_back(name);
          if (hasNext) out.ServerText += next;
          ++i;
          state = State::Plain;
        } else if (name.empty() && c == '"') {
          quotedName = true;
          if (!hasNext) ParseError("EOF im String gefunden");
        } else if (IsNameChar(c)) {
          name += c;
          if (!IsNameChar(next)) {
            out.Names.push_back(name);
            if (hasNext) out.ServerText += next;
            ++i;
            state = State::Plain;
          }
        } else if (!autoNameParams) {
          ParseError("Parametername erwartet");
        } else {
          out.Names.push_back("IBXParam" + std::to_string(generated++));
          out.ServerText += c;
          state = State::Plain;
        }
        break;
    }
  }
  // A marker that is the text's last character has no name to take.
  if (state == State::Name) {
    if (!autoNameParams) ParseError("Parametername erwartet");
    out.Names.push_back("IBXParam" + std::to_string(generated++));
  }
  return out;
}
