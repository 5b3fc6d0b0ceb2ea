/*
 * Keeps the program's settings in one INI file through QSettings. Each call opens the file anew,
 * so the path is the only state held between calls. Loading tests that the file exists and falls
 * back to defaults for what is absent or unusable; saving sets its keys and then goes through
 * SyncedTo to learn whether they reached the disk. The version string guards only the settings
 * record: Save writes it and Load demands it, while the other groups are read without it.
 */
#include "ui/settings_store.h"

#include <QByteArray>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>

#include "core/callsign.h"

namespace zerun {

namespace {

// Writes the settings out; false, with *error naming the file, when they
// could not be.
bool SyncedTo(QSettings& ini, const QString& path, QString* error) {
  // setValue only changes memory; a failed write shows in status() once sync has run.
  ini.sync();
  if (ini.status() == QSettings::NoError) return true;
  if (error) *error = QStringLiteral("The settings could not be saved to %1.").arg(path);
  return false;
}

}  // namespace

// A temporary QSettings is made just to ask Qt where the user's file lies.
SettingsStore::SettingsStore()
    : path_(QSettings(QSettings::IniFormat, QSettings::UserScope, "Zerun", "Zerun").fileName()) {}

SettingsStore::SettingsStore(const QString& iniPath) : path_(iniPath) {}

SettingsRecord SettingsStore::Load(const QString& name, bool* fromStore) const {
  if (fromStore) *fromStore = false;
  if (name.startsWith('*') || !QFileInfo::exists(path_)) return {};
  QSettings ini(path_, QSettings::IniFormat);
  if (ini.value("Version").toString() != QLatin1String(kSettingsVersion)) return {};
  // "Old" and "$Config_Old" both lead to the value "Config_Old".
  const QString valueName = name.startsWith('$') ? name.mid(1) : "Config_" + name;
  const QVariant v = ini.value(valueName);
  // Tested before converting, since toByteArray would also turn a plain string into bytes. A
  // missing value has no valid type and ends here too.
  if (v.typeId() != QMetaType::QByteArray) return {};
  const QByteArray bytes = v.toByteArray();
  const auto r = DecodeSettings(std::string_view(bytes.constData(), bytes.size()));
  if (!r) return {};
  if (fromStore) *fromStore = true;
  return *r;
}

bool SettingsStore::Save(const QString& name, const SettingsRecord& r, QString* error) const {
  const SettingsBytes b = EncodeSettings(r);
  QSettings ini(path_, QSettings::IniFormat);
  // The length is given because the record contains zero bytes, which would end a C string early.
  ini.setValue("Config_" + name, QByteArray(reinterpret_cast<const char*>(b.data()), b.size()));
  ini.setValue("Version", QString::fromLatin1(kSettingsVersion));
  return SyncedTo(ini, path_, error);
}

AudioChoice SettingsStore::LoadAudio() const {
  AudioChoice c;
  if (!QFileInfo::exists(path_)) return c;
  QSettings ini(path_, QSettings::IniFormat);
  const QString backend = ini.value("Audio_Backend").toString();
  // Any other text leaves the default, "auto".
  if (backend == "pulse" || backend == "portaudio") c.backend = backend;
  c.input = ini.value("Audio_Input").toString();
  c.output = ini.value("Audio_Output").toString();
  return c;
}

bool SettingsStore::SaveAudio(const AudioChoice& choice, QString* error) const {
  QSettings ini(path_, QSettings::IniFormat);
  ini.setValue("Audio_Backend", choice.backend);
  ini.setValue("Audio_Input", choice.input);
  ini.setValue("Audio_Output", choice.output);
  return SyncedTo(ini, path_, error);
}

bool SettingsStore::LoadSwitch(const QString& key, bool fallback) const {
  if (!QFileInfo::exists(path_)) return fallback;
  QSettings ini(path_, QSettings::IniFormat);
  const QVariant v = ini.value(key);
  // A stored false is still a valid value, so the fallback applies only when the key is absent.
  return v.isValid() ? v.toBool() : fallback;
}

bool SettingsStore::SaveSwitch(const QString& key, bool on, QString* error) const {
  QSettings ini(path_, QSettings::IniFormat);
  ini.setValue(key, on);
  return SyncedTo(ini, path_, error);
}

// Without a usable model number the remaining rig keys are not read and the defaults are returned
// whole.
RigSettings SettingsStore::LoadRig() const {
  RigSettings r;
  if (!QFileInfo::exists(path_)) return r;
  QSettings ini(path_, QSettings::IniFormat);
  bool ok = false;
  const int model = ini.value("Rig_Model").toInt(&ok);
  if (!ok || model <= 0) return r;
  r.model = model;
  r.port = ini.value("Rig_Port").toString().toStdString();
  // `ok` now speaks for the speed. A speed that is missing, not a number or not in kRigBauds
  // leaves the default.
  const int baud = ini.value("Rig_Baud").toInt(&ok);
  for (int b : kRigBauds) {
    if (ok && b == baud) r.baud = baud;
  }
  // Parsed into a local, so a name that is not recognised cannot disturb the default in r.
  PttType ptt = PttType::kCat;
  if (ParsePttType(ini.value("Rig_Ptt").toString().toStdString(), &ptt)) r.ptt = ptt;
  r.pttPort = ini.value("Rig_Ptt_Port").toString().toStdString();
  return r;
}

bool SettingsStore::SaveRig(const RigSettings& rig, QString* error) const {
  QSettings ini(path_, QSettings::IniFormat);
  ini.setValue("Rig_Model", rig.model);
  ini.setValue("Rig_Port", QString::fromStdString(rig.port));
  ini.setValue("Rig_Baud", rig.baud);
  ini.setValue("Rig_Ptt", QString::fromLatin1(PttTypeName(rig.ptt)));
  ini.setValue("Rig_Ptt_Port", QString::fromStdString(rig.pttPort));
  return SyncedTo(ini, path_, error);
}

std::optional<FixedDial> SettingsStore::LoadFixedDial() const {
  if (!QFileInfo::exists(path_)) return std::nullopt;
  QSettings ini(path_, QSettings::IniFormat);
  bool ok = false;
  const double hz = ini.value("Dial_Hz").toDouble(&ok);
  // The same limits as TRigForm::Dial. The 0 that SaveFixedDial writes for "none" is turned away
  // here and so reads back as no dial.
  if (!ok || !(hz > 0) || hz > 1e12) return std::nullopt;
  FixedDial d;
  d.hz = hz;
  ParseSideband(ini.value("Dial_Sideband").toString().toStdString(), &d.sideband);
  return d;
}

bool SettingsStore::SaveFixedDial(const std::optional<FixedDial>& dial, QString* error) const {
  QSettings ini(path_, QSettings::IniFormat);
  // Having no dial is written out as 0, which overwrites an earlier frequency that would otherwise
  // return at the next start.
  ini.setValue("Dial_Hz", dial ? dial->hz : 0.0);
  ini.setValue("Dial_Sideband", dial && dial->sideband == Sideband::kLower ? QStringLiteral("lsb")
                                                                           : QStringLiteral("usb"));
  return SyncedTo(ini, path_, error);
}

SpotSettings SettingsStore::LoadSpotting() const {
  SpotSettings s;
  if (!QFileInfo::exists(path_)) return s;
  QSettings ini(path_, QSettings::IniFormat);
  // Trimmed and put in capitals before the checks, so a hand-edited file with lower case or stray
  // spaces is still accepted.
  s.callsign = ini.value("Spot_Callsign").toString().trimmed().toUpper().toStdString();
  s.locator = ini.value("Spot_Locator").toString().trimmed().toUpper().toStdString();
  if (!IsCallsign(s.callsign)) s.callsign.clear();
  if (!IsLocator(s.locator)) s.locator.clear();
  std::string antenna = ini.value("Spot_Antenna").toString().toStdString();
  // Keeps printable ASCII, at most 64 characters: of 70 such characters the first 64 remain. The
  // bytes of an accented letter fall outside 32..126 and are dropped.
  for (char c : antenna)
    if (c >= 32 && c <= 126 && s.antenna.size() < 64) s.antenna += c;
  const QString server = ini.value("Spot_Server").toString().trimmed();
  if (!server.isEmpty()) ParseSpotServer(server.toStdString(), &s.server);
  // Comes after the checks above, because reporting needs both a callsign and a locator that
  // passed them.
  s.on = ini.value("Spot_On").toBool() && !s.callsign.empty() && !s.locator.empty();
  return s;
}

bool SettingsStore::SaveSpotting(const SpotSettings& spot, QString* error) const {
  QSettings ini(path_, QSettings::IniFormat);
  ini.setValue("Spot_On", spot.on);
  ini.setValue("Spot_Callsign", QString::fromStdString(spot.callsign));
  ini.setValue("Spot_Locator", QString::fromStdString(spot.locator));
  ini.setValue("Spot_Antenna", QString::fromStdString(spot.antenna));
  ini.setValue("Spot_Server", QString::fromStdString(SpotServerText(spot.server)));
  return SyncedTo(ini, path_, error);
}

// Without a stored path the log follows the settings file: a store at /tmp/a.ini gives
// /tmp/Zerun.adi.
QString SettingsStore::LogbookPath() const {
  QString path;
  if (QFileInfo::exists(path_))
    path = QSettings(path_, QSettings::IniFormat).value("Logbook_File").toString();
  if (!path.isEmpty()) return path;
  return QFileInfo(path_).absolutePath() + QStringLiteral("/Zerun.adi");
}

QString SettingsStore::WebPasswordPath() const {
  return QFileInfo(path_).absolutePath() + QStringLiteral("/Zerun-web.pwhash");
}

// The path is stored unchecked. An empty one brings back the default, since LogbookPath treats
// empty like absent.
bool SettingsStore::SaveLogbookPath(const QString& path, QString* error) const {
  QSettings ini(path_, QSettings::IniFormat);
  ini.setValue("Logbook_File", path);
  return SyncedTo(ini, path_, error);
}

}  // namespace zerun
