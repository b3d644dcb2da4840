// The taons._core extension: Simulation with numpy views of its state, and the figures.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/ConfigFile.h"
#include "core/Errors.h"
#include "core/ParallelStep.h"
#include "python/Simulation.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

// The exception classes of taons._errors, kept for the module's lifetime.
py::object& FloatErrorType() {
  // The object is reached through a raw pointer and never deleted. A static py::object would run
  // its destructor at process exit, when the interpreter may be gone and dropping a reference is
  // no longer allowed.
  static py::object* type = nullptr;
  if (!type) type = new py::object(py::module_::import("taons._errors").attr("FloatError"));
  return *type;
}
// Looked up and kept in the same way as FloatErrorType: the import runs at the first file error,
// and later calls return the kept class.
py::object& FileErrorType() {
  static py::object* type = nullptr;
  if (!type) type = new py::object(py::module_::import("taons._errors").attr("FileError"));
  return *type;
}

// value is a finished exception instance, not its arguments. It becomes Python's current error,
// which error_already_set then picks up and carries through the C++ frames until pybind11 hands it
// back to the caller. Needs the GIL.
[[noreturn]] void Raise(py::object& type, py::object value) {
  PyErr_SetObject(type.ptr(), value.ptr());
  throw py::error_already_set();
}

// A path as the file functions take it: str, bytes or os.PathLike, in the file system's encoding.
std::string PathOf(const py::object& path) {
  // fsencode returns bytes, and the cast copies them unchanged, so a name that is not valid UTF-8
  // still reaches the file functions intact.
  return py::module_::import("os").attr("fsencode")(path).cast<std::string>();
}

// Runs action; an IoError becomes taons.FileError naming the file.
template <class F>
auto OnFile(const std::string& path, F action) {
  try {
    return action();
  } catch (const IoError& e) {
    // The exception's arguments are, in order, the name, the message and the error code. fsdecode
    // undoes the fsencode of PathOf, so Python code sees the name as str.
    Raise(FileErrorType(),
          FileErrorType()(py::module_::import("os").attr("fsdecode")(py::bytes(path)), e.what(),
                          e.code()));
  }
}

// Waits for the simulation's lock without the GIL, so a step on another thread can go on.
std::unique_lock<std::mutex> Hold(Simulation& sim) {
  // Deferred, because locking here would wait with the GIL held. A running steps() owns this mutex
  // and needs the GIL in CheckSignals, so each thread would wait for the other. On return the GIL
  // is taken back while the mutex is already owned, which is harmless as long as waiters for the
  // mutex give up the GIL first.
  std::unique_lock<std::mutex> lock(sim.Lock(), std::defer_lock);
  py::gil_scoped_release released;
  lock.lock();
  return lock;
}

// Called between steps: Ctrl+C (or any signal handler's exception) stops a long run.
void CheckSignals(void*) {
  // Steps calls this on the stepping thread, which has given up the GIL, so it must be taken back
  // before any Python call. The throw passes through Steps, which catches only FloatError. The
  // last step is complete and counted by then, so the simulation stays at a whole step.
  py::gil_scoped_acquire gil;
  if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

// "g" is numpy's code for the C long double. The functions below read and write such elements
// through Extended pointers, so both types must have the same layout.
py::dtype ExtendedType() { return py::dtype("g"); }

py::object ExtendedScalar(Extended v) {
  // An empty shape makes an array of no dimensions that holds one element. The value is stored
  // there directly and never passes through a Python float, which would round it to double.
  py::array value(ExtendedType(), std::vector<py::ssize_t>{});
  *static_cast<Extended*>(value.mutable_data()) = v;
  // Indexing with the empty tuple takes the element out as a numpy.longdouble scalar instead of
  // returning the array.
  return value[py::tuple()];
}

// numpy does the conversion, so whatever it can turn into a long double is accepted. A Python
// float such as 0.001 arrives with its double precision only; a numpy.longdouble keeps all its
// bits.
Extended ExtendedFrom(const py::object& value, const char* name) {
  py::array a = py::module_::import("numpy").attr("asarray")(value, "dtype"_a = ExtendedType());
  // data() is read as a single element below, so only a true scalar may pass. Even a list of one
  // number is refused, with shape (1,).
  if (a.ndim() != 0)
    throw py::value_error(std::string(name) + " takes one number, not an array of shape " +
                          py::str(a.attr("shape")).cast<std::string>());
  return *static_cast<const Extended*>(a.data());
}

// A view of the state itself; it keeps the simulation (owner) alive.
py::array View(const py::object& owner, const std::string& name, bool writeable = true) {
  // The cast gives a reference to the C++ object inside owner, not a copy, so the addresses taken
  // from it stay good for as long as owner lives.
  Simulation& sim = owner.cast<Simulation&>();
  const TaonField f = sim.Field(name);
  // Strides are in bytes. Going down a row moves one Extended; going across moves f.column, the
  // distance between the separate arrays of two axes. As the first element is taon 1, position[2,
  // 1] lies at first + 2 * sizeof(Extended) + column, which is Y[3].
  std::vector<py::ssize_t> shape{MaxTaons}, strides{sizeof(Extended)};
  if (f.columns == 3) {
    shape.push_back(3);
    strides.push_back(f.column);
  }
  // Passing owner as the base makes numpy use the memory in place and hold a reference to owner.
  // Without a base pybind11 would copy the data, and writes would no longer reach the state.
  py::array view(ExtendedType(), shape, strides, f.first, owner);
  if (!writeable) view.attr("setflags")("write"_a = false);
  return view;
}

py::array PresentView(const py::object& owner) {
  Simulation& sim = owner.cast<Simulation&>();
  return py::array(py::dtype("u1"), {MaxTaons}, {1}, sim.Present(), owner);
}

std::string ShapeText(const py::array& a) { return py::str(a.attr("shape")).cast<std::string>(); }

// sim.<name> = values: a copy into the state, of exactly the view's shape.
void Assign(const py::object& owner, const std::string& name, const py::object& values) {
  // "present" holds bytes, not Extended values, and Field does not know that name, so it has its
  // own view.
  py::array view = name == "present" ? PresentView(owner) : View(owner, name);
  py::object np = py::module_::import("numpy");
  py::array given = np.attr("asarray")(values);
  // Checked by hand because numpy's own assignment would broadcast: a single number or one row of
  // three would silently fill every taon.
  if (!given.attr("shape").equal(view.attr("shape")))
    throw py::value_error(name + " takes an array of shape " + ShapeText(view) + ", not " +
                          ShapeText(given));
  // Reduces the values to true or false before they become bytes. Converted directly, 0.5 would be
  // cut to 0 and 256 would wrap to 0, both turning a present taon into an absent one.
  if (name == "present")
    given = np.attr("not_equal")(given, 0);
  else if (given.dtype().kind() == 'O' || given.dtype().kind() == 'U' ||
           given.dtype().kind() == 'S')
    given = np.attr("asarray")(given, "dtype"_a = ExtendedType());  // numbers as text, too
  // Assigns through the ellipsis index so that numpy copies the elements into the state; assigning
  // to view itself would only change which array the variable refers to.
  view[py::ellipsis()] = given;
}

// Builds Python objects, so the GIL must be held. The step number counts from when the simulation
// was made or loaded: after 10 good steps a failure in the next one reports 11.
void RaiseFailure(const StepsFailure& failure) {
  Raise(FloatErrorType(), FloatErrorType()(failure.step, failure.message));
}

Simulation FromBytes(const py::object& data) {
  if (!py::isinstance<py::bytes>(data) && !py::isinstance<py::bytearray>(data) &&
      !py::isinstance(data, py::module_::import("builtins").attr("memoryview")))
    throw py::type_error("from_bytes takes bytes, not " +
                         py::str(data.get_type().attr("__name__")).cast<std::string>());
  // FromRecord checks the length and throws std::invalid_argument when it is wrong, which Python
  // sees as a ValueError.
  return Simulation::FromRecord(py::bytes(data).cast<std::string>());
}

}  // namespace

// pybind11 turns std::invalid_argument and std::domain_error into ValueError, so Simulation can
// throw plain C++ exceptions. Only FileError and FloatError need raising by hand.
PYBIND11_MODULE(_core, m) {
  m.doc() = "The simulation core of taons, bit for bit as the program and taons-cli run it.";
  m.attr("RECORD_SIZE") = ConfigRecordSize;
  m.attr("TAONS") = MaxTaons;
  m.attr("MAX_THREADS") = MaxStepThreads;
  m.def("default_threads", &DefaultStepThreads,
        "The step threads a run uses when it names none: the cores there are, at most 8.");

  py::class_<Simulation> cls(m, "Simulation", R"doc(
A configuration of up to 20 taons and its run, with a state of its own.

Simulation(path) loads a configuration file; Simulation.new() is empty, as the window's New
makes it; Simulation.from_bytes(record) takes a 1648-byte record. The arrays A, B (shape (20,)),
position, velocity (shape (20, 3)) and present (shape (20,), uint8) are numpy views of the state
itself: writing into them changes the next step and what save() writes. Taon k of the program
is row k - 1.

Different simulations may step at once on different threads; steps() on one simulation waits for
another thread's steps() on it to end. Reading a view while another thread steps that
simulation sees a run in progress.
)doc");
  cls.def(py::init([](const py::object& path) {
            const std::string p = PathOf(path);
            return OnFile(p, [&] { return Simulation::FromFile(p); });
          }),
          "path"_a, "Loads the configuration file at path (its first 1648 bytes).")
      .def_static(
          "new", [] { return Simulation(); },
          "An empty configuration: every taon absent, dt and ann 0.01, destruction off.")
      .def_static("from_bytes", &FromBytes, "record"_a,
                  "The configuration of a 1648-byte record, as to_bytes() and files hold it.")
      .def(
          "to_bytes",
          [](Simulation& self) {
            // Needed even for reading: Record() first refills the record buffer inside the state,
            // so two callers at once would write the same bytes.
            const auto lock = Hold(self);
            return py::bytes(self.Record());
          },
          "The 1648-byte record of the configuration as it stands: the bytes save() writes.")
      .def(
          "save",
          [](Simulation& self, const py::object& path) {
            // Converted before the lock is taken, since an os.PathLike object may run Python code
            // of its own.
            const std::string p = PathOf(path);
            const auto lock = Hold(self);
            OnFile(p, [&] { self.Save(p); });
          },
          "path"_a,
          "Writes the configuration file at path: its old content or the new one, never a mix.")
      .def(
          "steps",
          [](Simulation& self, long long n, const py::object& threads) {
            if (n < 0)
              throw py::value_error("steps takes a count of 0 or more, not " + std::to_string(n));
            // 0 stands for "not named": Steps then uses DefaultStepThreads().
            int t = 0;
            if (!threads.is_none()) {
              // Python's bool is a subclass of int, so without the second test True would be taken
              // as one thread.
              if (!py::isinstance<py::int_>(threads) || py::isinstance<py::bool_>(threads))
                throw py::type_error("threads takes a whole number");
              const long long value = threads.cast<long long>();
              // The range is checked on the long long, before the narrowing to int.
              if (value < 1 || value > MaxStepThreads)
                throw py::value_error("threads takes 1 to " + std::to_string(MaxStepThreads) +
                                      ", not " + std::to_string(value));
              t = static_cast<int>(value);
            }
            // Declared outside the block so that the failure outlives it: the Python exception can
            // be built only once the GIL is back.
            std::optional<StepsFailure> failure;
            {
              // Hold() does not fit here, as it returns with the GIL taken again, while this run
              // must go on without it. At the end of the block, or on a throw, the GIL comes back
              // first and the mutex is released after it.
              std::unique_lock<std::mutex> lock(self.Lock(), std::defer_lock);
              py::gil_scoped_release released;
              lock.lock();
              failure = self.Steps(n, t, &CheckSignals, nullptr);
            }
            if (failure) RaiseFailure(*failure);
          },
          "n"_a, py::kw_only(), "threads"_a = py::none(), R"doc(
Runs n steps exactly as `taons-cli run --steps n [--threads threads]` does.

threads shares each step's pair terms among that many threads (the same results; default:
default_threads()). The setting is the process's, as in the program: simulations that step at
once on other threads follow the last one set. The GIL is released meanwhile, and Ctrl+C stops
the run between two steps. A step that fails raises taons.FloatError
with that step's number and message; the state is then as it was before that step and `step`
counts the steps done. A quiet not-a-number in a value the step would read (dt, or A, B,
position, velocity of a present taon) raises ValueError naming it, before any step.
)doc")
      .def_property(
          "A", [](const py::object& self) { return View(self, "A"); },
          [](const py::object& self, const py::object& v) { Assign(self, "A", v); },
          "The taons' A parameters: a writeable view, longdouble, shape (20,).")
      .def_property(
          "B", [](const py::object& self) { return View(self, "B"); },
          [](const py::object& self, const py::object& v) { Assign(self, "B", v); },
          "The taons' B parameters: a writeable view, longdouble, shape (20,).")
      .def_property(
          "position", [](const py::object& self) { return View(self, "position"); },
          [](const py::object& self, const py::object& v) { Assign(self, "position", v); },
          "The taons' positions x, y, z: a writeable view, longdouble, shape (20, 3).")
      .def_property(
          "velocity", [](const py::object& self) { return View(self, "velocity"); },
          [](const py::object& self, const py::object& v) { Assign(self, "velocity", v); },
          "The taons' velocities: a writeable view, longdouble, shape (20, 3).")
      .def_property(
          "present", [](const py::object& self) { return PresentView(self); },
          [](const py::object& self, const py::object& v) { Assign(self, "present", v); },
          "Whether each taon exists and takes part in runs: a writeable view, uint8 (the file's "
          "byte: 0 absent, anything else present), shape (20,).")
      .def_property_readonly(
          "shown", [](const py::object& self) { return View(self, "shown", false); },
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
          [](Simulation& self, const py::object& v) { self.SetDestruction(py::bool_(v)); },
          "Whether destruction is on: two taons of equal A and B closer than ann on every axis "
          "both vanish.")
      .def_property_readonly("step", &Simulation::Step,
                             "The steps run since the configuration was made or loaded.")
      .def_property_readonly("is_figure", &Simulation::IsFigure,
                             "True for the spiral figure: points to look at, not a run.")
      .def(
          "__eq__",
          [](Simulation& self, const py::object& other) -> py::object {
            // Lets Python try the other operand and then fall back on identity, so comparing with
            // an unrelated object gives False instead of an error.
            if (!py::isinstance<Simulation>(other))
              return py::reinterpret_borrow<py::object>(Py_NotImplemented);
            Simulation& that = other.cast<Simulation&>();
            std::string a, b;
            {
              // The two locks are held one after the other, never together. Otherwise a == b on
              // one thread and b == a on another could each hold one and wait for the other
              // forever.
              const auto lock = Hold(self);
              a = self.Record();
            }
            // Taking a second record of the same object could catch it after another thread's step
            // and call a simulation unequal to itself.
            if (&that == &self) return py::bool_(true);
            {
              const auto lock = Hold(that);
              b = that.Record();
            }
            // Compares bytes, not numbers, and does not look at Step().
            return py::bool_(a == b);
          },
          "Whether both records are the same bit for bit.")
      .def(
          "__copy__",
          [](Simulation& self) {
            const auto lock = Hold(self);
            // The copy constructor takes over the state and the step count only, so the copy does
            // not share this lock.
            return Simulation(self);
          },
          "An exact copy with a state of its own.")
      .def(
          "__deepcopy__",
          [](Simulation& self, const py::object&) {
            // The memo is not needed, because the state holds no Python objects that a deep copy
            // would have to follow.
            const auto lock = Hold(self);
            return Simulation(self);
          },
          "memo"_a, "An exact copy with a state of its own (copy.deepcopy).")
      .def(py::pickle(
          [](Simulation& self) {
            const auto lock = Hold(self);
            return py::make_tuple(py::bytes(self.Record()), self.Step(), self.IsFigure());
          },
          [](const py::tuple& state) {
            if (state.size() != 3) throw std::invalid_argument("not a pickled taons.Simulation");
            // The spiral is rebuilt by name and its pickled record is ignored, since Figure sets
            // the image mode and the shown points. The square is an ordinary configuration and
            // comes back from its record.
            Simulation sim = state[2].cast<bool>()
                                 ? Simulation::Figure("spiral")
                                 : Simulation::FromRecord(state[0].cast<std::string>());
            // FromRecord does not set the step count, so it travels beside the record.
            sim.SetStep(state[1].cast<long long>());
            return sim;
          }))
      .def("__repr__", [](Simulation& self) {
        const auto lock = Hold(self);
        int present = 0;
        // Adds 1 for any byte other than 0, so a file's 255 still counts as one taon.
        for (int i = 0; i < MaxTaons; ++i) present += self.Present()[i] != 0;
        if (self.IsFigure()) return std::string("<taons.Simulation: the spiral figure>");
        return "<taons.Simulation: " + std::to_string(present) + " taons present, step " +
               std::to_string(self.Step()) + ">";
      });
  // Equality follows contents that can change, so a hash made from them would go stale inside a
  // set or dict. With None, hash() raises TypeError.
  cls.attr("__hash__") = py::none();

  m.def("figure", &Simulation::Figure, "name"_a, R"doc(
A built-in figure: "square" (the stable square of four taons, a configuration to run) or
"spiral" (the spiral of tetrahedra: points in `shown`, not a run).
)doc");
  m.def(
      "_load_comment",
      [](const py::object& path) {
        const std::string p = PathOf(path);
        std::vector<std::string> lines;
        // LoadComment starts from an empty list here, so no default text is mixed into what the
        // caller gets.
        OnFile(p, [&] { LoadComment(p, lines); });
        return lines;
      },
      "config_path"_a, "The lines of the comment file that goes with a configuration file.");
  m.def(
      "_comment_path", [](const py::object& path) { return CommentPath(PathOf(path)); },
      "config_path"_a);
}
