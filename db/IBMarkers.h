// Parameter markers in statement texts. A text names its parameters as ":NAME" (or marks them
// with "?"); the server only knows the positional "?". The statement rewrites a text before it
// is prepared and keeps the names in marker order, so values can be set by name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The statement text with each ":NAME" or "?" marker outside strings and comments replaced by
// "?", and the names in marker order (the same name may repeat). A marker without a name is
// client error 55 unless autoNameParams, which names it "IBXParam" plus a running number.
struct TRewrittenSql {
  std::string ServerText;
  std::vector<std::string> Names;
};
TRewrittenSql RewriteMarkers(std::string_view text, bool autoNameParams);
