#include "python/Simulation.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "archive/Archive.h"
#include "core/ConfigFile.h"
#include "core/Errors.h"
#include "core/Law.h"
#include "core/ParallelStep.h"
#include "core/SafeFile.h"
#include "figures/Figures.h"
#include "python/FpEnvironment.h"

// The three axes of a position or velocity lie equally far apart, so one strided view holds them.
static_assert(offsetof(TaonTable, Y) - offsetof(TaonTable, X) ==
              offsetof(TaonTable, Z) - offsetof(TaonTable, Y));
static_assert(offsetof(TaonTable, Uy) - offsetof(TaonTable, Ux) ==
              offsetof(TaonTable, Uz) - offsetof(TaonTable, Uy));
static_assert(offsetof(TaonTable, YShown) - offsetof(TaonTable, XShown) ==
              offsetof(TaonTable, ZShown) - offsetof(TaonTable, YShown));

namespace {

// "name is not a number", with the row (and column) of a view when given.
std::string NotANumber(const char* name, int row = -1, int column = -1) {
  std::string text = name;
  if (row >= 0) {
    text.append("[").append(std::to_string(row));
    if (column >= 0) text.append(", ").append(std::to_string(column));
    text.append("]");
  }
  return text.append(" is not a number");
}

// The first value the step reads that is a quiet not-a-number, "" when there is none.
std::string QuietNanRead(const SimState& s) {
  int slot = 0, axis = -1;
  const char* name = ::QuietNanRead(s, slot, axis);
  if (name == nullptr) return {};
  return NotANumber(name, slot - 1, axis);
}

// Deletes the archive writer inside its guard: closing it is HDF5 work too, also when an error
// or Ctrl+C ends the run.
struct GuardedDelete {
  Hdf5Guard guard;
  void operator()(ArchiveWriter* writer) const {
    if (guard)
      guard([&] { delete writer; });
    else
      delete writer;
  }
};

}  // namespace

Simulation::Simulation() {
  ApplyStartupDefaults(state_);
  ApplyStartupRunParameters(state_);
  state_.ImageMode = false;
}

Simulation::Simulation(const Simulation& other) : state_(other.state_), step_(other.step_) {}

Simulation Simulation::FromFile(const std::string& path) {
  Simulation sim;
  const OpenResult opened = ReadConfigRecord(sim.state_, path);
  if (!opened.opened) throw IoError(opened.code).WithCause(opened.cause);
  ApplyConfigRecord(sim.state_);
  return sim;
}

Simulation Simulation::FromRecord(const std::string& bytes) {
  if (bytes.size() != ConfigRecordSize)
    throw std::invalid_argument("a configuration record is " + std::to_string(ConfigRecordSize) +
                                " bytes, not " + std::to_string(bytes.size()));
  Simulation sim;
  std::memcpy(sim.state_.ConfigRecord.data(), bytes.data(), ConfigRecordSize);
  ApplyConfigRecord(sim.state_);
  return sim;
}

Simulation Simulation::Figure(const std::string& name) {
  Simulation sim;
  if (name == "spiral") {
    sim.state_.ImageMode = true;
    sim.state_.FigureKind = 1;
  } else if (name != "square") {
    throw std::invalid_argument("no figure named '" + name + "': there are 'spiral' and 'square'");
  }
  BuildFigure(sim.state_);
  return sim;
}

Simulation Simulation::FromFrame(const HistoryBase& base, const RunHistory::Snapshot& frame,
                                 bool first, long long step, int threads,
                                 const std::function<bool(long long)>& progress) {
  Simulation sim;
  SimState& s = sim.state_;
  SetStepThreads(threads > 0 ? threads : DefaultStepThreads());
  DefaultFpEnvironment fp;
  RestoreFrame(s, base, frame.record, first);
  // The run's own step, as SeekArchive replays it: the same states, serial or parallel.
  for (long long k = frame.step + 1; k <= step; ++k) {
    s.StepCount = static_cast<int>(k - 1);
    try {
      RunStep(s);
    } catch (const FloatError& e) {
      throw StepsFailure{k, e.what(), {}};
    }
    if (progress && !progress(k)) throw SeekCancelled{k};
  }
  s.StepCount = static_cast<int>(step);
  sim.step_ = step;
  return sim;
}

void Simulation::FollowFileFields() {
  SimState& s = state_;
  for (int i = 1; i <= MaxTaons; ++i) {
    std::memcpy(&s.XNext[i], &s.X[i], sizeof(Extended));
    std::memcpy(&s.YNext[i], &s.Y[i], sizeof(Extended));
    std::memcpy(&s.ZNext[i], &s.Z[i], sizeof(Extended));
    std::memcpy(&s.UxNext[i], &s.Ux[i], sizeof(Extended));
    std::memcpy(&s.UyNext[i], &s.Uy[i], sizeof(Extended));
    std::memcpy(&s.UzNext[i], &s.Uz[i], sizeof(Extended));
    if (s.ImageMode) continue;  // a figure's shown points are its own
    std::memcpy(&s.XShown[i], &s.X[i], sizeof(Extended));
    std::memcpy(&s.YShown[i], &s.Y[i], sizeof(Extended));
    std::memcpy(&s.ZShown[i], &s.Z[i], sizeof(Extended));
  }
}

std::string Simulation::Record() {
  FillConfigRecord(state_);
  return std::string(reinterpret_cast<const char*>(state_.ConfigRecord.data()), ConfigRecordSize);
}

void Simulation::Save(const std::string& path) {
  // taons-cli run --out writes into a FIFO or device as Unix tools do; so does the module.
  SaveConfiguration(state_, path, OtherFiles::WriteInto);
}

std::optional<StepsFailure> Simulation::Steps(long long n, int threads,
                                              void (*checkInterrupt)(void*), void* context,
                                              const StepsArchive* archive) {
  if (state_.ImageMode)
    throw std::domain_error("the spiral is a figure to look at, not a configuration to run");
  SimState& s = state_;
  // A quiet not-a-number is an invalid operation that the step's arithmetic passes on without a
  // flag; the destruction test's comparisons would flag it in step 1, and without them the run
  // would end as if it went well. So it fails step 1 either way, before anything is written.
  if (const std::string value = n > 0 ? QuietNanRead(s) : std::string(); !value.empty())
    return StepsFailure{step_ + 1, FloatError::MessageOf(FloatError::Kind::InvalidOperation),
                        value};
  // A long run must not end in an archive that cannot be put in place.
  if (archive) CheckSaveTarget(archive->path, OtherFiles::Refuse);
  FollowFileFields();
  SetStepThreads(threads > 0 ? threads : DefaultStepThreads());
  DefaultFpEnvironment fp;
  // The first frame is the state as it stands, at the step it has reached. The frames are
  // written on this thread, inside the guard, so that no HDF5 call runs beside another's.
  std::unique_ptr<ArchiveWriter, GuardedDelete> writer(
      nullptr, GuardedDelete{archive ? archive->guard : Hdf5Guard()});
  const long long first = step_;
  if (archive) {
    const ArchiveStart start{archive->path,      archive->every, "",
                             OtherFiles::Refuse, false,          archive->guard};
    // Made inside the guard as well: a writer that fails to start closes what it opened.
    const auto make = [&] { writer.reset(new ArchiveWriter(start, s, first)); };
    if (archive->guard)
      archive->guard(make);
    else
      make();
  }
  constexpr long long InterruptPeriod = 4096;
  for (long long k = 1; k <= n; ++k) {
    try {
      RunStep(s);
    } catch (const FloatError& e) {
      return StepsFailure{step_ + 1, e.what(), {}};
    }
    ++step_;
    if (writer && (k % archive->every == 0 || k == n)) writer->Append(step_, s);
    if (checkInterrupt && k % InterruptPeriod == 0 && k < n) checkInterrupt(context);
  }
  if (writer) writer->Finish();
  return std::nullopt;
}

Observables Simulation::Measures() const {
  DefaultFpEnvironment fp;
  return Measure(state_);
}

Extended Simulation::Speed(int slot) const {
  DefaultFpEnvironment fp;
  return ::Speed(state_, slot);
}

Extended Simulation::Distance(int slot, int other) const {
  DefaultFpEnvironment fp;
  return ::Distance(state_, slot, other);
}

TaonField Simulation::Field(const std::string& name) {
  SimState& s = state_;
  const auto column = [](const TaonValues& a, const TaonValues& b) {
    return reinterpret_cast<const char*>(&b[0]) - reinterpret_cast<const char*>(&a[0]);
  };
  if (name == "A") return {&s.A[1], 0, 1};
  if (name == "B") return {&s.B[1], 0, 1};
  if (name == "position") return {&s.X[1], column(s.X, s.Y), 3};
  if (name == "velocity") return {&s.Ux[1], column(s.Ux, s.Uy), 3};
  if (name == "shown") return {&s.XShown[1], column(s.XShown, s.YShown), 3};
  throw std::invalid_argument("no field " + name);
}
