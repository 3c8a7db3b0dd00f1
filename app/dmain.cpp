#include "app/dmain.h"

#include "app/dselectpfad.h"
#include "platform/Executable.h"
#include "ui_fmain.h"

Tfmain::Tfmain(Tfselectpfad* fselectpfad, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::Tfmain>()), fselectpfad_(fselectpfad) {
  ui_->setupUi(this);
  FormCreate();
}

Tfmain::~Tfmain() = default;

void Tfmain::FormCreate() {
  ui_->EDBPfad->setText(QString::fromStdString(platform::ExecutableFolder() + "db/qor.gdb"));
}

void Tfmain::BStartClick() {}

void Tfmain::BPfadClick() {}
