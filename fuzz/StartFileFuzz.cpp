// The start file's content (any bytes, any line ends) through the real window's start-up.
//
// The window is created once; every input is written as the start file in a private HOME and
// the creation handler runs again on a zeroed state. The HOME holds configuration files the
// start file may name (relative names resolve there): a.dao with its comment a.txt, long.dao
// (2000 bytes), short.dao (1647), empty.dao, folder.dao (a folder), odd.dao (odd values) and
// sub/c.dao.
#include <sys/stat.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzApp.h"
#include "FuzzSupport.h"
#include "app/MainForm.h"
#include "core/ConfigFile.h"
#include "core/NumberText.h"
#include "display/ViewTransform.h"
#include "figures/Scenes.h"
#include "gui/Controls.h"
#include "ui/DecimalSeparator.h"

namespace {

TMainForm* form = nullptr;
const char* const CommentText = "first line\r\nsecond line\r\n";

void SaveSample(const std::string& name, Extended dt, std::size_t size) {
  SimState s;
  s.TaonCount = MaxTaons;
  BuildCluster(s, 3);
  s.DT = dt;
  FillConfigRecord(s);
  std::string bytes(reinterpret_cast<const char*>(s.ConfigRecord.data()), ConfigRecordSize);
  bytes.resize(size, '\x5a');
  WriteWholeFile(FuzzFolder() + "/" + name, bytes.data(), bytes.size());
}

void MakeFixtures() {
  const std::string& home = FuzzFolder();
  SaveSample("a.dao", 0.001L, ConfigRecordSize);
  WriteWholeFile(home + "/a.txt", CommentText, std::strlen(CommentText));
  SaveSample("long.dao", 0.5L, 2000);
  SaveSample("short.dao", 0.5L, ConfigRecordSize - 1);
  SaveSample("empty.dao", 0.5L, 0);
  ::mkdir((home + "/folder.dao").c_str(), 0755);
  ::mkdir((home + "/sub").c_str(), 0755);
  SaveSample("sub/c.dao", 1e-300L, ConfigRecordSize);
  std::string odd(ConfigRecordSize, '\xff');  // NaNs everywhere, every flag 255
  WriteWholeFile(home + "/odd.dao", odd.data(), odd.size());
}

// What a reader of the start file takes: up to the first LF, less a CR just before it.
std::string FirstLine(const std::string& content) {
  if (!content.empty() && content[0] == '\0') {
    // A name with a line end: the whole rest, unless it holds a NUL itself.
    const std::string rest = content.substr(1, StartFileReadLimit - 1);
    return rest.find('\0') == std::string::npos ? rest : std::string();
  }
  const auto lf = content.find('\n');
  if (lf == std::string::npos) return content;
  std::string line = content.substr(0, lf);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool Printable(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c >= 0x7f) return false;
  return true;
}

enum class Named { Nothing, Unreadable, Short, Record };

Named WhatIsNamed(const std::string& line) {
  if (line.empty()) return Named::Nothing;
  struct stat st {};
  if (line.find('\0') != std::string::npos || ::stat(line.c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode))
    return Named::Unreadable;
  return st.st_size < ConfigRecordSize ? Named::Short : Named::Record;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartOffscreenApplication();
  EnterFuzzFolder();
  MakeFixtures();
  SetDecimalSeparator(',');
  form = new TMainForm;
  TakeErrorBoxTexts();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  const std::string line = FirstLine(content);
  // Only names inside the private HOME: no device or system file is ever opened.
  if (!line.empty() && (line[0] == '/' || line.find("..") != std::string::npos)) return 0;
  const std::string startFile = FuzzFolder() + "/" + StartFileName;
  WriteWholeFile(startFile, data, size);

  Global = SimState{};
  View = ViewState{};
  Control<QPlainTextEdit>(form, "Comment")->setPlainText("No Comment");
  Control<QLineEdit>(form, "FName")->setText("File Name");
  Control<QPushButton>(form, "Go")->setEnabled(false);
  TakeErrorBoxTexts();

  form->FormCreate();

  const QStringList boxes = TakeErrorBoxTexts();
  const Named named = WhatIsNamed(line);
  FUZZ_CHECK(ReadWholeFile(startFile) == content, "start-up changed the start file");
  FUZZ_CHECK(Global.StartName == line, "start name '%s'", Global.StartName.c_str());
  FUZZ_CHECK(Global.TaonCount == MaxTaons, "TaonCount %d", Global.TaonCount);
  if (named == Named::Short) {
    FUZZ_CHECK(boxes == QStringList{"Read beyond end of file"}, "%d boxes", int(boxes.size()));
    return 0;
  }
  FUZZ_CHECK(boxes.isEmpty(), "error box '%s'", boxes.join('|').toStdString().c_str());
  FUZZ_CHECK(Global.Stopped, "not idle");
  FUZZ_CHECK(SameBits(View.Scale, 120.0L) && SameBits(View.AngleStep, 0.01L), "view defaults");
  // Without a configuration the step is the default; a loaded one keeps its own (below).
  if (named != Named::Record)
    FUZZ_CHECK(SameBits(Global.DT, DefaultStep) && SameBits(Global.Ann, DefaultStep), "DT, Ann");
  if (named == Named::Nothing) {
    FUZZ_CHECK(Global.ImageMode && !Control<QPushButton>(form, "Go")->isEnabled(),
               "spiral expected");
    FUZZ_CHECK(Global.FileName == "DozodoSpiral", "file name");
    return 0;
  }
  FUZZ_CHECK(!Global.ImageMode && Control<QPushButton>(form, "Go")->isEnabled(),
             "a configuration expected");
  FUZZ_CHECK(Global.FileName == line, "file name");
  if (named == Named::Unreadable) {
    FUZZ_CHECK(Control<QLineEdit>(form, "FName")->text() == "The easy square", "square expected");
    FUZZ_CHECK(Control<QPlainTextEdit>(form, "Comment")->toPlainText() == "No Comment",
               "comment changed");
    return 0;
  }
  if (Printable(line))
    FUZZ_CHECK(Control<QLineEdit>(form, "FName")->text() == QString::fromStdString(line),
               "FName shows another name");
  SimState fromFile;
  fromFile.TaonCount = MaxTaons;
  LoadConfiguration(fromFile, line);
  FUZZ_CHECK(
      Control<QLineEdit>(form, "EditDT")->text().toStdString() == FloatToText(fromFile.DT, ','),
      "EditDT");
  FUZZ_CHECK(
      std::memcmp(Global.ConfigRecord.data(), fromFile.ConfigRecord.data(), ConfigRecordSize) == 0,
      "record");
  FUZZ_CHECK(SameBits(Global.DT, fromFile.DT) && SameBits(Global.Ann, fromFile.Ann), "DT, Ann");
  std::vector<std::string> comment{"No Comment"};
  LoadComment(line, comment);
  QStringList expected;
  for (const std::string& l : comment) expected << QString::fromStdString(l);
  FUZZ_CHECK(Control<QPlainTextEdit>(form, "Comment")->toPlainText() == expected.join('\n'),
             "comment");
  return 0;
}
