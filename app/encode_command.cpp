// zerun encode TEXT -o FILE.wav [options]: writes the audio that the
// transmitter sends on audio out for TEXT, as 16-bit mono 11025 Hz WAV.
#include <cctype>
#include <cstdio>

#include "app/cli_args.h"
#include "app/commands.h"
#include "core/speed_params.h"
#include "io/wav_file.h"
#include "tx/tone_encoder.h"
#include "tx/tone_freq.h"

namespace zerun::cli {
namespace {

const char kEncodeHelp[] =
    "usage: zerun encode TEXT -o FILE.wav [options]\n"
    "Writes the signal of TEXT as the transmitter sends it on audio out: the start\n"
    "tone held one symbol, two tones per character, then two symbols of idle tone.\n"
    "options:\n"
    "  -o, --output FILE.wav      the file to write (required)\n"
    "  --speed slow|normal|fast   speed (default normal)\n"
    "  --turbo                    Turbo Mode (tones of half a symbol)\n"
    "  --lsb                      lower sideband: tone steps count downwards\n"
    "  --center HZ                centre of the tone set, 50 to 5000 (default 800)\n"
    "  --shift-mult F             tone spacing factor (default 1)\n"
    "  --amplitude A              peak amplitude as a fraction of full scale, 0 to 1\n"
    "                             (default 0.5; with --snr, the largest that leaves room\n"
    "                             for the noise, so nothing is clipped)\n"
    "  --offset HZ                added to every tone (a mistuned transmitter)\n"
    "  --drift HZ                 the tones move by HZ per minute from the start\n"
    "                             (a drifting transmitter)\n"
    "  --snr DB                   add white Gaussian noise, SNR measured in 2500 Hz\n"
    "  --seed N                   seed of the noise (default 1)\n";

// True for a name ending in ".wav" (any case) or with no extension at all.
bool HasWavExtensionOrNone(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return true;
  std::string ext = path.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".wav";
}

}  // namespace

int EncodeCommand(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    std::fputs(kEncodeHelp, stdout);
    return 0;
  }
  // "-o" is the one short option; it is rewritten to its long form.
  std::vector<char*> av(argv, argv + argc);
  static char kOutput[] = "--output";
  for (auto& a : av) {
    if (std::string(a) == "-o") a = kOutput;
  }
  Args args(
      {"output", "speed", "center", "shift-mult", "amplitude", "offset", "drift", "snr", "seed"},
      {"turbo", "lsb"});
  std::string error;
  if (!args.Parse(argc, av.data(), 2, &error) || args.Positional().size() != 1 ||
      !args.Value("output")) {
    if (error.empty()) error = "encode takes one TEXT and -o FILE.wav";
    std::fprintf(stderr, "zerun: %s\n%s", error.c_str(), kEncodeHelp);
    return 2;
  }

  AudioOptions opt;
  double v;
  if (auto s = args.Value("speed"); s && !ParseSpeed(*s, &opt.speedSel, &error)) goto bad;
  opt.turbo = args.Has("turbo");
  if (auto s = args.Value("center")) {
    if (!ParseDouble("center", *s, 50, 5000, &v, &error)) goto bad;
    opt.centerHz = static_cast<float>(v);
  }
  if (auto s = args.Value("shift-mult")) {
    if (!ParseDouble("shift-mult", *s, 1e-6, 1e6, &v, &error)) goto bad;
    opt.shiftMult = static_cast<float>(v);
  }
  if (auto s = args.Value("offset")) {
    if (!ParseDouble("offset", *s, -5000, 5000, &v, &error)) goto bad;
    opt.offsetHz = v;
  }
  if (auto s = args.Value("drift")) {
    if (!ParseDouble("drift", *s, -1000, 1000, &v, &error)) goto bad;
    opt.driftHzPerMin = v;
  }
  if (auto s = args.Value("snr")) {
    if (!ParseDouble("snr", *s, -100, 100, &v, &error)) goto bad;
    opt.snrDb = v;
    opt.amplitude = AmplitudeForSnr(v);
  }
  if (auto s = args.Value("amplitude")) {
    if (!ParseDouble("amplitude", *s, 0, 1, &v, &error) || v <= 0) {
      if (error.empty()) error = "--amplitude: must be above 0";
      goto bad;
    }
    opt.amplitude = v;
  }
  if (auto s = args.Value("seed")) {
    if (!ParseDouble("seed", *s, 0, 1e15, &v, &error)) goto bad;
    opt.seed = static_cast<uint64_t>(v);
  }
  {
    auto sendable = TransmitText(args.Positional()[0], &error);
    if (!sendable) goto bad;
    const std::string out = *args.Value("output");
    if (!HasWavExtensionOrNone(out)) {
      error = "encode writes WAV files only: name the output FILE.wav";
      goto bad;
    }
    const std::vector<int> tones = ToneSequence(*sendable, args.Has("lsb"), 2);

    // Every tone, at the start and at the end of a drift, must be an audio
    // frequency the sound card can carry.
    const SpeedParams speed = Derive(opt.speedSel, opt.turbo);
    const float bin = speed.binWidthHz;
    const double minutes = speed.txIntervalMs * static_cast<double>(tones.size()) / 60000.0;
    for (double moved : {0.0, opt.driftHzPerMin * minutes}) {
      for (int t : {0, 16}) {
        const double hz = ToneAudioHz(t, bin, opt.centerHz, opt.shiftMult) + opt.offsetHz + moved;
        if (hz <= 0 || hz >= kSampleRate / 2.0) {
          char buf[160];
          std::snprintf(buf, sizeof buf, "tone %d would be at %.3f Hz, outside 0 to 5512.5 Hz", t,
                        hz);
          error = buf;
          goto bad;
        }
      }
    }
    const AudioResult audio = SynthesizeTones(tones, opt);

    WavWriter writer;
    writer.SetFileName(out);
    if (!writer.WavOpenWrite()) {
      std::fprintf(stderr, "zerun: Unable to open %s for writing\n", out.c_str());
      return 1;
    }
    constexpr size_t kChunk = 1 << 16;
    for (size_t i = 0; i < audio.samples.size(); i += kChunk) {
      const size_t n = std::min(kChunk, audio.samples.size() - i);
      if (!writer.WavWriteBlock(audio.samples.data() + i, static_cast<int>(n * 2))) {
        writer.WavClose();
        std::fprintf(stderr, "zerun: error while writing %s (disk full?)\n", out.c_str());
        return 1;
      }
    }
    if (!writer.WavClose()) {
      std::fprintf(stderr, "zerun: error while finishing %s\n", out.c_str());
      return 1;
    }
    if (audio.clipped > 0) {
      std::fprintf(stderr, "zerun: warning: %llu samples were clipped; lower --amplitude\n",
                   static_cast<unsigned long long>(audio.clipped));
    }
    static const char* const kSpeeds[] = {"Slow", "Normal", "Fast"};
    std::fprintf(stderr, "zerun: wrote %s: %.1f s, %zu tones of %d ms (%s%s, %zu characters%s)\n",
                 out.c_str(), audio.samples.size() / static_cast<double>(kSampleRate), tones.size(),
                 Derive(opt.speedSel, opt.turbo).txIntervalMs, kSpeeds[opt.speedSel],
                 opt.turbo ? " Turbo" : "", sendable->size(),
                 sendable->empty() ? ": idle tone only" : "");
    return 0;
  }
bad:
  std::fprintf(stderr, "zerun: %s\n", error.c_str());
  return 2;
}

}  // namespace zerun::cli
