// The shared simulation state: the taon table, run parameters, flags, names and the file image.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/Extended.h"

// Number of taon slots; every per-taon array is indexed 1..MaxTaons (entry 0 unused).
inline constexpr int MaxTaons = 20;
inline constexpr int ConfigRecordSize = 1648;

using Flag = std::uint8_t;                  // boolean byte: 0 false, any other value true
using TaonValues = Extended[MaxTaons + 1];  // 1-based
using TaonFlags = Flag[MaxTaons + 1];       // 1-based

// Everything a run step touches; kept together so a failed step can be undone by one copy.
struct TaonTable {
  TaonValues A{}, B{};                      // interaction parameters
  TaonValues X{}, Y{}, Z{};                 // position at the start of the step
  TaonValues Ux{}, Uy{}, Uz{};              // velocity at the start of the step
  TaonValues XNext{}, YNext{}, ZNext{};     // position being computed for the end of the step
  TaonValues UxNext{}, UyNext{}, UzNext{};  // velocity being computed for the end of the step
  TaonFlags Present{};                      // the taon exists and takes part in runs
  TaonValues XShown{}, YShown{}, ZShown{};  // points the view draws: taon or figure points
};

struct SimState : TaonTable {
  Extended DT = 0;   // time step; start-up: the loaded one, or DefaultStep
  Extended Ann = 0;  // destruction distance (per axis); start-up: the loaded one, or DefaultStep
  Flag AnnOn = 0;    // destruction switch, byte kept as loaded

  int TaonCount = 0;       // slots in use; start-up: MaxTaons
  int StepCount = 0;       // last step run since the configuration was set
  bool Stopped = false;    // no run going on; start-up: true
  bool ImageMode = false;  // a predefined figure is shown, not a runnable one; start-up: true
  int FigureKind = 0;      // which figure the builder makes (1: spiral); start-up: 1

  std::string FileName;   // current configuration path, or a title
  std::string StartName;  // what the start file last held or was given

  std::array<std::uint8_t, ConfigRecordSize> ConfigRecord{};  // image of one configuration file
};

// What a run changes of the taons, their motion and presence: what a thread that measures the
// run's states beside it is handed (the parameters and the rest stay as in a state it holds).
struct TaonMotion {
  TaonValues X{}, Y{}, Z{}, Ux{}, Uy{}, Uz{};
  TaonFlags Present{};
};
// Slots 0 to min(TaonCount, MaxTaons) of the state's motion, out of it and back into it (the
// count is the state's either way).
void CopyMotion(TaonMotion& to, const SimState& from);
void CopyMotion(SimState& to, const TaonMotion& from);

// The program's one instance; core functions take a state by reference, so tests build their own.
extern SimState Global;

// The extended value nearest to 0.01, the default of DT and Ann.
inline constexpr Extended DefaultStep = 0.01L;

// Start-up's defaults of the simulation state, as each field notes them; run first by start-up.
void ApplyStartupDefaults(SimState& s);

// Start-up without a configuration to load (the figure): DT and Ann become DefaultStep.
void ApplyStartupRunParameters(SimState& s);

// x to the power y as exp(y * ln x); fails with FloatError for x = 0, x < 0 or overflow.
Extended Power(Extended x, Extended y);
