// The bulk conversion of pixels in Tk's layout into file samples, which the
// write commands run over chunks of a row: every run length gives each
// pixel's samples and writes nothing past the run, even where the vector
// steps of the conversion end exactly at the end of the output.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "pxm_format.h"

namespace {

constexpr unsigned char kGuard = 0xA5;
constexpr std::size_t kGuardBytes = 16;

// Pixels whose red, green, blue and alpha bytes all differ.
std::vector<unsigned char> tk_pixels(std::size_t n) {
  std::vector<unsigned char> in(4 * n);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<unsigned char>(i * 37 % 251);
  return in;
}

template <class Format>
std::vector<unsigned char> expected_samples(const std::vector<unsigned char>& in) {
  std::vector<unsigned char> out;
  for (std::size_t p = 0; p < in.size(); p += 4) {
    if (Format::bytes_per_pixel() == 3)
      out.insert(out.end(), in.begin() + p, in.begin() + p + 3);
    else
      out.push_back(static_cast<unsigned char>((in[p] + in[p + 1] + in[p + 2]) / 3));
  }
  return out;
}

template <class Format>
void check_runs_up_to(std::size_t most) {
  for (std::size_t n = 1; n <= most; ++n) {
    SCOPED_TRACE(std::to_string(n) + " pixels");
    const std::vector<unsigned char> in = tk_pixels(n);
    const std::size_t bytes = n * Format::bytes_per_pixel();
    std::vector<unsigned char> out(bytes + kGuardBytes, kGuard);
    Format::convert_tk_pixels(in.data(), out.data(), n);
    EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + bytes),
              expected_samples<Format>(in));
    EXPECT_EQ(std::vector<unsigned char>(out.begin() + bytes, out.end()),
              std::vector<unsigned char>(kGuardBytes, kGuard));
  }
}

TEST(ConvertTkPixels, PpmRunsGiveTheirSamplesAndNothingPast) { check_runs_up_to<lumbrel::Ppm>(40); }

TEST(ConvertTkPixels, PgmRunsGiveTheirGreyLevelsAndNothingPast) {
  check_runs_up_to<lumbrel::Pgm>(40);
}

}  // namespace
