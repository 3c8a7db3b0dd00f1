// A setup window working from a throw-away program folder (its own db/emtpy.gdb,
// db/schlagworte.gdb and database.ini), with every message box recorded instead of shown.
#pragma once

#include <QPushButton>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/Application.h"
#include "app/dmain.h"
#include "support/FbTestEnv.h"
#include "support/QtTestApp.h"
#include "ui_fmain.h"

inline std::string Slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class SetupFixture : public ::testing::Test {
public:
  // templateBytes: the content of the folder's template database, seededBytes that of the
  // seeded one (the same as the empty one when not given); the backups are the build's.
  void StartWindow(const std::string& templateBytes, const std::string* seededBytes = nullptr) {
    qttest::App();
    folder = dir.Path().string() + "/";
    std::filesystem::create_directory(dir.Path() / "db");
    std::ofstream(dir.Path() / "db" / "emtpy.gdb", std::ios::binary) << templateBytes;
    std::ofstream(dir.Path() / "db" / "schlagworte.gdb", std::ios::binary)
        << (seededBytes ? *seededBytes : templateBytes);
    std::filesystem::copy_file(fbtest::TemplateBackup(), dir.Path() / "db" / "emtpy.fbk");
    std::filesystem::copy_file(fbtest::TemplateBackup().parent_path() / "schlagworte.fbk",
                               dir.Path() / "db" / "schlagworte.fbk");
    fmain = std::make_unique<Tfmain>();
    fmain->SetProgramFolder(folder);
    fmain->FormCreate();
    SetMessageBoxHook([this](const QString& kind, const QString&, const QString& text) {
      boxes << kind + ":" + text;
    });
    fmain->show();
  }
  // The window with the templates the build made.
  void StartWindowWithBuiltTemplates() {
    const std::string seeded = Slurp(fbtest::TemplateDatabase().parent_path() / "schlagworte.gdb");
    StartWindow(Slurp(fbtest::TemplateDatabase()), &seeded);
  }
  void TearDown() override { SetMessageBoxHook(nullptr); }

  void Click() { fmain->Controls().BStart->click(); }
  std::filesystem::path IniPath() const { return dir.Path() / "database.ini"; }
  std::string Ini() const { return Slurp(IniPath()); }
  bool IniExists() const { return std::filesystem::exists(IniPath()); }

  fbtest::TempDir dir;
  std::string folder;
  std::unique_ptr<Tfmain> fmain;
  QStringList boxes;
};
