// Start-up's defaults of the simulation state: what they set, and what they leave alone.
#include <gtest/gtest.h>

#include <cstring>

#include "core/Global.h"
#include "figures/Scenes.h"

TEST(StartupDefaults, SetTheDocumentedValuesAndNothingElse) {
  SimState s;
  PlaceTaon(s, 3, 1, 2, 3, 4, 5);
  s.TaonCount = 4;
  s.StepCount = 17;
  s.Stopped = false;
  s.ImageMode = false;
  s.FigureKind = 7;
  s.DT = 0.5L;
  s.Ann = 2;
  s.FileName = "kept";
  SimState expected = s;
  ApplyStartupDefaults(s);
  EXPECT_EQ(s.TaonCount, MaxTaons);
  EXPECT_TRUE(s.Stopped);
  EXPECT_TRUE(s.ImageMode);
  EXPECT_EQ(s.FigureKind, 1);
  // The run parameters are left to what is loaded; only a start without a configuration sets them.
  EXPECT_EQ(s.DT, 0.5L);
  EXPECT_EQ(s.Ann, 2);
  EXPECT_EQ(s.StepCount, 17);
  EXPECT_EQ(s.FileName, "kept");
  EXPECT_EQ(s.X[3], 3);

  ApplyStartupRunParameters(s);
  EXPECT_EQ(s.DT, DefaultStep);
  EXPECT_EQ(s.Ann, DefaultStep);
  EXPECT_EQ(DefaultStep, 0.01L);
  expected.TaonCount = MaxTaons;
  expected.Stopped = expected.ImageMode = true;
  expected.FigureKind = 1;
  expected.DT = expected.Ann = DefaultStep;
  const TaonTable& table = s;
  const TaonTable& expectedTable = expected;
  EXPECT_EQ(0, std::memcmp(&table, &expectedTable, sizeof(TaonTable)));  // the taons untouched
}
