// Odd values in every field of a configuration file: loaded, listed, run and saved without a
// crash; a failing step reports a floating-point error and leaves the state as it was; what no
// step touches is saved bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "core/ConfigFile.h"
#include "core/Errors.h"
#include "core/Law.h"
#include "core/Listing.h"
#include "core/TestSupport.h"
#include "odd/OddValues.h"

namespace {

using Kind = FloatError::Kind;

// Fields of taon i in the record, with the listing column that shows each (or -1).
struct Field {
  const char* name;
  int offset;  // of taon 1's entry
  int column;
  bool velocities;
};
const Field Fields[] = {
    {"A", RecordOffset::A, 1, false},      {"B", RecordOffset::B, 2, false},
    {"X", RecordOffset::X, 3, false},      {"Y", RecordOffset::Y, 4, false},
    {"Z", RecordOffset::Z, 5, false},      {"Ux", RecordOffset::Ux, 3, true},
    {"Uy", RecordOffset::Uy, 4, true},     {"Uz", RecordOffset::Uz, 5, true},
    {"Ann", RecordOffset::Ann, -1, false}, {"DT", RecordOffset::DT, -1, false},
};

// Taons 1 and 2 present (equal A and B, opposite parity: the destruction test compares them),
// taon 3 absent with an odd value in every field.
std::string BaseRecord(const OddValue& absentValue, bool annOn) {
  SimState s;
  s.TaonCount = MaxTaons;
  s.DT = 0.01L;
  s.Ann = 0.01L;
  s.AnnOn = annOn;
  for (int i : {1, 2}) {
    s.Present[i] = 1;
    s.A[i] = s.B[i] = 1;
  }
  s.X[2] = 1;
  s.Y[1] = 0.5L;
  FillConfigRecord(s);
  std::string bytes(reinterpret_cast<const char*>(s.ConfigRecord.data()), ConfigRecordSize);
  for (const Field& f : Fields)
    if (f.column >= 0) PutOdd(reinterpret_cast<std::uint8_t*>(&bytes[f.offset + 20]), absentValue);
  return bytes;
}

std::string WithValue(std::string bytes, const Field& f, int taon, const OddValue& v) {
  const int at = f.column >= 0 ? f.offset + ExtendedBytes * (taon - 1) : f.offset;
  PutOdd(reinterpret_cast<std::uint8_t*>(&bytes[at]), v);
  return bytes;
}

std::optional<Kind> Step(SimState& s, void (*step)(SimState&)) {
  try {
    step(s);
  } catch (const FloatError& e) {
    return e.kind();
  }
  return std::nullopt;
}

class OddValueInAField : public ::testing::TestWithParam<OddValue> {};

// Every odd value in every field of a present taon (and in Ann and DT), with the destruction
// switch off and on.
TEST_P(OddValueInAField, LoadListRunAndSave) {
  const OddValue& v = GetParam();
  TempDir dir;
  for (bool annOn : {false, true}) {
    for (const Field& f : Fields) {
      SCOPED_TRACE(std::string(f.name) + (annOn ? ", destruction on" : ""));
      const std::string bytes = WithValue(BaseRecord(v, annOn), f, 1, v);
      const std::string file = dir.File("odd.dao");
      WriteBytes(file, bytes);

      SimState s;
      s.TaonCount = MaxTaons;
      ASSERT_TRUE(LoadConfiguration(s, file).opened);
      SaveConfiguration(s, dir.File("again.dao"));
      ASSERT_EQ(ReadBytes(dir.File("again.dao")), bytes);  // save after load: the same bytes

      for (char separator : {'.', ','}) {
        ListingCells cells;
        FillListing(s, f.velocities, separator, cells);
        if (f.column >= 0) {
          std::string expected = v.text;
          for (char& c : expected) {
            if (c == '.') c = separator;
          }
          EXPECT_EQ(cells[f.column][1], expected);
        }
        for (int c = 1; c < ListingColumns; ++c) EXPECT_EQ(cells[c][3], "");  // absent
      }

      // Steps as a run makes them; the fast and the literal step agree on every bit and on
      // the error, and a step that fails leaves everything as it was.
      SimState literal = s;
      int failedAt = 0;
      for (int step = 1; step <= 3 && failedAt == 0; ++step) {
        const SimState before = s;
        const auto fast = Step(s, RunStep);
        const auto slow = Step(literal, RunStepLiteral);
        ASSERT_EQ(fast, slow) << "step " << step;
        ASSERT_EQ(TableDifference(s, literal), "") << "step " << step;
        if (fast) {
          failedAt = step;
          EXPECT_EQ(TableDifference(s, before), "");
        }
      }
      // What no step touched is kept bit for bit: the run parameters, the absent taon, the
      // reserved bytes; after a failure in the first step, the whole file.
      SaveConfiguration(s, dir.File("after.dao"));
      const std::string after = ReadBytes(dir.File("after.dao"));
      ASSERT_EQ(after.size(), bytes.size());
      EXPECT_EQ(after.compare(0, RecordOffset::A, bytes, 0, RecordOffset::A), 0);
      for (const Field& g : Fields) {
        if (g.column < 0) continue;
        EXPECT_EQ(after.compare(g.offset + 20, ExtendedBytes, bytes, g.offset + 20, ExtendedBytes),
                  0)
            << "absent taon's " << g.name;
      }
      // Destruction may clear the present taons' flags; the absent one's and the reserved
      // bytes stay.
      EXPECT_EQ(after[RecordOffset::Present + 2], bytes[RecordOffset::Present + 2]);
      EXPECT_EQ(after.compare(RecordOffset::Reserved2, 4, bytes, RecordOffset::Reserved2, 4), 0);
      if (failedAt == 1) {
        EXPECT_EQ(after, bytes);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Values, OddValueInAField, ::testing::ValuesIn(OddValues()),
                         [](const auto& info) { return std::string(info.param.name); });

const OddValue& Named(const std::string& name) {
  for (const OddValue& v : OddValues())
    if (name == v.name) return v;
  throw std::logic_error(name);
}

const Field& FieldNamed(const std::string& name) {
  for (const Field& f : Fields)
    if (name == f.name) return f;
  throw std::logic_error(name);
}

// Where the error comes: at the first step with an operation that meets the value.
TEST(OddValues, ReportedAtTheStepThatMeetsThem) {
  const struct {
    const char* value;
    const char* field;
    int taon;
    bool annOn;
    int failingStep;  // 0: three steps run
    Kind kind;
  } cases[] = {
      // A signalling NaN or a rejected encoding fails the first operation on it.
      {"SignallingNaN", "X", 1, false, 1, Kind::InvalidOperation},
      {"Unnormal", "B", 1, false, 1, Kind::InvalidOperation},  // in taon 2's sum
      {"PseudoNaN", "A", 2, false, 1, Kind::InvalidOperation},
      {"PseudoInfinity", "Uz", 1, false, 1, Kind::InvalidOperation},
      // An infinite position makes inf * 0 in the sums.
      {"Infinity", "X", 1, false, 1, Kind::InvalidOperation},
      // A quiet NaN passes through arithmetic silently...
      {"QuietNaN", "Ux", 1, false, 0, Kind::InvalidOperation},
      // ...but not through the comparisons of the destruction test.
      {"QuietNaN", "Ux", 1, true, 1, Kind::InvalidOperation},
      {"QuietNaN", "Ann", 0, true, 1, Kind::InvalidOperation},
      {"QuietNaN", "Ann", 0, false, 0, Kind::InvalidOperation},  // never compared
      {"SignallingNaN", "DT", 0, false, 1, Kind::InvalidOperation},
      {"LargestFinite", "X", 1, false, 1, Kind::Overflow},
      // A failure in the velocity or position update itself.
      {"LargestFinite", "DT", 0, false, 1, Kind::Overflow},
      // Denormals are numbers: they run.
      {"SmallestDenormal", "X", 1, true, 0, Kind::InvalidOperation},
      {"PseudoDenormal", "Y", 2, true, 0, Kind::InvalidOperation},
      // An absent taon's values take part in nothing.
      {"SignallingNaN", "X", 3, true, 0, Kind::InvalidOperation},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " in " + c.field + "[" + std::to_string(c.taon) + "]");
    const OddValue& v = Named(c.value);
    WriteBytes(dir.File("c.dao"),
               WithValue(BaseRecord(Named("QuietNaN"), c.annOn), FieldNamed(c.field), c.taon, v));
    SimState s;
    s.TaonCount = MaxTaons;
    ASSERT_TRUE(LoadConfiguration(s, dir.File("c.dao")).opened);
    int failedAt = 0;
    std::optional<Kind> kind;
    for (int step = 1; step <= 3 && !kind; ++step) {
      kind = Step(s, RunStep);
      if (kind) failedAt = step;
    }
    EXPECT_EQ(failedAt, c.failingStep);
    if (c.failingStep != 0) {
      ASSERT_TRUE(kind.has_value());
      EXPECT_EQ(*kind, c.kind);
    }
  }
}

}  // namespace
