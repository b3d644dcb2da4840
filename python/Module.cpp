// The taons._core extension: Simulation with numpy views of its state, the figures, and the
// run archives read and written through the archive floor.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "core/ConfigFile.h"
#include "core/Errors.h"
#include "core/ParallelStep.h"
#include "python/ArchiveSupport.h"
#include "python/Picture.h"
#include "python/Simulation.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

// The exception classes of taons._errors, kept for the module's lifetime.
py::object& FloatErrorType() {
  // Imported at the first call and kept in a raw pointer that is never deleted. A static
  // py::object would be destroyed when the process exits, and would then drop its reference after
  // the interpreter may already be gone.
  static py::object* type = nullptr;
  if (!type) type = new py::object(py::module_::import("taons._errors").attr("FloatError"));
  return *type;
}
py::object& FileErrorType() {
  static py::object* type = nullptr;
  if (!type) type = new py::object(py::module_::import("taons._errors").attr("FileError"));
  return *type;
}
py::object& ArchiveErrorType() {
  static py::object* type = nullptr;
  if (!type) type = new py::object(py::module_::import("taons._errors").attr("ArchiveError"));
  return *type;
}

// Sets value as the thread's Python error and throws the C++ exception that pybind11 turns back
// into it at the module's edge. The caller must hold the GIL. When value is already an instance of
// type, it is raised as that same object, so a cause set on it beforehand survives.
[[noreturn]] void Raise(py::object& type, py::object value) {
  PyErr_SetObject(type.ptr(), value.ptr());
  throw py::error_already_set();
}

// A path as the file functions take it: str, bytes or os.PathLike, in the file system's encoding.
std::string PathOf(const py::object& path) {
  // os.fsencode does the checking: an object that is neither text, bytes nor path-like raises its
  // TypeError here. An object's own __fspath__ may run Python code, so callers convert the path
  // before they take a simulation's lock.
  return py::module_::import("os").attr("fsencode")(path).cast<std::string>();
}

// A path as Python names it: os.fsdecode, so it gives the same bytes back.
py::object PathText(const std::string& path) {
  return py::module_::import("os").attr("fsdecode")(py::bytes(path));
}

// A message as Python shows it: on one line, bytes that are not UTF-8 as \xNN.
py::str MessageText(const std::string& text) {
  const std::string line = OneLine(text);
  // The size is passed, so the text need not end at a zero byte. With "backslashreplace" a bad
  // byte becomes text instead of a second error that would hide the message: the byte 0xE9 on its
  // own comes out as the four characters \xe9.
  PyObject* decoded =
      PyUnicode_DecodeUTF8(line.data(), static_cast<py::ssize_t>(line.size()), "backslashreplace");
  if (decoded == nullptr) throw py::error_already_set();
  // The decoder returned a new reference; steal takes it over without another increment, so the
  // string is freed when its last user lets go.
  return py::reinterpret_steal<py::str>(decoded);
}

// Needs the GIL, since it calls the Python class to make the exception. The arguments go by
// position as path, message, code and cause, so their order must match what
// taons._errors.FileError takes.
[[noreturn]] void RaiseFileError(const std::string& path, const IoError& e) {
  Raise(FileErrorType(),
        FileErrorType()(PathText(path), MessageText(e.what()), e.code(), e.cause()));
}

// taons.ArchiveError with the C++ message, its kind and flaw; path names the file when the
// error itself names none (a step outside the archive).
[[noreturn]] void RaiseArchiveError(const ArchiveError& e, const std::string& path) {
  // The error's own path wins when it has one; the caller's path fills in otherwise. An error that
  // names a different file from the one the caller was working on is thus reported under the file
  // it names.
  const ArchiveError::Facts& f = e.facts();
  Raise(ArchiveErrorType(),
        ArchiveErrorType()(PathText(f.path.empty() ? path : f.path), MessageText(e.what()),
                           KindName(f.kind), FlawName(f.flaw)));
}

// Runs action; an IoError becomes taons.FileError naming the file.
template <class F>
auto OnFile(const std::string& path, F action) {
  // Exceptions other than IoError pass through untouched, such as the Python error thrown for
  // Ctrl+C. An action that drops the GIL must do so with a guard inside itself: unwinding then
  // takes the GIL back before the handler below calls into Python.
  try {
    return action();
  } catch (const IoError& e) {
    RaiseFileError(path, e);
  }
}

// OnFile for an archive: its ArchiveError becomes taons.ArchiveError too.
template <class F>
auto OnArchive(const std::string& path, F action) {
  // The two handlers end in functions that do not return, so the result type is that of action
  // alone. The GIL rule of OnFile holds here as well.
  try {
    return action();
  } catch (const IoError& e) {
    RaiseFileError(path, e);
  } catch (const ArchiveError& e) {
    RaiseArchiveError(e, path);
  }
}

// Waits for the simulation's lock without the GIL, so a step on another thread can go on.
std::unique_lock<std::mutex> Hold(Simulation& sim) {
  // Deferred, so that the mutex is not waited for while the GIL is held. A stepping thread keeps
  // the mutex for its whole run and asks for the GIL between steps; a waiter that kept the GIL
  // would leave both threads waiting for each other.
  std::unique_lock<std::mutex> lock(sim.Lock(), std::defer_lock);
  py::gil_scoped_release released;
  lock.lock();
  // The GIL is taken back as released goes out of scope, with the mutex already held. That order
  // cannot block for good, because other threads that wait here for the mutex have let go of the
  // GIL.
  return lock;
}

// Called between steps: Ctrl+C (or any signal handler's exception) stops a long run.
void CheckSignals(void*) {
  py::gil_scoped_acquire gil;
  // error_already_set moves the pending error into the C++ exception, so it survives the release
  // of the GIL at the end of this function and can travel through the stepping loop up to
  // pybind11.
  if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

// "g" is numpy's type code for the C long double. The casts of array data to Extended* in this
// module rest on the two having the same layout and size.
py::dtype ExtendedType() { return py::dtype("g"); }

// Builds an array without dimensions, writes the value into its one element and indexes it with an
// empty tuple. That gives a numpy.longdouble scalar rather than a 0-d array, and the value does
// not pass through a Python float, which would round it to 53 bits.
py::object ExtendedScalar(Extended v) {
  py::array value(ExtendedType(), std::vector<py::ssize_t>{});
  *static_cast<Extended*>(value.mutable_data()) = v;
  return value[py::tuple()];
}

// numpy does the conversion straight to longdouble, so the text "0.1" is read at full precision,
// while the Python float 0.1 brings its float64 rounding with it. A list such as [0.1] has shape
// (1,) and is refused; name goes into the message.
Extended ExtendedFrom(const py::object& value, const char* name) {
  py::array a = py::module_::import("numpy").attr("asarray")(value, "dtype"_a = ExtendedType());
  if (a.ndim() != 0)
    throw py::value_error(std::string(name) + " takes one number, not an array of shape " +
                          py::str(a.attr("shape")).cast<std::string>());
  return *static_cast<const Extended*>(a.data());
}

// A view of the state itself; it keeps the simulation (owner) alive.
py::array FieldView(const py::object& owner, const std::string& name, bool writeable = true) {
  Simulation& sim = owner.cast<Simulation&>();
  const TaonField f = sim.Field(name);
  // Strides are in bytes. For a field of three columns, element [k, c] lies at first + k *
  // sizeof(Extended) + c * f.column: the rows of one column are adjacent, and f.column is the step
  // from one column to the next. A field of one column keeps the single stride.
  std::vector<py::ssize_t> shape{MaxTaons}, strides{sizeof(Extended)};
  if (f.columns == 3) {
    shape.push_back(3);
    strides.push_back(f.column);
  }
  // Passing owner as the array's base makes numpy use this memory without copying it and hold a
  // reference to the Python object, which keeps the pointer valid for as long as the view or a
  // slice of it lives.
  py::array view(ExtendedType(), shape, strides, f.first, owner);
  if (!writeable) view.attr("setflags")("write"_a = false);
  return view;
}

// One byte per taon, seen in place. Bytes written through this view go into the state as they are,
// whereas Assign first turns them into 0 or 1.
py::array PresentView(const py::object& owner) {
  Simulation& sim = owner.cast<Simulation&>();
  return py::array(py::dtype("u1"), {MaxTaons}, {1}, sim.Present(), owner);
}

std::string ShapeText(const py::array& a) { return py::str(a.attr("shape")).cast<std::string>(); }

// sim.<name> = values: a copy into the state, of exactly the view's shape.
void Assign(const py::object& owner, const std::string& name, const py::object& values) {
  py::array view = name == "present" ? PresentView(owner) : FieldView(owner, name);
  py::object np = py::module_::import("numpy");
  py::array given = np.attr("asarray")(values);
  // Equal shapes are required because numpy's assignment would broadcast: a shape of (3,) given to
  // position would fill all 20 rows with the same point, and a single number would fill a whole
  // field, without any error.
  if (!given.attr("shape").equal(view.attr("shape")))
    throw py::value_error(name + " takes an array of shape " + ShapeText(view) + ", not " +
                          ShapeText(given));
  // Compared with 0 before the copy, so a value counts by being nonzero and not by its low byte:
  // 256 stored as uint8 could wrap to 0 and make a present taon absent.
  if (name == "present")
    given = np.attr("not_equal")(given, 0);
  else if (given.dtype().kind() == 'O' || given.dtype().kind() == 'U' ||
           given.dtype().kind() == 'S')
    given = np.attr("asarray")(given, "dtype"_a = ExtendedType());  // numbers as text, too
  // Assigning to [...] copies the values into the state's memory through the view; it does not
  // bind a new array. The shape check and the conversion of text or objects come first, so a
  // refusal there leaves the state unchanged.
  view[py::ellipsis()] = given;
}

// taons.FloatError, as taons-cli reports the step; the value that made it fail, when known, is
// its cause (a ValueError naming it).
void RaiseFailure(const StepsFailure& failure) {
  // The instance is made first, because the cause has to be attached to it before it is raised.
  // The GIL must be held, which is why steps() and Seek carry the failure out of their GIL-free
  // part before they call this.
  py::object error = FloatErrorType()(failure.step, failure.message);
  if (!failure.value.empty()) {
    py::object cause = py::reinterpret_borrow<py::object>(PyExc_ValueError)(failure.value);
    // PyException_SetCause takes over the reference it is given, hence release(): without it the
    // cause's count would be dropped twice.
    PyException_SetCause(error.ptr(), cause.release().ptr());
  }
  Raise(FloatErrorType(), error);
}

// A truth value as the fields take one: True, False, 0, 1 (numpy's too); anything else is a
// TypeError, so that "no" or 2 is never read as true.
bool TruthFrom(const py::handle& value, const std::string& name) {
  // bool is tested first because it is a subclass of int in Python. numpy's bool_ is neither, so
  // it has its own test next.
  if (PyBool_Check(value.ptr())) return value.ptr() == Py_True;
  const py::object np = py::module_::import("numpy");
  if (py::isinstance(value, np.attr("bool_"))) return value.cast<bool>();
  const bool whole = (PyLong_Check(value.ptr()) || py::isinstance(value, np.attr("integer")));
  if (whole) {
    // The comparison is between Python integers, so a number of any size can be tested: 2**100
    // equals neither 0 nor 1 and reaches the TypeError below, with no conversion to a C type that
    // it would not fit.
    const py::int_ number(py::reinterpret_borrow<py::object>(value));
    if (number.equal(py::int_(0))) return false;
    if (number.equal(py::int_(1))) return true;
  }
  throw py::type_error(name + " takes True or False (or 0 or 1), not " +
                       py::repr(value).cast<std::string>());
}

// The threads= argument of steps() and simulation(): 0 for the default.
int ThreadsFrom(const py::object& threads) {
  // 0 stands for the default inside the module and cannot be asked for from Python: threads=0
  // fails the range check below.
  if (threads.is_none()) return 0;
  // bool is a subclass of int, so threads=True would otherwise pass as 1.
  if (!py::isinstance<py::int_>(threads) || py::isinstance<py::bool_>(threads))
    throw py::type_error("threads takes a whole number");
  const long long value = threads.cast<long long>();
  if (value < 1 || value > MaxStepThreads)
    throw py::value_error("threads takes 1 to " + std::to_string(MaxStepThreads) + ", not " +
                          std::to_string(value));
  return static_cast<int>(value);
}

// A whole number, as Python holds it (of any size): int or numpy's integers, never bool.
py::int_ WholeNumber(const py::object& value, const char* name) {
  // The quick test accepts Python's own int. What fails it is looked up as numbers.Integral, where
  // numpy registers its integers; True is Integral too and is therefore refused a second time. 1.0
  // is refused although its value is whole, since its type is not.
  if (!py::isinstance<py::int_>(value) || py::isinstance<py::bool_>(value)) {
    // numpy's integers are whole numbers too.
    if (!py::isinstance(value, py::module_::import("numbers").attr("Integral")) ||
        py::isinstance<py::bool_>(value))
      throw py::type_error(std::string(name) + " takes a whole number, not " +
                           py::str(value.get_type().attr("__name__")).cast<std::string>());
  }
  return py::int_(value);
}

// Narrows the number WholeNumber accepted to 64 bits. A value that does not fit makes the cast
// throw instead of wrapping round.
long long WholeFrom(const py::object& value, const char* name) {
  return WholeNumber(value, name).cast<long long>();
}

// A taon's row as the views index it (0 to 19, or -20 to -1 from the end) -> its slot (1..20).
int SlotFrom(const py::object& index, const char* name) {
  // The range is tested on the Python integer, before any conversion to int, so an index such as
  // 10**30 gets the same IndexError as 20 does.
  const py::int_ row = WholeNumber(index, name);
  const bool inside =
      row.attr("__ge__")(-MaxTaons).cast<bool>() && row.attr("__lt__")(MaxTaons).cast<bool>();
  if (!inside)
    throw py::index_error(std::string(name) + " " + py::str(py::handle(row)).cast<std::string>() +
                          " is not a taon's row: rows are 0 to " + std::to_string(MaxTaons - 1) +
                          " (or -" + std::to_string(MaxTaons) + " to -1 from the end)");
  const int r = row.cast<int>();
  // Row 0 gives slot 1 and row 19 gives slot 20. From the end, -1 becomes 19 and then slot 20, and
  // -20 becomes 0 and then slot 1. The result is thus always within 1 to 20.
  return (r < 0 ? r + MaxTaons : r) + 1;
}

// The parameter is a reference to an array of exactly three, so the copy's length is checked at
// compile time. The values are copied into memory numpy owns, so the result may outlive a
// temporary Observables.
py::array ExtendedArray(const Extended (&values)[3]) {
  py::array a(ExtendedType(), std::vector<py::ssize_t>{3});
  std::copy(values, values + 3, static_cast<Extended*>(a.mutable_data()));
  return a;
}

// The state's observables, measured under its lock as every reader of the whole state does.
Observables MeasuresOf(Simulation& sim) {
  const auto lock = Hold(sim);
  return sim.Measures();
}

// An open archive of the module. HDF5 built without its thread-safe lock serves one thread at
// a time, and h5py serialises its own HDF5 calls by holding the GIL; so every HDF5 call of the
// module (opening, reading, closing this reader; the writer's, through HdfGuard) runs with the
// GIL held too, whatever the HDF5 underneath.
struct OpenArchive {
  explicit OpenArchive(const std::string& path) : reader(path) {}
  ArchiveReader reader;
};

// The writer's guard: its HDF5 work runs with the GIL, taken from the GIL-free stepping loop.
void HdfGuard(const std::function<void()>& work) {
  // The stepping thread asks for the GIL here while it holds the simulation's mutex. This works
  // because Hold and steps() wait for that mutex with the GIL released. An exception from work
  // passes through, and the GIL is given up again on the way.
  py::gil_scoped_acquire gil;
  work();
}

// Copies, so that the array does not depend on the vector, which in parameters() is a local that
// ends with the call.
py::array_t<double> DoubleArray(const std::vector<double>& values) {
  py::array_t<double> a(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), a.mutable_data());
  return a;
}

// Every frame as the arrays of taons.Archive: (steps, times, positions, velocities, ids,
// records, observables), read a block at a time straight into them; Ctrl+C stops between blocks.
py::tuple ReadAll(OpenArchive& a) {
  // The frame count is read once and sizes all the arrays, which take their full memory before the
  // first block is read. For 1000 frames, positions take 1000 x 20 x 3 x 8 = 480,000 bytes and
  // records 1000 x 1648 = 1,648,000.
  const auto frames = static_cast<py::ssize_t>(a.reader.Frames());
  py::array_t<std::int64_t> steps(frames);
  py::array_t<double> times(frames);
  py::array_t<double> positions({frames, py::ssize_t{MaxTaons}, py::ssize_t{3}});
  py::array_t<double> velocities({frames, py::ssize_t{MaxTaons}, py::ssize_t{3}});
  py::array_t<std::int32_t> ids({frames, py::ssize_t{MaxTaons}});
  py::array_t<std::uint8_t> records({frames, py::ssize_t{ConfigRecordSize}});
  py::array kinetic(ExtendedType(), std::vector<py::ssize_t>{frames});
  py::array potential(ExtendedType(), std::vector<py::ssize_t>{frames});
  py::array total(ExtendedType(), std::vector<py::ssize_t>{frames});
  py::array momentum(ExtendedType(), std::vector<py::ssize_t>{frames, 3});
  py::array center(ExtendedType(), std::vector<py::ssize_t>{frames, 3});
  const auto extended = [](py::array& array) {
    return static_cast<Extended*>(array.mutable_data());
  };
  // The order follows the fields of ArchiveArrays. Neighbouring members share a type (positions
  // and velocities, kinetic and potential), so two swapped entries would compile and exchange the
  // results unnoticed. The pointers belong to the numpy arrays above, which stay alive until the
  // tuple holds them.
  const ArchiveArrays arrays{
      steps.mutable_data(),      times.mutable_data(), positions.mutable_data(),
      velocities.mutable_data(), ids.mutable_data(),   records.mutable_data(),
      extended(kinetic),         extended(potential),  extended(total),
      extended(momentum),        extended(center)};
  // With the GIL (HDF5's calls): reading is quick next to a replay; Ctrl+C still counts.
  OnArchive(a.reader.Path(),
            [&] { ReadArchiveArrays(a.reader, arrays, [] { CheckSignals(nullptr); }); });
  // Reached only when all blocks were read. With blocks of 256 frames, 1000 frames make four
  // blocks (256, 256, 256, 232) and three signal checks between them. An error or Ctrl+C leaves
  // before this line, and the partly filled arrays are freed with their handles.
  return py::make_tuple(
      steps, times, positions, velocities, ids, records,
      py::dict("kinetic_energy"_a = kinetic, "potential_energy"_a = potential,
               "total_energy"_a = total, "momentum"_a = momentum, "center_of_mass"_a = center));
}

// Throws the C++ error and not the Python one, so callers use it inside OnArchive, which makes the
// translation. The step asked for and the archive's first and last steps go along as facts for the
// message.
[[noreturn]] void ThrowStepOutside(const ArchiveReader& r, long long step) {
  throw ArchiveError(ArchiveError::Facts{ArchiveError::Kind::StepOutside,
                                         r.Path(),
                                         {},
                                         ArchiveError::Flaw::None,
                                         step,
                                         r.FirstStep(),
                                         r.LastStep()});
}

// The state at step: its nearest frame read with the GIL (HDF5), then the run's steps replayed
// without it; every ~100 ms the replay takes the GIL for a moment to see whether Ctrl+C was
// pressed, and stops then.
Simulation Seek(OpenArchive& a, long long step, int threads) {
  const ArchiveReader& r = a.reader;
  // Declared outside the lambda because the file work and the replay are kept apart: the lambda
  // fills these with the GIL held, and the replay then works from them without touching the file.
  HistoryBase base;
  RunHistory::Snapshot frame{};
  std::size_t at = 0;
  OnArchive(r.Path(), [&] {
    // The range is checked before FrameAt is asked, so the lookup gets a step the archive covers.
    // With frames at steps 0, 100 and 200 and a last step of 200, step 150 starts from the frame
    // at 100 and replays 50 steps, while step 201 is refused.
    if (step < r.FirstStep() || step > r.LastStep()) ThrowStepOutside(r, step);
    at = r.FrameAt(step);
    frame = r.ReadFrame(at);
    base = r.Base();
  });
  using Clock = std::chrono::steady_clock;
  constexpr auto Period = std::chrono::milliseconds(100);
  // The first check comes 100 ms after the start, so a short replay ends without taking the GIL at
  // all.
  auto next = Clock::now() + Period;
  const std::function<bool(long long)> progress = [&](long long) {
    if (Clock::now() < next) return true;
    py::gil_scoped_acquire gil;
    // Set after the GIL has been obtained, so the time spent waiting for it does not count: the
    // replay gets a full 100 ms before it asks again, however busy the other threads are.
    // Returning false asks the replay to stop.
    next = Clock::now() + Period;
    // A pending exception stays on this thread's state until the GIL is held again below.
    return PyErr_CheckSignals() == 0;
  };
  // Optional, since the simulation is made inside the block that runs without the GIL and has to
  // outlive it. The failure is kept in the same way and raised once the handlers are done.
  std::optional<Simulation> sim;
  std::optional<StepsFailure> failure;
  try {
    // The guard is local to the try block, so it is destroyed during unwinding and the GIL is held
    // again before a handler runs. The handlers may therefore use the Python API.
    py::gil_scoped_release released;
    sim.emplace(Simulation::FromFrame(base, frame, at == 0, step, threads, progress));
  } catch (const SeekCancelled&) {
    // Usually the signal handler's exception is still pending on this thread and is raised as it
    // is. KeyboardInterrupt is the fallback, because error_already_set must not be thrown with no
    // Python error set.
    if (!PyErr_Occurred()) PyErr_SetNone(PyExc_KeyboardInterrupt);
    throw py::error_already_set();
  } catch (const StepsFailure& f) {
    failure = f;
  }
  if (failure) RaiseFailure(*failure);
  return *std::move(sim);
}

// A number option of a picture or a view: finite, as taons-cli's options take them (text too,
// read as longdouble); never a truth value.
Extended OptionNumber(const py::handle& value, const std::string& name) {
  // The message is made up front because the refusals below share it: a truth value, text that is
  // no number, an array, and an infinity or NaN. Each gives the same ValueError with the value as
  // the caller wrote it.
  const std::string refused =
      name + " takes a finite number, not " + py::repr(value).cast<std::string>();
  // Has to come before the conversion, which would read True as 1.0.
  if (PyBool_Check(value.ptr())) throw py::value_error(refused);
  Extended v = 0;
  try {
    v = ExtendedFrom(py::reinterpret_borrow<py::object>(value), name.c_str());
  } catch (const py::error_already_set&) {
    throw py::value_error(refused);
  } catch (const py::value_error&) {
    throw py::value_error(refused);
  }
  // "inf" and "nan" are valid text for a longdouble, so they get through the conversion and are
  // stopped here.
  if (!std::isfinite(v)) throw py::value_error(refused);
  return v;
}

// A whole number from low to high, else ValueError naming the option.
long long OptionWhole(const py::handle& value, const std::string& name, long long low,
                      long long high, const std::string& what) {
  const py::object number = py::reinterpret_borrow<py::object>(value);
  // numbers.Integral takes in numpy's integers as well as int. bool is left out by hand, as it
  // would otherwise count as 1 or 0.
  const bool whole = !PyBool_Check(value.ptr()) &&
                     py::isinstance(number, py::module_::import("numbers").attr("Integral"));
  if (whole) {
    const py::int_ n(number);
    // The limits are compared in Python's own integers, so a huge value is refused with the
    // message below rather than failing to convert. Both limits are included: with 2 and 10000, a
    // side of 2 passes and a side of 1 does not.
    if (n.attr("__ge__")(low).cast<bool>() && n.attr("__le__")(high).cast<bool>())
      return n.cast<long long>();
  }
  throw py::value_error(name + " takes " + what + ", not " + py::repr(value).cast<std::string>());
}

// The options of picture() (taons-cli movie's, in Python's spelling), or with anglesOnly those
// of a view's turn alone. who names the caller in the message of an unknown option.
PictureOptions ViewOptionsFrom(const py::dict& given, const std::string& who, bool anglesOnly) {
  // Starts from the defaults of PictureOptions; an option that is not given keeps its default. The
  // order of the tests matters: the three angles come before the anglesOnly test, so with
  // anglesOnly any other name, even a valid one such as width, is refused there.
  PictureOptions o;
  for (const auto& [key, value] : given) {
    const std::string name = py::str(key).cast<std::string>();
    if (name == "teta")
      o.view.teta = OptionNumber(value, name);
    else if (name == "psi")
      o.view.psi = OptionNumber(value, name);
    else if (name == "phi")
      o.view.phi = OptionNumber(value, name);
    else if (anglesOnly)
      throw py::value_error(who + " has no option '" + name + "': it takes teta, psi and phi");
    else if (name == "width" || name == "height") {
      const int side = static_cast<int>(OptionWhole(value, name, PictureMinSide, PictureMaxSide,
                                                    "a whole number of pixels from " +
                                                        std::to_string(PictureMinSide) + " to " +
                                                        std::to_string(PictureMaxSide)));
      (name == "width" ? o.view.width : o.view.height) = side;
    } else if (name == "scale")
      o.view.scale = OptionNumber(value, name);
    else if (name == "shift_x")
      o.shiftX = OptionNumber(value, name);
    else if (name == "shift_y")
      o.shiftY = OptionNumber(value, name);
    else if (name == "follow") {
      // follow holds either one of the two special values or a taon's number from 1 to 20, not a
      // row from 0. The type is tested before the cast to text, because casting a number to
      // std::string would throw.
      if (value.is_none())
        o.follow = FollowNone;
      else if (py::isinstance<py::str>(value) && value.cast<std::string>() == "mean")
        o.follow = FollowMean;
      else
        o.follow = static_cast<int>(
            OptionWhole(value, name, 1, MaxTaons,
                        "None, 'mean' or a taon's number from 1 to " + std::to_string(MaxTaons)));
    } else if (name == "numbers" || name == "arrows") {
      bool on = false;
      try {
        on = TruthFrom(value, name);
      } catch (const py::type_error& e) {
        // TruthFrom reports a TypeError, as a field assignment should; picture() promises
        // ValueError for a bad option, so the same message is raised again under that type.
        throw py::value_error(e.what());
      }
      (name == "numbers" ? o.numbers : o.arrows) = on;
    } else {
      throw py::value_error(who + " has no option '" + name +
                            "': it takes width, height, teta, psi, phi, scale, shift_x, "
                            "shift_y, follow, numbers and arrows");
    }
  }
  return o;
}

// The present taons' numbers, runs of three or more as first-last: "1-4, 7, 9".
std::string TaonList(const std::uint8_t* present) {
  std::string text;
  for (int i = 0; i < MaxTaons;) {
    if (!present[i]) {
      ++i;
      continue;
    }
    // end grows to the last row of the run that starts at i; the limit is tested before the byte
    // is read, so a run that reaches row 19 stops there. Any nonzero byte counts as present.
    int end = i;
    while (end + 1 < MaxTaons && present[end + 1]) ++end;
    if (!text.empty()) text += ", ";
    // A run of two is written out, as "5, 6" is no longer than it needs to be. Rows 0, 1, 4, 5 and
    // 6 give i=0, end=1 and the text "1, 2", then i=4, end=6 and "1, 2, 5-7". No taon present
    // gives an empty string.
    if (end - i >= 2) {
      text += std::to_string(i + 1) + "-" + std::to_string(end + 1);
    } else {
      text += std::to_string(i + 1);
      if (end > i) text += ", " + std::to_string(end + 1);
    }
    i = end + 1;
  }
  return text;
}

// ArchiveLayout() as Python reads it: one dict per dataset.
py::list LayoutTable() {
  py::list table;
  for (const ArchiveField& f : ArchiveLayout()) {
    // Stands for the F64 case, which leaves it as it is. The switches have no default branch, so a
    // compiler that checks enumerations can point out a type or a shape added to the layout and
    // not handled here.
    const char* type = "float64";
    switch (f.type) {
      case ArchiveType::I32:
        type = "int32";
        break;
      case ArchiveType::I64:
        type = "int64";
        break;
      case ArchiveType::U8:
        type = "uint8";
        break;
      case ArchiveType::F64:
        break;
    }
    py::tuple shape;
    const py::str frames("frames");
    switch (f.dims) {
      case ArchiveDims::Scalar:
        shape = py::make_tuple();
        break;
      case ArchiveDims::Slots:
        // Text and not a number, because the slot count differs from run to run. AllSlots below is
        // the fixed 20 and is given as a number.
        shape = py::make_tuple("taon_count");
        break;
      case ArchiveDims::AllSlots:
        shape = py::make_tuple(MaxTaons);
        break;
      case ArchiveDims::Extra:
        shape = py::make_tuple(HistoryBase::ExtraSize);
        break;
      case ArchiveDims::Frames:
        shape = py::make_tuple(frames);
        break;
      case ArchiveDims::FramesSlots:
        shape = py::make_tuple(frames, MaxTaons);
        break;
      case ArchiveDims::Frames3:
        shape = py::make_tuple(frames, 3);
        break;
      case ArchiveDims::FramesSlots3:
        shape = py::make_tuple(frames, MaxTaons, 3);
        break;
      case ArchiveDims::FramesRecord:
        shape = py::make_tuple(frames, ConfigRecordSize);
        break;
    }
    py::dict row;
    row["path"] = f.path;
    row["type"] = type;
    row["shape"] = shape;
    row["holds"] = f.holds;
    // Both branches are wrapped as py::object because the conditional operator needs one common
    // type, and str and none have none between them. A dataset that is no link has a null linkOf
    // and gets None.
    row["link_of"] = f.linkOf != nullptr ? py::object(py::str(f.linkOf)) : py::object(py::none());
    table.append(row);
  }
  return table;
}

std::string TypeName(const py::handle& value) {
  return py::str(value.get_type().attr("__name__")).cast<std::string>();
}

// bytes, bytearray or a memoryview (of any layout: its bytes in order).
Simulation FromBytes(const py::object& data) {
  // The data is copied in each branch, so later changes to a bytearray or to the memory under a
  // memoryview do not reach the simulation. The bytearray's size is passed along because a record
  // may hold zero bytes, where a C string would end.
  std::string bytes;
  if (PyBytes_Check(data.ptr()))
    bytes = data.cast<std::string>();
  else if (PyByteArray_Check(data.ptr()))
    bytes.assign(PyByteArray_AsString(data.ptr()),
                 static_cast<std::size_t>(PyByteArray_Size(data.ptr())));
  else if (PyMemoryView_Check(data.ptr()))
    bytes = data.attr("tobytes")().cast<std::string>();
  else
    throw py::type_error("from_bytes takes bytes, bytearray or memoryview, not " + TypeName(data));
  return Simulation::FromRecord(bytes);
}

// What __reduce__ gives pickle, and takes back: the record, the step, whether it is the spiral.
Simulation Restore(const py::object& record, const py::object& step, const py::object& figure) {
  // The types are checked by hand since the values come out of a pickle, and a message that names
  // the pickle helps more than a failed cast.
  if (!PyBytes_Check(record.ptr()))
    throw py::type_error("not a pickled taons.Simulation: its record is a " + TypeName(record));
  const long long at = WholeFrom(step, "a pickled taons.Simulation's step");
  if (at < 0) throw py::value_error("not a pickled taons.Simulation: step " + std::to_string(at));
  // With the flag set, the spiral is built by name and the record is not read. The step is set
  // afterwards in both cases, so the restored simulation goes on counting where the pickled one
  // stood.
  Simulation sim = TruthFrom(figure, "a pickled taons.Simulation's figure flag")
                       ? Simulation::Figure("spiral")
                       : Simulation::FromRecord(record.cast<std::string>());
  sim.SetStep(at);
  return sim;
}

// Simulation's own tp_new, so that every Simulation object holds a made simulation from the
// start: the generic one of pybind11 (pybind11_object.__new__) refuses this type then.
py::object* NewFunction = nullptr;
// Calls the function in NewFunction with the class put in front of the arguments, because a tp_new
// slot gets the class apart from them: Simulation("a") arrives as args ("a",) and goes on as
// (Simulation, "a"). On failure it returns null with the Python error set, as the slot must.
// NewFunction has to be set before this slot is installed.
extern "C" PyObject* NewSimulation(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  const Py_ssize_t count = PyTuple_GET_SIZE(args);
  PyObject* all = PyTuple_New(count + 1);
  if (all == nullptr) return nullptr;
  // PyTuple_SET_ITEM takes over a reference, and both the class and the items are only borrowed
  // here, so each gets one of its own first. Dropping the tuple after the call gives them back.
  Py_INCREF(type);
  PyTuple_SET_ITEM(all, 0, reinterpret_cast<PyObject*>(type));
  for (Py_ssize_t k = 0; k < count; ++k) {
    PyObject* item = PyTuple_GET_ITEM(args, k);
    Py_INCREF(item);
    PyTuple_SET_ITEM(all, k + 1, item);
  }
  // kwargs may be null when no keywords were given, which PyObject_Call accepts. The function
  // called is a pybind11 one, which turns C++ exceptions into Python errors, so none crosses this
  // C function.
  PyObject* made = PyObject_Call(NewFunction->ptr(), all, kwargs);
  Py_DECREF(all);
  return made;
}

}  // namespace

// Runs at import with the GIL held, as the functions bound below also do when Python calls them.
// Those that need the whole state therefore go through Hold, or drop the GIL themselves, before
// they wait for a simulation's mutex.
PYBIND11_MODULE(_core, m) {
  m.doc() = "The simulation core of taons, bit for bit as the program and taons-cli run it.";
  m.attr("RECORD_SIZE") = ConfigRecordSize;
  m.attr("TAONS") = MaxTaons;
  m.attr("MAX_THREADS") = MaxStepThreads;
  m.def("default_threads", &DefaultStepThreads,
        "The step threads a run uses when it names none: the cores there are, at most 8.");

  // Final, so Python code cannot derive from it. This agrees with __new__ below, which makes
  // objects of exactly this class.
  py::class_<Simulation> cls(m, "Simulation", py::is_final(), R"doc(
A configuration of up to 20 taons and its run, with a state of its own.

Simulation(path) loads a configuration file; Simulation() (or Simulation.new()) is empty, as
the window's New makes it; Simulation.from_bytes(record) takes a 1648-byte record. The arrays A,
B (shape (20,)), position, velocity (shape (20, 3)) and present (shape (20,), uint8) are numpy
views of the state itself: writing into them changes the next step and what save() writes.
Taon k of the program is row k - 1.

picture() draws the state as the program's view shows it (a PNG; a notebook shows a simulation
so), and taons.plot() draws its paths over a run.

Different simulations may step at once on different threads; steps() on one simulation waits for
another thread's steps() on it to end. Reading a view while another thread steps that
simulation sees a run in progress.
)doc");
  // __new__ makes the simulation (Simulation(path) loads the file there); __init__ is only its
  // signature. No object of the type is ever without a simulation of its own.
  const py::handle simulationType = cls;
  py::cpp_function make(
      [simulationType](const py::handle& type, const py::args& args, const py::kwargs& kwargs) {
        // __new__ can be called by hand with any class as its first argument; without this test it
        // would return a Simulation where the caller asked for an object of another type.
        if (!type.is(simulationType))
          throw py::type_error("Simulation.__new__ makes a taons.Simulation, not a " +
                               py::repr(type).cast<std::string>());
        py::object path = py::none();
        // The arguments are sorted out here because the function takes them raw: one positional,
        // or the single keyword path, or nothing. Simulation(None) is the same as Simulation(),
        // the empty configuration.
        if (args.size() == 1 && kwargs.empty())
          path = args[0];
        else if (args.empty() && kwargs.size() == 1 && kwargs.contains("path"))
          path = kwargs["path"];
        else if (!args.empty() || !kwargs.empty())
          throw py::type_error(
              "Simulation(path) loads a configuration file; Simulation() is empty, "
              "Simulation.from_bytes(record) one from its record");
        if (path.is_none()) return Simulation();
        // Converted once, and the same bytes serve to open the file and to name it in a
        // taons.FileError.
        const std::string p = PathOf(path);
        return OnFile(p, [&] { return Simulation::FromFile(p); });
      },
      py::name("__new__"), py::scope(cls), py::arg("cls"),
      "Makes the simulation: Simulation(path) loads the configuration file at path, "
      "Simulation() is empty.");
  // Must be set before NewSimulation can be called, and is kept for the life of the process like
  // the exception classes.
  NewFunction = new py::object(make);
  // A static method, since __new__ is handed the class explicitly and must not be bound to an
  // instance.
  cls.attr("__new__") = py::staticmethod(make);
  // After the assignment above and not before it: setting __new__ on a class makes Python refill
  // the tp_new slot, which would overwrite this one. PyType_Modified then drops what the
  // interpreter has cached about the type.
  reinterpret_cast<PyTypeObject*>(cls.ptr())->tp_new = &NewSimulation;
  PyType_Modified(reinterpret_cast<PyTypeObject*>(cls.ptr()));
  // The body is empty because the object already holds its simulation when Python calls __init__.
  // Calling __init__ again by hand therefore does not load another file or reset the state.
  cls.def(
         "__init__", [](py::detail::value_and_holder&, const py::object&) {},
         py::detail::is_new_style_constructor(), "path"_a = py::none(),
         "Loads the configuration file at path (its first 1648 bytes); without one, the empty "
         "configuration of Simulation.new().")
      .def_static(
          "new", [] { return Simulation(); },
          "An empty configuration: every taon absent, dt and ann 0.01, destruction off.")
      .def_static("from_bytes", &FromBytes, "record"_a,
                  "The configuration of a 1648-byte record, as to_bytes() and files hold it.")
      .def(
          "to_bytes",
          [](Simulation& self) {
            // steps() holds this mutex for all of its n steps, so the call waits for the end of a
            // run on another thread and the record belongs to one finished state.
            const auto lock = Hold(self);
            return py::bytes(self.Record());
          },
          "The 1648-byte record of the configuration as it stands: the bytes save() writes.")
      .def(
          "save",
          [](Simulation& self, const py::object& path) {
            // Converted before the lock is taken: a path object's __fspath__ may be Python code
            // that uses this same simulation, and the mutex cannot be taken twice by one thread.
            const std::string p = PathOf(path);
            const auto lock = Hold(self);
            OnFile(p, [&] { self.Save(p); });
          },
          "path"_a,
          "Writes the configuration file at path: its old content or the new one, never a mix.")
      .def(
          "steps",
          [](Simulation& self, long long n, const py::object& threads, const py::object& archive,
             const py::object& every) {
            // All arguments are checked before the lock is taken or an archive is begun, so a
            // refused call changes nothing. A count of 0 is allowed.
            if (n < 0)
              throw py::value_error("steps takes a count of 0 or more, not " + std::to_string(n));
            const int t = ThreadsFrom(threads);
            std::optional<StepsArchive> target;
            // every has no effect on a run without an archive, so it is refused rather than
            // silently ignored.
            if (!every.is_none() && archive.is_none())
              throw py::type_error("every goes with archive: steps(n, archive=PATH, every=K)");
            if (!archive.is_none()) {
              target.emplace();
              target->path = PathOf(archive);
              target->guard = &HdfGuard;
              if (!every.is_none()) {
                // Taken when given; otherwise StepsArchive keeps its own default. From step 0,
                // n=10 with every=4 gives frames at steps 0, 4, 8 and 10: the last step gets a
                // frame even when it is no multiple of the interval.
                target->every = WholeFrom(every, "every");
                if (target->every < 1)
                  throw py::value_error("every takes 1 or more, not " +
                                        std::to_string(target->every));
              }
            }
            // Carries a failed step out of the GIL-free section as plain C++ data. The Python
            // exception is made from it below, when the GIL is held again and the mutex is free.
            std::optional<StepsFailure> failure;
            // The path serves to name the file in an error; without an archive it is empty.
            OnArchive(target ? target->path : std::string(), [&] {
              // Declared before the GIL guard, so that on leaving, by return or by exception, the
              // GIL comes back first and the mutex is freed after it. Hold is not used because it
              // would take the GIL back before the run, and other Python threads would stand still
              // meanwhile.
              std::unique_lock<std::mutex> lock(self.Lock(), std::defer_lock);
              py::gil_scoped_release released;
              lock.lock();
              // The two callbacks, CheckSignals between steps and HdfGuard around the archive's
              // work, take the GIL for themselves. An exception thrown by CheckSignals passes
              // through OnArchive unchanged.
              failure = self.Steps(n, t, &CheckSignals, nullptr, target ? &*target : nullptr);
            });
            if (failure) RaiseFailure(*failure);
          },
          "n"_a, py::kw_only(), "threads"_a = py::none(), "archive"_a = py::none(),
          "every"_a = py::none(), R"doc(
Runs n steps exactly as `taons-cli run --steps n [--threads threads]` does.

threads shares each step's pair terms among that many threads (the same results; default:
default_threads()). The setting is the process's, as in the program: simulations that step at
once on other threads follow the last one set. The GIL is released meanwhile, and Ctrl+C stops
the run between two steps. A step that fails raises taons.FloatError
with that step's number and message; the state is then as it was before that step and `step`
counts the steps done. A quiet not-a-number in a value the step would read (dt, or A, B,
position, velocity of a present taon) is an invalid operation of the first step: FloatError
"Invalid floating point operation" at step + 1, before any step, whose __cause__ (a
ValueError) names the value; the step's arithmetic would pass it on without a word.

archive=PATH writes the run as a run archive, frame for frame what `taons-cli run FILE --steps n
--archive PATH --every K` writes: a frame of the state as it stands (at sim.step), one every
`every` steps after it (default 1) and one at the last step. It streams into the archive in
progress (partial_archive_name(PATH)), which h5py can follow live, and replaces PATH when the
run ends. A failed step or Ctrl+C leaves the archive in progress and PATH as it was. A file
that cannot be written raises taons.FileError; an archive in progress that another run is
writing, taons.ArchiveError. The frames are written on the stepping thread, which takes the
GIL for HDF5's calls, as h5py does for its own: another thread may use h5py meanwhile.
)doc")
      .def_property(
          "A", [](const py::object& self) { return FieldView(self, "A"); },
          [](const py::object& self, const py::object& v) { Assign(self, "A", v); },
          "The taons' A parameters: a writeable view, longdouble, shape (20,).")
      .def_property(
          "B", [](const py::object& self) { return FieldView(self, "B"); },
          [](const py::object& self, const py::object& v) { Assign(self, "B", v); },
          "The taons' B parameters: a writeable view, longdouble, shape (20,).")
      .def_property(
          "position", [](const py::object& self) { return FieldView(self, "position"); },
          [](const py::object& self, const py::object& v) { Assign(self, "position", v); },
          "The taons' positions x, y, z: a writeable view, longdouble, shape (20, 3).")
      .def_property(
          "velocity", [](const py::object& self) { return FieldView(self, "velocity"); },
          [](const py::object& self, const py::object& v) { Assign(self, "velocity", v); },
          "The taons' velocities: a writeable view, longdouble, shape (20, 3).")
      .def_property(
          "present", [](const py::object& self) { return PresentView(self); },
          [](const py::object& self, const py::object& v) { Assign(self, "present", v); },
          "Whether each taon exists and takes part in runs: a writeable view, uint8 (the file's "
          "byte: 0 absent, anything else present), shape (20,).")
      .def_property_readonly(
          "shown", [](const py::object& self) { return FieldView(self, "shown", false); },
          "The points the window draws (the taons', or the spiral figure's): a read-only view, "
          "shape (20, 3).")
      .def_property(
          "dt", [](const Simulation& self) { return ExtendedScalar(self.DT()); },
          [](Simulation& self, const py::object& v) { self.SetDT(ExtendedFrom(v, "dt")); },
          "The time step (numpy.longdouble).")
      .def_property(
          "ann", [](const Simulation& self) { return ExtendedScalar(self.Ann()); },
          [](Simulation& self, const py::object& v) { self.SetAnn(ExtendedFrom(v, "ann")); },
          "The destruction distance on each axis (numpy.longdouble).")
      .def_property(
          "destruction", &Simulation::Destruction,
          [](Simulation& self, const py::object& v) {
            // The parameter is a plain object and goes through TruthFrom, because a bool parameter
            // would let pybind11 convert other things as well: None, for one, would quietly switch
            // destruction off.
            self.SetDestruction(TruthFrom(v, "destruction"));
          },
          "Whether destruction is on: two taons of equal A and B closer than ann on every axis "
          "both vanish.")
      .def_property_readonly("step", &Simulation::Step,
                             "The steps run since the configuration was made or loaded.")
      .def_property_readonly("is_figure", &Simulation::IsFigure,
                             "True for the spiral figure: points to look at, not a run.")
      .def(
          "kinetic_energy",
          [](Simulation& self) { return ExtendedScalar(MeasuresOf(self).kinetic); },
          "K = 1/2 sum of |u_i|^2 over the present taons (unit masses), numpy.longdouble.")
      .def(
          "potential_energy",
          [](Simulation& self) { return ExtendedScalar(MeasuresOf(self).potential); },
          R"doc(
V = 1/2 sum over ordered pairs i != j of present taons of A[j] exp(-B[j] / r_ij), numpy.longdouble.
Two taons at one point add the limit as r -> 0: 0 for B > 0, A for B = 0, infinity for B < 0.
)doc")
      .def(
          "energy", [](Simulation& self) { return ExtendedScalar(MeasuresOf(self).total); },
          "The total energy E = K + V (numpy.longdouble), as taons-cli run --observables "
          "writes it: conserved, up to the step's error, only where the pairs' A and B are "
          "equal.")
      .def(
          "momentum", [](Simulation& self) { return ExtendedArray(MeasuresOf(self).momentum); },
          "P = the sum of the present taons' velocities: longdouble, shape (3,).")
      .def(
          "center_of_mass", [](Simulation& self) { return ExtendedArray(MeasuresOf(self).center); },
          "The mean position of the present taons (0 when none is): longdouble, shape (3,).")
      .def(
          "speed",
          [](Simulation& self, const py::object& taon) {
            // Checked before the lock, so a bad row is reported at once even while another thread
            // is stepping this simulation.
            const int slot = SlotFrom(taon, "taon");
            const auto lock = Hold(self);
            return ExtendedScalar(self.Speed(slot));
          },
          "taon"_a,
          "|u| of the taon in row taon of velocity (taon k of the program is row k - 1; -1 is "
          "the last), present or not: numpy.longdouble. Another row raises IndexError.")
      .def(
          "distance",
          [](Simulation& self, const py::object& taon, const py::object& other) {
            const int a = SlotFrom(taon, "taon"), b = SlotFrom(other, "other");
            const auto lock = Hold(self);
            return ExtendedScalar(self.Distance(a, b));
          },
          "taon"_a, "other"_a,
          "The distance between the taons in rows taon and other of position, present or not: "
          "numpy.longdouble. Another row raises IndexError.")
      .def(
          "__eq__",
          [](Simulation& self, const py::object& other) -> py::object {
            // NotImplemented and not False: Python then asks the other operand and at last
            // compares identities, so sim == 3 ends as False and another type may still define its
            // own comparison.
            if (!py::isinstance<Simulation>(other))
              return py::reinterpret_borrow<py::object>(Py_NotImplemented);
            Simulation& that = other.cast<Simulation&>();
            std::string a, b;
            {
              // One lock at a time: this scope ends before the other simulation is locked. Were
              // both held together, a == b on one thread and b == a on another could each hold one
              // and wait for the other.
              const auto lock = Hold(self);
              a = self.Record();
            }
            // Comparing a simulation with itself needs no second record. Between two readings
            // another thread could step it, and sim == sim would then come out false.
            if (&that == &self) return py::bool_(true);
            {
              const auto lock = Hold(that);
              b = that.Record();
            }
            // The bytes are compared, not the numbers, so a NaN in both records at the same place
            // with the same bits counts as equal, which a comparison of numbers would deny.
            return py::bool_(a == b);
          },
          "Whether both records are the same bit for bit.")
      .def(
          "__copy__",
          [](Simulation& self) {
            // Held while the copy is made, so the copy shows the state between runs and not in the
            // middle of a step.
            const auto lock = Hold(self);
            return Simulation(self);
          },
          "An exact copy with a state of its own.")
      .def(
          "__deepcopy__",
          [](Simulation& self, const py::object&) {
            const auto lock = Hold(self);
            return Simulation(self);
          },
          "memo"_a, "An exact copy with a state of its own (copy.deepcopy).")
      .def(
          "__reduce__",
          [](Simulation& self) {
            // A Python function: pickle finds it by name (a pybind11 function it cannot).
            const py::object restore = py::module_::import("taons").attr("_restore");
            // Taken after the import, which may run Python code of its own; the lock then covers
            // the three values, so the record and the step belong to the same moment.
            const auto lock = Hold(self);
            return py::make_tuple(
                restore, py::make_tuple(py::bytes(self.Record()), self.Step(), self.IsFigure()));
          },
          "For pickle (every protocol): the record, the step and whether it is the spiral.")
      .def(
          "picture",
          [](Simulation& self, const py::kwargs& options) {
            // Read before the lock is taken, since reading options calls Python code (repr,
            // numpy). What comes out is plain C++ data, which the drawing below can use without
            // the GIL.
            const PictureOptions o = ViewOptionsFrom(options, "picture", false);
            if (self.IsFigure())
              throw py::value_error(
                  "picture draws taons, and the spiral figure has none: its points are in "
                  "shown");
            std::string rgb;
            {
              // The lock comes first and the GIL is dropped after it, so the drawing runs beside
              // other Python threads while the state stays still. Both are given back at the end
              // of this block, before the PNG is made from the pixels.
              const auto lock = Hold(self);
              py::gil_scoped_release released;
              rgb = DrawPicture(self.State(), o);
            }
            return py::module_::import("taons._picture")
                .attr("png")(o.view.width, o.view.height, py::bytes(rgb));
          },
          R"doc(
The state as the program's view draws it, as PNG bytes: pixel for pixel the frame that
`taons-cli movie` records of it (without trails: a state alone has none). Black ground, each
present taon a green pixel; the options are taons-cli movie's, with their defaults:

    width=596, height=200   pixels (2 to 10000)
    teta=0, psi=0, phi=0    the view's turn angles, radians
    scale=120               pixels per two length units
    shift_x=0, shift_y=0    pixels
    follow=None             a taon's number (1 to 20) or "mean": the view centres on it
    numbers=False           each taon's number beside it
    arrows=False            each taon's velocity as an arrow

Numbers may be given as text ("0.1", read as longdouble). An unknown option or a value outside
these raises ValueError naming it; the spiral figure (points, no taons) raises ValueError.
)doc")
      .def(
          "_repr_png_",
          [](const py::object& self) -> py::object {
            // None tells a notebook that there is no PNG, and it falls back to the text form.
            // Calling picture() for the figure would raise ValueError each time one was displayed.
            if (self.cast<Simulation&>().IsFigure()) return py::none();
            return self.attr("picture")();
          },
          "picture() with its defaults, so that a notebook shows the simulation as the view "
          "does (None for the spiral figure).")
      .def("__repr__", [](Simulation& self) {
        // The lock is held for the whole text, so dt, the taons and the step belong together.
        // While another thread runs steps() on this simulation, repr waits for it.
        const auto lock = Hold(self);
        if (self.IsFigure()) return std::string("<taons.Simulation the spiral figure>");
        int present = 0;
        // Adds the result of the comparison and not the byte: a taon marked with 5 still counts as
        // one.
        for (int i = 0; i < MaxTaons; ++i) present += self.Present()[i] != 0;
        // Goes through numpy's scalar, so the digits shown are those of the longdouble and not of
        // a value rounded to float64.
        const auto text = [](Extended v) { return py::str(ExtendedScalar(v)).cast<std::string>(); };
        std::string destruction = "off";
        if (self.Destruction()) destruction = "on ann=" + text(self.Ann());
        return "<taons.Simulation dt=" + text(self.DT()) + " taons=" + std::to_string(present) +
               " [" + TaonList(self.Present()) + "] destruction=" + destruction +
               " step=" + std::to_string(self.Step()) + ">";
      });
  // Equality depends on a state that can change at any time, so a hash made from it would go stale
  // inside a set or dict. With None, hash(sim) raises TypeError.
  cls.attr("__hash__") = py::none();

  py::class_<OpenArchive>(m, "ArchiveReader", R"doc(
The archive floor's checked reader of a run archive (taons.Archive stands on it).

Opening checks the whole file's layout and steps; every read of frames checks them against
their checksums and their records. Refusals raise taons.ArchiveError or taons.FileError.
)doc")
      .def(py::init([](const py::object& path) {
             // The reader's constructor runs inside OnArchive, so a refusal on opening reaches
             // Python as a taons error and no object is made. It runs with the GIL held, as it
             // must for HDF5.
             const std::string p = PathOf(path);
             return OnArchive(p, [&] { return std::make_unique<OpenArchive>(p); });
           }),
           "path"_a, "Opens and checks the run archive at path.")
      .def_property_readonly(
          "path", [](const OpenArchive& a) { return PathText(a.reader.Path()); },
          "The archive's path.")
      .def_property_readonly(
          "frames", [](const OpenArchive& a) { return a.reader.Frames(); }, "The frames it holds.")
      .def_property_readonly(
          "first_step", [](const OpenArchive& a) { return a.reader.FirstStep(); },
          "The first frame's step.")
      .def_property_readonly(
          "last_step", [](const OpenArchive& a) { return a.reader.LastStep(); },
          "The last frame's step: the run's last.")
      .def_property_readonly(
          "every", [](const OpenArchive& a) { return a.reader.Every(); },
          "The interval: no two frames are further apart.")
      .def_property_readonly(
          "taon_count", [](const OpenArchive& a) { return a.reader.Base().TaonCount; },
          "The run's slot count.")
      .def_property_readonly(
          "author", [](const OpenArchive& a) { return MessageText(a.reader.Author()); },
          "Who made the archive (h5md/author).")
      .def_property_readonly(
          "creator_version",
          [](const OpenArchive& a) { return MessageText(a.reader.CreatorVersion()); },
          "The version of taons that wrote it.")
      .def_property_readonly(
          "dt", [](const OpenArchive& a) { return static_cast<double>(a.reader.Dt()); },
          "The first frame's DT, rounded to float64.")
      .def(
          "parameters",
          [](OpenArchive& a) {
            // p owns its vectors and ends with this call, which is why A and B are copied into
            // arrays below. The lengths follow the slots in use and may be less than 20.
            const ArchiveParameters p =
                OnArchive(a.reader.Path(), [&] { return FirstParameters(a.reader); });
            return py::dict("A"_a = DoubleArray(p.A), "B"_a = DoubleArray(p.B), "ann"_a = p.ann,
                            "destruction"_a = p.destruction);
          },
          "A and B per slot in use, ann and destruction, as the first frame's record holds them.")
      .def("read_all", &ReadAll, R"doc(
Every frame, read a block at a time through the reader's checks: the tuple (steps, times,
positions, velocities, ids, records, observables) of numpy arrays, observables a dict of
longdouble arrays measured from each frame's record (kinetic_energy, potential_energy,
total_energy (frames,), momentum and center_of_mass (frames, 3)).
)doc")
      .def(
          "frame_at",
          [](OpenArchive& a, const py::object& step) {
            const long long k = WholeFrom(step, "step");
            return OnArchive(a.reader.Path(), [&] {
              // The same range test as in Seek, and inside OnArchive so that the error is
              // translated. With frames at steps 0, 4, 8 and 10, step 7 gives index 1, step 10
              // gives index 3 and step 11 is refused.
              if (k < a.reader.FirstStep() || k > a.reader.LastStep())
                ThrowStepOutside(a.reader, k);
              return a.reader.FrameAt(k);
            });
          },
          "step"_a, "The index of the frame at or before step.")
      .def(
          "seek",
          [](OpenArchive& a, const py::object& step, const py::object& threads) {
            return Seek(a, WholeFrom(step, "step"), ThreadsFrom(threads));
          },
          "step"_a, py::kw_only(), "threads"_a = py::none(),
          "The state at step as a Simulation, exactly as taons-cli seek restores it.");

  m.def("archive_layout", &LayoutTable, R"doc(
The datasets of a run archive, one dict each, in the order the writer makes them: path (from
the file's root), type ("int32", "int64", "uint8" or "float64"), shape (a tuple; "frames" for the
dimension that grows as the run goes, "taon_count" for the run's slot count), holds (what it
holds) and link_of (the dataset it is a hard link of, as H5MD lets elements share step and
time, or None).
)doc");
  m.def(
      "partial_archive_name",
      [](const py::object& target) {
        // The target's bytes are used both for the lookup and for naming the file when it fails.
        // The result goes back through os.fsdecode, so a name that is not valid text can still be
        // opened from Python.
        const std::string p = PathOf(target);
        return PathText(OnFile(p, [&] { return PartialArchiveName(p); }));
      },
      "target"_a, R"doc(
Where the archive of target waits while a run writes it: "TARGET.partial" beside it when its
folder may be written, else a name of the target's in the temporary folder. h5py can follow it
live: h5py.File(name, "r", swmr=True), then refresh() its datasets.
)doc");

  m.def(
      "_name_text", [](const py::object& name) { return MessageText(PathOf(name)); }, "name"_a,
      "A file's name as messages show it: on one line, bytes that are not UTF-8 as \\xNN.");
  m.def("_restore", &Restore, "record"_a, "step"_a, "figure"_a,
        "A Simulation from what its __reduce__ gave pickle (through taons._restore).");
  // Gives Python code the same test the module applies itself, so that a truth value is judged by
  // one rule on both sides.
  m.def(
      "_truth",
      [](const py::handle& value, const std::string& name) { return TruthFrom(value, name); },
      "value"_a, "name"_a, "The truth value a field takes: True, False, 0 or 1; else TypeError.");

  m.def(
      "_turn",
      [](const py::object& points, const py::kwargs& angles) {
        const PictureOptions o = ViewOptionsFrom(angles, "the view", true);
        const py::object np = py::module_::import("numpy");
        // TurnPoints gets a bare pointer and a count and no strides, so the numbers must lie
        // packed as x, y, z, x, y, z. A sliced or transposed array, or one of another type, is
        // copied into that form; one that already has it is used as it is.
        const py::array in = np.attr("ascontiguousarray")(points, "dtype"_a = ExtendedType());
        // The length of the last axis decides: shape (20, 3) passes, while (3, 20) is refused
        // although its 60 numbers would divide by three, since its triples would not be points.
        if (in.ndim() < 1 || in.shape(in.ndim() - 1) != 3)
          throw py::value_error(
              "points take a last axis of x, y and z (3), not an array of "
              "shape " +
              ShapeText(in));
        py::array out(ExtendedType(), std::vector<py::ssize_t>(in.shape(), in.shape() + in.ndim()));
        // The points over all leading axes together: shape (5, 20, 3) has 300 numbers and gives
        // 100 points. An empty array of shape (0, 3) gives 0. The result goes into a new array, so
        // the caller's points keep their values.
        const auto count = static_cast<std::size_t>(in.size() / 3);
        TurnPoints(o.view.teta, o.view.psi, o.view.phi, static_cast<const Extended*>(in.data()),
                   static_cast<Extended*>(out.mutable_data()), count);
        return out;
      },
      "points"_a, R"doc(
points (any shape ending in 3: x, y, z) turned by the view's matrix of the angles teta, psi and
phi (radians, 0 by default), as the view turns a taon before it projects it: the picture's
x is the turned x (to the right), its y the turned z (downwards). longdouble, the same shape.
)doc");
  m.def(
      "_colours",
      [] {
        std::vector<std::string> colours;
        // Colour takes the taon's number from 1, so in the list taon k stands at index k - 1, the
        // same as its row in the views.
        for (int i = 1; i <= MaxTaons; ++i) colours.emplace_back(PathPlot::Colour(i));
        return colours;
      },
      "The colours of the taons' paths and arrows, taon 1 first, as \"#rrggbb\".");

  m.def("figure", &Simulation::Figure, "name"_a, R"doc(
A built-in figure: "square" (the stable square of four taons, a configuration to run) or
"spiral" (the spiral of tetrahedra: points in `shown`, not a run).
)doc");
  m.def(
      "_load_comment",
      [](const py::object& path) {
        const std::string p = PathOf(path);
        std::vector<std::string> lines;
        // No comment file is no comment; one that is there and cannot be read is an error.
        const OpenResult opened = OnFile(p, [&] { return LoadComment(p, lines); });
        const int code = opened.code;
        // Either kind of not found, the file or its folder, gives the empty list. Any other
        // failure to open, such as a refused permission, is raised under the comment file's own
        // name, because p is the configuration file's.
        if (!opened.opened && code != IoCode::FileNotFound && code != IoCode::PathNotFound)
          RaiseFileError(CommentPath(p), IoError(code).WithCause(opened.cause));
        return lines;
      },
      "config_path"_a, "The lines of the comment file that goes with a configuration file.");
  m.def(
      "_comment_path", [](const py::object& path) { return CommentPath(PathOf(path)); },
      "config_path"_a);
}
