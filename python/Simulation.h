// One simulation of the Python module: a state of its own, stepped as taons-cli run steps it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/Global.h"
#include "core/History.h"
#include "core/Observables.h"

// Where a state holds a per-taon field, for the module's array views.
struct TaonField {
  void* first;            // the value of taon 1
  std::ptrdiff_t column;  // bytes from one axis to the next (X to Y), 0 for a single column
  int columns;            // 1 or 3
};

// What ended a run of steps early.
struct StepsFailure {
  long long step;  // the step that failed, counted as Step() counts
  std::string message;
  std::string value;  // the value that made it fail, when it is known ("dt is not a number")
};

// Runs HDF5 work: the module takes the GIL there, which h5py holds for its own HDF5 calls.
using Hdf5Guard = std::function<void(const std::function<void()>&)>;

// Where a run of steps writes its archive, as taons-cli run --archive PATH --every K does.
struct StepsArchive {
  std::string path;
  long long every = 1;
  Hdf5Guard guard;  // every HDF5 call of the writer runs inside it (when set)
};

// The Python object's C++ part. Every taon slot is in use (TaonCount is MaxTaons), as in
// taons-cli. Views write the fields that a file holds (A, B, X.., Ux.., Present); before a step
// or a record is made, the copies the step keeps (next-step and shown points) follow them.
class Simulation {
 public:
  // Empty: every taon absent, DT and Ann at their start-up default, destruction off.
  Simulation();

  // Throws IoError when the file cannot be read (a short file included).
  static Simulation FromFile(const std::string& path);
  // bytes must be exactly one record; throws std::invalid_argument otherwise.
  static Simulation FromRecord(const std::string& bytes);
  // "spiral" (the figure, shown points only) or "square"; std::invalid_argument otherwise.
  static Simulation Figure(const std::string& name);
  // The state of an archived run at step, exactly as taons-cli seek restores it: frame is the
  // archive's nearest frame at or before step (read by the caller, who holds what HDF5 needs),
  // first whether it is the archive's first frame; then the run's own steps, on the given step
  // threads (the state keeps the run's slot count). progress is called after each replayed step
  // with the step reached; false stops the replay (SeekCancelled). Throws StepsFailure when a
  // replayed step fails. Touches no file.
  static Simulation FromFrame(const HistoryBase& base, const RunHistory::Snapshot& frame,
                              bool first, long long step, int threads,
                              const std::function<bool(long long)>& progress);

  Simulation(const Simulation& other);
  Simulation& operator=(const Simulation&) = delete;

  // The 1648-byte record of the state as it stands.
  std::string Record();
  // Writes the record by the write rule. Throws IoError.
  void Save(const std::string& path);

  // Runs n steps as taons-cli run does, with the given step threads (0: the default). A step that
  // fails leaves the state as before it, Step() at the last step done, and is returned. A quiet
  // not-a-number in a value the step reads is that first step's invalid operation: returned as
  // its failure (naming the value) before any step, since the step would pass it on silently.
  // checkInterrupt is called between steps now and then; it may throw to stop the run.
  // With an archive, its frames are the first step, every K-th step after it and the last, put
  // at its target when the run ends; a failed or stopped run leaves the archive in progress
  // (ArchiveWriter, writing on the caller's thread inside the archive's guard). The writer's
  // IoError and ArchiveError pass through.
  std::optional<StepsFailure> Steps(long long n, int threads, void (*checkInterrupt)(void*),
                                    void* context, const StepsArchive* archive = nullptr);

  // The field's place for a view; "A", "B", "position", "velocity", "shown".
  TaonField Field(const std::string& name);
  std::uint8_t* Present() { return &state_.Present[1]; }

  Extended DT() const { return state_.DT; }
  void SetDT(Extended v) { state_.DT = v; }
  Extended Ann() const { return state_.Ann; }
  void SetAnn(Extended v) { state_.Ann = v; }
  bool Destruction() const { return state_.AnnOn != 0; }
  void SetDestruction(bool on) { state_.AnnOn = on ? 1 : 0; }
  long long Step() const { return step_; }
  void SetStep(long long step) { step_ = step; }
  bool IsFigure() const { return state_.ImageMode; }
  // The state as it stands, for drawing: the step's copies (the shown points among them) made
  // to follow the views first, as before a step.
  const SimState& State() {
    FollowFileFields();
    return state_;
  }

  // What is measured of the state (core/Observables.h), in the default FP environment as
  // taons-cli measures it; slots 1..20.
  Observables Measures() const;
  Extended Speed(int slot) const;
  Extended Distance(int slot, int other) const;

  // Held by whoever reads or changes the state outside the GIL-free step.
  std::mutex& Lock() { return lock_; }

 private:
  void FollowFileFields();

  SimState state_;
  long long step_ = 0;  // steps run since the configuration was made or loaded
  std::mutex lock_;
};
