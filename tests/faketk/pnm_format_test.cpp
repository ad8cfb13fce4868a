// The photo format pnm where real Tk cannot show it: how many records each
// thread registers, and a channel that is a stream, which Tk cannot hand a
// format intact (it seeks the channel back after the match).
#include "pnm_format.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>

#include "fake_tk.h"

namespace {

// Loads the package's format into two interpreters of a new thread, as two
// interpreters that "package require lumbrel" there would.
void register_in_new_thread(faketk::FakeTk& tk) {
  std::thread([&tk] {
    Tcl_Interp* first = Tcl_CreateInterp();
    Tcl_Interp* second = Tcl_CreateInterp();
    tk.provide(first);
    tk.provide(second);
    EXPECT_EQ(lumbrel_register_pnm_format(first), TCL_OK);
    EXPECT_EQ(lumbrel_register_pnm_format(second), TCL_OK);
    EXPECT_EQ(lumbrel_register_pnm_format(first), TCL_OK);
    Tcl_DeleteInterp(first);
    Tcl_DeleteInterp(second);
    // Tcl keeps data for each thread until told that the thread ends.
    Tcl_FinalizeThread();
  }).join();
}

TEST(PnmFormat, RegistersOneRecordInEachThread) {
  faketk::FakeTk tk;
  register_in_new_thread(tk);
  ASSERT_EQ(tk.formats().size(), 1u);
  register_in_new_thread(tk);
  ASSERT_EQ(tk.formats().size(), 2u);
  const faketk::FakeTk::Format& record = tk.formats()[0];
  EXPECT_STREQ(record.name, "pnm");
  EXPECT_TRUE(record.fileMatchProc && record.stringMatchProc && record.fileReadProc &&
              record.stringReadProc);
}

class PnmStream : public ::testing::Test {
 protected:
  void SetUp() override {
    register_in_new_thread(tk_);
    ASSERT_EQ(tk_.formats().size(), 1u);
    interp_ = Tcl_CreateInterp();
    tk_.provide(interp_);
    tk_.add_photo("p", {}, Tk_PhotoImageBlock{});
  }
  void TearDown() override { Tcl_DeleteInterp(interp_); }

  // Reads the whole image that a writer thread feeds through a pipe.
  int read_stream(const std::string& bytes) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    std::thread writer([&bytes, fd = ends[1]] {
      for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      close(fd);
    });
    Tcl_Channel chan = Tcl_MakeFileChannel(
        reinterpret_cast<ClientData>(static_cast<std::intptr_t>(ends[0])), TCL_READABLE);
    Tcl_SetChannelOption(nullptr, chan, "-translation", "binary");
    const faketk::FakeTk::Format& f = tk_.formats()[0];
    const auto photo = reinterpret_cast<Tk_PhotoHandle>(tk_.find("p"));
#if TK_MAJOR_VERSION < 9
    const int code =
        f.fileReadProc(interp_, chan, "pipe", nullptr, photo, 0, 0, 1 << 20, 1 << 20, 0, 0);
#else
    const int code = f.fileReadProc(interp_, chan, "pipe", nullptr, nullptr, photo, 0, 0, 1 << 20,
                                    1 << 20, 0, 0, nullptr);
#endif
    Tcl_Close(nullptr, chan);
    writer.join();
    return code;
  }

  const std::vector<std::pair<int, int>>& expansions() { return tk_.find("p")->expansions; }
  int tallest_expansion() {
    int tallest = 0;
    for (const auto& [w, h] : expansions()) tallest = std::max(tallest, h);
    return tallest;
  }

  faketk::FakeTk tk_;
  Tcl_Interp* interp_ = nullptr;
};

// A stream cannot be measured: the photo grows as rows arrive, doubling,
// never to the header's claim.
TEST_F(PnmStream, ClaimOfAHugeImageGrowsThePhotoOnlyForTheRowsThatArrive) {
  const int width = 23000, rows_sent = 40;
  const std::string header = "P5\n23000 23000\n255\n";
  ASSERT_EQ(read_stream(header + std::string(static_cast<std::size_t>(width) * rows_sent, 'x')),
            TCL_ERROR);
  EXPECT_STREQ(Tcl_GetStringResult(interp_), "PNM file \"pipe\": too short or read error");
  EXPECT_GT(tallest_expansion(), 0);
  EXPECT_LE(tallest_expansion(), 2 * rows_sent);
}

TEST_F(PnmStream, WholeImageEndsInThePhotoOfItsSize) {
  // Samples of two bytes, converted in ten blocks of rows.
  std::string image = "P5\n300 2000\n65535\n";
  for (int i = 0; i < 300 * 2000 * 2; ++i) image += static_cast<char>(i * 7);
  ASSERT_EQ(read_stream(image), TCL_OK);
  ASSERT_FALSE(expansions().empty());
  EXPECT_EQ(expansions().back(), std::make_pair(300, 2000));
  // Doubling, so that Tk copies the photo a few times only.
  EXPECT_LE(expansions().size(), 5u);
}

}  // namespace
