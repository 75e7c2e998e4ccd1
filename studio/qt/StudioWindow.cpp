/*
 * Shows the studio's state in a Qt window and turns the user's keys, clicks and edits into calls
 * on steps_, which decides what they lead to. The Set methods and SelectRow work the other way and
 * put what they are given into the widgets. Filling a widget can emit the same signals as a user's
 * action, so setters block signals or raise selecting_ where their own change would otherwise come
 * back as a choice. A timer started in the constructor calls Tick while the event loop runs, and
 * the destructor cuts the children's connections to the window before steps_ goes.
 */
#include "StudioWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Columns of the prompt table, in order.
const char* const kColumns[] = {"Number", "Name", "Text", "State", "Length", "Checks", "Take"};
// The meter reads from this level up, in dBFS.
constexpr double kMeterFloorDbfs = -60.0;
// The timer's beat: the meter moves 25 times a second.
constexpr int kTickMilliseconds = 40;
// The waveform under the text, as tall as a line of it and a half.
constexpr int kWaveformPixels = 56;
// The build's options beside the table, wide enough for their defaults.
constexpr int kOptionsPixels = 380;
// The text to read, large enough to read from a step back.
constexpr int kPromptTextPixels = 36;

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

LevelMeter::LevelMeter(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("meter")); }

QSize LevelMeter::sizeHint() const { return {360, 44}; }

// update() only schedules a paint, so several readings between two paints cost one repaint, which
// shows the last of them.
void LevelMeter::SetReading(const tamberlo::studio::MeterReading& reading) {
  reading_ = reading;
  update();
}

void LevelMeter::paintEvent(QPaintEvent*) {
  ++repaints_;
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  // The clip light is a circle as wide as the bars are tall. At the hinted 360 by 44 it is 36
  // pixels wide and starts at x = 318, while the bars run from 4 to 312, which leaves a gap of 6.
  const int light = height() - 8;
  const QRect bars(4, 4, width() - light - 16, height() - 8);
  // Maps the floor to 0 and full scale to 1: -30 dBFS gives (-30 + 60) / 60 = 0.5. Silence arrives
  // as -inf and must be caught before the arithmetic; levels outside the range are clamped, so a
  // bar never leaves its box.
  const auto fraction = [](double dbfs) {
    if (!std::isfinite(dbfs)) return 0.0;
    return std::clamp((dbfs - kMeterFloorDbfs) / -kMeterFloorDbfs, 0.0, 1.0);
  };
  painter.fillRect(bars, Qt::black);
  if (reading_.recording) {
    const int half = bars.height() / 2;
    painter.fillRect(
        QRect(bars.left(), bars.top(), static_cast<int>(bars.width() * fraction(reading_.peakDbfs)), half - 1),
        QColor(80, 200, 80));
    painter.fillRect(
        QRect(bars.left(), bars.top() + half, static_cast<int>(bars.width() * fraction(reading_.rmsDbfs)), half),
        QColor(40, 140, 220));
  }
  // Drawn whether or not a recording runs, unlike the bars: the light follows reading_.clipped
  // alone, dark red standing for no clipping.
  painter.setBrush(reading_.clipped ? QColor(230, 30, 30) : QColor(70, 20, 20));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(QRect(width() - light - 6, 4, light, light));
}

WaveformView::WaveformView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("waveform"));
  setMinimumHeight(kWaveformPixels);
}

QSize WaveformView::sizeHint() const { return {600, kWaveformPixels}; }

void WaveformView::SetPoints(const std::vector<tamberlo::studio::WavePoint>& points) {
  points_ = points;
  update();
}

void WaveformView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The points are fractions of this box, with y = 0 at its top: x = 0.5, y = 0.5 lands on the
  // middle of the centre line. The inset of one pixel keeps a line at the extremes from being cut
  // off by the widget's edge.
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  painter.fillRect(rect(), QColor(24, 24, 32));
  painter.setPen(QColor(70, 70, 90));
  painter.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
  if (points_.empty()) return;
  QPolygonF line;
  line.reserve(static_cast<qsizetype>(points_.size()));
  for (const tamberlo::studio::WavePoint& point : points_) {
    line << QPointF(box.left() + point.x * box.width(), box.top() + point.y * box.height());
  }
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(120, 200, 255), 1));
  painter.drawPolyline(line);
}

// steps_ is given *this while the members declared after it, the widget pointers and options_
// among them, are not yet initialised. Its constructor therefore must not call back into the
// fields; they can be used once this constructor's body has built the widgets.
StudioWindow::StudioWindow(tamberlo::studio::StudioDialogs& dialogs, tamberlo::studio::Messages& messages,
                           tamberlo::studio::Player& player, tamberlo::studio::Recorder& recorder,
                           tamberlo::studio::Remembered& remembered, QWidget* parent)
    : QMainWindow(parent), steps_(*this, dialogs, messages, player, recorder, remembered) {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  auto* top = new QHBoxLayout;
  languages_ = new QComboBox(central);
  languages_->setObjectName(QStringLiteral("language"));
  top->addWidget(new QLabel(QStringLiteral("Language:"), central));
  top->addWidget(languages_);
  meter_ = new LevelMeter(central);
  top->addWidget(meter_, 1);
  layout->addLayout(top);

  promptText_ = new QLabel(central);
  promptText_->setObjectName(QStringLiteral("promptText"));
  promptText_->setTextFormat(Qt::PlainText);  // a prompt's text is no markup
  promptText_->setWordWrap(true);
  promptText_->setAlignment(Qt::AlignCenter);
  promptText_->setMinimumHeight(kPromptTextPixels * 3);
  QFont large = promptText_->font();
  large.setPixelSize(kPromptTextPixels);
  promptText_->setFont(large);
  layout->addWidget(promptText_);

  auto* sound = new QHBoxLayout;
  waveform_ = new WaveformView(central);
  sound->addWidget(waveform_, 3);
  flags_ = new QLabel(central);
  flags_->setObjectName(QStringLiteral("flags"));
  flags_->setTextFormat(Qt::PlainText);
  flags_->setWordWrap(true);
  flags_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  flags_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  sound->addWidget(flags_, 2);
  layout->addLayout(sound);

  auto* split = new QSplitter(central);
  table_ = new QTableWidget(0, static_cast<int>(std::size(kColumns)), split);
  table_->setObjectName(QStringLiteral("prompts"));
  QStringList headers;
  for (const char* column : kColumns) headers << QString::fromLatin1(column);
  table_->setHorizontalHeaderLabels(headers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);
  split->addWidget(table_);
  optionsPanel_ = MakeOptions();
  split->addWidget(optionsPanel_);
  split->setStretchFactor(0, 1);
  split->setSizes({720, 380});
  layout->addWidget(split, 1);
  setCentralWidget(central);
  status_ = new QLabel(this);
  status_->setTextFormat(Qt::PlainText);
  status_->setObjectName(QStringLiteral("status"));
  statusBar()->addWidget(status_, 1);
  MakeMenus();
  resize(1100, 700);

  // The signal comes for changes made by code as well as by the user, hence the check of
  // selecting_. With no current cell left, row is -1.
  connect(table_, &QTableWidget::currentCellChanged, this, [this](int row) {
    if (!selecting_) steps_.RowChosen(row);
  });
  // activated is emitted only when the user picks an entry, even the one already shown, and not
  // when SetLanguages sets the index.
  connect(languages_, &QComboBox::activated, this, [this](int index) { steps_.LanguageChosen(index); });
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, [this] { steps_.Tick(); });
  timer_->start(kTickMilliseconds);
  // Keys reach the window first, wherever the focus is in it.
  qApp->installEventFilter(this);
}

// The filter is removed while eventFilter and steps_ are still whole. The base classes delete the
// child widgets only after this class's members are destroyed, so the connections have to be cut
// here, in the body.
StudioWindow::~StudioWindow() {
  qApp->removeEventFilter(this);
  timer_->stop();
  // The widgets outlive the steps while the window comes down (a field that
  // loses the focus then says it was edited): none may call them any more.
  for (QObject* sender : findChildren<QObject*>()) QObject::disconnect(sender, nullptr, this, nullptr);
}

// The steps may refuse to close, and the window then stays open. Quit in the File menu goes
// through close() and so meets the same question.
void StudioWindow::closeEvent(QCloseEvent* event) {
  if (steps_.Close()) {
    QMainWindow::closeEvent(event);
  } else {
    event->ignore();
  }
}

void StudioWindow::MakeMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->addAction(QStringLiteral("&Open list..."), QKeySequence::Open, this, [this] { steps_.OpenClick(); });
  QAction* build = file->addAction(QStringLiteral("&Build bank and header"), QKeySequence(Qt::CTRL | Qt::Key_B), this,
                                   [this] { steps_.BuildClick(); });
  build->setObjectName(QStringLiteral("build"));
  file->addSeparator();
  file->addAction(QStringLiteral("&Quit"), QKeySequence::Quit, this, &QWidget::close);
  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("help"));
  // Entries to read, not to choose, so they are disabled. Qt sets what follows a tab in a menu
  // text in a column of its own, which lines up the words.
  for (const auto& [key, words] : tamberlo::studio::StudioSteps::Keys()) {
    help->addAction(Text(key + "\t" + words))->setEnabled(false);
  }
}

QWidget* StudioWindow::MakeOptions() {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("options"));
  panel->setMinimumWidth(kOptionsPixels);
  auto* form = new QFormLayout(panel);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  return panel;
}

// Makes a field the first time its key appears and afterwards only refreshes its value. Label,
// hint and kind are fixed at that first call, and a field whose key is absent from a later call
// stays as it was.
void StudioWindow::SetOptions(const std::vector<tamberlo::studio::OptionField>& options) {
  auto* form = static_cast<QFormLayout*>(optionsPanel_->layout());
  for (const tamberlo::studio::OptionField& option : options) {
    // A reference into the map: a new key gets a null entry here, and assigning widget below fills
    // it.
    QWidget*& widget = options_[option.key];
    if (widget == nullptr) {
      // The handlers outlive this call and the options passed to it, so they capture a copy of the
      // key.
      const std::string key = option.key;
      if (option.flag) {
        auto* box = new QCheckBox(optionsPanel_);
        // A flag travels as text: "on" when ticked and empty when not, matching the refresh below,
        // which ticks the box for any text that is not empty.
        connect(box, &QCheckBox::toggled, this, [this, key](bool on) { steps_.OptionChanged(key, on ? "on" : ""); });
        widget = box;
      } else {
        auto* edit = new QLineEdit(optionsPanel_);
        edit->setPlaceholderText(Text(option.hint));
        // Reports once the edit is finished, by Return or by losing the focus, not at each
        // character.
        connect(edit, &QLineEdit::editingFinished, this,
                [this, key, edit] { steps_.OptionChanged(key, edit->text().toStdString()); });
        widget = edit;
      }
      widget->setObjectName(Text(option.key));
      widget->setToolTip(Text(option.hint));
      form->addRow(Text(option.label), widget);
    }
    // Without this, setChecked would emit toggled and report the steps' own value back to them as
    // a change.
    const QSignalBlocker quiet(widget);
    if (auto* box = qobject_cast<QCheckBox*>(widget)) box->setChecked(!option.text.empty());
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->setText(Text(option.text));
  }
}

QWidget* StudioWindow::Option(const std::string& key) const {
  const auto found = options_.find(key);
  return found == options_.end() ? nullptr : found->second;
}

QString StudioWindow::Status() const { return status_->text(); }

// Installed on the application, so it sees the events of every object in it. Returning true ends
// the delivery: a Space taken by Key does not also toggle a focused check box, nor does an arrow
// also move the table's own selection.
bool StudioWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QMainWindow::eventFilter(watched, event);
  QWidget* focus = QApplication::focusWidget();
  auto* widget = qobject_cast<QWidget*>(watched);
  // The focused widget decides, or the receiver when nothing has the focus. A dialog is a window
  // of its own, so keys typed in it fail the window() test below and pass through.
  const QWidget* where = focus != nullptr ? focus : widget;
  // Only this window's keys, and not those of a text being edited.
  if (where == nullptr || where->window() != this || qobject_cast<QLineEdit*>(focus) != nullptr) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  return Key(key->key(), key->modifiers(), key->isAutoRepeat());
}

// Returns whether the key is used up. Shift changes the meaning of Enter only; the keypad modifier
// is let through because the keypad's Enter carries it.
bool StudioWindow::Key(int key, Qt::KeyboardModifiers modifiers, bool repeated) {
  const bool shift = modifiers.testFlag(Qt::ShiftModifier);
  if (modifiers & ~(Qt::ShiftModifier | Qt::KeypadModifier)) return false;  // Ctrl+B and the menus' own
  // Held down, a key acts once, but moving through the list.
  if (repeated && key != Qt::Key_Down && key != Qt::Key_Up) return true;
  switch (key) {
    case Qt::Key_Space:
      steps_.SpaceKey();
      return true;
    case Qt::Key_Escape:
      steps_.EscapeKey();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      shift ? steps_.ShiftEnterKey() : steps_.EnterKey();
      return true;
    case Qt::Key_Down:
      steps_.DownKey();
      return true;
    case Qt::Key_Up:
      steps_.UpKey();
      return true;
    case Qt::Key_N:
      steps_.NKey();
      return true;
    case Qt::Key_Left:
      steps_.LeftKey();
      return true;
    case Qt::Key_Right:
      steps_.RightKey();
      return true;
    case Qt::Key_Delete:
      steps_.DeleteKey();
      return true;
    default:
      return false;
  }
}

void StudioWindow::SetCaption(const std::string& text) { setWindowTitle(Text(text)); }

void StudioWindow::SetLanguages(const std::vector<std::string>& items, int selected) {
  const QSignalBlocker quiet(languages_);
  languages_->clear();
  for (const std::string& item : items) languages_->addItem(Text(item));
  languages_->setCurrentIndex(selected);
}

// Shrinking the table can remove the current row and make Qt move the current cell, so selecting_
// covers the whole refill.
void StudioWindow::SetRows(const std::vector<tamberlo::studio::PromptRow>& rows) {
  selecting_ = true;
  table_->setRowCount(static_cast<int>(rows.size()));
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) SetRow(i, rows[static_cast<std::size_t>(i)]);
  selecting_ = false;
}

void StudioWindow::SetRow(int index, const tamberlo::studio::PromptRow& row) {
  // In the order of kColumns: a column added there needs its cell at the same place here.
  const std::string* cells[] = {&row.number, &row.name, &row.text, &row.state, &row.length, &row.checks, &row.take};
  for (int column = 0; column < static_cast<int>(std::size(cells)); ++column) {
    QTableWidgetItem* item = table_->item(index, column);
    // Cells of a new row have no item yet. The table owns the items it is given, and later calls
    // reuse them.
    if (item == nullptr) {
      item = new QTableWidgetItem;
      table_->setItem(index, column, item);
    }
    item->setText(Text(*cells[column]));
  }
}

// An index of -1 leaves no row current. The signal is handled inside setCurrentCell, so raising
// selecting_ around the call is enough. The row's first cell must already be filled, since
// scrolling goes to its item.
void StudioWindow::SelectRow(int index) {
  selecting_ = true;
  table_->setCurrentCell(index, 0);
  if (index >= 0) table_->scrollToItem(table_->item(index, 0));
  selecting_ = false;
}

void StudioWindow::SetPromptText(const std::string& text) { promptText_->setText(Text(text)); }

// One flag to a line, the note last; with neither, the label is cleared of the previous prompt's
// words.
void StudioWindow::SetPromptSound(const tamberlo::studio::PromptSound& sound) {
  waveform_->SetPoints(sound.waveform);
  QStringList lines;
  for (const std::string& flag : sound.flags) lines << Text(flag);
  if (!sound.note.empty()) lines << Text(sound.note);
  flags_->setText(lines.join(QLatin1Char('\n')));
}

void StudioWindow::SetMeter(const tamberlo::studio::MeterReading& meter) { meter_->SetReading(meter); }

void StudioWindow::SetStatus(const std::string& text) { status_->setText(Text(text)); }
