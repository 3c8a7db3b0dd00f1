// The error family's own parts: the client error table, the reading of a status vector into
// codes, and the kinds of failure by engine code.
#include "db/IBError.h"

#include "db/IBErrorCodes.h"

#include <algorithm>
#include <array>
#include <cerrno>

namespace {

// Row number = client error number. Empty rows belong to features this layer lacks; their
// numbers stay reserved. Row 1 names the library file that was sought on this platform.
constexpr std::array<const char*, 128> ClientErrorTable = [] {
  // Every row starts as an empty template, so a number with no text of its own yields an empty
  // message rather than a null pointer.
  std::array<const char*, 128> t{};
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

// True when any code in have equals any code in wanted; if either list is empty, the answer is
// false.
bool HasAny(const std::vector<ISC_STATUS>& have, std::initializer_list<ISC_STATUS> wanted) {
  for (ISC_STATUS c : have)
    for (ISC_STATUS w : wanted)
      if (c == w) return true;
  return false;
}

}  // namespace

// Masking with 0x7F keeps every number inside the 128 rows; for example, 154 reads row 26 and 130
// reads the empty row 2.
const char* ClientErrorTemplate(int code) { return ClientErrorTable[code & 0x7F]; }

std::string ClientErrorMessage(int code, std::initializer_list<FormatArg> args) {
  return FormatText(ClientErrorTemplate(code), args);
}

void RaiseClientError(int code, std::initializer_list<FormatArg> args) {
  // The raised error carries the masked row number as its SqlCode and 0 as its engine code, with
  // no status codes, so ClassifyFailure(EIBError) can switch on the row number.
  throw EIBClientError(code & 0x7F, 0, ClientErrorMessage(code, args));
}

bool TStatusCodes::HasEngine(std::initializer_list<ISC_STATUS> codes) const { return HasAny(engine, codes); }

bool TStatusCodes::HasSystem(std::initializer_list<ISC_STATUS> codes) const { return HasAny(system, codes); }

TStatusCodes ReadStatusCodes(const ISC_STATUS* status) {
  TStatusCodes codes;
  // Returning false at the warning tag stops the walk, so no code after the warning part reaches
  // either list; the warning tag itself is neither gds nor unix and is not kept.
  WalkStatusVector(status, [&](ISC_STATUS tag, ISC_STATUS word) {
    if (tag == isc_arg_gds) codes.engine.push_back(word);
    if (tag == isc_arg_unix) codes.system.push_back(word);
    return tag != isc_arg_warning;
  });
  return codes;
}

TFailureKind ClassifyFailure(const TStatusCodes& codes) {
  // The order of these tests is the precedence of the kinds: the first test that matches wins,
  // even when the vector names codes of several kinds.
  if (codes.HasEngine({isc_wirecrypt_incompatible})) return TFailureKind::WireNotEncrypted;
  // This is tested before isc_login, so a vector naming both codes counts as NoCommonLogin.
  if (codes.HasEngine({isc_login_error})) return TFailureKind::NoCommonLogin;
  if (codes.HasEngine({isc_login})) {
    // Every engine code must be isc_login: {isc_login} gives LoginRefused, while {isc_login,
    // isc_network_error} gives LoginBroken.
    const bool alone = std::all_of(codes.engine.begin(), codes.engine.end(), [](ISC_STATUS c) { return c == isc_login; });
    return alone ? TFailureKind::LoginRefused : TFailureKind::LoginBroken;
  }
  // Only a connect ends this way, so it goes before the network's own codes.
  if (codes.HasEngine({isc_connect_reject})) return TFailureKind::ServerSilent;
  // A connect error counts as silence only with evidence that the wait ran out; for example,
  // waited 10000 ms against connectWait 10000 ms does. Without such evidence, isc_net_connect_err
  // falls through to ServerUnreachable below.
  if (codes.HasEngine({isc_net_connect_err}) &&
      (codes.cutShort || codes.HasSystem({ETIMEDOUT}) || codes.WaitedOutTheConnect()))
    return TFailureKind::ServerSilent;
  // This test comes before the ServerUnreachable list, so a vector that also names
  // isc_network_error still counts as a lost connection.
  if (codes.HasEngine({isc_net_read_err, isc_net_write_err, isc_conn_lost, isc_lost_db_connection, isc_att_shutdown,
                       isc_shutdown}))
    return TFailureKind::ConnectionLost;
  if (codes.HasEngine({isc_network_error, isc_net_connect_err, isc_net_connect_listen_err, isc_net_lookup_err,
                       isc_net_event_connect_err, isc_net_event_listen_err}))
    return TFailureKind::ServerUnreachable;
  // DiskFull is tested before FileCannotBeOpened, so a failure naming both a write error and an
  // open error counts as DiskFull.
  if (codes.HasEngine({isc_io_write_err, isc_gbak_disk_space_ex})) return TFailureKind::DiskFull;
  if (codes.HasEngine({isc_io_open_err, isc_no_priv})) return TFailureKind::FileCannotBeOpened;
  return TFailureKind::Other;
}

TFailureKind ClassifyFailure(const EIBError& error) {
  // For a client error, SqlCode is the table row number, not an SQL code, and its status codes are
  // empty, so it is sorted by row here.
  if (dynamic_cast<const EIBClientError*>(&error)) {
    switch (error.SqlCode()) {
      case 0:  // the statement's type did not come back as asked
      case ceXSQLDAIndexOutOfRange:
      case ceUnknownSQLDataType:
      case ceFieldNotFound:
      case ceOutputBufferUnexpected:
      case ceFieldSizeError:
      case ceStringTooLarge:
        return TFailureKind::UnusableReply;
      default:
        return TFailureKind::Other;
    }
  }
  // A server error is judged only by its status codes.
  return ClassifyFailure(error.Codes());
}

bool FailureSays(const TStatusCodes& codes, TFileFact fact) {
  switch (fact) {
    case TFileFact::Exists:
      // Either code is enough: one comes from a restore, the other from a create.
      return codes.HasEngine({isc_gbak_db_exists, isc_db_or_file_exists});
    case TFileFact::CannotCreate:
      return codes.HasEngine({isc_io_create_err});
    case TFileFact::CannotOpen:
      return codes.HasEngine({isc_io_open_err});
    case TFileFact::NoPermission:
      return codes.HasEngine({isc_no_priv});
    case TFileFact::WrongFormat:
      return codes.HasEngine({isc_wrong_ods});
    case TFileFact::NotADatabase:
      // The second form excludes any open error and any operating system number, so an
      // input/output error that carries an OS number is not taken as a foreign file.
      return codes.HasEngine({isc_bad_db_format}) ||
             (codes.HasEngine({isc_io_error}) && !codes.HasEngine({isc_io_open_err}) && codes.system.empty());
    case TFileFact::NameUnusable:
      // Both facts below also require isc_gbak_db_create_failed, so they can only hold for a
      // failed restore.
      return codes.HasEngine({isc_unavailable}) && codes.HasEngine({isc_gbak_db_create_failed});
    case TFileFact::InUse:
      return codes.HasEngine({isc_obj_in_use}) && codes.HasEngine({isc_gbak_db_create_failed});
  }
  // This is reached only for a fact value outside the enumerators.
  return false;
}

bool FailureSays(const EIBError& error, TFileFact fact) { return FailureSays(error.Codes(), fact); }
