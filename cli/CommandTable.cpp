// The table of taons-cli's commands: main dispatches through it, --help and COMMAND --help print
// its usage texts, and the bash completion reads the commands from --help.
#include "cli/Commands.h"

// Keeps the name, function and usage text of the commands in one vector and finds a command by its
// name. CliCommands hands out that vector by const reference; FindCliCommand walks it and returns
// a pointer to the matching entry, or null. Both work on the same vector, which is built at the
// first call and not changed afterwards, so neither needs a set-up call and the pointers handed
// out stay good. Adding an entry is enough to make a command findable, provided its function is
// declared in Commands.h.
const std::vector<CliCommand>& CliCommands() {
  // Being a local static, the vector is built when the function is first entered, which C++
  // guarantees to happen once even with several threads. An entry's values follow the member order
  // of CliCommand. Name and usage are both plain strings, so exchanging them would still compile.
  // The literals of a usage text join into one string: a line without its own \n would run into
  // the next. Defaults named in the texts are typed by hand: movie's 25 frames a second is the
  // starting value of fps in MovieCommand, and plot's 2000 points is DefaultPathPoints, so change
  // both places together.
  static const std::vector<CliCommand> table = {
      {"run", RunCommand,
       "  taons-cli run FILE --steps N [--out OUT] [--literal] [--threads T] [-q]\n"
       "                [--csv TRAJECTORY.csv] [--observables OBS.csv]\n"
       "                [--archive RUN.h5 [--resume] [--author NAME]] [--every K]\n"
       "      Loads FILE as the Open command does (its DT, Ann, destruction switch and\n"
       "      taons), runs N steps and, with --out, saves the result to OUT. --literal\n"
       "      uses the reference step (three force sums per taon). --threads shares\n"
       "      each step's pair terms among T threads, with the same results (default:\n"
       "      the CPUs it may use, at most 8; 1 steps on one thread). --csv writes the\n"
       "      trajectory: the line \"step,taon,x,y,z,ux,uy,uz\", then one line per\n"
       "      present taon at step 0, every K steps (default 1) and the last step, with\n"
       "      17 significant digits and '.' as the decimal separator. --observables\n"
       "      writes the line \"step,time,kinetic_energy,potential_energy,total_energy,\n"
       "      momentum_x,momentum_y,momentum_z,center_x,center_y,center_z\", then one\n"
       "      line at the same steps, in the same way. Prints the steps\n"
       "      done and steps per second to stderr, with a progress bar on a terminal for\n"
       "      long runs; -q (--quiet) prints only errors. A floating-point error prints\n"
       "      \"taons-cli: FILE: step K: <message>\", writes no file and exits with 3.\n"
       "      The trajectory streams into its file as the run goes. \"-\" as FILE reads\n"
       "      the record from standard input; \"--out -\" and \"--csv -\" write to\n"
       "      standard output (one of them). --archive writes the run as an H5MD 1.1\n"
       "      file: positions, velocities, present taons and the exact record at step\n"
       "      0, every K steps and the last step. It streams into RUN.h5.partial as the\n"
       "      run goes (readable while it grows) and replaces RUN.h5 when the run ends.\n"
       "      SIGINT, SIGTERM, SIGHUP or SIGUSR1 stop the run between steps with the\n"
       "      archive so far kept (exit 128 + the signal); --resume goes on from the\n"
       "      archive in progress of a stopped or killed run, with the same results as\n"
       "      a run never stopped, and starts afresh when there is none. --author names\n"
       "      the archive's author (default: the user's full name).\n"},
      {"seek", SeekCommand,
       "  taons-cli seek RUN.h5 STEP --out STATE\n"
       "      Restores the state of an archived run at STEP exactly, from the nearest\n"
       "      frame at or before it and the run's own steps, and saves it as the\n"
       "      configuration file STATE (\"--out -\": standard output). An archive of\n"
       "      another program or a damaged one is an error (exit 1); a replay longer\n"
       "      than a second shows its progress on a terminal.\n"},
      {"info", InfoCommand,
       "  taons-cli info RUN.h5 [--json]\n"
       "      Prints what an archive holds: its frames, first and last step, interval,\n"
       "      slots, the taons present at its first and last frame, dt, the program\n"
       "      that made it and its author; with --json one JSON object with the members\n"
       "      archive, frames, first_step, last_step, every, slots, present_first,\n"
       "      present_last, dt, creator, creator_version and author.\n"},
      {"export", ExportCommand,
       "  taons-cli export RUN.h5 --csv OUT.csv | --xyz OUT.xyz\n"
       "      Writes every frame of an archive as the CSV trajectory run --csv writes,\n"
       "      or as extended XYZ (species X, pos, vel and the taon's number as id; the\n"
       "      present taons only), which ASE, OVITO and VMD read. \"-\" writes to\n"
       "      standard output.\n"},
      {"batch", BatchCommand,
       "  taons-cli batch FILE... --steps N [-j JOBS] [--out-dir DIR] [-q] [--json]\n"
       "      Runs N steps of every FILE, each on its own as run does, JOBS files at a\n"
       "      time (-j or --jobs; default: one per CPU it may use). Each result is saved as\n"
       "      DIR/NAME with --out-dir (the folder and its parents are made when\n"
       "      missing), else beside its input as NAME-result.EXT. Prints one line per\n"
       "      FILE, in their order, with four tab-separated fields: the FILE, the steps\n"
       "      done, the step that failed (empty when none did) and the error (empty when\n"
       "      none); with --json one JSON object a line instead, with the members file,\n"
       "      result, steps_done, failed_step and error (null when there is none). A\n"
       "      failing file writes nothing, is also named on stderr and the others go on.\n"
       "      A progress bar shows on a terminal unless -q (--quiet) is given. Exits\n"
       "      with 1 when a file could not be read or written, else 3 when a step\n"
       "      failed, else 0.\n"},
      {"plot", PlotCommand,
       "  taons-cli plot FILE --steps N --out PICTURE.svg [--every K] [--teta A]\n"
       "                [--psi A] [--phi A] [--scale S] [--width W] [--height H]\n"
       "      Runs N steps and draws the path of every taon as the program's view\n"
       "      projects it: one colour per taon on black, its number at the end of its\n"
       "      path. The view angles A are in radians (default 0); S is pixels per two\n"
       "      length units (default 120); the picture is W x H pixels (default 596 x\n"
       "      200) with the origin at its centre. The paths take a point every K steps\n"
       "      (default: about 2000 points a path). \"--out -\" writes the picture to\n"
       "      standard output.\n"},
      {"movie", MovieCommand,
       "  taons-cli movie FILE --steps N --out RUN.webm|RUN.mp4|RUN.gif [--every K]\n"
       "                 [--fps F] [--trails] [--numbers] [--arrows] [--follow T|mean]\n"
       "                 [--teta A] [--psi A] [--phi A] [--scale S] [--width W] [--height H]\n"
       "                 [--shift-x DX] [--shift-y DY]\n"
       "      Runs N steps and records the view as a movie: a frame at the start and\n"
       "      every K steps (default 1) and at the last step, ceil(N/K)+1 frames at F a\n"
       "      second (default 25), drawn as the program's view draws them, with the\n"
       "      trails, numbers and velocity arrows when asked for, following taon T or\n"
       "      the mean of the present taons. The view options are plot's; DX and DY\n"
       "      shift the picture by pixels, as the window's shift buttons do. ffmpeg, found\n"
       "      on PATH, makes the movie; a failed or killed recording leaves no file.\n"},
      {"list", ListCommand,
       "  taons-cli list FILE [--velocities] [--separator C]\n"
       "      Prints the listing grid: the header row, then rows 1 to 20, six\n"
       "      tab-separated cells each. The decimal separator defaults to the locale's.\n"},
      {"dump", DumpCommand,
       "  taons-cli dump FILE\n"
       "      Prints every field of the record, one per line:\n"
       "        NAME raw=SSSS:MMMMMMMMMMMMMMMM hex=<exact value> text=<as listed>\n"
       "      (SSSS sign and exponent, M the significand, both hexadecimal) for extended\n"
       "      values, and NAME byte=HH for flags and reserved bytes.\n"},
      {"examples", ExamplesCommand,
       "  taons-cli examples\n"
       "      Prints the path of every example configuration shipped with the program\n"
       "      and the first line of its comment, separated by a tab.\n"},
  };
  // A reference is enough, since the vector lives until the program ends. It is const, so no
  // caller can add an entry; growth could move the entries and leave pointers from FindCliCommand
  // dangling. The entries themselves hold only pointers to literals and functions, so there is
  // nothing in them to free.
  return table;
}

// The name must match exactly, in full and in case: "ru", "Run" and the empty string all give
// null. The result points into the table, so the caller must not delete it and has to test it for
// null before calling run or reading usage.
const CliCommand* FindCliCommand(const std::string& name) {
  // The loop variable has to be a reference: with a copy, the address returned would be that of a
  // local gone by the time the caller reads it. Because name is a std::string, == compares the
  // characters and not the addresses of the two strings. The search goes from the top, so "plot"
  // is found at the sixth comparison, after run, seek, info, export and batch. If two entries
  // shared a name, the later one would never be found.
  for (const CliCommand& command : CliCommands())
    if (name == command.name) return &command;
  // An unknown name is an ordinary answer here, not an exception, so the caller chooses what to
  // print. Options are not in the table either: looking up "--help" ends here too.
  return nullptr;
}
