// A configuration record of any length and content, through everything the program does with
// one: read, apply, list (both modes, both separators), the editor's refresh, a few run steps
// (floating-point errors caught as the run catches them), projection and drawing into the real
// window's canvas, and the save.
//
// Input: the file's bytes. What follows the first 1648 bytes (ignored by the reader) sets the
// view: Scale, ShiftX, ShiftY, the three view angles and the three pending angles, 10 bytes
// each as far as there are bytes, then one byte: bit 0 ShowNumbers, bits 1-2 the steps to run
// less one, bit 3 the comma as the window's decimal separator.
#include <QImage>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "FuzzApp.h"
#include "FuzzSupport.h"
#include "app/MainForm.h"
#include "core/ConfigFile.h"
#include "core/Errors.h"
#include "core/Law.h"
#include "core/Listing.h"
#include "core/TestSupport.h"
#include "display/ListingGrid.h"
#include "display/SceneView.h"
#include "display/ViewTransform.h"
#include "editor/EditDlg.h"
#include "gui/Controls.h"
#include "ui/DecimalSeparator.h"

namespace {

TMainForm* form = nullptr;
TEditDlg* editor = nullptr;

void SetViewFromTail(const std::uint8_t* tail, std::size_t size, int& steps, char& separator) {
  Extended ViewState::*const fields[] = {
      &ViewState::Scale,     &ViewState::ShiftX,   &ViewState::ShiftY,
      &ViewState::TetaView,  &ViewState::PsiView,  &ViewState::PhiView,
      &ViewState::TetaDelta, &ViewState::PsiDelta, &ViewState::PhiDelta};
  std::size_t at = 0;
  for (auto field : fields) {
    if (at + ExtendedBytes > size) return;
    LoadExtended(View.*field, tail + at);
    at += ExtendedBytes;
  }
  if (at < size) {
    View.ShowNumbers = tail[at] & 1;
    steps = 1 + ((tail[at] >> 1) & 3);
    separator = (tail[at] & 8) ? ',' : '.';
  }
}

// Every drawable taon is a green pixel where the projection put it (numbers may cover pixels).
void CheckTaonPixels() {
  const QImage& canvas = Control<SceneView>(form, "ViewArea")->canvas();
  const int viewBottom = Control<QFrame>(form, "Pan")->y();
  for (int i = 1; i <= MaxTaons; ++i) {
    if (!Global.Present[i] || !View.Projected[i] || View.ShowNumbers) continue;
    const int x = View.ScreenX[i], y = View.ScreenY[i];
    if (x < 0 || y < 0 || x >= canvas.width() || y >= canvas.height() || y >= viewBottom) continue;
    FUZZ_CHECK(canvas.pixel(x, y) == qRgb(0, 255, 0), "taon %d at (%d, %d) not drawn", i, x, y);
  }
}

// Both listings (the core's and the window's grid) show the same texts; absent taons only
// their number.
void CheckListings() {
  for (bool velocities : {false, true}) {
    for (char separator : {'.', ','}) {
      ListingCells cells;
      FillListing(Global, velocities, separator, cells);
      for (int r = 1; r < ListingRows; ++r) {
        FUZZ_CHECK(cells[0][r] == std::to_string(r), "row number");
        for (int c = 1; c < ListingColumns; ++c)
          FUZZ_CHECK(cells[c][r].empty() == !Global.Present[r], "cell %d,%d", c, r);
      }
    }
  }
  View.ListVelocities = false;
  form->FillListing();
  ListingCells cells;
  FillListing(Global, false, DecimalSeparator(), cells);
  for (int r = 0; r < ListingRows; ++r)
    for (int c = 0; c < ListingColumns; ++c)
      FUZZ_CHECK(Control<ListingGrid>(form, "DaonsTable")->listing()->Cell(c, r).toStdString() ==
                     cells[c][r],
                 "grid cell %d,%d", c, r);
}

// A number the FPU takes as one: not a NaN, an infinity or an encoding it rejects.
bool Finite(const Extended& v) {
  std::uint8_t raw[ExtendedBytes];
  StoreExtended(raw, v);
  const unsigned exponent = (raw[8] | (raw[9] << 8)) & 0x7fffu;
  return exponent != 0x7fffu && (exponent == 0 || (raw[7] & 0x80u) != 0);
}

// Whether every value a step reads or writes is a number.
bool AllFinite(const SimState& s) {
  if (!Finite(s.DT)) return false;
  const TaonValues TaonTable::*const fields[] = {
      &TaonTable::A,      &TaonTable::B,      &TaonTable::X,     &TaonTable::Y,
      &TaonTable::Z,      &TaonTable::XNext,  &TaonTable::YNext, &TaonTable::ZNext,
      &TaonTable::UxNext, &TaonTable::UyNext, &TaonTable::UzNext};
  for (int i = 1; i <= MaxTaons; ++i) {
    if (!s.Present[i]) continue;
    for (auto f : fields)
      if (!Finite((s.*f)[i])) return false;
  }
  return true;
}

std::optional<FloatError::Kind> Step(SimState& s, bool literal) {
  try {
    if (literal)
      RunStepLiteral(s);
    else
      RunStep(s);
  } catch (const FloatError& e) {
    return e.kind();
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartOffscreenApplication();
  form = new TMainForm;  // start-up with an empty HOME: the spiral
  editor = new TEditDlg;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = FuzzFolder() + "/record.dao";
  WriteWholeFile(path, data, size);

  Global = SimState{};
  Global.TaonCount = MaxTaons;
  Global.Stopped = true;
  try {
    FUZZ_CHECK(ReadConfigRecord(Global, path).opened, "the file did not open");
  } catch (const IoError& e) {
    FUZZ_CHECK(size < ConfigRecordSize && e.code() == IoCode::ReadBeyondEnd, "%s", e.what());
    return 0;
  }
  FUZZ_CHECK(size >= ConfigRecordSize, "a short file was read");
  ApplyConfigRecord(Global);
  Global.FileName = path;

  // Nothing is lost on the way in: the record filled from the state is the file's.
  FillConfigRecord(Global);
  FUZZ_CHECK(std::memcmp(Global.ConfigRecord.data(), data, ConfigRecordSize) == 0, "fill");

  View = ViewState{};
  ApplyViewStartupDefaults(View);
  form->UpdateCentre();
  int steps = 3;
  char separator = '.';
  SetViewFromTail(data + ConfigRecordSize, size - ConfigRecordSize, steps, separator);
  SetDecimalSeparator(separator);

  CheckListings();
  editor->Refresh();
  Global.ImageMode = false;
  form->DrawTaons();
  CheckTaonPixels();

  // The fast step and the literal one agree bit for bit, failures included; a failed step
  // leaves the state as it was.
  for (int k = 0; k < steps; ++k) {
    SimState literal = Global;
    const TaonTable before = Global;
    const bool finiteBefore = AllFinite(Global);
    const auto fast = Step(Global, false);
    const auto slow = Step(literal, true);
    FUZZ_CHECK(fast == slow, "step %d: fast %d, literal %d", k + 1, fast ? int(*fast) : -1,
               slow ? int(*slow) : -1);
    const std::string difference = TableDifference(Global, literal);
    FUZZ_CHECK(difference.empty(), "step %d: %s", k + 1, difference.c_str());
    if (fast) {
      FUZZ_CHECK(TableDifference(Global, before).empty(), "failed step changed the state");
      break;
    }
    // From numbers, a step that reports no error gives numbers: an overflow or an invalid
    // operation would have been reported.
    if (finiteBefore) FUZZ_CHECK(AllFinite(Global), "step %d made a non-number silently", k + 1);
    form->DrawTaons();
    CheckTaonPixels();
  }
  CheckListings();

  // The save writes exactly the state's record; fields a step does not change are the file's.
  const std::string out = FuzzFolder() + "/saved.dao";
  SaveConfiguration(Global, out);
  const std::string saved = ReadWholeFile(out);
  FUZZ_CHECK(saved.size() == ConfigRecordSize, "saved %zu bytes", saved.size());
  FUZZ_CHECK(std::memcmp(saved.data(), Global.ConfigRecord.data(), ConfigRecordSize) == 0, "save");
  FUZZ_CHECK(std::memcmp(saved.data(), data, RecordOffset::A) == 0, "run parameters changed");
  FUZZ_CHECK(
      std::memcmp(saved.data() + RecordOffset::Reserved2, data + RecordOffset::Reserved2, 4) == 0,
      "reserved bytes changed");
  for (int i = 1; i <= MaxTaons; ++i) {
    if (data[RecordOffset::Present + i - 1] != 0) continue;
    for (int offset = RecordOffset::A; offset < RecordOffset::Present; offset += 200) {
      const int at = offset + ExtendedBytes * (i - 1);
      FUZZ_CHECK(std::memcmp(saved.data() + at, data + at, ExtendedBytes) == 0,
                 "absent taon %d changed at %d", i, at);
    }
  }

  // The same points as a figure: turned in place by the pending angles and drawn as wires.
  Global.ImageMode = true;
  Global.FigureKind = 1;
  form->DrawImage();
  return 0;
}
