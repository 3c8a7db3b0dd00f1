// The setup window during a whole run against the local Firebird server: the status line
// shows each step and the count of keywords as they are entered, the window paints between
// every two server calls, a click meanwhile starts nothing, and the close box stops the run,
// after which one more run completes.
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QWindow>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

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

// WM_DELETE_WINDOW to an X window, as a window manager sends it when its close box is
// pressed, over a connection of its own. libxcb is loaded at run time (the Qt platform
// plugin has it anyway), so the tests link no X library.
bool SendCloseBox(WId window) {
  void* xcb = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!xcb) return false;
  auto connect = reinterpret_cast<decltype(&xcb_connect)>(::dlsym(xcb, "xcb_connect"));
  auto intern = reinterpret_cast<decltype(&xcb_intern_atom)>(::dlsym(xcb, "xcb_intern_atom"));
  auto reply = reinterpret_cast<decltype(&xcb_intern_atom_reply)>(::dlsym(xcb, "xcb_intern_atom_reply"));
  auto send = reinterpret_cast<decltype(&xcb_send_event)>(::dlsym(xcb, "xcb_send_event"));
  auto flush = reinterpret_cast<decltype(&xcb_flush)>(::dlsym(xcb, "xcb_flush"));
  auto disconnect = reinterpret_cast<decltype(&xcb_disconnect)>(::dlsym(xcb, "xcb_disconnect"));
  if (!connect || !intern || !reply || !send || !flush || !disconnect) return false;
  xcb_connection_t* c = connect(nullptr, nullptr);
  const auto atom = [&](const char* name) {
    const auto length = static_cast<std::uint16_t>(std::strlen(name));
    xcb_intern_atom_reply_t* r = reply(c, intern(c, 0, length, name), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    std::free(r);
    return a;
  };
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = static_cast<xcb_window_t>(window);
  message.type = atom("WM_PROTOCOLS");
  message.data.data32[0] = atom("WM_DELETE_WINDOW");
  message.data.data32[1] = XCB_CURRENT_TIME;
  const bool ok = message.type != 0 && message.data.data32[0] != 0;
  if (ok) send(c, 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
  flush(c);
  disconnect(c);
  return ok;
}

class WindowDuringRun : public SetupFixture {
protected:
  void SetUp() override {
    // A real window where the test run has a display: the close box then comes through the
    // window system as it does for the operator.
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
  // pressed while the tenth keyword is entered, stops it. Under X (the test run's Xvfb) the
  // window is a real one and the close box comes as a window manager sends it.
  const bool x11 = fmain->windowHandle() && QGuiApplication::platformName() == QStringLiteral("xcb");
  bool sent = false;
  PaintWatch statusPaints(&Status(), [&] {
    if (Status().accessibleName() == QStringLiteral("Schlagworte werden eingetragen: 5 von 68"))
      fmain->Controls().BStart->click();
    if (!sent && Status().accessibleName() == QStringLiteral("Schlagworte werden eingetragen: 10 von 68")) {
      sent = true;
      if (x11)
        EXPECT_TRUE(SendCloseBox(fmain->winId()));
      else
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
