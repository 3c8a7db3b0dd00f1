// Window text to Windows-1252 bytes and back, including the bytes 0x80..0x9F where the code
// page differs from Latin-1.
#include "app/Win1252.h"

#include <gtest/gtest.h>

namespace {

TEST(Win1252, Table) {
  struct Case {
    QString text;
    std::string bytes;
  } cases[] = {
      {QStringLiteral("SYSDBA"), "SYSDBA"},
      {QStringLiteral("Frühling"), "Fr\xFChling"},
      {QStringLiteral("Größe ÄÖÜß"), "Gr\xF6\xDF" "e \xC4\xD6\xDC\xDF"},
      {QStringLiteral("5 €"), "5 \x80"},
      {QStringLiteral("„zitiert“ – …"), "\x84zitiert\x93 \x96 \x85"},
      {QStringLiteral("Œuvre š ž Ÿ ™"), "\x8Cuvre \x9A \x9E \x9F \x99"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToWin1252(c.text), c.bytes) << c.text.toStdString();
    EXPECT_EQ(FromWin1252(c.bytes), c.text) << c.text.toStdString();
  }
}

TEST(Win1252, CharactersWithoutAByteBecomeQuestionMarks) {
  EXPECT_EQ(ToWin1252(QStringLiteral("Ωmega 中")), "?mega ?");
  EXPECT_EQ(ToWin1252(QString(QChar(0x0081))), "?");
}

}  // namespace
