// Painting and input of the drive and directory lists; every decision is left to the
// logic objects they own.

#include "ui/FileCtrl.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

// The resource library is static: its data is registered only when asked for, and the
// macro must be used outside any namespace.
static void InitFileCtrlResources() {
  // A function-local static is initialised once, so Q_INIT_RESOURCE runs only on the first bitmap
  // load. Later calls just read the flag.
  static const bool done = [] {
    Q_INIT_RESOURCE(resources);
    return true;
  }();
  (void)done;
}

namespace {

TFileCtrlErrorDisplay& ErrorDisplay() {
  // Empty until SetFileCtrlErrorDisplay installs a handler; a function-local static has no
  // cross-file initialisation order problem.
  static TFileCtrlErrorDisplay display;
  return display;
}

void ShowFileCtrlError(const std::exception& error) {
  // An installed handler replaces the message box entirely.
  if (ErrorDisplay()) {
    ErrorDisplay()(error);
    return;
  }
  // The box is parented to the active window, if there is one, and titled with the application's
  // display name.
  QMessageBox::critical(QApplication::activeWindow(), QGuiApplication::applicationDisplayName(),
                        QString::fromUtf8(error.what()));
}

// The explicit length keeps embedded NUL bytes. Bytes that are not valid UTF-8 become replacement
// characters.
QString ToQt(const std::string& bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }

// Fills the item, draws the bitmap at `indent` (or leaves `emptyWidth` free when there is
// none) centred vertically, and the text `gap` pixels right of it on one line.
void PaintEntry(QPainter& p, const QRect& r, const QPixmap* bitmap, int indent, int emptyWidth, int gap,
                const QString& text, bool selected, const QPalette& palette) {
  // The whole item is filled first, so the bitmap's transparent pixels show the highlight or base
  // colour beneath.
  p.fillRect(r, selected ? palette.highlight() : palette.base());
  int x = r.left() + indent;
  if (bitmap && !bitmap->isNull()) {
    // Example: a 17-pixel row with a 16-pixel bitmap gives top + (17 - 16) / 2, which is top + 0.
    p.drawPixmap(x, r.top() + (r.height() - bitmap->height()) / 2, *bitmap);
    x += bitmap->width();
  } else {
    // Leaving the bitmap's width free keeps the text aligned with entries that have a bitmap.
    x += emptyWidth;
  }
  x += gap;
  p.setPen(selected ? palette.highlightedText().color() : palette.text().color());
  // If x has passed the right edge, the width is clamped to zero rather than going negative.
  p.drawText(QRect(x, r.top(), std::max(0, r.right() - x + 1), r.height()),
             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

// The item data role under which each combo item stores its DriveKind as an int.
constexpr int kKindRole = Qt::UserRole + 1;

}  // namespace

// Passing nullptr empties the handler, so errors go back to the message box.
void SetFileCtrlErrorDisplay(TFileCtrlErrorDisplay display) { ErrorDisplay() = std::move(display); }

QPixmap LoadTransparentBitmap(const char* name) {
  InitFileCtrlResources();
  QImage image(QStringLiteral(":/bitmaps/") + QLatin1String(name), "XPM");
  if (image.isNull()) return {};
  image = image.convertToFormat(QImage::Format_ARGB32);
  // The image is converted to ARGB32 first, so pixel values compare consistently and an alpha of 0
  // can be stored. Every pixel equal to the key becomes fully transparent, wherever it lies.
  const QRgb key = image.pixel(0, image.height() - 1);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == key) image.setPixel(x, y, qRgba(0, 0, 0, 0));
  return QPixmap::fromImage(image);
}

// ---- drawing of the entries ----

class TDriveItemDelegate : public QAbstractItemDelegate {
public:
  // The combo is made the QObject parent, so the delegate is deleted with it.
  explicit TDriveItemDelegate(TDriveComboBox* owner) : QAbstractItemDelegate(owner), owner_(owner) {}

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    auto kind = static_cast<platform::DriveKind>(index.data(kKindRole).toInt());
    // Uses the same indent 2, empty width 16 and gap 6 as paintEvent, so the popup rows line up
    // with the closed field.
    PaintEntry(*p, option.rect, &owner_->Bitmap(kind), 2, 16, 6, index.data(Qt::DisplayRole).toString(),
               option.state & QStyle::State_Selected, option.palette);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    // The height is fixed by the owner and the width follows the view.
    return {option.rect.width(), owner_->ItemHeight()};
  }

private:
  TDriveComboBox* owner_;
};

class TDirectoryItemDelegate : public QAbstractItemDelegate {
public:
  explicit TDirectoryItemDelegate(TDirectoryListBox* owner) : QAbstractItemDelegate(owner), owner_(owner) {}

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    TDirectoryList& logic = owner_->Logic();
    int row = index.row();
    // Rows are read from the logic's entries. A row with no matching entry is left unpainted.
    if (row < 0 || row >= static_cast<int>(logic.Entries().size())) return;
    // Folder entries get a per-row indent and a gap of 4. Their empty width is 0.
    PaintEntry(*p, option.rect, &owner_->Bitmap(logic.Entries()[static_cast<size_t>(row)].Kind),
               logic.BitmapIndent(row), 0, 4, ToQt(logic.DisplayText(row)), option.state & QStyle::State_Selected,
               option.palette);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {option.rect.width(), owner_->ItemHeight()};
  }

private:
  TDirectoryListBox* owner_;
};

// ---- TDriveComboBox ----

TDriveComboBox::TDriveComboBox(QWidget* parent)
    : QComboBox(parent), logic_(std::make_unique<TDriveList>(platform::ActiveDirectoryOps())) {
  // Only these five kinds get bitmaps, and Bitmap() looks them up with at().
  bitmaps_[platform::DriveKind::Removable] = LoadTransparentBitmap("FLOPPY");
  bitmaps_[platform::DriveKind::Fixed] = LoadTransparentBitmap("HARD");
  bitmaps_[platform::DriveKind::Network] = LoadTransparentBitmap("NETWORK");
  bitmaps_[platform::DriveKind::CdRom] = LoadTransparentBitmap("CDROM");
  bitmaps_[platform::DriveKind::Ram] = LoadTransparentBitmap("RAM");
  setItemDelegate(new TDriveItemDelegate(this));
  // This comes after the bitmaps are loaded, because the height depends on the Removable bitmap.
  ResetItemHeight();

  logic_->OnEntriesRebuilt = [this] { ShowEntries(); };
  logic_->OnItemIndexChanged = [this] { ShowItemIndex(); };
  logic_->OnChange = [this] { emit OnChange(); };
  // activated is emitted only for user picks, so setCurrentIndex calls in ShowEntries and
  // ShowItemIndex do not re-enter the logic.
  connect(this, qOverload<int>(&QComboBox::activated), this, &TDriveComboBox::Picked);
  // The callbacks are wired first, so the first fill and selection from WindowCreated reach the
  // widget.
  logic_->WindowCreated();
}

TDriveComboBox::~TDriveComboBox() = default;

void TDriveComboBox::SetTextCase(TTextCase value) { logic_->SetTextCase(value); }

void TDriveComboBox::SetDirList(TDirectoryListBox* list) {
  dirList_ = list;
  // If the list widget is destroyed, the QPointer becomes null. The list logic's destructor also
  // detaches it from this drive logic.
  logic_->SetDirList(list ? &list->Logic() : nullptr);
}

void TDriveComboBox::SelectDrive(const std::string& drive) { logic_->SelectDrive(drive); }

void TDriveComboBox::ResetItemHeight() {
  // Example: a 13-pixel font beside a 16-pixel bitmap gives 16.
  itemHeight_ = std::max(fontMetrics().height(), bitmaps_[platform::DriveKind::Removable].height());
}

void TDriveComboBox::ShowEntries() {
  // Signals are blocked so that clearing and refilling emit no index changes while the combo is
  // rebuilt.
  QSignalBlocker block(this);
  clear();
  for (auto& e : logic_->Entries()) {
    addItem(ToQt(e.Text));
    // The kind is stored on the item just added, at count() - 1.
    setItemData(count() - 1, static_cast<int>(e.Kind), kKindRole);
  }
  // An index of -1 leaves the combo with no current item.
  setCurrentIndex(logic_->ItemIndex());
}

void TDriveComboBox::ShowItemIndex() {
  QSignalBlocker block(this);
  setCurrentIndex(logic_->ItemIndex());
}

void TDriveComboBox::Picked(int index) {
  try {
    logic_->Click(index);
  } catch (const std::exception& e) {
    ShowFileCtrlError(e);
  }
  // This runs on success and on failure alike. QComboBox has already moved to the picked row, and
  // the widget must show whatever index the logic kept or rolled back to.
  ShowItemIndex();
}

void TDriveComboBox::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // The text and icon are cleared so the style draws only the frame and arrow. The entry is
  // painted over the edit field below.
  option.currentText.clear();
  option.currentIcon = QIcon();
  p.drawComplexControl(QStyle::CC_ComboBox, option);
  int index = currentIndex();
  // With no current item, only the empty frame is drawn.
  if (index < 0) return;
  QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  auto kind = static_cast<platform::DriveKind>(itemData(index, kKindRole).toInt());
  // Drawn as selected while the combo has focus.
  PaintEntry(p, field, &bitmaps_.at(kind), 2, 16, 6, itemText(index), hasFocus(), palette());
}

void TDriveComboBox::changeEvent(QEvent* event) {
  QComboBox::changeEvent(event);
  if (event->type() == QEvent::FontChange) ResetItemHeight();
}

// ---- TDirectoryListBox ----

TDirectoryListBox::TDirectoryListBox(QWidget* parent)
    : QListWidget(parent), logic_(std::make_unique<TDirectoryList>(platform::ActiveDirectoryOps())) {
  resize(145, height());
  setSortingEnabled(false);
  // Uniform sizes let the view size every row from the first, which matches the single
  // itemHeight_.
  setUniformItemSizes(true);
  bitmaps_[TFolderKind::OpenFolder] = LoadTransparentBitmap("OPENFOLDER");
  bitmaps_[TFolderKind::CurrentFolder] = LoadTransparentBitmap("CURRENTFOLDER");
  bitmaps_[TFolderKind::ClosedFolder] = LoadTransparentBitmap("CLOSEDFOLDER");
  setItemDelegate(new TDirectoryItemDelegate(this));
  ResetItemHeight();

  logic_->OnEntriesRebuilt = [this] { ShowEntries(); };
  logic_->OnLinkedUpdate = [this] { ShowDirLabel(); };
  logic_->OnChange = [this] { emit OnChange(); };
  // Row changes from the mouse or keys are written into the logic's ItemIndex, which
  // OpenSelectedEntry reads.
  connect(this, &QListWidget::currentRowChanged, this, [this](int row) { logic_->ItemIndex = row; });
  logic_->WindowCreated();
}

TDirectoryListBox::~TDirectoryListBox() = default;

void TDirectoryListBox::ChangeDirectory(const std::string& path) { logic_->ChangeDirectory(path); }

void TDirectoryListBox::SetDirLabel(QLabel* label) {
  dirLabel_ = label;
  ShowDirLabel();
}

void TDirectoryListBox::SetItemHeight(int height) {
  itemHeight_ = height;
  // doItemsLayout makes the view ask the delegate again, so rows take the new height.
  doItemsLayout();
}

void TDirectoryListBox::ResetItemHeight() {
  // Example: a 16-pixel folder bitmap gives a minimum of 17.
  SetItemHeight(std::max(fontMetrics().height(), bitmaps_[TFolderKind::OpenFolder].height() + 1));
}

void TDirectoryListBox::ShowEntries() {
  // One redraw for the whole rebuild; the logic's selection is the one to show.
  int selected = logic_->ItemIndex;
  // Updates are off during the rebuild, so adding rows one by one does not repaint each time.
  setUpdatesEnabled(false);
  {
    QSignalBlocker block(this);
    clear();
    for (int i = 0; i < static_cast<int>(logic_->Entries().size()); ++i) addItem(ToQt(logic_->DisplayText(i)));
    // Signals are blocked here, so currentRowChanged does not reach the logic. That is why
    // ItemIndex is written back explicitly after the block ends.
    setCurrentRow(selected);
  }
  logic_->ItemIndex = selected;
  setUpdatesEnabled(true);
}

void TDirectoryListBox::ShowDirLabel() {
  if (!dirLabel_) return;
  // The text is elided to the label's width at the time of the call. A later resize of the label
  // does not redo it.
  dirLabel_->setText(dirLabel_->fontMetrics().elidedText(ToQt(logic_->DirectoryPath()), Qt::ElideMiddle,
                                                         dirLabel_->width()));
}

void TDirectoryListBox::OpenSelectedEntry() {
  try {
    // The logic throws before it rebuilds, so a caught error leaves the rows and the path
    // unchanged.
    logic_->OpenSelectedEntry();
  } catch (const std::exception& e) {
    ShowFileCtrlError(e);
  }
}

void TDirectoryListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  // The base handler runs first; a double-click with any button other than the left one opens
  // nothing.
  QListWidget::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) OpenSelectedEntry();
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event) {
  // Both the main Return key and the keypad Enter open the entry. The event is accepted and not
  // passed to the base class.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    OpenSelectedEntry();
    event->accept();
    return;
  }
  QListWidget::keyPressEvent(event);
}

void TDirectoryListBox::changeEvent(QEvent* event) {
  QListWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) ResetItemHeight();
}
