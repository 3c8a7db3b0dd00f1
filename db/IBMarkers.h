// Parameter markers in statement texts. A text names its parameters as ":NAME" (or marks them
// with "?"); the server only knows the positional "?". Two readers need the markers: the
// statement rewrites its text before it is prepared (RewriteMarkers), and the query builds
// its parameter list from its text (ParseParams, IBQuery). Values go from the one to the
// other by position, so both take the markers from the one reading here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct TSqlMarker {
  // Without quotes; empty for a marker without a name.
  std::string Name;
  // False for "?" and for ":" without a name after it.
  bool Named = false;
};

// The reading of a text. Strings ('...' and "...", where a doubled quote stands for itself)
// and comments (/* ... */, and -- to the end of the line) are copied as they stand: nothing in
// them is a marker. Outside them:
// - ":" and a name of letters A-Z and a-z, digits, "_" and "$" is a marker with that name;
// - ":" and a name in double quotes is a marker with the name between the quotes;
// - "::" stands for one ":" and is no marker;
// - any other ":", and every "?", is a marker without a name.
struct TMarkedSql {
  // The text with every marker replaced by "?" and every "::" by ":".
  std::string Text;
  // In text order; a name may repeat.
  std::vector<TSqlMarker> Markers;
  // When the text ends inside a comment, a string or a quoted name: the parse error's detail
  // ("EOF im Kommentar gefunden" or "EOF im String gefunden"); the rest is copied unread.
  const char* Unclosed = nullptr;
};
TMarkedSql ReadMarkers(std::string_view text);

// The statement's rewrite: the marked text and the names in marker order. A marker without a
// name is client error 55 "Parametername erwartet" unless autoNameParams, which names it
// "IBXParam" plus a running number from 0; an unclosed comment or string is client error 55
// with its detail. Errors come in text order.
struct TRewrittenSql {
  std::string ServerText;
  std::vector<std::string> Names;
};
TRewrittenSql RewriteMarkers(std::string_view text, bool autoNameParams);
