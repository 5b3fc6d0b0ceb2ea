// zerun encode TEXT -o FILE.wav [options]: writes the audio that the
// transmitter sends on audio out for TEXT, as 16-bit mono 11025 Hz WAV.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/cli_args.h"
#include "app/commands.h"
#include "core/speed_params.h"
#include "io/wav_file.h"
#include "tx/tone_encoder.h"
#include "tx/tone_freq.h"

namespace zerun::cli {
namespace {

// The parser writes numbers here as doubles, and AudioOf carries them into AudioOptions with the
// types that needs. The option pointers have no initial value: AddEncodeCommand must set each one
// before RunEncode, because AudioOf asks them all whether they were given.
struct EncodeOptions {
  std::string text;
  std::string output;
  AudioOptions audio;
  bool lsb = false;
  double center = 800, shiftMult = 1, amplitude = 0.5, offset = 0, drift = 0, snr = 0, seed = 1;
  double clockPpm = 0, carrier = 0, carrierLevel = 0, fading = 0, impulses = 0, impulseLevel = 30;
  CLI::Option *centerOption, *shiftMultOption, *amplitudeOption, *offsetOption, *driftOption,
      *snrOption, *seedOption, *clockOption, *carrierOption, *carrierLevelOption, *fadingOption,
      *impulsesOption, *impulseLevelOption;
};

// True for a name ending in ".wav" (any case) or with no extension at all.
bool HasWavExtensionOrNone(const std::string& path) {
  // A dot before the last slash belongs to a directory, not to the file name: in "my.dir/out" the
  // dot is at 2 and the slash at 6, so the name counts as having no extension.
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return true;
  std::string ext = path.substr(dot);
  // The cast to unsigned char matters for names with bytes above 127: tolower is undefined for
  // negative values other than EOF.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".wav";
}

// The signal's settings: the defaults with what the options give.
AudioOptions AudioOf(const EncodeOptions& o) {
  // The copy already holds the speed and Turbo Mode, which the parser writes straight into
  // o.audio. A setting whose option was not given keeps the default of AudioOptions.
  AudioOptions opt = o.audio;
  if (o.centerOption->count() > 0) opt.centerHz = static_cast<float>(o.center);
  if (o.shiftMultOption->count() > 0) opt.shiftMult = static_cast<float>(o.shiftMult);
  if (o.offsetOption->count() > 0) opt.offsetHz = o.offset;
  if (o.driftOption->count() > 0) opt.driftHzPerMin = o.drift;
  if (o.clockOption->count() > 0) opt.clockPpm = o.clockPpm;
  // The level goes along even when only --carrier was given, so the default of 0 dB then applies.
  if (o.carrierOption->count() > 0) {
    opt.carrierHz = o.carrier;
    opt.carrierDb = o.carrierLevel;
  }
  if (o.fadingOption->count() > 0) opt.fadingSeconds = o.fading;
  if (o.impulsesOption->count() > 0) opt.impulsesPerSecond = o.impulses;
  if (o.impulseLevelOption->count() > 0) opt.impulseDb = o.impulseLevel;
  // This must come after the carrier is set, since the carrier's level enters the amplitude, and
  // before --amplitude, which has the last word: --snr 10 --amplitude 0.3 ends at 0.3.
  if (o.snrOption->count() > 0) {
    opt.snrDb = o.snr;
    opt.amplitude =
        AmplitudeForSnr(o.snr, opt.carrierHz ? std::optional<double>(opt.carrierDb) : std::nullopt);
  }
  if (o.amplitudeOption->count() > 0) opt.amplitude = o.amplitude;
  // The option's limit of 1e15 is below 2^53, so a double holds each whole seed exactly; a
  // fraction is dropped by the cast.
  if (o.seedOption->count() > 0) opt.seed = static_cast<uint64_t>(o.seed);
  return opt;
}

// Every tone, at the start and at the end of a drift, must be an audio
// frequency the sound card can carry: empty, or why one is not.
std::string ToneOutOfRange(const AudioOptions& opt, size_t tones) {
  // Only tones 0 and 16 are tried, at the start and at the end. That covers what lies between as
  // long as the frequency rises or falls steadily with the tone number and with time.
  const SpeedParams speed = Derive(opt.speedSel, opt.turbo);
  const float bin = speed.binWidthHz;
  // For example, 120 tones of 500 ms make 60000 ms, or 1 minute, so a drift of -100 Hz per minute
  // moves the last tones by about -100 Hz.
  const double minutes = speed.txIntervalMs * static_cast<double>(tones) / 60000.0;
  for (double moved : {0.0, opt.driftHzPerMin * minutes}) {
    for (int t : {0, 16}) {
      // The clock error scales the whole sum, offset and drift included: at 5000 ppm the factor is
      // 1.005, and 1000 Hz becomes 1005 Hz.
      const double hz = (ToneAudioHz(t, bin, opt.centerHz, opt.shiftMult) + opt.offsetHz + moved) *
                        (1.0 + opt.clockPpm * 1e-6);
      // Both limits are themselves refused: 0 Hz and exactly half the sample rate.
      if (hz <= 0 || hz >= kSampleRate / 2.0) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "tone %d would be at %.3f Hz, outside 0 to 5512.5 Hz", t,
                      hz);
        return buf;
      }
    }
  }
  return "";
}

// The samples into a WAV file at out: false after the message.
bool WriteWav(const std::string& out, const std::vector<int16_t>& samples) {
  // After a failure the file is left as far as it got; nothing here removes it.
  WavWriter writer;
  writer.SetFileName(out);
  if (!writer.WavOpenWrite()) {
    std::fprintf(stderr, "zerun: Unable to open %s for writing: %s\n", out.c_str(),
                 std::strerror(errno));
    return false;
  }
  constexpr size_t kChunk = 1 << 16;
  // The samples go out in blocks of 65536, which keeps the byte count well inside an int. 150000
  // samples make blocks of 65536, 65536 and 18928; an empty vector writes no block at all.
  for (size_t i = 0; i < samples.size(); i += kChunk) {
    const size_t n = std::min(kChunk, samples.size() - i);
    if (!writer.WavWriteBlock(samples.data() + i, static_cast<int>(n * 2))) {
      // errno is saved first because closing the file may change it before the message is made.
      const int err = errno;
      writer.WavClose();
      std::fprintf(stderr, "zerun: error while writing %s: %s\n", out.c_str(), std::strerror(err));
      return false;
    }
  }
  // Closing can fail too, and then the command must not report the file as written.
  if (!writer.WavClose()) {
    std::fprintf(stderr, "zerun: error while finishing %s\n", out.c_str());
    return false;
  }
  return true;
}

// Returns 2 when the text or a setting is refused, before the output is opened, and 1 when writing
// fails. Clipping only brings a warning, and the status stays 0.
int RunEncode(const EncodeOptions& o) {
  const AudioOptions opt = AudioOf(o);
  std::string error;
  // From here on an empty error means that all went well so far. Reading *sendable below relies on
  // TransmitText filling error whenever it returns no value.
  const auto sendable = TransmitText(o.text, &error);
  if (sendable) error = CheckShiftMult(opt.shiftMult, opt.speedSel, opt.centerHz);
  if (error.empty() && !HasWavExtensionOrNone(o.output))
    error = "encode writes WAV files only: name the output FILE.wav";
  std::vector<int> tones;
  if (error.empty()) {
    // The tones are made before the range check because the length of the drift depends on their
    // number.
    tones = ToneSequence(*sendable, o.lsb, 2);
    error = ToneOutOfRange(opt, tones.size());
  }
  if (!error.empty()) {
    std::fprintf(stderr, "zerun: %s\n", error.c_str());
    return 2;
  }
  const AudioResult audio = SynthesizeTones(tones, opt);
  if (!WriteWav(o.output, audio.samples)) return 1;
  if (audio.clipped > 0) {
    std::fprintf(stderr, "zerun: warning: %llu samples were clipped; lower --amplitude\n",
                 static_cast<unsigned long long>(audio.clipped));
  }
  // The length is the sample count over the sample rate: 110250 samples at 11025 Hz print as 10.0
  // s. An empty text is no mistake, and the line says that only the idle tone was sent.
  std::fprintf(stderr, "zerun: wrote %s: %.1f s, %zu tones of %d ms (%s, %zu characters%s)\n",
               o.output.c_str(), audio.samples.size() / static_cast<double>(kSampleRate),
               tones.size(), Derive(opt.speedSel, opt.turbo).txIntervalMs,
               SpeedText(opt.speedSel, opt.turbo, false).c_str(), sendable->size(),
               sendable->empty() ? ": idle tone only" : "");
  return 0;
}

}  // namespace

// The parser keeps raw pointers into the options, which it fills after this function has returned.
// The copy of the shared pointer held by c.run keeps them alive until then.
Command AddEncodeCommand(CLI::App& zerun) {
  auto o = std::make_shared<EncodeOptions>();
  Command c;
  c.app = zerun.add_subcommand("encode", "write the signal of a text as a WAV file");
  CLI::App& cmd = *c.app;
  cmd.add_option("TEXT", o->text);
  cmd.add_option("-o,--output", o->output, "the file to write (required)")
      ->type_name("FILE.wav")
      ->required();
  AddSpeed(cmd, &o->audio.speedSel, "speed (default normal)");
  cmd.add_flag("--turbo", o->audio.turbo, "Turbo Mode (tones of half a symbol)");
  cmd.add_flag("--lsb", o->lsb, "lower sideband: tone steps count downwards");
  o->centerOption = AddNumber(cmd, "--center", 50, 5000, &o->center, "HZ",
                              "centre of the tone set, 50 to 5000 (default 800)");
  o->shiftMultOption = AddShiftMult(cmd, &o->shiftMult);
  // The validator returns an empty string to accept. The range check lets 0 through, so the second
  // test refuses it, as an amplitude of 0 would give silence; it runs only on text already known
  // to be a number.
  auto aboveZero = [](std::string& text) {
    std::string why = CheckNumber(text, 0, 1);
    if (why.empty() && std::strtod(text.c_str(), nullptr) <= 0) why = "must be above 0";
    return why;
  };
  o->amplitudeOption = cmd.add_option("--amplitude", o->amplitude,
                                      "peak amplitude as a fraction of full scale, 0 to 1\n"
                                      "(default 0.5; with --snr, the largest that leaves room\n"
                                      "for the noise, so nothing is clipped)")
                           ->check(CLI::Validator(aboveZero, ""))
                           ->type_name("A");
  o->offsetOption = AddNumber(cmd, "--offset", -5000, 5000, &o->offset, "HZ",
                              "added to every tone (a mistuned transmitter)");
  o->driftOption = AddNumber(cmd, "--drift", -1000, 1000, &o->drift, "HZ",
                             "the tones move by HZ per minute from the start\n"
                             "(a drifting transmitter)");
  o->snrOption = AddNumber(cmd, "--snr", -100, 100, &o->snr, "DB",
                           "add white Gaussian noise, SNR measured in 2500 Hz");
  o->seedOption = AddNumber(cmd, "--seed", 0, 1e15, &o->seed, "N", "seed of the noise (default 1)");
  o->clockOption = AddNumber(cmd, "--clock-ppm", -5000, 5000, &o->clockPpm, "PPM",
                             "the transmitter's sound card clock runs fast by PPM\n"
                             "parts per million (negative: slow): tones higher,\n"
                             "symbols shorter");
  o->carrierOption = AddNumber(cmd, "--carrier", 1, 5500, &o->carrier, "HZ",
                               "add a steady carrier at HZ (a birdie, another\n"
                               "station's carrier)");
  o->carrierLevelOption = AddNumber(cmd, "--carrier-level", -60, 40, &o->carrierLevel, "DB",
                                    "the carrier's power against the signal's\n"
                                    "(default 0: the same)");
  // A level without its carrier is a usage error; AudioOf would otherwise drop it without a word.
  o->carrierLevelOption->needs(o->carrierOption);
  o->fadingOption = AddNumber(cmd, "--fading", 0.1, 1e5, &o->fading, "SECONDS",
                              "Rayleigh fading of the signal, changing over\n"
                              "about SECONDS");
  o->impulsesOption = AddNumber(cmd, "--impulses", 0, 100, &o->impulses, "N",
                                "add N crashes a second on average (5 ms bursts\n"
                                "of noise, as atmospherics give)");
  o->impulseLevelOption = AddNumber(cmd, "--impulse-level", -20, 60, &o->impulseLevel, "DB",
                                    "a crash's power against the signal's\n"
                                    "(default 30)");
  // AudioOf copies this level whether or not there are crashes, so the rule that it needs
  // --impulses is kept only here.
  o->impulseLevelOption->needs(o->impulsesOption);
  c.usage = "encode TEXT -o FILE.wav [options]";
  c.about =
      "Writes the signal of TEXT as the transmitter sends it on audio out: the start\n"
      "tone held one symbol, two tones per character, then two symbols of idle tone.\n";
  c.wrongArguments = "encode takes one TEXT and -o FILE.wav";
  c.run = [o](int&, char**) { return RunEncode(*o); };
  return c;
}

}  // namespace zerun::cli
