#include "ui/audio_select_form.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "io/sound_backend.h"
#include "io/sound_devices.h"
#include "ui/dialog_frame.h"

namespace zerun {

MixerCommand FindMixer(const QString& desktop,
                       const std::function<QString(const QString&)>& findExecutable) {
  struct Candidate {
    const char* program;
    QStringList arguments;
    const char* name;
    const char* desktop;  // preferred on this desktop; empty: anywhere
  };
  const Candidate candidates[] = {
      {"gnome-control-center", {"sound"}, "GNOME sound settings", "GNOME"},
      {"pavucontrol-qt", {}, "PulseAudio Volume Control", "KDE"},
      {"pavucontrol-qt", {}, "PulseAudio Volume Control", "LXQt"},
      {"xfce4-pulseaudio-plugin", {}, "Xfce PulseAudio plug-in", "XFCE"},
      {"pavucontrol", {"--tab=4"}, "PulseAudio Volume Control", ""},
      {"pwvucontrol", {}, "PipeWire Volume Control", ""},
      {"pavucontrol-qt", {}, "PulseAudio Volume Control", ""},
      {"alsamixer", {}, "ALSA mixer", ""},
  };
  const QStringList desktops = desktop.toUpper().split(':', Qt::SkipEmptyParts);
  for (const bool preferred : {true, false}) {
    for (const Candidate& c : candidates) {
      const bool forThisDesktop = *c.desktop && desktops.contains(QString::fromLatin1(c.desktop));
      if (preferred != forThisDesktop) continue;
      const QString path = findExecutable(QString::fromLatin1(c.program));
      if (path.isEmpty()) continue;
      if (QString::fromLatin1(c.program) == "alsamixer") {
        // A terminal program: it needs a terminal to run in.
        const QString term = findExecutable("x-terminal-emulator");
        if (term.isEmpty()) continue;
        return {term, {"-e", path, "--view=capture"}, QString::fromLatin1(c.name)};
      }
      return {path, c.arguments, QString::fromLatin1(c.name)};
    }
  }
  return {};
}

TAudioSelectForm::TAudioSelectForm(QWidget* parent, const AudioChoice& current)
    : QDialog(parent), start_(current) {
  setWindowTitle(QStringLiteral("Sound devices"));
  auto* form = new QFormLayout;
  Backend = new QComboBox(this);
  Backend->addItem(QStringLiteral("Automatic"), QStringLiteral("auto"));
  Backend->addItem(QStringLiteral("PulseAudio / PipeWire server"), QStringLiteral("pulse"));
  Backend->addItem(QStringLiteral("PortAudio (ALSA, JACK)"), QStringLiteral("portaudio"));
  Backend->setCurrentIndex(std::max(0, Backend->findData(current.backend)));
  Input = new QComboBox(this);
  Output = new QComboBox(this);
  Input->setMinimumWidth(360);
  form->addRow(QStringLiteral("Sound system:"), Backend);
  form->addRow(QStringLiteral("Receive audio from:"), Input);
  form->addRow(QStringLiteral("Transmit I/Q audio to:"), Output);
  Status = new QLabel(this);
  Status->setWordWrap(true);
  Mixer = new QPushButton(QStringLiteral("Open the sound mixer"), this);
  const ButtonRow buttons = AcceptCancelRow(this, QStringLiteral("OK"), Mixer);
  OkButt = buttons.ok;
  CancButt = buttons.cancel;
  auto* all = new QVBoxLayout(this);
  all->addLayout(form);
  all->addWidget(Status);
  all->addLayout(buttons.layout);
  connect(Backend, &QComboBox::currentIndexChanged, this, [this] { ListDevices(); });
  connect(Mixer, &QPushButton::clicked, this, [this] { StartMixer(); });
  ListDevices();
}

void TAudioSelectForm::ListDevices() {
  const QString keepIn = Input->count() ? Input->currentData().toString() : start_.input;
  const QString keepOut = Output->count() ? Output->currentData().toString() : start_.output;
  Input->clear();
  Output->clear();
  Input->addItem(QStringLiteral("System default"), QString());
  Output->addItem(QStringLiteral("System default"), QString());
  AudioBackend backend = AudioBackend::kAuto;
  std::string error;
  ParseAudioBackend(Backend->currentData().toString().toStdString(), &backend, &error);
  backend = ResolveAudioBackend(backend);
  std::vector<AudioDeviceInfo> devices;
  if (!ListSoundDevices(backend, &devices, &error)) {
    Status->setText(QString::fromStdString(error));
  } else {
    Status->setText(QStringLiteral("Devices of %1: %2 found.")
                        .arg(QString::fromLatin1(AudioBackendName(backend)))
                        .arg(devices.size()));
  }
  for (const AudioDeviceInfo& d : devices) {
    const QString name = QString::fromStdString(d.name);
    const QString shown =
        d.description.empty() ? name : QString::fromStdString(d.description) + "  (" + name + ")";
    if (d.maxInputs > 0) Input->addItem(shown, name);
    if (d.maxOutputs > 0) Output->addItem(shown, name);
  }
  // A chosen device that is gone stays listed, so that the choice is not
  // lost without a word.
  auto select = [](QComboBox* box, const QString& name) {
    if (name.isEmpty()) return;
    int i = box->findData(name);
    if (i < 0) {
      box->addItem(name + QStringLiteral("  (not present now)"), name);
      i = box->count() - 1;
    }
    box->setCurrentIndex(i);
  };
  select(Input, keepIn);
  select(Output, keepOut);
}

AudioChoice TAudioSelectForm::Choice() const {
  AudioChoice c;
  c.backend = Backend->currentData().toString();
  c.input = Input->currentData().toString();
  c.output = Output->currentData().toString();
  return c;
}

bool TAudioSelectForm::StartMixer() {
  const MixerCommand m =
      FindMixer(qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
                [](const QString& p) { return QStandardPaths::findExecutable(p); });
  if (m.program.isEmpty()) {
    Status->setText(QStringLiteral(
        "No sound mixer is installed. Install one, for example pavucontrol, to set the "
        "input level."));
    return false;
  }
  if (!QProcess::startDetached(m.program, m.arguments)) {
    Status->setText(QStringLiteral("%1 (%2) did not start.").arg(m.name, m.program));
    return false;
  }
  Status->setText(QStringLiteral("%1 started.").arg(m.name));
  return true;
}

}  // namespace zerun
