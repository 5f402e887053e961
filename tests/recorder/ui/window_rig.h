#pragma once
// The recorder window in virtual time: the counter simulator in memory behind
// the link, the worker stepped on the test's thread, the 150 ms timer driven
// by the test, a settings store in a temporary folder, scripted services.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QString>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <memory>

#include "recorder/ui/recorder_form.h"
#include "settings/registry_store.h"
#include "sim/counter_sim.h"
#include "support/scripted_services.h"

// Failure messages show QStrings as text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace qv::test {

inline QString Q(const char* s) { return QString::fromUtf8(s); }

// Writes the recorder's settings file with these value lines.
inline void WriteRecorderSettings(const std::filesystem::path& base, const std::string& lines) {
  std::filesystem::create_directories(base / "Tessaly" / "TPX");
  std::ofstream(base / "Tessaly" / "TPX" / "1.4.reg")
      << "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Tessaly\\TPX\\1.4]\n" << lines;
}

struct WindowRig {
  ScriptedServices svc;
  TempDir dir;
  std::unique_ptr<RegistryStore> store;
  sim::CounterModel model;
  sim::CounterSimLink* link = nullptr;
  bool failOpen = false;  // the next links cannot be opened
  std::unique_ptr<TForm1> form;

  explicit WindowRig(sim::CounterSimConfig config = {}, const std::string& settings = {}) : model(std::move(config)) {
    if (!settings.empty()) WriteRecorderSettings(dir.path() / "settings", settings);
    store = CreateFileRegistryStore(dir.path() / "settings");
    RecorderWindowSetup setup;
    setup.notifier = &svc.notifier;
    setup.dialogs = &svc.dialogs;
    setup.pacer = &svc.pacer;
    setup.store = store.get();
    setup.workerThread = false;
    setup.timer = false;
    setup.decimalSeparator = '.';
    setup.linkFactory = [this](LinkKind kind) {
      auto l = std::make_unique<sim::CounterSimLink>(model, svc.pacer, kind);
      l->failOpen = failOpen;
      link = l.get();
      return l;
    };
    form = std::make_unique<TForm1>(std::move(setup));
    form->show();
    QApplication::processEvents();
  }
  ~WindowRig() {
    form.reset();
    QApplication::processEvents();
  }

  void Tick() {
    svc.pacer.Advance(150);
    for (int i = 0; i < 8; ++i) form->Core().Worker().Step(0);
    form->Timer1Timer();
  }
  void RunMs(int64_t ms) {
    for (int64_t t = 0; t < ms; t += 150) Tick();
    QApplication::processEvents();
  }
  // Opens the port and waits for the counter's first frames.
  void Connect() {
    RunMs(900);
    ASSERT_EQ(form->Core().StatusTag(), LabelTag::Usable);
  }
  // Starts a series under this name through the "Запись" button.
  void Record(const std::string& name) {
    svc.dialogs.NextFile(dir.file(name));
    Find<QToolButton>("WriteTbtn")->click();
    RunMs(600);
  }

  template <class T>
  T* Find(const char* name) const {
    T* w = form->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QString Text(const char* label) const { return Find<QLabel>(label)->text(); }
  // The whole status text (the label itself may show it shortened).
  QString Status() const { return Find<QLabel>("Label1")->toolTip(); }

  // A value stored under the recorder's key, read by a store of its own.
  std::optional<int32_t> StoredInteger(const char* name) const {
    auto s = CreateFileRegistryStore(dir.path() / "settings");
    s->OpenKey(kRecorderRegistryKey);
    if (s->KindOf(name) != RegKind::Integer) return std::nullopt;
    return s->ReadInteger(name);
  }
  std::optional<std::string> StoredString(const char* name) const {
    auto s = CreateFileRegistryStore(dir.path() / "settings");
    s->OpenKey(kRecorderRegistryKey);
    if (s->KindOf(name) != RegKind::String) return std::nullopt;
    return s->ReadString(name);
  }
  std::vector<uint8_t> StoredBinary(const char* name) const {
    auto s = CreateFileRegistryStore(dir.path() / "settings");
    s->OpenKey(kRecorderRegistryKey);
    if (s->KindOf(name) != RegKind::Binary) return {};
    return s->ReadBinary(name);
  }
  // The commands the counter took since the last call.
  std::vector<sim::CounterCommand> TakeCommands() {
    const auto all = model.Commands();
    std::vector<sim::CounterCommand> out(all.begin() + static_cast<long>(seen_), all.end());
    seen_ = all.size();
    return out;
  }

 private:
  size_t seen_ = 0;
};

// The window's look as a picture in the build folder.
inline void Screenshot(QWidget* w, const char* name) {
  const QString out = QString::fromUtf8(QUORVEL_BINARY_DIR) + "/screenshot_" + Q(name) + ".png";
  EXPECT_TRUE(w->grab().save(out)) << out.toStdString();
}

}  // namespace qv::test
