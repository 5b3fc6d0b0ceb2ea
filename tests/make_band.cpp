// make_band: writes a WAV file of a band with several signals of the mode, a
// carrier or two and white Gaussian noise, from a table on standard input
// (the table of band_audio.h). The tests and the band benchmark use it to
// make bands whose every signal, frequency, speed and SNR is known.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "band_audio.h"
#include "io/wav_file.h"

using namespace zerun;

int main(int argc, char** argv) {
  auto fail = [](const std::string& why) {
    std::fprintf(stderr, "make_band: %s\n", why.c_str());
    return 2;
  };
  if (argc != 2) return fail("usage: make_band OUT.wav < table");
  const std::string table(std::istreambuf_iterator<char>(std::cin), {});
  const test::BandAudio band = test::MakeBandAudio(table);
  if (!band.error.empty()) return fail(band.error);
  WavWriter w;
  w.SetFileName(argv[1]);
  if (!w.WavOpenWrite() ||
      !w.WavWriteBlock(band.samples.data(), static_cast<int>(band.samples.size() * 2)) ||
      !w.WavClose())
    return fail(std::string("cannot write ") + argv[1]);
  if (band.clipped)
    std::fprintf(stderr, "make_band: %llu samples clipped\n",
                 static_cast<unsigned long long>(band.clipped));
  return 0;
}
