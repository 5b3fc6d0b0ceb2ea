#include "ui/calib_form.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include "ui/fonts.h"
#include "ui/number_entry.h"

namespace zerun {
namespace {

constexpr int kWidth = 430, kHeight = 318;

// The instructions: read-only, and every key is discarded.
class InstructionMemo : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;

 protected:
  void keyPressEvent(QKeyEvent* e) override { e->accept(); }
};

constexpr const char* kInstructions =
    "This panel adjusts the relative phase and amplitude of the I and Q outputs "
    "of the audio output.\n\n"
    "Set up the hardware (typically a phasing up-converter) so that you can measure "
    "the rejection of the unwanted sideband. Then adjust the two sliders in turn, two "
    "or three times since they interact, for the greatest rejection: up to 70 dB "
    "between the desired and the unwanted sideband.\n\n"
    "The settings are remembered for the next runs of the program.";

}  // namespace

TCalibForm::TCalibForm(QWidget* mainWindow, std::function<void(float, float)> onCalibration)
    : QDialog(mainWindow), OnCalibration(std::move(onCalibration)) {
  SetUpSmallDialog(this, kWidth, kHeight);
  setWindowTitle("  Zerun - Amplitude and phase calibration");

  ProductName = new TDRLabel("Zerun", this);
  ProductName->SetTransparent(true);
  ProductName->setFont(LabelFont(16));
  ProductName->SetFontColor(QColor(49, 55, 111));
  ProductName->setGeometry(16, 10, 140, 30);

  auto sliderColumn = [this](TNakedSlider*& slider, TDRLabel*& value, const QString& caption, int x,
                             int max) {
    value = new TDRLabel(QString(), this);
    value->SetTransparent(true);
    value->setAlignment(Qt::AlignHCenter);
    value->setFont(MonoFont(10));
    value->setGeometry(x - 30, 46, 74, 18);
    slider = new TNakedSlider(this);
    slider->setGeometry(x, 68, 13, 200);
    slider->SetThumbStyle(tsStdHBar);
    slider->SetMin(0);
    slider->SetMax(max);
    slider->SetStepPage(max / 10);
    slider->SetThickness(2);
    slider->SetHandCursor(true);
    auto* l = new TDRLabel(caption, this);
    l->SetTransparent(true);
    l->setAlignment(Qt::AlignHCenter);
    l->setGeometry(x - 34, 272, 82, 18);
  };
  sliderColumn(LevEq, DAmp, "Amplitude", 50, 100);
  sliderColumn(PhEq, DPh, "Phase", 140, 200);
  LevEq->OnChange = [this](TNakedSlider*) { LevEqChange(); };
  PhEq->OnChange = [this](TNakedSlider*) { PhEqChange(); };

  Memo1 = new InstructionMemo(this);
  Memo1->setReadOnly(true);
  Memo1->setPlainText(kInstructions);
  QFont small = Memo1->font();
  small.setPointSize(8);
  Memo1->setFont(small);
  Memo1->setGeometry(196, 46, 218, 222);

  OkButt = FlatButton("OK", this);
  OkButt->setGeometry(kWidth - 16 - 3 * 72 - 2 * 8, kHeight - 36, 72, 24);
  Reset = FlatButton("Reset", this);
  Reset->setGeometry(kWidth - 16 - 2 * 72 - 8, kHeight - 36, 72, 24);
  CancButt = FlatButton("Cancel", this);
  CancButt->setGeometry(kWidth - 16 - 72, kHeight - 36, 72, 24);
  connect(OkButt, &QPushButton::clicked, this, [this] { OkButtClick(); });
  connect(Reset, &QPushButton::clicked, this, [this] { ResetClick(); });
  connect(CancButt, &QPushButton::clicked, this, [this] { CancButtClick(); });

  // Centred across the desktop, 20 pixels above the bottom of the work area,
  // clear of the main window so that a measurement stays in view.
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect desk = s->geometry(), work = s->availableGeometry();
    move(desk.width() / 2 - width() / 2, work.height() - height() - 20);
  }
}

void TCalibForm::FormShow(float calPhase, float calAmpl) {
  savedCalPhase_ = calPhase_ = calPhase;
  savedCalAmpl_ = calAmpl_ = calAmpl;
  LevEq->SetPosition(static_cast<int>((double(calAmpl) - 0.95) * 1000 + 0.5));
  PhEq->SetPosition(static_cast<int>((double(calPhase) + 1) * 100 + 0.5));
}

void TCalibForm::LevEqChange() {
  calAmpl_ = static_cast<float>(LevEq->Position() * 0.001 + 0.95);
  DAmp->setText(QString::fromStdString(FormatNumber("%5.3f", calAmpl_)));
  if (OnCalibration) OnCalibration(calPhase_, calAmpl_);
}

void TCalibForm::PhEqChange() {
  calPhase_ = static_cast<float>(PhEq->Position() * 0.01 - 1);
  DPh->setText(QString::fromStdString(FormatNumber("%5.2f", calPhase_ + 90.0)));
  if (OnCalibration) OnCalibration(calPhase_, calAmpl_);
}

void TCalibForm::ResetClick() {
  PhEq->SetPosition((PhEq->Max() - PhEq->Min()) / 2);
  LevEq->SetPosition(50);
}

void TCalibForm::OkButtClick() {
  done(QDialog::Accepted);
}

void TCalibForm::CancButtClick() {
  calPhase_ = savedCalPhase_;
  calAmpl_ = savedCalAmpl_;
  if (OnCalibration) OnCalibration(calPhase_, calAmpl_);
  done(QDialog::Rejected);
}

bool TCalibForm::Execute(float& phase, float& ampl) {
  FormShow(phase, ampl);
  const bool ok = exec() == QDialog::Accepted;
  phase = calPhase_;
  ampl = calAmpl_;
  return ok;
}

}  // namespace zerun
