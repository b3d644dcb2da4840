// Standard output as taons-cli's output: "-" for exports, and every write to it checked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "CliRunner.h"
#include "core/ConfigFile.h"
#include "core/TextEncoding.h"
#include "figures/Scenes.h"

namespace {

// Runs taons-cli as a child process and checks its exit status, the bytes on standard output and
// the text on standard error. Each test saves a cluster configuration in its own temporary
// directory and passes the returned path on the command line. Cli takes a whole command line with
// redirections and pipes, while RunInto takes separate arguments and a descriptor the test has
// already spoiled. StdoutCommands supplies the command lines that the failed-write test repeats
// for each kind of broken output.
std::string SaveCluster(const TempDir& dir, const std::string& name = "c.dao") {
  SimState s;
  s.TaonCount = MaxTaons;
  BuildCluster(s, 5);
  s.DT = 0.001L;
  SaveConfiguration(s, dir.File(name));
  return dir.File(name);
}

// Runs taons-cli with args, its standard output on fd (closed when fd is -1); SIGPIPE ignored when
// asked, so a closed pipe is an error the program sees.
CliResult RunInto(const std::vector<std::string>& args, int fd, bool ignorePipe,
                  const TempDir& dir) {
  // Standard error goes to a file, not a pipe, so the child cannot block on it while the parent
  // sits in waitpid.
  const std::string errFile = dir.File("stderr.txt");
  const pid_t pid = ::fork();
  if (pid == 0) {
    // An ignored signal stays ignored across execv. Without this, writing to a pipe with no reader
    // would kill the child and r.exit would be -1.
    if (ignorePipe) ::signal(SIGPIPE, SIG_IGN);
    // Opened before standard output is closed: open returns the lowest free number, so afterwards
    // it would get 1 and standard output would be open again.
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
      ::close(STDOUT_FILENO);
    else
      ::dup2(fd, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    // The pointers borrow the strings in args, which live until execv replaces the process; execv
    // takes non-const char pointers, hence the casts.
    std::vector<char*> argv{const_cast<char*>(TAONS_CLI)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(TAONS_CLI, argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  CliResult r;
  // A child ended by a signal gives -1; 127 means that execv itself failed.
  r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = ReadBytes(errFile);
  return r;
}

// Prepares the files its commands need in dir and returns one argument list per command: exports
// to "-" and commands that print there anyway.
std::vector<std::vector<std::string>> StdoutCommands(const std::string& file, const TempDir& dir) {
  // Batch's summary: long runs still go on when its first line fails; they are stopped.
  std::vector<std::string> batch{"batch", "--steps",   "2000000",         "-j",
                                 "2",     "--out-dir", dir.File("batch"), dir.File("missing.dao")};
  // Ignoring a failed summary line would cost 4 x 2,000,000 steps for each of the three broken
  // outputs.
  for (int k = 1; k <= 4; ++k) batch.push_back(SaveCluster(dir, "b" + std::to_string(k) + ".dao"));
  // An archive for the commands that read one.
  const std::string archive = dir.File("run.h5");
  if (!FileExists(archive)) {
    // EXPECT, because ASSERT returns without a value and so cannot be used in a function that
    // returns a vector.
    EXPECT_EQ(Cli("run " + Quote(file) + " --steps 3 --archive " + Quote(archive), dir).exit, 0);
  }
  return {batch,
          {"batch", file, "--steps", "3", "--json", "--out-dir", dir.File("json")},
          {"seek", archive, "2", "--out", "-"},
          {"info", archive},
          {"info", "--json", archive},
          {"export", archive, "--csv", "-"},
          {"export", archive, "--xyz", "-"},
          {"--version"},
          {"run", "--help"},
          {"help", "seek"},
          {"run", file, "--steps", "3", "--out", "-"},
          {"list", file},
          {"dump", file},
          {"examples"},
          {"--help"},
          {"run", file, "--steps", "3", "--csv", "-"},
          {"plot", file, "--steps", "3", "--out", "-"}};
}

TEST(StandardOutput, FailedWritesAreReported) {
  TempDir dir;
  const std::string file = SaveCluster(dir);
  for (const auto& args : StdoutCommands(file, dir)) {
    // The fifth argument tells similar rows apart, as in "run --out" and "run --csv", or "batch 2"
    // and "batch --json".
    SCOPED_TRACE(args[0] + (args.size() > 4 ? " " + args[4] : ""));
    {
      // A full pipe that does not wait: the first write fails.
      int p[2];
      ASSERT_EQ(::pipe(p), 0);
      ::fcntl(p[1], F_SETFL, O_NONBLOCK);
      // Blocks of one 4 KiB page leave no gap at the end: a 64 KiB pipe takes 16 of them and the
      // 17th write returns -1.
      const std::string block(4096, 'x');
      while (::write(p[1], block.data(), block.size()) > 0) {
      }
      // The child's standard output shares the non-blocking flag through dup2. The read end stays
      // open until the child has ended, so the error is EAGAIN and not EPIPE.
      const CliResult r = RunInto(args, p[1], false, dir);
      ::close(p[0]);
      ::close(p[1]);
      EXPECT_EQ(r.exit, 1) << r.err;
      // Compared whole, so a second message or a repeated one fails too.
      EXPECT_EQ(r.err, "taons-cli: standard output: I/O error " + std::to_string(EAGAIN) + " (" +
                           std::strerror(EAGAIN) + ")\n");
    }
    {
      // A pipe nobody reads any more.
      int p[2];
      ASSERT_EQ(::pipe(p), 0);
      ::close(p[0]);
      // The read end is closed before the fork, so neither process holds it.
      const CliResult r = RunInto(args, p[1], true, dir);
      ::close(p[1]);
      EXPECT_EQ(r.exit, 1) << r.err;
      EXPECT_EQ(r.err, "taons-cli: standard output: I/O error " + std::to_string(EPIPE) + " (" +
                           std::strerror(EPIPE) + ")\n");
    }
    {
      // With descriptor 1 free, the next file a process opens can take that number. Expecting
      // EBADF also rules out output landing in such a file.
      const CliResult r = RunInto(args, -1, false, dir);
      EXPECT_EQ(r.exit, 1) << r.err;
      EXPECT_EQ(r.err, "taons-cli: standard output: I/O error " + std::to_string(EBADF) + " (" +
                           std::strerror(EBADF) + ")\n");
    }
  }
}

TEST(StandardOutput, DashWritesExportsThere) {
  TempDir dir;
  const std::string file = SaveCluster(dir);
  const CliResult csv = Cli("run " + Quote(file) + " --steps 4 --every 2 --csv -", dir);
  EXPECT_EQ(csv.exit, 0) << csv.err;
  const CliResult toFile =
      Cli("run " + Quote(file) + " --steps 4 --every 2 --csv " + Quote(dir.File("t.csv")), dir);
  EXPECT_EQ(toFile.exit, 0);
  EXPECT_EQ(csv.out, ReadBytes(dir.File("t.csv")));
  EXPECT_FALSE(FileExists(dir.File("-")));

  const CliResult svg = Cli("plot " + Quote(file) + " --steps 4 --out -", dir);
  EXPECT_EQ(svg.exit, 0) << svg.err;
  // rfind from position 0 is a prefix test: nothing may come before the XML declaration.
  EXPECT_EQ(svg.out.rfind("<?xml", 0), 0u);
  EXPECT_FALSE(FileExists(dir.File("-")));

  // run --out - writes the record there; "-" as FILE reads one from standard input.
  WriteBytes(dir.File("empty"), "");
  // Not empty, but too short for a whole record.
  WriteBytes(dir.File("short"), std::string(1647, 'x'));
  const CliResult record = Cli("run " + Quote(file) + " --steps 4 --out -", dir);
  EXPECT_EQ(record.exit, 0) << record.err;
  ASSERT_EQ(Cli("run " + Quote(file) + " --steps 4 --out " + Quote(dir.File("r.dao")), dir).exit,
            0);
  EXPECT_EQ(record.out, ReadBytes(dir.File("r.dao")));
  EXPECT_FALSE(FileExists(dir.File("-")));
  for (const std::string command : {"list", "dump"}) {
    const CliResult piped = Cli(command + " - < " + Quote(file), dir);
    EXPECT_EQ(piped.exit, 0) << piped.err;
    EXPECT_EQ(piped.out, Cli(command + " " + Quote(file), dir).out) << command;
  }
  const CliResult chained = Cli("run " + Quote(file) + " --steps 2 --out - | " + Quote(TAONS_CLI) +
                                    " run - --steps 2 --out -",
                                dir);
  EXPECT_EQ(chained.exit, 0) << chained.err;
  // 2 + 2 steps through a pipe equal 4 in one run, byte for byte, so the record carries all that
  // the continued run needs.
  EXPECT_EQ(chained.out, record.out);
  // Exit 1 is for input that fails while being read, 2 for a command line refused before running.
  // err holds only the start of the message.
  const struct {
    std::string args;
    int exit;
    std::string err;
  } refused[] = {
      {"dump - < " + Quote(dir.File("short")), 1,
       "taons-cli: standard input: Read beyond end of file\n"},
      {"list - < " + Quote(dir.File("empty")), 1,
       "taons-cli: standard input: Read beyond end of file\n"},
      {"run - --steps 1 <&-", 1, "taons-cli: standard input: Bad file descriptor\n"},
      {"run " + Quote(file) + " --steps 1 --out - --csv -", 2,
       "taons-cli: --out - and --csv - would both write to standard output (see taons-cli "
       "--help)\n"},
      {"batch - --steps 1", 2, "taons-cli: batch reads files by name"},
  };
  for (const auto& c : refused) {
    const CliResult r = Cli(c.args, dir);
    EXPECT_EQ(r.exit, c.exit) << c.args;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << c.args << " -> " << r.err;
    EXPECT_EQ(r.out, "") << c.args;
  }
  EXPECT_FALSE(FileExists(dir.File("-")));
}

// Outputs never replace the input or each other; the run's own result may replace its input.
TEST(StandardOutput, SameFileRefusals) {
  TempDir dir;
  const std::string file = SaveCluster(dir);
  const std::string before = ReadBytes(file);
  ASSERT_EQ(::symlink(file.c_str(), dir.File("alias.dao").c_str()), 0);
  // The .svg name gets past plot's check of the ending, so the refusal is about the file being the
  // input.
  ASSERT_EQ(::symlink(file.c_str(), dir.File("alias.svg").c_str()), 0);
  ASSERT_EQ(::link(file.c_str(), dir.File("hard.csv").c_str()), 0);
  const std::string in = Quote(file);
  // Links reach the input under names that differ as text. n.csv does not exist yet, so there the
  // two spellings must be matched without a file to look at.
  const struct {
    std::string args;
    const char* message;
  } cases[] = {
      {"run " + in + " --steps 2 --csv " + in, "is the input FILE"},
      {"run " + in + " --steps 2 --csv " + Quote(dir.File("alias.dao")), "is the input FILE"},
      {"run " + in + " --steps 2 --csv " + Quote(dir.File("hard.csv")), "is the input FILE"},
      {"plot " + in + " --steps 2 --out " + Quote(dir.File("alias.svg")), "is the input FILE"},
      {"run " + in + " --steps 2 --out " + Quote(dir.File("n.csv")) + " --csv " +
           Quote(dir.File("./n.csv")),
       "name the same file"},
      {"plot " + in + " --steps 2 --out " + Quote(dir.File("p.SVGX")), "ending in .svg"},
  };
  for (const auto& c : cases) {
    const CliResult r = Cli(c.args, dir);
    EXPECT_EQ(r.exit, 2) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The first line end is the last character, so the message is one line. Empty text would pass
    // here too, but the check above excludes it.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
  // Must come before the run below, which replaces the file.
  EXPECT_EQ(ReadBytes(file), before);
  EXPECT_FALSE(FileExists(dir.File("n.csv")));
  // Saving the result over the input is what --out is for.
  EXPECT_EQ(Cli("run " + in + " --steps 2 --out " + in, dir).exit, 0);
  EXPECT_NE(ReadBytes(file), before);
}

TEST(StandardOutput, SvgTitleIsValidUtf8) {
  TempDir dir;
  const std::string name =
      "bad\xff\xfe-\xd0\x96-\xe2\x82.dao";  // broken bytes around a Ж, one U+FFFD each
  const std::string file = SaveCluster(dir, name);
  const CliResult r = Cli("plot " + Quote(file) + " --steps 2 --out -", dir);
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_TRUE(IsValidUtf8(r.out));
  // The two bytes E2 82 begin a three-byte character that the dot cuts short; they become two
  // replacement marks, not one, and the valid letter stays.
  EXPECT_NE(r.out.find("bad\xEF\xBF\xBD\xEF\xBF\xBD-\xD0\x96-\xEF\xBF\xBD\xEF\xBF\xBD.dao"),
            std::string::npos)
      << r.out.substr(0, 300);
}

}  // namespace
