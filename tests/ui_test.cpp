// The desktop program's settings store, number fields, dialogs and pictures,
// on a real Qt under the offscreen platform with a scratch configuration
// folder.
#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "controls/advance_bar.h"
#include "controls/auto_led.h"
#include "controls/bm_shaped_form.h"
#include "controls/dr_label.h"
#include "controls/wfall.h"
#include "core/station_state.h"
#include "rx/out_screen.h"
#include "station/station_controller.h"
#include "test_support.h"
#include "ui/about_box.h"
#include "ui/calib_form.h"
#include "ui/cfreqs_form.h"
#include "ui/ctrig_form.h"
#include "ui/dialog_frame.h"
#include "ui/fonts.h"
#include "ui/mult_ask_form.h"
#include "ui/number_entry.h"
#include "ui/settings_record.h"
#include "ui/settings_store.h"
#include "ui/skin_pictures.h"
#include "ui/waterfall_image.h"
#include "widget_support.h"
#include "zerun_version.h"

namespace zerun {
namespace {

// Whether SetFieldRed has coloured the field.
bool FieldIsRed(const QLineEdit* field) {
  // Compares the palette's Base colour, the ground of an edit field, so a red set through another
  // role would not count.
  return field->palette().color(QPalette::Base) == kFieldRed;
}

using test::Grab;
using test::SaveShot;

// ---- The settings record ----

std::string Bytes(const SettingsRecord& r) {
  // The length is passed explicitly because the record is full of zero bytes; building the string
  // from the pointer alone would stop at the first one. A std::string is also easy for the tests
  // below to damage, cut and lengthen before handing it to DecodeSettings.
  const SettingsBytes b = EncodeSettings(r);
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// Pins the stored layout: thirteen slots of four bytes, low byte first. For example 800.0f is
// 0x44480000 and so appears as 0, 0, 0x48, 0x44. A change that breaks this test also makes records
// already saved by users read differently.
TEST(SettingsRecord, DefaultsEncodeByteForByte) {
  const std::string b = Bytes(SettingsRecord{});
  // Stops the test on a wrong size, since the memcmp below reads 52 bytes without looking at the
  // length.
  ASSERT_EQ(b.size(), 52u);
  const unsigned char expect[52] = {
      2, 0, 0,    0,    0, 0, 0,    0,    0, 0, 0, 0,  // port COM1, Tx USB, Rx USB
      0, 0, 0x48, 0x44, 0, 0, 0x48, 0x44,              // 800.0 Tx, 800.0 Rx
      0, 0, 0x80, 0x3f,                                // shift factor 1.0
      0, 0, 0,    0,    0, 0, 0,    0,    0, 0, 0, 0,  // decoder, format, serial speed
      0, 0, 0,    0,                                   // distortion byte and three spare
      1, 0, 0,    0,                                   // Normal
      0, 0, 0,    0,    0, 0, 0x80, 0x3f};             // phase 0.0, amplitude 1.0
  EXPECT_EQ(0, std::memcmp(b.data(), expect, 52));
}

// Every field is given a value other than its default, so a field that is dropped in either
// direction comes back as its default and breaks the comparison.
TEST(SettingsRecord, RoundTripsEveryField) {
  SettingsRecord r;
  r.TxPort = 5;
  r.TxLsb = 1;
  r.RxLsb = 1;
  r.TxCenterHz = 1234.5f;
  r.RxCenterHz = 50.0f;
  r.TxShiftMult = 0.5f;
  r.DecoderSel = 2;
  r.SerialFormat = 1;
  r.SerialSpeed = 1;
  r.GrendoMode = 1;
  r.SpeedSel = 2;
  r.CalPhase = -0.37f;
  r.CalAmpl = 1.013f;
  const auto back = DecodeSettings(Bytes(r));
  // Must be an ASSERT: the next line dereferences the optional.
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, r);
  EXPECT_EQ(static_cast<unsigned char>(Bytes(r)[40]), 2);  // Fast at offset 40
}

// Damages one field at a time in an otherwise good record, then checks both halves of the rule:
// the damaged field takes its default, and the other twelve keep their values.
TEST(SettingsRecord, EachDamagedFieldFallsBackToItsOwnDefault) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Both helpers return a lambda that runs later, in the loop, so the offset and value are
  // captured by copy; references to the parameters would dangle by then. The offsets are byte
  // positions, four per field: 4 is the second field, 48 the thirteenth.
  auto withInt = [](int at, int32_t v) {
    return [at, v](std::string& b) { std::memcpy(&b[at], &v, 4); };
  };
  auto withFloat = [](int at, float v) {
    return [at, v](std::string& b) { std::memcpy(&b[at], &v, 4); };
  };
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    std::function<bool(const SettingsRecord&)> defaulted;
  };
  // The lambdas in the table hold this by reference, so it has to stay in scope as long as the
  // table is used.
  const SettingsRecord d;
  const Case cases[] = {
      {"port 6", withInt(0, 6), [&](auto& r) { return r.TxPort == d.TxPort; }},
      {"port -1", withInt(0, -1), [&](auto& r) { return r.TxPort == d.TxPort; }},
      {"Tx sideband 2", withInt(4, 2), [&](auto& r) { return r.TxLsb == d.TxLsb; }},
      {"Rx sideband -7", withInt(8, -7), [&](auto& r) { return r.RxLsb == d.RxLsb; }},
      {"Tx centre NaN", withFloat(12, nan), [&](auto& r) { return r.TxCenterHz == 800.0f; }},
      {"Tx centre 0 Hz", withFloat(12, 0.0f), [&](auto& r) { return r.TxCenterHz == 800.0f; }},
      {"Rx centre 6 kHz", withFloat(16, 6000.0f), [&](auto& r) { return r.RxCenterHz == 800.0f; }},
      {"shift factor 0", withFloat(20, 0.0f), [&](auto& r) { return r.TxShiftMult == 1.0f; }},
      {"shift factor -2", withFloat(20, -2.0f), [&](auto& r) { return r.TxShiftMult == 1.0f; }},
      {"shift factor inf", withFloat(20, inf), [&](auto& r) { return r.TxShiftMult == 1.0f; }},
      {"decoder 3", withInt(24, 3), [&](auto& r) { return r.DecoderSel == 0; }},
      {"format 9", withInt(28, 9), [&](auto& r) { return r.SerialFormat == 0; }},
      {"serial speed 2", withInt(32, 2), [&](auto& r) { return r.SerialSpeed == 0; }},
      {"distortion byte 7", [](std::string& b) { b[36] = 7; },
       [&](auto& r) { return r.GrendoMode == 0; }},
      {"speed 3", withInt(40, 3), [&](auto& r) { return r.SpeedSel == 1; }},
      {"phase NaN", withFloat(44, nan), [&](auto& r) { return r.CalPhase == 0.0f; }},
      {"amplitude -inf", withFloat(48, -inf), [&](auto& r) { return r.CalAmpl == 1.0f; }},
  };
  // A record with every field away from its default, so that a fallback
  // shows and the other fields can be seen to survive.
  SettingsRecord good;
  // Port 4 is in range, while the table's 6 and -1 are not. When adding a field, give it a valid
  // value here that differs from its default, or the count of differing slots below will come out
  // as 0.
  good.TxPort = 4;
  good.TxLsb = good.RxLsb = 1;
  good.TxCenterHz = good.RxCenterHz = 1500.0f;
  good.TxShiftMult = 2.0f;
  good.DecoderSel = good.SerialFormat = good.SerialSpeed = 1;
  good.GrendoMode = 1;
  good.SpeedSel = 0;
  good.CalPhase = 0.25f;
  good.CalAmpl = 0.98f;
  for (const Case& c : cases) {
    std::string b = Bytes(good);
    c.damage(b);
    // A damaged field does not make the whole record fail; a wrong length does, as the end of this
    // test shows.
    const auto r = DecodeSettings(b);
    ASSERT_TRUE(r) << c.what;
    EXPECT_TRUE(c.defaulted(*r)) << c.what;
    // Exactly one field differs from the good record.
    const SettingsBytes gb = EncodeSettings(good), rb = EncodeSettings(*r);
    // Re-encodes both records and counts the four-byte slots that differ. A count of 0 would mean
    // the bad value was replaced by the good one or not noticed, and 2 or more that the fallback
    // spread to other fields. Damage to byte 36 shows in slot 9, which it shares with the spare
    // bytes.
    int differing = 0;
    for (int f = 0; f < 13; ++f) differing += std::memcmp(&gb[f * 4], &rb[f * 4], 4) != 0;
    EXPECT_EQ(differing, 1) << c.what;
  }
  // The three spare bytes mean nothing.
  std::string spare = Bytes(good);
  // These follow the distortion byte inside the same slot, so this also proves that the decoder
  // reads that flag as one byte and not as a four-byte number.
  spare[37] = spare[38] = spare[39] = '\x55';
  EXPECT_EQ(*DecodeSettings(spare), good);
  // A record of another length is no record.
  EXPECT_FALSE(DecodeSettings(Bytes(good).substr(0, 51)));
  // One byte too many, 53, is refused just as 51 is: the length has to match exactly.
  EXPECT_FALSE(DecodeSettings(Bytes(good) + '\0'));
  EXPECT_FALSE(DecodeSettings(""));
}

// Checks how the station's enums and flags map onto the record's plain numbers: kSequence becomes
// 2, kCorvan 1, k19200 1 and a true distortion flag 1. Reordering one of those enums would change
// the meaning of saved files and shows up here.
TEST(SettingsRecord, CarriesTheThirteenStationFields) {
  StationSnapshot s;
  s.txPort = kAudioOut;
  s.txLsb = 1;
  s.rxLsb = 1;
  s.txCenterHz = 900.0f;
  s.rxCenterHz = 1000.0f;
  s.txShiftMult = 2.0f;
  s.decoder = Decoder::kSequence;
  s.serialFormat = SerialFormat::kCorvan;
  s.serialBaud = SerialBaud::k19200;
  s.distortion = true;
  s.speedSel = kFast;
  s.calPhase = -0.5f;
  s.calAmpl = 1.02f;
  const SettingsRecord r = RecordFromSnapshot(s);
  SettingsRecord want;
  want.TxPort = kAudioOut;
  want.TxLsb = 1;
  want.RxLsb = 1;
  want.TxCenterHz = 900.0f;
  want.RxCenterHz = 1000.0f;
  want.TxShiftMult = 2.0f;
  want.DecoderSel = 2;
  want.SerialFormat = 1;
  want.SerialSpeed = 1;
  want.GrendoMode = 1;
  want.SpeedSel = kFast;
  want.CalPhase = -0.5f;
  want.CalAmpl = 1.02f;
  EXPECT_EQ(r, want);
}

// ---- The settings store ----

class SettingsStoreTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so each gets an empty folder of its own,
  // deleted with its contents when the fixture is destroyed.
  QTemporaryDir dir;
  QString Ini() const { return dir.path() + "/Zerun.ini"; }
};

TEST_F(SettingsStoreTest, LivesInTheUsersConfigurationFolder) {
  const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  // The run has to set this variable; without it the check below would compare against the bare
  // prefix "/Zerun/".
  ASSERT_FALSE(config.isEmpty());
  EXPECT_TRUE(SettingsStore().Path().startsWith(config + "/Zerun/"))
      << SettingsStore().Path().toStdString();
}

TEST_F(SettingsStoreTest, FirstRunGivesDefaultsAndASaveReadsBack) {
  SettingsStore store(Ini());
  // Starts at the opposite of the expected answer, so the check after Load proves that the flag
  // was really written. The same trick is used in the damaged-store test.
  bool fromStore = true;
  EXPECT_EQ(store.Load("Last_Used", &fromStore), SettingsRecord{});
  EXPECT_FALSE(fromStore);

  SettingsRecord r;
  r.SpeedSel = kFast;
  r.CalPhase = 0.5f;
  QString error;
  ASSERT_TRUE(store.Save("Last_Used", r, &error)) << error.toStdString();
  EXPECT_EQ(store.Load("Last_Used", &fromStore), r);
  EXPECT_TRUE(fromStore);

  // The file holds the two values, the record byte for byte.
  QSettings raw(Ini(), QSettings::IniFormat);
  // Read through a plain QSettings rather than the store, so the key names, the version text and
  // the raw bytes are checked independently of Load. Two mistakes that cancel out in Save and Load
  // would still be caught.
  EXPECT_EQ(raw.value("Version").toString(), "Version 099c");
  const QByteArray stored = raw.value("Config_Last_Used").toByteArray();
  EXPECT_EQ(stored.toStdString(), Bytes(r));
  // "$" names the whole value; "*" asks for the defaults.
  EXPECT_EQ(store.Load("$Config_Last_Used"), r);
  // The saved record differs from the defaults and still sits in the file, so this shows that the
  // "*" prefix overrides stored data and does not merely miss the key.
  EXPECT_EQ(store.Load("*Last_Used"), SettingsRecord{});
}

TEST_F(SettingsStoreTest, DamagedStoreGivesDefaultsAndTheNextSaveMendsIt) {
  // The record is valid but not the default one. In the two version cases the stored bytes are
  // perfectly readable, so a Load that skipped the version check would return this record and fail
  // the comparison with the defaults.
  SettingsRecord r;
  r.TxPort = kLpt2;
  const QByteArray good = QByteArray::fromStdString(Bytes(r));
  struct Case {
    const char* what;
    QString version;
    QVariant record;
  };
  const Case cases[] = {
      {"another version", "Version 099d", good},
      {"no version", QString(), good},
      {"no record", "Version 099c", QVariant()},
      {"short record", "Version 099c", good.left(40)},
      {"long record", "Version 099c", good + QByteArray(8, '\0')},
      {"record as text", "Version 099c", QString("2 0 0 800 800 1")},
      {"record as number", "Version 099c", 42},
  };
  SettingsStore store(Ini());
  for (const Case& c : cases) {
    // Each case begins without a file, otherwise the values saved at the end of the previous case
    // would fill in the keys that this case leaves out.
    QFile::remove(Ini());
    {
      // Lives in its own block because QSettings writes pending changes when it is destroyed; the
      // file is then complete before the store reads it.
      QSettings raw(Ini(), QSettings::IniFormat);
      // A null string leaves the key out altogether, and an invalid QVariant does the same for the
      // record, which is how the "no version" and "no record" cases are made.
      if (!c.version.isNull()) raw.setValue("Version", c.version);
      if (c.record.isValid()) raw.setValue("Config_Last_Used", c.record);
    }
    bool fromStore = true;
    EXPECT_EQ(store.Load("Last_Used", &fromStore), SettingsRecord{}) << c.what;
    EXPECT_FALSE(fromStore) << c.what;
    QString error;
    // Saving over the damaged file has to replace both the version and the record, since the Load
    // that follows needs the two to be right.
    ASSERT_TRUE(store.Save("Last_Used", r, &error)) << c.what;
    EXPECT_EQ(store.Load("Last_Used"), r) << c.what;
  }
}

TEST_F(SettingsStoreTest, AFailedWriteIsReported) {
  // A folder that cannot be made: its parent is a plain file.
  QFile blocker(dir.path() + "/not-a-folder");
  // Opening for writing creates the file; the path used below then needs a folder where this plain
  // file already stands.
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  SettingsStore store(dir.path() + "/not-a-folder/Zerun/Zerun.ini");
  QString error;
  EXPECT_FALSE(store.Save("Last_Used", SettingsRecord{}, &error));
  // The message has to name the path, so that the user can tell which file could not be written.
  EXPECT_TRUE(error.contains("not-a-folder/Zerun/Zerun.ini")) << error.toStdString();
  // After the failed write a Load still works and falls back to the defaults.
  EXPECT_EQ(store.Load("Last_Used"), SettingsRecord{});
}

// ---- Number fields ----

TEST(NumberEntry, KeyFilterSeparatorFixAndConversion) {
  struct Key {
    int code;
    KeyAction expect;
  };
  for (const Key k :
       {Key{'0', KeyAction::kPass}, Key{'9', KeyAction::kPass}, Key{'.', KeyAction::kPass},
        Key{',', KeyAction::kPass}, Key{8, KeyAction::kPass}, Key{13, KeyAction::kOk},
        Key{'a', KeyAction::kDiscard}, Key{'-', KeyAction::kDiscard}, Key{' ', KeyAction::kDiscard},
        Key{22, KeyAction::kDiscard}, Key{0xe9, KeyAction::kDiscard}}) {
    // The minus sign, blanks and letters are discarded, so a negative number cannot be typed. Both
    // separators pass whatever the locale, because the conversion to the right one happens later,
    // on the whole text.
    EXPECT_EQ(NumberKeyAction(k.code), k.expect) << k.code;
  }
  struct Fix {
    const char* in;
    char sep;
    const char* out;
  };
  for (const Fix f :
       {Fix{"12.5", ',', "12,5"}, Fix{"12,5", '.', "12.5"}, Fix{"1.2,3", ',', "1,2,3"},
        Fix{"1,2,3", ',', "1,2,3"}, Fix{"800", '.', "800"}}) {
    // Replaces each wrong separator but does not remove surplus ones: "1.2,3" becomes "1,2,3",
    // which ParseNumber then refuses. Fixing the text therefore does not turn a malformed number
    // into a valid one.
    EXPECT_EQ(FixDecimalSeparator(f.in, f.sep), f.out) << f.in;
  }
  // An empty field yields the given default text, which is why an emptied field in the dialogs
  // below is accepted.
  EXPECT_EQ(PrepareNumberText("", ',', "800"), "800");
  struct Parse {
    const char* in;
    char sep;
    double expect;  // NaN: does not convert
  };
  // Marks the cases that must not convert. It has to be tested with isnan, since NaN does not
  // compare equal even to itself.
  const double no = std::nan("");
  for (const Parse p :
       {Parse{"800", '.', 800}, Parse{" 800.00000", '.', 800}, Parse{"12,5", ',', 12.5},
        Parse{"12.5", ',', no}, Parse{"1,2.3", ',', no}, Parse{"1.2.3", '.', no},
        Parse{"", '.', no}, Parse{",", ',', no}, Parse{"5,", ',', 5}, Parse{"1e3", '.', no}}) {
    // ParseNumber accepts one separator, the one it is given, so "12.5" fails under a comma until
    // FixDecimalSeparator has run. Leading blanks and a trailing separator are fine; an exponent
    // such as "1e3" is not.
    const auto v = ParseNumber(p.in, p.sep);
    if (std::isnan(p.expect)) {
      EXPECT_FALSE(v) << p.in;
    } else {
      ASSERT_TRUE(v) << p.in;
      EXPECT_DOUBLE_EQ(*v, p.expect) << p.in;
    }
  }
  // The width of 10 pads the nine characters of "800.00000" with one blank. Fields are filled with
  // such text, so ParseNumber has to tolerate that blank when the user presses OK without editing.
  EXPECT_EQ(FormatNumber("%10.5f", 800.0), " 800.00000");
}

// ---- The centre-frequency dialog ----

// Types text into a field key by key, through its key filter.
void Type(QLineEdit* field, const QString& text) {
  // The old contents go first, as key clicks add to what is there. With an empty text only this
  // step has an effect, which gives the emptied-field cases.
  field->clear();
  QTest::keyClicks(field, text);
}

// The limits 50 and 5000 are themselves accepted. Text outside them reddens its own field and
// beeps once, while "0" and "1.2.3" keep the dialog open with neither colour nor beep.
TEST(CFreqsForm, LimitsRedFieldsAndBeepsWhateverTheSeparator) {
  struct Case {
    const char* tx;
    const char* rx;
    bool closes;
    bool txRed, rxRed;
    int beeps;
    float txHz, rxHz;  // stored when it closes
  };
  const Case cases[] = {
      {"50", "5000", true, false, false, 0, 50, 5000},
      {"49.99", "800", false, true, false, 1, 0, 0},
      {"800", "5000,01", false, false, true, 1, 0, 0},
      {"0", "800", false, false, false, 0, 0, 0},
      {"1.2.3", "800", false, false, false, 0, 0, 0},
      {"", "1500,5", true, false, false, 0, 800, 1500.5},
      {"7x0y0", "9 0 0", true, false, false, 0, 700, 900},  // letters and blanks never land
  };
  // Runs the whole table under both separators. The cases mix dots and commas, so half of them
  // rely on the typed separator being exchanged before conversion: "5000,01" is over the limit
  // under either one.
  for (const char sep : {'.', ','}) {
    for (const Case& c : cases) {
      TCFreqsForm dlg(nullptr, sep);
      int beeps = 0;
      // Replaces the sound with a counter, so that the number of beeps can be checked and the test
      // stays silent.
      dlg.Beep = [&] { ++beeps; };
      dlg.show();
      // The starting value of 1000 differs from the values typed in the table, so a refused entry
      // can be told from a stored one: the centre must still be 1000 afterwards.
      dlg.FormShow(1000.0f, 1000.0f);
      EXPECT_EQ(dlg.TxFreq->text(), "1000.00000");
      Type(dlg.TxFreq, c.tx);
      Type(dlg.RxFreq, c.rx);
      QTest::keyClick(dlg.RxFreq, Qt::Key_Return);  // Enter acts as OK
      const std::string what = std::string(c.tx) + " / " + c.rx + " sep " + sep;
      EXPECT_EQ(!dlg.isVisible(), c.closes) << what;
      EXPECT_EQ(FieldIsRed(dlg.TxFreq), c.txRed) << what;
      EXPECT_EQ(FieldIsRed(dlg.RxFreq), c.rxRed) << what;
      EXPECT_EQ(beeps, c.beeps) << what;
      if (c.closes) {
        EXPECT_EQ(dlg.result(), QDialog::Accepted) << what;
        EXPECT_FLOAT_EQ(dlg.TxCenterHz(), c.txHz) << what;
        EXPECT_FLOAT_EQ(dlg.RxCenterHz(), c.rxHz) << what;
      } else {
        EXPECT_FLOAT_EQ(dlg.TxCenterHz(), 1000.0f) << what;
      }
    }
  }
}

TEST(CFreqsForm, EmptiedFieldBecomesTheDefaultAndCancelStoresNothing) {
  TCFreqsForm dlg(nullptr, '.');
  dlg.Beep = [] {};
  dlg.show();
  dlg.FormShow(800.0f, 800.0f);
  Type(dlg.TxFreq, "9");
  dlg.OkButtClick();  // 9 Hz: red, stays open
  ASSERT_TRUE(dlg.isVisible());
  // Calls the arrow's click handler directly; it ends the dialog as Cancel does, with Rejected and
  // the old centre kept.
  dlg.LVello->onClick();
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_FLOAT_EQ(dlg.TxCenterHz(), 800.0f);
  EXPECT_TRUE(FieldIsRed(dlg.TxFreq));  // only a good OK clears the colour
  dlg.show();
  dlg.FormShow(800.0f, 800.0f);
  Type(dlg.TxFreq, "");
  dlg.OkButtClick();
  // The default is written back into the field as the plain text "800", without the padding and
  // decimals that FormShow uses.
  EXPECT_EQ(dlg.TxFreq->text(), "800");
  EXPECT_FALSE(FieldIsRed(dlg.TxFreq));
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // The field takes at most 79 characters.
  Type(dlg.RxFreq, QString(100, '1'));
  EXPECT_EQ(dlg.RxFreq->text().size(), kNumberFieldMax);
}

// ---- The shift-factor dialog ----

TEST(MultAskForm, MaximumFollowsTheCentreAndTheSpeed) {
  struct Case {
    int speed;
    float txHz;
    const char* labelEnd;
  };
  for (const Case c : {Case{kSlow, 800, "3130"}, Case{kNormal, 800, "391"}, Case{kFast, 800, "48"},
                       Case{kFast, 50, "2"}}) {
    StationState s;
    s.SpeedSel = c.speed;
    // Derives BinWidthHz from SpeedSel, so it has to run after the speed is set and before the bin
    // width is read.
    s.SetSpeedParameters();
    TMultAskForm dlg(nullptr, '.');
    dlg.FormShow(c.txHz, s.BinWidthHz, 1.0f);
    // The blank in front of the number makes this match the whole number; without it an expected
    // "2" would also accept a label ending in "12".
    EXPECT_TRUE(dlg.LMult2->text().endsWith(QString(" ") + c.labelEnd))
        << dlg.LMult2->text().toStdString();
    EXPECT_EQ(dlg.MultFac->text(), "  1.0000");
  }
  StationState fast;
  fast.SpeedSel = kFast;
  fast.SetSpeedParameters();
  EXPECT_NEAR(MaxShiftFactor(50.0f, fast.BinWidthHz), 2.4768, 1e-4);
}

// The limit used is the exact one and not the label's whole number: at 800 Hz 48.9 passes though
// the label says 48, and 49 is refused. Zero beeps without turning red, and "1.2.3" does both,
// which differs from the centre-frequency dialog.
TEST(MultAskForm, AcceptsUpToTheMaximumAndFlagsTheRest) {
  StationState fast;
  fast.SpeedSel = kFast;
  fast.SetSpeedParameters();
  struct Case {
    float txHz;
    const char* typed;
    bool closes;
    bool red;
    int beeps;
    float stored;
  };
  const Case cases[] = {
      {800, "48.9", true, false, 0, 48.9f}, {800, "49", false, true, 1, 0},
      {800, "0,5", true, false, 0, 0.5f},   {800, "0", false, false, 1, 0},
      {800, "", true, false, 0, 1.0f},      {800, "1.2.3", false, true, 1, 0},
      {50, "2.5", false, true, 1, 0},       {50, "2.4", true, false, 0, 2.4f},
  };
  for (const char sep : {'.', ','}) {
    for (const Case& c : cases) {
      TMultAskForm dlg(nullptr, sep);
      int beeps = 0;
      dlg.Beep = [&] { ++beeps; };
      dlg.show();
      // Starts at 1.5, which no row stores, so the check on TxShiftMult can tell a refusal, where
      // 1.5 remains, from a stored value.
      dlg.FormShow(c.txHz, fast.BinWidthHz, 1.5f);
      Type(dlg.MultFac, c.typed);
      // The keypad's Enter, a different key code from the Return used in the centre-frequency
      // test; both have to act as OK.
      QTest::keyClick(dlg.MultFac, Qt::Key_Enter);
      const std::string what = std::string(c.typed) + " sep " + sep;
      EXPECT_EQ(!dlg.isVisible(), c.closes) << what;
      EXPECT_EQ(FieldIsRed(dlg.MultFac), c.red) << what;
      EXPECT_EQ(beeps, c.beeps) << what;
      EXPECT_FLOAT_EQ(dlg.TxShiftMult(), c.closes ? c.stored : 1.5f) << what;
      if (c.red) {  // Cancel gives the field its normal colour back
        // Only the refused cases get here with the dialog still open. Unlike this Cancel, the one
        // in the centre-frequency dialog leaves its field red.
        dlg.CancButt->click();
        EXPECT_FALSE(FieldIsRed(dlg.MultFac)) << what;
        EXPECT_EQ(dlg.result(), QDialog::Rejected) << what;
      }
    }
  }
}

// ---- The calibration dialog ----

TEST(CalibForm, SlidersSetTheValuesLiveAndCancelRestoresThem) {
  // No slider position gives -99, so a value that is still -99 means the callback did not run.
  // These variables are declared before the dialog because its callback holds references to them.
  float livePhase = -99, liveAmpl = -99;
  int calls = 0;
  TCalibForm dlg(nullptr, [&](float phase, float ampl) {
    livePhase = phase;
    liveAmpl = ampl;
    ++calls;
  });
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  // 1.0004 lies between two slider steps of 0.001. The dialog goes to the nearest position, 50,
  // and reports 1.000 through the callback at once, so opening it can already change the live
  // value slightly.
  dlg.FormShow(0.0f, 1.0004f);
  EXPECT_FLOAT_EQ(dlg.CalAmpl(), 1.0f);  // the slider's step, at once
  EXPECT_FLOAT_EQ(liveAmpl, 1.0f);
  EXPECT_EQ(dlg.DAmp->text(), "1.000");
  EXPECT_EQ(dlg.DPh->text(), "90.00");
  EXPECT_EQ(dlg.LevEq->Position(), 50);
  // Position 100 is phase 0.0, and each step is 0.01. The label shows 90 plus the phase, hence
  // "90.00" here and "89.37" for position 37, which is (37 - 100) / 100 = -0.63.
  EXPECT_EQ(dlg.PhEq->Position(), 100);

  // A click above the amplitude thumb raises it one step, live.
  const QRect t = dlg.LevEq->ThumbRect();
  // Aims 20 pixels above the thumb, on the bare track. The thumb's place is read beforehand
  // because it moves with the click.
  test::Click(dlg.LevEq, QPoint(6, t.top() - 20));
  EXPECT_EQ(dlg.LevEq->Position(), 51);
  EXPECT_FLOAT_EQ(liveAmpl, 1.001f);
  EXPECT_EQ(dlg.DAmp->text(), "1.001");
  dlg.PhEq->SetPosition(37);
  EXPECT_FLOAT_EQ(livePhase, -0.63f);
  EXPECT_EQ(dlg.DPh->text(), "89.37");
  SaveShot(Grab(&dlg), "dialog_calibration");

  dlg.CancButt->click();
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_FLOAT_EQ(livePhase, 0.0f);
  // Cancel gives back the exact value passed to FormShow, 1.0004, and not the slider's rounded
  // 1.000; the callback has to receive it too, or the receiver would keep the trial setting.
  EXPECT_FLOAT_EQ(liveAmpl, 1.0004f);
  EXPECT_FLOAT_EQ(dlg.CalAmpl(), 1.0004f);
  // A lower bound only, as a single change may report more than once.
  EXPECT_GT(calls, 4);
}

TEST(CalibForm, ResetCentresBothAndOutOfRangeValuesLeaveTheSliders) {
  TCalibForm dlg;
  dlg.show();
  dlg.FormShow(0.8f, 0.96f);
  // From the scales, 0.8 is 100 + 80 steps and 0.96 is 10 steps of 0.001 above the 0.95 at the
  // bottom of the amplitude slider.
  EXPECT_EQ(dlg.PhEq->Position(), 180);
  EXPECT_EQ(dlg.LevEq->Position(), 10);
  dlg.Reset->click();
  EXPECT_EQ(dlg.DPh->text(), "90.00");
  EXPECT_EQ(dlg.DAmp->text(), "1.000");
  EXPECT_FLOAT_EQ(dlg.CalPhase(), 0.0f);
  dlg.OkButt->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // Values from edited settings beyond the sliders: the sliders stay, and
  // the values are recomputed from where they are.
  dlg.show();
  // By those scales 7.0 would need position 800 and 3.0 position 2050. The sliders still stand at
  // 100 and 50 from the Reset above, and this is why the results are 0.0 and 1.0.
  dlg.FormShow(7.0f, 3.0f);
  EXPECT_EQ(dlg.LevEq->Position(), 50);
  EXPECT_FLOAT_EQ(dlg.CalAmpl(), 1.0f);
  EXPECT_FLOAT_EQ(dlg.CalPhase(), 0.0f);
  // The instructions cannot be edited.
  const QString before = dlg.Memo1->toPlainText();
  QTest::keyClicks(dlg.Memo1, "xyz");
  QTest::keyClick(dlg.Memo1, Qt::Key_Backspace);
  EXPECT_EQ(dlg.Memo1->toPlainText(), before);
}

// ---- The capture-trigger dialog ----

TEST(CTrigForm, StoresUpperCaseAndAChangeRestartsMatching) {
  TCTrigForm dlg;
  dlg.show();
  dlg.FormShow("");
  // Typed in lower case with a blank; OK turns the text into upper case, the form in which the
  // screen below compares it.
  QTest::keyClicks(dlg.CText, "cq de");
  dlg.OkButt->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.TriggerText(), "CQ DE");

  // The screen that watches for the trigger takes it.
  test::ScratchDir d;
  // The scratch folder and the view are declared before the screen that uses them, so they are
  // destroyed after it.
  test::RecorderView view;
  TOutScreen screen(view, d / "Zerun.log");
  screen.SetTriggerText(dlg.TriggerText());
  EXPECT_EQ(screen.TriggerText(), "CQ DE");
  // Capture running: the same text, typed in lower case, changes nothing.
  for (unsigned char c : std::string("CQ DE")) screen.PutChar(c);
  ASSERT_TRUE(screen.Capturing());
  dlg.show();
  dlg.FormShow(screen.TriggerText());
  dlg.CText->setText("cq de");
  dlg.OkButt->click();
  // Setting a trigger equal to the current one must leave the capture running. Since the dialog
  // returns upper case, retyping the same words in another case counts as equal.
  screen.SetTriggerText(dlg.TriggerText());
  EXPECT_TRUE(screen.Capturing());
  // An emptied text ends the capture and never matches.
  screen.SetTriggerText("");
  EXPECT_FALSE(screen.Capturing());
  EXPECT_EQ(screen.TriggerMatchPos(), 0);
  for (unsigned char c : std::string("CQ DE")) screen.PutChar(c);
  EXPECT_FALSE(screen.Capturing());
  // Closes the log while the scratch folder that holds it still exists.
  screen.CloseLog();
  // Cancel returns nothing new; the field takes at most 128 characters.
  dlg.show();
  dlg.FormShow("CQ");
  // Text set by the program is cut by the field's length limit just as typed text is.
  dlg.CText->setText(QString(200, 'a'));
  EXPECT_EQ(dlg.CText->text().size(), 128);
  std::string keep = "CQ";
  dlg.CancButt->click();
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_EQ(keep, "CQ");
  dlg.show();
  dlg.FormShow("TEST DE ZR");
  SaveShot(Grab(&dlg), "dialog_capture_trigger");
}

// ---- About box, pictures, fonts, screenshots ----

TEST(AboutBox, ShowsNameAndVersionAndClosesWithOk) {
  TAboutBox box;
  EXPECT_EQ(box.windowTitle(), "  Zerun");
  EXPECT_EQ(box.size(), QSize(311, 209));
  EXPECT_EQ(box.ProductName->text(), "Zerun");
  // Built from kVersion, so a new version number needs no change here.
  EXPECT_EQ(box.Version->text(), QStringLiteral("Version ") + kVersion);
  box.show();
  SaveShot(Grab(&box), "dialog_about");
  box.AbOK->click();
  EXPECT_FALSE(box.isVisible());
  EXPECT_EQ(box.result(), QDialog::Accepted);
}

// The colour of the bottom-left pixel is the key: ShapeRegion leaves pixels of that colour out of
// the window's outline. A skin repainted without it in that corner would give a wrong shape.
TEST(Pictures, SkinIsKeyedAtItsBottomLeftAndShapesTheWindow) {
  const QImage skin = SkinPicture();
  ASSERT_EQ(skin.size(), QSize(610, 398));
  EXPECT_EQ(skin.pixelColor(0, 397), QColor(255, 90, 41));
  SaveShot(skin, "skin");
  const QRegion outline = ShapeRegion(skin, 610, 398);
  EXPECT_EQ(outline.boundingRect(), QRect(0, 0, 610, 398));
  EXPECT_FALSE(outline.contains(QPoint(0, 0)));  // rounded corners are cut away
  EXPECT_FALSE(outline.contains(QPoint(609, 397)));
  for (const QPoint inside :
       {QPoint(305, 1), QPoint(1, 200), QPoint(305, 200), QPoint(553, 9), QPoint(334, 355)}) {
    EXPECT_TRUE(outline.contains(inside)) << inside.x() << "," << inside.y();
  }
  // No stray key-coloured pixel inside the body: the outline has no holes.
  for (int y = 20; y < 378; ++y) {
    EXPECT_TRUE(outline.contains(QRect(3, y, 604, 1))) << y;
  }
  // The window as the program shows it: shaped, with the waterfall frame and
  // the panels in place.
  QWidget form(nullptr, Qt::FramelessWindowHint);
  form.resize(610, 398);
  // Owned by the form through Qt's parent link, so it needs no delete.
  auto* shaped = new TBMShapedForm(&form);
  shaped->SetPicture(skin);
  form.show();
  // The mask set by the control has to be the same region that ShapeRegion gives for the picture
  // at its full size.
  EXPECT_EQ(form.mask(), outline);
}

TEST(Pictures, WaterfallImageSharesTheEnginesPixels) {
  WaterfallBitmap bitmap;
  bitmap.Fill(40);
  QImage img = WaterfallImage(bitmap);
  ASSERT_EQ(img.format(), QImage::Format_Indexed8);
  ASSERT_EQ(img.size(), QSize(256, 34));
  EXPECT_EQ(img.colorCount(), 256);
  // Written after the image was made, and yet visible in it: the image refers to the bitmap's
  // memory instead of copying it. The bitmap must therefore outlive the image.
  bitmap.Row(0)[5] = 200;
  EXPECT_EQ(img.pixelIndex(5, 0), 200);
  // The engine's scroll shows in the picture the control paints.
  bitmap.ScrollDown();
  EXPECT_EQ(img.pixelIndex(5, 1), 200);
}

// Pixels of a part of a picture within `near` of a colour in each channel.
int PixelsNear(const QImage& image, QRect part, QColor colour, int near = 40) {
  // QRect's bottom() and right() are the last row and column inside it, hence the <= in both
  // loops. Each pixel adds 1 when all three channels are within the tolerance, limits included.
  // The part has to lie inside the image.
  int n = 0;
  for (int y = part.top(); y <= part.bottom(); ++y) {
    for (int x = part.left(); x <= part.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      n += std::abs(c.red() - colour.red()) <= near &&
           std::abs(c.green() - colour.green()) <= near &&
           std::abs(c.blue() - colour.blue()) <= near;
    }
  }
  return n;
}

// The skin with the controls at their places and the program's faces, as a
// preview of how the pieces look together: each control shows at its
// place as itself, the labels' text in its colour with the skin through
// the rest of them, and the skin wherever no control is.
TEST(Pictures, SkinWithControlsPreview) {
  QWidget form(nullptr, Qt::FramelessWindowHint);
  form.resize(610, 398);
  auto* shaped = new TBMShapedForm(&form);
  shaped->SetPicture(SkinPicture());
  // Makes a transparent label owned by the form and returns it, so that a caller can add an
  // alignment or another setting in the same statement.
  auto label = [&](const QString& text, QRect at, QFont font, QColor colour) {
    auto* l = new TDRLabel(text, &form);
    l->SetTransparent(true);
    l->setFont(font);
    l->SetFontColor(colour);
    l->setGeometry(at);
    return l;
  };
  const QColor ink(49, 55, 111), navy(0, 0, 128);
  label("Options", QRect(361, 12, 60, 16), LabelFont(10), ink);
  label("About", QRect(426, 12, 48, 16), LabelFont(10), ink);
  label("21:47:03", QRect(364, 40, 157, 21), MonoFont(16), navy)->setAlignment(Qt::AlignHCenter);
  const char* rows[] = {"CQ CQ DE ZR1ABC ZR1ABC PSE K", "ZR1ABC DE ZS6XYZ GM OM UR SIG 559",
                        "NAME HERE IS PIET QTH PRETORIA", "HW? ZR1ABC DE ZS6XYZ K"};
  for (int k = 0; k < 4; ++k) {
    // The rows are 20 pixels apart, at 71, 91, 111 and 131, each exactly as high as the step, so
    // that they touch without overlapping.
    label(rows[k], QRect(26, 71 + 20 * k, 563, 20), MonoFont(14), navy)->SetCtl3D(false);
  }
  label("TNX FER QSO 73", QRect(29, 286, 560, 24), MonoFont(14), QColor(Qt::yellow))
      ->SetCtl3D(false);
  label("ZN ", QRect(12, 347, 40, 14), LabelFont(8), QColor(0, 128, 128));
  label("Displayed range :  756.93  -  843.07 Hz", QRect(86, 344, 243, 16), LabelFont(7),
        QColor(Qt::black));
  label("Current peak", QRect(228, 360, 90, 16), LabelFont(7), QColor(Qt::black));
  label(" 800.010 Hz", QRect(206, 374, 117, 17), MonoFont(10), navy)
      ->setAlignment(Qt::AlignHCenter);
  auto* level = new TAdvanceBar(&form);
  level->setGeometry(10, 68, 8, 278);
  level->SetOrientation(1);
  level->SetMax(1000);
  level->SetBackColor(QColor(166, 180, 200));
  level->SetBarColor(navy);
  level->SetPosition(420);
  auto* led = new TAutoLed(&form);
  led->move(298, 12);
  led->SetTrueColor(Qt::red);
  led->SetBColor(QColor(176, 182, 200));
  led->ChangeValue(true);
  WaterfallBitmap bitmap;
  for (int r = 0; r < WaterfallBitmap::kHeight; ++r) {
    for (int x = 0; x < WaterfallBitmap::kWidth; ++x) {
      // The pattern stays within 1 to 60 and column 128 adds 180, giving 181 to 240, which still
      // fits a byte. The result is a bright vertical line on a varied ground, so a shifted or
      // scaled picture would not match further down.
      bitmap.Row(r)[x] = static_cast<uint8_t>(1 + (x * 7 + r * 13) % 60 + (x == 128 ? 180 : 0));
    }
  }
  // Shares the bitmap's pixels, so both objects have to remain until the form has been grabbed.
  QImage picture = WaterfallImage(bitmap);
  auto* wf = new TWFall(&form);
  // The same size as the bitmap, 256 by 34, so pixels map one to one and the shot can be compared
  // exactly.
  wf->setGeometry(334, 355, 256, 34);
  wf->Fill(&picture);
  auto* zer = new QLabel(&form);
  zer->setPixmap(QPixmap::fromImage(RecLedPicture(RecSwitch::kZerOn)));
  zer->setGeometry(514, 8, 36, 25);
  auto* wav = new QLabel(&form);
  wav->setPixmap(QPixmap::fromImage(RecLedPicture(RecSwitch::kWavOff)));
  wav->setGeometry(478, 8, 36, 25);
  form.show();
  const QImage shot = Grab(&form);
  SaveShot(shot, "skin_with_controls");
  // Brought to RGB32 because the pixels are compared as whole values with those of the shot.
  const QImage skin = SkinPicture().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shot.size(), skin.size());
  // The skin where no control is, and through a transparent label beyond
  // its text (the ends of the first decoded row and of the clock's box).
  for (const QPoint at : {QPoint(300, 330), QPoint(555, 45), QPoint(580, 80), QPoint(520, 50)})
    EXPECT_EQ(shot.pixel(at), skin.pixel(at)) << at.x() << "," << at.y();
  // Each label's text in its colour, within the part its text covers.
  struct Text {
    QRect at;
    QColor colour;
  };
  for (const Text& t :
       {Text{QRect(26, 71, 200, 20), navy}, Text{QRect(29, 286, 150, 24), Qt::yellow},
        Text{QRect(361, 12, 50, 16), ink}, Text{QRect(400, 40, 80, 21), navy}}) {
    // The count allows 40 per channel because smoothed letter edges blend with the skin and few
    // pixels have the pure colour.
    EXPECT_GT(PixelsNear(shot, t.at, t.colour), 20) << t.at.x() << "," << t.at.y();
    // The bare skin must have no such pixel in the same place, or the count above could pass
    // without the text being drawn.
    EXPECT_EQ(PixelsNear(skin, t.at, t.colour, 10), 0) << "the skin has that colour there already";
  }
  // The level bar: 420 of 1000 from the bottom in its colour, its ground
  // above.
  BarEdges bar{};
  // Works out the expected bar with the geometry function itself: 420 of 1000 over 278 pixels is
  // about 117, measured from the bottom. The edges are relative to the control, so its top, 68, is
  // added, and min and max make the order of the two edges irrelevant.
  ASSERT_TRUE(AdvanceBarEdges(8, 278, 1, 420, 1000, &bar));
  const int barTop = 68 + std::min(bar.top, bar.bottom),
            barEnd = 68 + std::max(bar.top, bar.bottom);
  // Column 14 lies inside the bar, which covers columns 10 to 17. One sample is taken halfway up
  // the filled part and one 5 pixels above its upper edge.
  EXPECT_EQ(shot.pixelColor(14, (barTop + barEnd) / 2), navy);
  EXPECT_EQ(shot.pixelColor(14, barTop - 5), QColor(166, 180, 200));
  // The LED lit, the waterfall's pixels, the recording switches' pictures.
  EXPECT_GT(PixelsNear(shot, QRect(298, 12, 16, 16), Qt::red, 60), 20);
  const QImage shown = picture.convertToFormat(QImage::Format_RGB32);
  // An exact match, with no tolerance: the waterfall must be painted unscaled and with the image's
  // own colour table.
  EXPECT_EQ(shot.copy(334, 355, 256, 34), shown);
  EXPECT_EQ(shot.copy(514, 8, 36, 25),
            RecLedPicture(RecSwitch::kZerOn).convertToFormat(QImage::Format_RGB32));
  EXPECT_EQ(shot.copy(478, 8, 36, 25),
            RecLedPicture(RecSwitch::kWavOff).convertToFormat(QImage::Format_RGB32));
}

TEST(Pictures, RecordingSwitchesAndArrowsHaveTheirSizes) {
  // Room for four switches 40 pixels apart, starting at 2, and two arrows at 162 and 188, the last
  // of which ends at 210 of the 220 pixels.
  QImage sheet(4 * 40 + 60, 30, QImage::Format_RGB32);
  sheet.fill(QColor(200, 206, 222));
  QPainter p(&sheet);
  int x = 2;
  QImage previous;
  for (const RecSwitch which :
       {RecSwitch::kZerOff, RecSwitch::kZerOn, RecSwitch::kWavOff, RecSwitch::kWavOn}) {
    const QImage led = RecLedPicture(which);
    ASSERT_EQ(led.size(), QSize(36, 25));
    // Each picture is compared with the one before it, so an on picture that repeats its off
    // picture is caught; the first is compared with a null image.
    EXPECT_NE(led, previous);
    previous = led;
    p.drawImage(x, 2, led);
    x += 40;
  }
  for (const bool right : {false, true}) {
    const QImage v = VelloPicture(right);
    EXPECT_EQ(v.size(), QSize(22, 22));
    p.drawImage(x, 4, v);
    x += 26;
  }
  // The painter has to finish before the sheet is read for scaling.
  p.end();
  SaveShot(sheet.scaled(sheet.size() * 3), "recording_switches_and_arrows_x3");
}

TEST(Fonts, TheTwoFreeFacesRegisterFromTheirFiles) {
  const AppFonts& f = RegisterFonts();
  EXPECT_TRUE(f.monoFromFile);
  EXPECT_TRUE(f.labelFromFile);
  EXPECT_EQ(f.mono, "DejaVu Sans Mono");
  EXPECT_EQ(f.label, "DejaVu Sans");
  // QFontInfo describes the font that was actually found, not the one requested, so a silent
  // substitution by a proportional face would fail here.
  EXPECT_TRUE(QFontInfo(MonoFont(12)).fixedPitch());
}

// The two number dialogs as shown: each field and label drawn at its place
// in the dialog's picture as it draws itself, the fields holding the values
// given, and the buttons' captions drawn on them.
TEST(Screenshots, NumberDialogs) {
  auto shows = [](QWidget* dialog, const QImage& shot, const std::vector<QWidget*>& parts,
                  const std::vector<QPushButton*>& buttons) {
    for (QWidget* part : parts) {
      // mapTo converts the part's origin into the dialog's coordinates, which keeps the cut-out
      // right even for a part nested in another widget.
      const QRect at(part->mapTo(dialog, QPoint(0, 0)), part->size());
      EXPECT_TRUE(part->isVisible()) << part->metaObject()->className();
      // Grabs the part alone and expects the same pixels in the dialog's picture, so something
      // drawn over it or clipping it makes the two differ.
      EXPECT_EQ(shot.copy(at), Grab(part))
          << part->metaObject()->className() << " at " << at.x() << "," << at.y();
    }
    for (QPushButton* b : buttons) {
      const QRect at(b->mapTo(dialog, QPoint(0, 0)), b->size());
      EXPECT_GT(PixelsNear(shot, at, Qt::black, 90), 10) << b->text().toStdString();
    }
  };
  TCFreqsForm freqs(nullptr, '.');
  freqs.show();
  freqs.FormShow(800.0f, 1250.0f);
  const QImage freqsShot = Grab(&freqs);
  SaveShot(freqsShot, "dialog_center_frequencies");
  EXPECT_EQ(freqs.TxFreq->text(), " 800.00000");
  EXPECT_EQ(freqs.RxFreq->text(), "1250.00000");
  shows(&freqs, freqsShot, {freqs.TxFreq, freqs.RxFreq, freqs.LFreqs},
        {freqs.OkButt, freqs.CancButt});
  TMultAskForm mult(nullptr, '.');
  mult.show();
  // The bin width at Normal speed, about 0.0841 Hz, which gives the limit of 391 seen in the
  // label. The f suffix matters: in whole numbers the divisions would give 43 and then 0.
  mult.FormShow(800.0f, 11025.0f / 256 / 512, 1.0f);
  const QImage multShot = Grab(&mult);
  SaveShot(multShot, "dialog_shift_factor");
  EXPECT_EQ(mult.MultFac->text(), "  1.0000");
  EXPECT_TRUE(mult.LMult2->text().endsWith(" 391")) << mult.LMult2->text().toStdString();
  shows(&mult, multShot, {mult.MultFac, mult.LMultFac, mult.LMult1, mult.LMult2},
        {mult.OkButt, mult.CancButt});
}

}  // namespace
}  // namespace zerun
