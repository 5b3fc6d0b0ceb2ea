// The per-user settings store: an INI file in the user's configuration
// folder ($XDG_CONFIG_HOME/Zerun/Zerun.ini) holding the string "Version" and
// the 52-byte record "Config_" + name. Window thread.
#pragma once

#include <QString>
#include <optional>

#include "core/radio_frequency.h"
#include "core/spot_values.h"
#include "io/rig_models.h"
#include "ui/settings_record.h"

namespace zerun {

inline constexpr const char* kSettingsVersion = "Version 099c";

struct AudioChoice {
  QString backend = QStringLiteral("auto");
  QString input;   // empty: the default input
  QString output;  // empty: the default output
  friend bool operator==(const AudioChoice&, const AudioChoice&) = default;
};

class SettingsStore {
 public:
  // The store in the user's configuration folder, or in the given INI file.
  SettingsStore();
  explicit SettingsStore(const QString& iniPath);

  const QString& Path() const { return path_; }

  // The stored record of the configuration `name`, or the defaults when the
  // store, its version string or the record is missing, when the record is
  // not a 52-byte binary value, or when name begins with "*". A name that
  // begins with "$" names the whole value ("$Config_Old" reads "Config_Old").
  // Fields out of range take their own defaults (DecodeSettings). `fromStore`
  // tells whether the stored record was used.
  SettingsRecord Load(const QString& name, bool* fromStore = nullptr) const;

  // Writes the record as "Config_" + name and then the version string. On
  // failure returns false and a one-line message for the user in *error.
  bool Save(const QString& name, const SettingsRecord& r, QString* error) const;

  // The sound devices chosen in the audio dialog, kept beside the record:
  // "Audio_Backend" ("auto", "pulse", "portaudio"), "Audio_Input" and
  // "Audio_Output" (a device name; empty for the system's default).
  AudioChoice LoadAudio() const;
  bool SaveAudio(const AudioChoice& choice, QString* error) const;

  // A switch kept beside the record ("Carrier_Notch"); fallback when the
  // store has none.
  bool LoadSwitch(const QString& key, bool fallback) const;
  bool SaveSwitch(const QString& key, bool on, QString* error) const;

  // The rig chosen in the rig dialog, kept beside the record: "Rig_Model"
  // (0: none), "Rig_Port", "Rig_Baud" (0: the model's), "Rig_Ptt" ("cat",
  // "rts", "dtr", "none") and "Rig_Ptt_Port". Values out of range read as
  // their defaults.
  RigSettings LoadRig() const;
  bool SaveRig(const RigSettings& rig, QString* error) const;

  // The fixed dial of a receiver without rig control, beside the rig:
  // "Dial_Hz" (absent or 0: none) and "Dial_Sideband" ("usb", "lsb").
  std::optional<FixedDial> LoadFixedDial() const;
  bool SaveFixedDial(const std::optional<FixedDial>& dial, QString* error) const;

  // Reporting spots, from the "Spotting..." dialog: "Spot_On" (true, false),
  // "Spot_Callsign", "Spot_Locator", "Spot_Antenna" and "Spot_Server"
  // (HOST:PORT; absent: the network's own). A callsign or locator that is
  // not of its form reads as empty, and reporting as off.
  SpotSettings LoadSpotting() const;
  bool SaveSpotting(const SpotSettings& spot, QString* error) const;

  // The contact log: "Logbook_File" (absent or empty: Zerun.adi beside the
  // settings file).
  QString LogbookPath() const;
  // The web operator's password hash: "Zerun-web.pwhash" beside the settings.
  QString WebPasswordPath() const;
  bool SaveLogbookPath(const QString& path, QString* error) const;

 private:
  QString path_;
};

}  // namespace zerun
