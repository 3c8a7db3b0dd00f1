// The error unit: the client error table, printf-like filling of its templates, the
// per-thread status vector and the composition of server error texts.
#include "db/IBUtils.h"

#include "db/IBErrorCodes.h"
#include "db/IBIntf.h"

#include <array>
#include <cctype>
#include <mutex>

namespace {

// Row number = client error number. Empty rows belong to features this layer lacks; their
// numbers stay reserved. Row 1 names the library file that was sought on this platform.
constexpr std::array<const char*, 128> ClientErrorTable = [] {
  std::array<const char*, 128> t{};
  // Every row starts as an empty string rather than null, so a reserved number still yields a
  // template that FormatText can read; such a template formats to an empty message.
  for (auto& row : t) row = "";
  t[0] = "Unbekannter Fehler.";
  t[1] = "InterBase-DLL %s wurde im Pfad nicht gefunden";
  t[3] = "%s ist eine Funktion von InterBase 6. Um diese Funktionalität zu nutzen, müssen Sie auf IB6 updaten";
  t[4] = "Nicht unterstütztes Merkmal.";
  t[5] = "Nicht gestattet.";
  t[10] = "Die Operation wurde auf Anforderung des Anwenders abgebrochen.";
  t[11] = "DPB-Konstante (isc_dpb_%s) wird nicht unterstützt.";
  t[13] = "TPB-Konstante (isc_tpb_%s) ist nicht unterstützt.";
  t[15] = "Operation kann nicht durchgeführt werden -- DB ist nicht offen.";
  t[16] = "Operation kann nicht durchgeführt werden -- DB ist im Moment geöffnet.";
  t[17] = "Der Name der Datenbank fehlt.";
  t[18] = "Transaktion ist nicht aktiv.";
  t[19] = "Transaktion ist aktiv.";
  t[20] = "Werte für Zeitüberschreitung dürfen nicht negativ sein.";
  t[21] = "In der Transaktionskomponente sind keine Datenbanken aufgeführt.";
  t[24] = "Datenbank nicht zugewiesen.";
  t[25] = "Transaktion ist nicht zugewiesen.";
  t[26] = "XSQLDA-Index außerhalb des gültigen Bereichs.";
  t[30] = "Ungültiges Anweisungs-Handle.";
  t[31] = "IBSQL geöffnet";
  t[32] = "IBSQL geschlossen";
  t[33] = "Datenmenge geöffnet.";
  t[35] = "Unbekannter SQL-Datentyp (%d).";
  t[38] = "Ungültige Datenkonvertierung.";
  t[42] = "Leere Abfrage.";
  t[46] = "Feld \"%s\" konnte nicht gefunden werden.";
  t[47] = "Nicht im Bearbeitungs-Modus";
  t[48] = "In Datenmenge kann nicht eingefügt werden. (Keine Einfüge-Abfrage).";
  t[50] = "Keine Aktualisierung möglich. (Keine Aktualisierungs-Abfrage).";
  t[51] = "Aus der Datenmenge kann nichts gelöscht werden. (Keine Lösch-Abfrage).";
  t[52] = "Zeile kann nicht aktualisiert werden. (Keine Aktualisierungs-Abfrage).";
  t[53] = "Puffer nicht gesetzt.";
  t[54] = "Zirkuläre Verweise sind nicht gestattet.";
  t[55] = "Fehler bei der SQL-Auswertung:\r\n\r\n%s";
  t[62] = "Eine gemeinsame Transaktion kann nicht beendet werden, außer es wird erzwungen und ist gleich der TimeOutAction der Transaktion.";
  t[65] = "Leere SQL-Anweisung.";
  t[66] = "Verwenden Sie Open für eine Select-Anweisung";
  t[67] = "Wert für Required Param nicht gesetzt";
  t[74] = "Keine Datensätze betroffen";
  t[87] = "Ungültiger SQL-Dialekt";
  t[88] = "SPB-Konstante nicht unterstützt";
  t[89] = "SPB-Konstante unbekannt";
  t[90] = "Operation kann nicht durchgeführt werden -- Es ist kein Service verbunden.";
  t[91] = "Operation kann nicht durchgeführt werden -- Ein Service ist verbunden.";
  t[92] = "Server-Name fehlt";
  t[93] = "Abfrageparameter fehlen oder sind nicht korrekt";
  t[94] = "start-Parameter fehlen oder sind nicht korrekt";
  t[95] = "Unerwarteter Wert für Ausgabepuffer";
  t[96] = "Generisches ServiceStart ist hier nicht anwendbar: Verwenden Sie spezifische Prozeduren, um die Konfigurationsparameter zu setzen.";
  t[114] = "DPB-Konstante (%s) ist unbekannt.";
  t[115] = "TPB-Konstante (%s) ist unbekannt.";
  t[116] = "Unbekannter Fehler - Plan kann nicht ermittelt werden";
  t[117] = "Größenfehler - Feld %s ist zu klein für die Daten";
  t[119] = "Versuch, String mit der Länge %d in einem Feld zu speichern, das nur %d aufnehmen kann";
  t[120] = "Der Wert des Parameters %s ist länger als 255 Bytes.";
  t[121] = "Der Parameterblock ist länger als %d Bytes.";
  t[122] = "Der Datenbank- oder Service-Name ist länger als %d Bytes.";
  return t;
}();

// The mutex is a function-local static, built on first use, so any caller gets a constructed mutex
// whenever it first asks.
std::mutex& OptionsLock() {
  static std::mutex lock;
  return lock;
}
// This bit set is read and written only under OptionsLock. It starts with the server text and the
// SQL message bits set and the SQLCODE bit clear.
unsigned g_errorMessageOptions = ShowServerMessage | ShowSqlMessage;

// Each thread has its own status vector, so a client call on one thread cannot overwrite the
// errors another thread is about to raise; StatusVector hands out the calling thread's copy.
thread_local ISC_STATUS_ARRAY t_statusVector{};

std::mutex& TraceLock() {
  static std::mutex lock;
  return lock;
}
// The hook is read and replaced only under TraceLock; TraceNotify copies it out before calling it.
TTraceHook& TraceHookRef() {
  static TTraceHook hook;
  return hook;
}

std::string Hex(unsigned long long v) {
  static const char* digits = "0123456789abcdef";
  // The loop below emits nothing for zero, hence the early answer.
  if (v == 0) return "0";
  std::string s;
  // Digits come lowest nibble first and are inserted at the front: 0x1a3 gives '3', then 'a3',
  // then '1a3'.
  while (v) {
    s.insert(s.begin(), digits[v & 15]);
    v >>= 4;
  }
  return s;
}

}  // namespace

// Walks the template once, copying plain characters and replacing each recognised specifier with
// the next argument in order. Arguments left over are ignored.
std::string FormatText(const std::string& templ, std::initializer_list<FormatArg> args) {
  std::string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < templ.size(); ++i) {
    char c = templ[i];
    if (c != '%') {
      out += c;
      continue;
    }
    // '%%' writes one percent sign and consumes no argument.
    if (i + 1 < templ.size() && templ[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // %[-][width][.precision]conversion
    std::size_t j = i + 1;
    while (j < templ.size() && (templ[j] == '-' || (templ[j] >= '0' && templ[j] <= '9'))) ++j;
    // -1 means no precision was given. Width digits and '-' are skipped above and have no effect
    // on the output.
    int precision = -1;
    if (j < templ.size() && templ[j] == '.') {
      precision = 0;
      ++j;
      while (j < templ.size() && templ[j] >= '0' && templ[j] <= '9') precision = precision * 10 + (templ[j++] - '0');
    }
    // A specifier cut off by the end of the template is copied as it stands, so '50%' stays '50%'.
    if (j >= templ.size()) {
      out.append(templ, i, std::string::npos);
      break;
    }
    char conv = templ[j];
    // Any other conversion, such as '%f', is copied verbatim and takes no argument, so the later
    // specifiers still get the arguments in order.
    if (conv != 's' && conv != 'd' && conv != 'i' && conv != 'u' && conv != 'x' && conv != 'X') {
      out.append(templ, i, j - i + 1);
      i = j;
      continue;
    }
    // Once the arguments are used up, the specifier stays in the text literally: 'Feld "%s"' with
    // no argument keeps its '%s'.
    if (next == args.end()) {
      out.append(templ, i, j - i + 1);
      i = j;
      continue;
    }
    const FormatArg& arg = *next++;
    std::string piece;
    // A text argument is inserted as it is under every conversion. Precision only truncates it
    // under %s: '%.3s' with 'abcdef' gives 'abc'.
    if (arg.IsText()) {
      piece = arg.Text();
      if (conv == 's' && precision >= 0 && piece.size() > static_cast<std::size_t>(precision)) piece.resize(precision);
    } else if (conv == 'x' || conv == 'X') {
      // The number is cut to its low 32 bits before the hex digits: -1 gives 'ffffffff', and
      // '%.4x' with 255 pads to '00ff'.
      piece = Hex(static_cast<unsigned long long>(arg.Number()) & 0xFFFFFFFFull);
      if (conv == 'X')
        for (auto& ch : piece) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      if (precision > 0 && piece.size() < static_cast<std::size_t>(precision)) piece.insert(0, precision - piece.size(), '0');
    } else {
      // Numbers under s, d, i and u all print in decimal, sign included.
      piece = std::to_string(arg.Number());
    }
    out += piece;
    i = j;
  }
  return out;
}

// Masking keeps the index within the 128 rows: code 130 reads row 2, which is an empty row.
const char* ClientErrorTemplate(int code) { return ClientErrorTable[code & 0x7F]; }

std::string ClientErrorMessage(int code, std::initializer_list<FormatArg> args) {
  return FormatText(ClientErrorTemplate(code), args);
}

unsigned ErrorMessageOptions() {
  std::lock_guard<std::mutex> guard(OptionsLock());
  return g_errorMessageOptions;
}

void SetErrorMessageOptions(unsigned options) {
  std::lock_guard<std::mutex> guard(OptionsLock());
  g_errorMessageOptions = options;
}

ISC_STATUS* StatusVector() { return t_statusVector; }

// Builds the message from this thread's status vector and always throws; it never returns
// normally.
void RaiseServerError() {
  ISC_STATUS* status = StatusVector();
  // In the status vector, slot 0 holds the argument tag and slot 1 the first error code.
  const int engineCode = static_cast<int>(status[1]);
  unsigned options = ErrorMessageOptions();
  const TClientApi& api = ClientApi();
  const int sqlCode = static_cast<int>(api.isc_sqlcode(status));

  std::string text;
  // With ShowSqlCode the text starts with 'SQLCODE: ' and the number. With neither this nor
  // ShowServerMessage set, the message stays empty.
  if (options & ShowSqlCode) text = "SQLCODE: " + std::to_string(sqlCode);
  options &= ~ShowSqlMessage;  // has never had an effect
  if (options & ShowServerMessage) {
    if (options & ShowSqlCode) text += "\r\n";
    // isc_interprete writes one message into the buffer per call and moves the cursor past the
    // entries it used; the loop ends when it returns zero or less. Each message goes on its own
    // line, and c_str stops the append at the first NUL.
    std::string buffer(20480, '\0');
    ISC_STATUS* cursor = status;
    while (api.isc_interprete(buffer.data(), &cursor) > 0) {
      if (!text.empty() && text.back() != '\n') text += "\r\n";
      text.append(buffer.c_str());
    }
  }
  // One trailing period is dropped, so 'xyz.' becomes 'xyz'.
  if (!text.empty() && text.back() == '.') text.pop_back();

  // The codes are copied out of the vector before the throw, so the exception keeps them even
  // after a later client call on this thread overwrites the vector.
  TStatusCodes codes = ReadStatusCodes(status);
  if (sqlCode == -551) throw EIBInterBaseRoleError(sqlCode, engineCode, text, std::move(codes));
  throw EIBInterBaseError(sqlCode, engineCode, text, std::move(codes));
}

void RaiseClientError(int code, std::initializer_list<FormatArg> args) {
  // The stored error number is masked the same way as the table index, so it names the row the
  // text came from.
  throw EIBClientError(code & 0x7F, 0, ClientErrorMessage(code, args));
}

// A result counts as a failure only when it is positive, and it is raised only when raise is set;
// otherwise the result goes back to the caller to inspect.
ISC_STATUS CallClient(ISC_STATUS result, bool raise) {
  if (raise && result > 0) RaiseServerError();
  return result;
}

// Returns true when any wanted code occurs among the engine codes; an empty list gives false.
bool TStatusCodes::HasEngine(std::initializer_list<ISC_STATUS> codes) const {
  for (ISC_STATUS c : engine)
    for (ISC_STATUS wanted : codes)
      if (c == wanted) return true;
  return false;
}

bool TStatusCodes::HasSystem(std::initializer_list<ISC_STATUS> codes) const {
  for (ISC_STATUS c : system)
    for (ISC_STATUS wanted : codes)
      if (c == wanted) return true;
  return false;
}

// Collects engine and system codes from the error part of the vector. It stops at the end tag or
// at the first warning tag, so warnings are never counted as errors.
TStatusCodes ReadStatusCodes(const ISC_STATUS* status) {
  TStatusCodes codes;
  int i = 0;
  // The i + 1 bound keeps the read of status[i + 1] inside the vector.
  while (i + 1 < StatusVectorLength && status[i] != isc_arg_end && status[i] != isc_arg_warning) {
    switch (status[i]) {
      case isc_arg_gds:
        codes.engine.push_back(status[i + 1]);
        i += 2;
        break;
      case isc_arg_unix:
        codes.system.push_back(status[i + 1]);
        i += 2;
        break;
      case isc_arg_cstring:
        // A counted string takes three slots: the tag, the length and the pointer.
        i += 3;
        break;
      default:
        // Every other tag takes two slots, and its value is skipped.
        i += 2;
        break;
    }
  }
  return codes;
}

// Searches only the calling thread's status vector, so it sees just the last client call made on
// this thread.
bool StatusHasCode(std::initializer_list<ISC_STATUS> codes) {
  const ISC_STATUS* status = StatusVector();
  int i = 0;
  // Stay inside the vector even when it holds no closing 0.
  while (i < StatusVectorLength && status[i] != isc_arg_end) {
    switch (status[i]) {
      case isc_arg_cstring:
        i += 3;
        break;
      case isc_arg_gds:
      // Codes are matched both as engine codes and as plain number arguments.
      case isc_arg_number:
        if (i + 1 < StatusVectorLength)
          for (ISC_STATUS code : codes)
            if (status[i + 1] == code) return true;
        i += 2;
        break;
      default:
        i += 2;
        break;
    }
  }
  return false;
}

void SetTraceHook(TTraceHook hook) {
  std::lock_guard<std::mutex> guard(TraceLock());
  TraceHookRef() = std::move(hook);
}

void TraceNotify(TTraceFlags componentFlags, TTraceFlag flag, const std::string& text) {
  // Returns at once when the component has not enabled this flag, before any locking.
  if (!(componentFlags & TraceFlagBit(flag))) return;
  TTraceHook hook;
  {
    std::lock_guard<std::mutex> guard(TraceLock());
    // The hook is copied under the lock and called outside it. So a hook may call SetTraceHook
    // without deadlocking on the non-recursive mutex, and a replacement made meanwhile does not
    // destroy the copy being called.
    hook = TraceHookRef();
  }
  if (hook) hook(flag, text);
}
