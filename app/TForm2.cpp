/*
 * Builds the window from its form description and carries the work from a chosen folder to a saved
 * archive. Button1Click scans the folder, fills the list and stores the count in bank_;
 * TranslateClick puts language and gain into the same bank_, packs the listed files and writes the
 * resulting bytes. Each row keeps its path in Qt::UserRole, so packing reads the paths back from
 * there and not from the displayed text. The three handlers are connected through ConnectHandler,
 * which passes their exceptions to the application.
 */
#include "TForm2.h"

#include <QFont>
#include <QListWidget>
#include <QLocale>
#include <QStyledItemDelegate>
#include <exception>
#include <vector>

#include "application.h"
#include "tamberlo/scan.h"
#include "tamberlo/text.h"
#include "tamberlo/version.h"
#include "ui_TForm2.h"

// QVariant can hold a path only once the type is declared to Qt; the rows' setData and value calls
// depend on it.
Q_DECLARE_METATYPE(std::filesystem::path)

namespace {

// The list's rows are 13 pixels high whatever the style would choose.
class FixedRowHeightDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), 13};
  }
};

std::filesystem::path PathFromText(const QString& text) { return std::filesystem::path(text.toStdU16String()); }

}  // namespace

TForm2::TForm2(Dialogs& dialogs, QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::TForm2>()),
      dialogs_(dialogs),
      bank_(std::make_unique<tamberlo::VoiceBank>()) {
  ui_->setupUi(this);
  // These pointers refer to widgets that setupUi has just created under this window. Qt's
  // parent-child ownership deletes them, so the class never does.
  Edit1 = ui_->Edit1;
  Button1 = ui_->Button1;
  ListBox1 = ui_->ListBox1;
  ComboBox1 = ui_->ComboBox1;
  Label1 = ui_->Label1;
  Edit2 = ui_->Edit2;
  Translate = ui_->Translate;
  Label2 = ui_->Label2;

  // Minimise and close, no maximise; the frame stays sizeable.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  // The form description can name the family; the size is in pixels.
  QFont tahoma = font();
  tahoma.setPixelSize(11);
  setFont(tahoma);
  move(787, 214);
  // Labels fit their text, whatever font stands in for Tahoma.
  Label1->adjustSize();
  // A view does not take ownership of its delegate, so the list is also made its parent and
  // deletes it.
  ListBox1->setItemDelegate(new FixedRowHeightDelegate(ListBox1));
  Translate->setFocus();

  ConnectHandler(this, &TForm2::Shown, &TForm2::FormShow);
  ConnectHandler(Button1, &QPushButton::clicked, &TForm2::Button1Click);
  ConnectHandler(Translate, &QPushButton::clicked, &TForm2::TranslateClick);
}

// Qt's widget and event code is built without exception support: a failure
// unwinding through it would skip its cleanup. So it stops here and goes to
// the application, which shows every failure the same way.
template <typename Sender, typename Signal>
void TForm2::ConnectHandler(Sender* sender, Signal signal, void (TForm2::*handler)()) {
  // Passing this as the context object ends the connection when the window is destroyed, so the
  // lambda cannot run on a dead window.
  connect(sender, signal, this, [this, handler] {
    try {
      (this->*handler)();
    } catch (...) {
      auto* application = dynamic_cast<TamberloApplication*>(QCoreApplication::instance());
      // Under any other application object there is nowhere to show the failure, so it goes on to
      // the caller.
      if (application == nullptr) throw;
      application->ShowCurrentException();
    }
  });
}

// Defined here because unique_ptr needs the complete Ui::TForm2 to delete it, and the header only
// forward-declares that class.
TForm2::~TForm2() = default;

void TForm2::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  emit Shown();
}

void TForm2::FormShow() {
  setWindowTitle(QLatin1String(tamberlo::kProductName) + QLatin1Char(' ') + QLatin1String(tamberlo::kVersionText));
  Label2->setText(QLatin1String(tamberlo::kVersionText));
  Label2->adjustSize();
}

void TForm2::Button1Click() {
  QString path;
  // Cancelling returns before anything is touched, so the previous folder, list and count stay in
  // force.
  if (!dialogs_.BrowseForFolder(this, QStringLiteral("请选择一个文件夹"), path)) return;
  Edit1->setText(path);
  bank_->FillImage();

  ListBox1->clear();
  tamberlo::RecordingNames items;
  const tamberlo::ScanResult result = tamberlo::ScanRecordingFolder(PathFromText(path), items);
  for (const auto& name : items) {
    auto* item = new QListWidgetItem(QString::fromStdString(tamberlo::DisplayText(name)), ListBox1);
    item->setData(Qt::UserRole, QVariant::fromValue(name));
  }
  bank_->RecordingCount = result.count;
  // Rethrown last, so the names that were found are already listed and counted when the message
  // appears.
  if (result.listingFailure) std::rethrow_exception(result.listingFailure);
}

void TForm2::TranslateClick() {
  SaveDialog1.filter = QStringLiteral("Archive File(*.tb)");
  SaveDialog1.defaultExt = QStringLiteral("tb");
  bank_->SetLanguage(static_cast<std::uint8_t>(ComboBox1->currentIndex()));
  // Read before the dialog opens, so a gain text that fails to convert ends the step without
  // asking for a file name.
  bank_->Gain = tamberlo::GainFromText(Edit2->text().toStdString(), QLocale().decimalPoint().toStdString());
  if (!dialogs_.ExecuteSaveDialog(this, SaveDialog1)) return;
  const std::filesystem::path fileName = PathFromText(SaveDialog1.fileName);
  // Packing finishes before SaveBuffer is called, so a failure here leaves an existing archive of
  // that name untouched.
  PackRecordings(PathFromText(Edit1->text()), bank_->RecordingCount);
  tamberlo::SaveBuffer(fileName, bank_->ArchiveBytes());
}

void TForm2::PackRecordings(const std::filesystem::path& folder, std::int32_t count) {
  std::vector<std::filesystem::path> names;
  names.reserve(static_cast<std::size_t>(ListBox1->count()));
  for (int i = 0; i < ListBox1->count(); ++i) {
    names.push_back(ListBox1->item(i)->data(Qt::UserRole).value<std::filesystem::path>());
  }
  bank_->PackRecordings(folder, names, count);
}
