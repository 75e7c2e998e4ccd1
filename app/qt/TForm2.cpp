/*
 * Carries Qt events to the shared steps, and the steps' reads and writes back to the widgets. The
 * constructor builds the controls, lets FormCreate fill them and only then connects the signals. A
 * click or an activated row runs a step, which calls back into the field overrides below; a show
 * event ends in Shown and so in FormShow.
 */
#include "TForm2.h"

#include <QFont>
#include <QListWidget>
#include <QLocale>
#include <QScreen>
#include <QStyledItemDelegate>

#include "form_layout.h"
#include "path_text.h"
#include "tamberlo/message_text.h"
#include "ui_TForm2.h"

// Lets a QVariant hold a path, as the list items' data needs.
Q_DECLARE_METATYPE(std::filesystem::path)

namespace {

// The list's rows are as high as designed, whatever the style would choose.
class FixedRowHeightDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), tamberlo::window::kListRowHeight};
  }
};

}  // namespace

// steps_ receives *this before any control exists; its constructor only keeps the reference, so no
// field may be used until the body has set the pointers.
TForm2::TForm2(tamberlo::window::Dialogs& dialogs, tamberlo::window::ErrorDisplay& errors,
               tamberlo::window::Player& player, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::TForm2>()), steps_(*this, dialogs, errors, player) {
  ui_->setupUi(this);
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
  tahoma.setPixelSize(tamberlo::window::kFontPixels);
  setFont(tahoma);
  move(tamberlo::window::kDesignedClientArea.left, tamberlo::window::kDesignedClientArea.top);
  // Labels fit their text, whatever font stands in for Tahoma.
  Label1->adjustSize();
  // The list does not own its delegate; the parent passed here deletes it.
  ListBox1->setItemDelegate(new FixedRowHeightDelegate(ListBox1));
  Translate->setFocus();
  // Writes through ComboBox1 and Edit2, so it must follow the pointer assignments above.
  steps_.FormCreate();

  connect(this, &TForm2::Shown, this, &TForm2::FormShow);
  connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
  connect(Translate, &QPushButton::clicked, this, &TForm2::TranslateClick);
  // A double-click, or Enter, on a row.
  connect(ListBox1, &QListWidget::itemActivated, this, &TForm2::ListBox1DblClick);
}

// With no current row the index is -1, which the step ignores.
void TForm2::ListBox1DblClick() { steps_.ListBox1DblClick(ListBox1->currentRow()); }

void TForm2::PlaceOnScreen(const QRect& workArea) {
  const QRect frame = frameGeometry();
  // The whole frame has to fit, not just the client area: with left 787 and width 400 on a work
  // area 1024 wide from 0, left becomes 1024 - 400 = 624.
  const tamberlo::window::ScreenRect placed =
      tamberlo::window::PlaceInWorkArea({frame.left(), frame.top(), frame.width(), frame.height()},
                                        {workArea.left(), workArea.top(), workArea.width(), workArea.height()});
  move(placed.left, placed.top);
}

TForm2::~TForm2() = default;

void TForm2::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first show with a screen places the window, so a later show keeps it where the user
  // moved it.
  if (!placed_ && screen() != nullptr) {
    placed_ = true;
    PlaceOnScreen(screen()->availableGeometry());
  }
  emit Shown();
}

void TForm2::SetCaption(const std::string& text) { setWindowTitle(QString::fromStdString(text)); }

void TForm2::SetVersionLabel(const std::string& text) {
  Label2->setText(QString::fromStdString(text));
  Label2->adjustSize();
}

void TForm2::SetFolderText(const std::filesystem::path& folder) { Edit1->setText(TextFromPath(folder)); }

std::filesystem::path TForm2::FolderText() const { return PathFromText(Edit1->text()); }

void TForm2::ClearList() { ListBox1->clear(); }

void TForm2::AddListItem(const std::filesystem::path& name) {
  // Passing the list as parent appends the item and hands over its ownership. The escaped text is
  // for display; the path in UserRole is what ListItems returns.
  auto* item = new QListWidgetItem(QString::fromStdString(tamberlo::EscapedName(name)), ListBox1);
  item->setData(Qt::UserRole, QVariant::fromValue(name));
}

// Names come in row order, so a row number also indexes this vector, as the double-click step
// expects.
tamberlo::RecordingNames TForm2::ListItems() const {
  tamberlo::RecordingNames names;
  names.reserve(static_cast<std::size_t>(ListBox1->count()));
  for (int i = 0; i < ListBox1->count(); ++i) {
    names.push_back(ListBox1->item(i)->data(Qt::UserRole).value<std::filesystem::path>());
  }
  return names;
}

void TForm2::SetLanguageItems(const std::vector<std::string>& items, int selected) {
  ComboBox1->clear();
  for (const auto& item : items) ComboBox1->addItem(QString::fromStdString(item));
  ComboBox1->setCurrentIndex(selected);
}

int TForm2::LanguageIndex() const { return ComboBox1->currentIndex(); }

void TForm2::SetGainText(const std::string& text) { Edit2->setText(QString::fromStdString(text)); }

std::string TForm2::GainText() const { return Edit2->text().toStdString(); }

std::string TForm2::DecimalSeparator() const { return QLocale().decimalPoint().toStdString(); }
