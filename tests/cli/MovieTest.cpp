// taons-cli movie: frames, their pixels, and no file from a recording that fails or is killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "CliRunner.h"
#include "core/ConfigFile.h"
#include "core/Law.h"
#include "display/MovieFrame.h"
#include "display/Trails.h"

namespace {

// Built from the source folder given at compile time, so the tests do not depend on the directory
// they are started in.
const std::string Planet = std::string(TAONS_SOURCE_DIR) + "/examples/planet.dao";

// The frames of a movie decoded by ffmpeg, three bytes a pixel each.
std::vector<std::string> Decode(const std::string& movie, const TempDir& dir, int w, int h) {
  // The same raw file serves every movie of a test, and -y in the command lets ffmpeg overwrite
  // it.
  const std::string raw = dir.File("frames.rgb");
  const std::string command =
      "ffmpeg -v error -y -i " + Quote(movie) + " -f rawvideo -pix_fmt rgb24 " + Quote(raw);
  // ASSERT would not compile here, as it returns without a value. If ffmpeg fails, the caller's
  // check of the frame count stops the test.
  EXPECT_EQ(std::system(command.c_str()), 0);
  const std::string bytes = ReadBytes(raw);
  const std::size_t frame = static_cast<std::size_t>(w) * h * 3;
  std::vector<std::string> frames;
  // An incomplete frame at the end is dropped. A frame of 596 x 200 takes 357600 bytes.
  for (std::size_t at = 0; at + frame <= bytes.size(); at += frame)
    frames.push_back(bytes.substr(at, frame));
  return frames;
}

// The frame the view draws at `steps` steps, in this process.
std::string ExpectedFrame(long long steps, bool trails, bool arrows, bool numbers) {
  SimState s;
  ApplyStartupDefaults(s);
  EXPECT_TRUE(LoadConfiguration(s, Planet).opened);
  s.ImageMode = false;
  ViewState v;
  ApplyViewStartupDefaults(v);
  UpdateCentre(v, 596, 200);
  TrailStore store;
  store.On = trails;
  MovieFrame frame(596, 200);
  // Drawn before the first step, so that a call with 0 steps returns the starting picture.
  frame.Draw(v, s, &store, numbers, arrows);
  for (long long k = 1; k <= steps; ++k) {
    RunStep(s);
    store.Record(s);
    // Only the last step is drawn in full. The steps before it are traced, because the trails must
    // contain every step and not just those that became frames.
    if (k == steps)
      frame.Draw(v, s, &store, numbers, arrows);
    else
      frame.Trace(v, s, &store);
  }
  return frame.Rgb24();
}

TEST(Movie, FramesAreTheViewsPicturesAtEveryKSteps) {
  TempDir dir;
  // 300 is not a multiple of 7, so the first case also covers a last frame that comes after a
  // shorter interval.
  const struct {
    const char* name;
    long long steps, every;
    bool lossless;
  } cases[] = {{"run.gif", 300, 7, true}, {"run.webm", 40, 10, false}, {"run.mp4", 45, 10, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.File(c.name);
    const CliResult r =
        Cli("movie " + Quote(Planet) + " --steps " + std::to_string(c.steps) + " --every " +
                std::to_string(c.every) + " --trails --arrows --numbers --out " + Quote(out),
            dir);
    ASSERT_EQ(r.exit, 0) << r.err;
    const auto frames = Decode(out, dir, 596, 200);
    // The steps are divided by the interval and rounded up, plus the starting frame: (300 + 6) / 7
    // + 1 = 44 for the GIF, 5 for the WebM file and 6 for the MP4 file.
    ASSERT_EQ(static_cast<long long>(frames.size()), (c.steps + c.every - 1) / c.every + 1);
    if (!c.lossless) continue;  // the 4:2:0 codecs change colours
    // Comparing inside EXPECT_TRUE keeps a failure from printing whole frames of binary data.
    EXPECT_TRUE(frames.front() == ExpectedFrame(0, true, true, true));
    EXPECT_TRUE(frames.back() == ExpectedFrame(c.steps, true, true, true));
  }
}

TEST(Movie, ErrorsLeaveNoFile) {
  TempDir dir;
  const std::string out = dir.File("run.mp4");
  // Counts everything in the folder except the captured standard error, so a leftover temporary
  // file under any name is noticed.
  auto only = [&] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      n += e.path().filename() != "stderr.txt";
    return n;
  };
  // No ffmpeg on PATH: said clearly.
  CliResult r = RunProgram(TAONS_CLI, "movie " + Quote(Planet) + " --steps 5 --out " + Quote(out),
                           dir, "PATH=" + Quote(dir.File("nothing")) + " ");
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.err.find("ffmpeg was not found on PATH"), std::string::npos) << r.err;
  // An ffmpeg that fails.
  const std::string bin = dir.File("bin");
  std::filesystem::create_directory(bin);
  WriteBytes(bin + "/ffmpeg", "#!/bin/sh\ncat >/dev/null\nexit 3\n");
  // Without the execute permission the shell script could not be started as ffmpeg.
  std::filesystem::permissions(bin + "/ffmpeg", std::filesystem::perms::owner_all);
  r = RunProgram(TAONS_CLI, "movie " + Quote(Planet) + " --steps 5 --out " + Quote(out), dir,
                 "PATH=" + Quote(bin) + ":/usr/bin:/bin ");
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.err.find("ffmpeg could not make the movie"), std::string::npos) << r.err;
  // Not a movie name.
  r = Cli("movie " + Quote(Planet) + " --steps 5 --out " + Quote(dir.File("run.avi")), dir);
  EXPECT_EQ(r.exit, 2);
  EXPECT_EQ(only(), 1);  // the fake ffmpeg's folder, nothing else

  // Killed during a long recording: nothing at the name, nothing beside it.
  const pid_t child = fork();
  if (child == 0) {
    execl(TAONS_CLI, TAONS_CLI, "movie", Planet.c_str(), "--steps", "100000000", "--trails",
          "--out", out.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Long enough for the recording to be under way, and far too short for a hundred million steps.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  // SIGKILL cannot be caught, so the program gets no chance to tidy up. The name must stay free
  // without any cleaning code being run.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  // Shows that the program was still running when the signal came and had not ended by itself.
  EXPECT_TRUE(WIFSIGNALED(status));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // ffmpeg sees the end
  EXPECT_FALSE(FileExists(out));
  EXPECT_EQ(only(), 1);
}

}  // namespace
