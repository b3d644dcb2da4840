// A main window started as the program starts it, on a fresh state with a temporary HOME.
#pragma once

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/MainForm.h"
#include "app/Program.h"
#include "core/ConfigFile.h"
#include "display/ViewTransform.h"
#include "gui/GuiSupport.h"
#include "ui/DecimalSeparator.h"
#include "ui/FileDialogs.h"

class MainFormFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Global = SimState{};
    View = ViewState{};
    SetDecimalSeparator('.');
    SetFileDialogAnswer(nullptr);
  }
  void TearDown() override {
    windows_.Reset();
    SetDecimalSeparator(0);
    SetFileDialogAnswer(nullptr);
  }

  // The program's windows as start-up creates them; the main window shown.
  struct Form {
    TMainForm* p;
    TMainForm* operator->() const { return p; }
    TMainForm& operator*() const { return *p; }
    TMainForm* get() const { return p; }
  };
  Form Open() {
    windows_.Reset();  // the previous windows go first
    windows_ = CreateProgramWindows();
    TMainForm* form = windows_.mainForm.get();
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
    Settle();  // the first paint, queued by the show
    return {form};
  }

  // Writes a configuration file and names it in the start file, so the window opens it.
  std::string StartWith(const std::string& name, const std::function<void(SimState&)>& setup) {
    SimState s;
    s.TaonCount = MaxTaons;
    s.DT = 0.01L;
    setup(s);
    SaveConfiguration(s, home_.dir().File(name));
    WriteBytes(home_.StartFile(), home_.dir().File(name));
    return home_.dir().File(name);
  }

  // Clicks Go; `during` runs inside the run once it has done `steps` more steps, and must stop it.
  // A fixture that cannot run, or a `during` that does not stop the run, fails the test at once
  // instead of leaving the run going until the test's time is up.
  static void DuringRun(TMainForm& form, int steps, const std::function<void()>& during) {
    auto* go = form.findChild<QPushButton*>(QStringLiteral("Go"));
    ASSERT_NE(go, nullptr);
    ASSERT_TRUE(go->isEnabled()) << "the configuration cannot run";
    ASSERT_TRUE(Global.Stopped) << "a run is already going";
    ASSERT_FALSE(Global.ImageMode) << "a figure is shown, not a configuration";
    const int target = Global.StepCount + steps;
    QTimer poll;
    bool done = false;
    bool stuck = false;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (!done && Global.StepCount >= target) {
        done = true;
        during();
        clock.restart();
      } else if (!stuck && clock.elapsed() > (done ? 5000 : 60000)) {
        stuck = true;  // stop the run, so the test ends with a failure rather than a hang
        go->click();
      }
    });
    poll.start(0);
    QTest::mouseClick(go, Qt::LeftButton);
    EXPECT_TRUE(done) << "the run did not reach " << steps << " steps";
    EXPECT_FALSE(stuck) << "the run went on after `during`";
  }

  static int CountPixels(const QImage& canvas, QRgb colour) {
    int n = 0;
    for (int y = 0; y < canvas.height(); ++y)
      for (int x = 0; x < canvas.width(); ++x) n += canvas.pixel(x, y) == colour;
    return n;
  }

  TempHome home_;
  ProgramWindows windows_;
};
