// The location dialog's handlers and its wiring to the drive and directory lists.

#include "app/dselectpfad.h"

#include <QKeyEvent>

#include "app/Application.h"
#include "ui_fselectpfad.h"

Tfselectpfad::Tfselectpfad(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::Tfselectpfad>()) {
  ui_->setupUi(this);
  FitLayoutFont(this);
  move(425, 307);
  // After the font, which resets the item height.
  ui_->Dirs->SetItemHeight(16);
  ui_->Drive->SetDirList(ui_->Dirs);
  // The keyboard starts where the tab order does, at "OK"; later openings keep where it was.
  ui_->Button1->setFocus();
  // A folder the lists cannot enter is reported in the application's error box.
  SetFileCtrlErrorDisplay(DefaultErrorDisplay);

  connect(ui_->Dirs, &TDirectoryListBox::OnChange, this, [this] { RunHandler([this] { DirsChange(); }); });
  connect(ui_->Button1, &QPushButton::clicked, this, [this] { RunHandler([this] { Button1Click(); }); });
  connect(ui_->BAbbrechen, &QPushButton::clicked, this, [this] { RunHandler([this] { BAbbrechenClick(); }); });
}

Tfselectpfad::~Tfselectpfad() = default;

void Tfselectpfad::DirsChange() {
  QString path = PathToQt(ui_->Dirs->DirectoryPath());
  ui_->EFilename->setText(path.endsWith('/') ? path : path + '/');
}

void Tfselectpfad::Button1Click() {
  if (ui_->EFilename->text().isEmpty()) return;
  SelectedPath = ui_->EFilename->text();
  accept();
}

void Tfselectpfad::BAbbrechenClick() {
  SelectedPath.clear();
  reject();
}

void Tfselectpfad::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      event->accept();
      RunHandler([this] { BAbbrechenClick(); });
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}
