// The setup window: the operator's three inputs and the seed choice, the button that runs
// the whole setup, and (as members) the database components that the run uses.
#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class Tfmain;
}
class Tfselectpfad;

class Tfmain : public QWidget {
  Q_OBJECT
public:
  explicit Tfmain(Tfselectpfad* fselectpfad = nullptr, QWidget* parent = nullptr);
  ~Tfmain() override;

  Ui::Tfmain& Controls() { return *ui_; }

  void FormCreate();
  void BStartClick();
  void BPfadClick();

private:
  std::unique_ptr<Ui::Tfmain> ui_;
  Tfselectpfad* fselectpfad_;
};
