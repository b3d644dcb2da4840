#include "core/Global.h"

SimState Global;

void ApplyStartupDefaults(SimState& s) {
  s.ImageMode = true;
  s.TaonCount = MaxTaons;
  s.FigureKind = 1;
  s.Stopped = true;
}

void ApplyStartupRunParameters(SimState& s) {
  s.DT = DefaultStep;
  s.Ann = DefaultStep;
}
