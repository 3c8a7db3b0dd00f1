// Fuzz target for the reading of parameter markers and the statement's rewrite of it: the
// input is a statement text. The rewrite (RewriteMarkers, with and without generated names)
// must send what the reading (ReadMarkers) found, in the same order: the same marked text,
// the same names where a marker has one, a generated name where it has none. The statement
// may refuse only with client error 55, and only for what the reading shows: a marker without
// a name (when names are not generated) or a text that ends inside a comment or a string.
// Anything else is a finding; the sanitizers catch the rest.
#include "db/IBError.h"
#include "db/IBErrorCodes.h"
#include "db/IBMarkers.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::string kParseError = "Fehler bei der SQL-Auswertung:\r\n\r\n";

// The refusal the statement owes the text, from the reading; empty when none.
std::string Refusal(bool nameless, bool autoName, const char* unclosed) {
  if (nameless && !autoName) return kParseError + "Parametername erwartet";
  return unclosed ? kParseError + unclosed : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const TMarkedSql read = ReadMarkers(text);
  const std::string& marked = read.Text;
  bool nameless = false;
  for (const TSqlMarker& marker : read.Markers) nameless = nameless || !marker.Named;
  // A marker becomes one "?" and "::" one ":": the marked text is never longer.
  if (marked.size() > text.size()) std::abort();

  for (const bool autoName : {false, true}) {
    const std::string refusal = Refusal(nameless, autoName, read.Unclosed);
    try {
      const TRewrittenSql rewritten = RewriteMarkers(text, autoName);
      if (!refusal.empty()) std::abort();
      if (rewritten.ServerText != marked || rewritten.Names.size() != read.Markers.size()) std::abort();
      int generated = 0;
      for (size_t i = 0; i < read.Markers.size(); ++i) {
        const std::string expected =
            read.Markers[i].Named ? read.Markers[i].Name : "IBXParam" + std::to_string(generated++);
        if (rewritten.Names[i] != expected) std::abort();
      }
    } catch (const EIBClientError& e) {
      if (e.SqlCode() != ceSQLParseError || refusal.empty() || e.Message() != refusal) std::abort();
    }
  }
  return 0;
}
