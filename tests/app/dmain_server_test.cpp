// The setup window during a whole run against the local Firebird server: the status line
// shows each step and the count of keywords as they are entered, the window paints between
// every two server calls, a click meanwhile starts nothing, and the close box stops the run,
// after which one more run completes.
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "db/IBIntf.h"
#include "tests/app/ProgramFolder.h"
#include "tests/app/SetupFixture.h"

namespace {

// Calls the hook at every paint of a widget.
class PaintWatch : public QObject {
public:
  PaintWatch(QWidget* widget, std::function<void()> hook) : hook_(std::move(hook)) { widget->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) hook_();
    return false;
  }

private:
  std::function<void()> hook_;
};

class WindowDuringRun : public SetupFixture {
protected:
  void SetUp() override {
    // A real window where the test run has a display: it paints as the operator's does.
    if (!qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
      qputenv("QT_QPA_PLATFORM", "xcb");
    StartWindow(Slurp(fbtest::TemplateDatabase()));
    fmain->Controls().EName->setText(QString::fromStdString(fbtest::AdminUser()));
    fmain->Controls().EPasswd->setText(QString::fromStdString(fbtest::AdminPassword()));
    QCoreApplication::processEvents();
    qor.Drop();
  }
  std::filesystem::path Database() const { return dir.Path() / "db" / "qor.gdb"; }
  QLabel& Status() { return *fmain->Controls().LStatus; }

  fbtest::AppUser qor;
};

TEST_F(WindowDuringRun, TheStatusLineShowsEachStepAndTheCountAndTheWindowPaintsBetweenCalls) {
  // Every paint asks for the next one at once, so the window wants to paint all the time:
  // what it gets shows where it could.
  QStringList shown;
  std::vector<std::uint64_t> paintedAtCall;
  PaintWatch statusPaints(&Status(), [&] {
    if (shown.isEmpty() || shown.last() != Status().accessibleName()) shown << Status().accessibleName();
  });
  PaintWatch windowPaints(fmain.get(), [&] {
    paintedAtCall.push_back(ClientCallCount());
    fmain->update();
  });
  const std::uint64_t first = ClientCallCount();
  Click();
  const std::uint64_t last = ClientCallCount();
  ASSERT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();

  QStringList expected{QStringLiteral("Das Setup läuft …"),
                       QString::fromStdString("Datenbankvorlage nach " + Database().string() + " kopiert."),
                       QStringLiteral("Server-Benutzer QOR angelegt.")};
  // Another test program on this server may have made QOR meanwhile.
  if (shown.size() > 2 && shown[2] == QStringLiteral("Server-Benutzer QOR ist vorhanden.")) expected[2] = shown[2];
  for (int n = 1; n <= 68; ++n) expected << QStringLiteral("Schlagworte werden eingetragen: %1 von 68").arg(n);
  expected << QStringLiteral("Schlagwortkatalog eingetragen: 68 von 68 Einträgen.")
           << QStringLiteral("Setup abgeschlossen.");
  EXPECT_EQ(shown.join('\n').toStdString(), expected.join('\n').toStdString());

  // Hundreds of server calls, and after each of them the window painted.
  ASSERT_GT(last - first, 500u);
  std::vector<bool> paintedAfter(last - first + 1, false);
  for (std::uint64_t at : paintedAtCall)
    if (at >= first && at <= last) paintedAfter[at - first] = true;
  std::string seen;
  for (std::uint64_t at : paintedAtCall) seen += std::to_string(at - first) + " ";
  for (std::uint64_t k = 1; k <= last - first; ++k)
    ASSERT_TRUE(paintedAfter[k]) << "no paint after call " << k << ": " << seen.substr(0, 300);
  EXPECT_FALSE(fmain->isVisible());
}

TEST_F(WindowDuringRun, TheCloseBoxStopsTheRunAndAnotherRunCompletes) {
  // A click that reaches the button meanwhile starts no run inside this one; the close box,
  // pressed while the tenth keyword is entered, stops it. The close reaches the window as
  // the window system hands it on; a close message sent through a bare X server (no window
  // manager) arrives too late to be timed against a run this short.
  bool sent = false;
  PaintWatch statusPaints(&Status(), [&] {
    if (Status().accessibleName() == QStringLiteral("Schlagworte werden eingetragen: 5 von 68"))
      fmain->Controls().BStart->click();
    if (!sent && Status().accessibleName() == QStringLiteral("Schlagworte werden eingetragen: 10 von 68")) {
      sent = true;
      QCoreApplication::postEvent(fmain->windowHandle(), new QCloseEvent);
    }
  });
  QStringList shown;
  PaintWatch record(&Status(), [&] { shown << Status().accessibleName(); });
  Click();
  ASSERT_TRUE(sent) << boxes.join('|').toStdString() << shown.join('|').toStdString();
  EXPECT_EQ(shown.filter(QStringLiteral("schon vorhanden")), QStringList{}) << shown.join('|').toStdString();
  EXPECT_EQ(shown.last().toStdString(), "Das Setup wird abgebrochen …");
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
  EXPECT_FALSE(fmain->isVisible());
  EXPECT_FALSE(fmain->Catalogue.dhaupt().Connected());
  EXPECT_EQ(Ini(), "[MAIN]\nDATABASE=" + Database().string() + "\n");
  const int nodes = apptest::CatalogueNodes(fbtest::ServerName(Database()));
  EXPECT_GE(nodes, 10);
  EXPECT_LT(nodes, 68);

  // A new window on the same folder completes the catalogue.
  fmain = std::make_unique<Tfmain>();
  fmain->SetProgramFolder(folder);
  fmain->FormCreate();
  fmain->Controls().EName->setText(QString::fromStdString(fbtest::AdminUser()));
  fmain->Controls().EPasswd->setText(QString::fromStdString(fbtest::AdminPassword()));
  fmain->show();
  Click();
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
  EXPECT_EQ(apptest::CatalogueNodes(fbtest::ServerName(Database())), 68);
  EXPECT_EQ(Ini(), "[MAIN]\nDATABASE=" + Database().string() + "\nRUNSETUP=TRUE\n");
}

}  // namespace
