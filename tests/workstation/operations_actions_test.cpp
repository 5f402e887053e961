// The instrument actions of the main window, on a scripted in-memory link in
// virtual time, with a scripted window and dialogs.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "common/binary.h"
#include "instrument/third_model.h"
#include "workstation/instrument_operations.h"
#include "support/instrument_rig.h"
#include "support/scripted_link.h"

namespace qv::test {
namespace {

// Command bytes as the tests see them on the wire.
constexpr uint8_t kWake = 0x5A, kChars = 0xD6, kSelect = 0xEC, kPage = 0xE0, kStart = 0xBA, kStop = 0xBC,
                  kOff = 0x3D;

// An action runs on the test's thread and may start a reader on a thread of its own, which reports
// through the mailbox. The test drains the mailbox with FinishOne or FinishAll and then looks at
// the data set, the scripted window and the messages. The scripted instrument outlives the links
// made to it, so its memory, faults and command log carry over from one link to the next.
class OperationsTest : public ::testing::Test {
 public:
  OperationsTest()
      : ops(ctx, data, svc.services(), ui, dialogs, &mailbox, nullptr, [this](LinkKind kind) {
          ++linksMade;
          kinds.push_back(kind);
          auto l = std::make_unique<ScriptedLink>(&dev, &svc.pacer, kind);
          // The flag is read when a link is made, so a test has to set portMissing before it
          // starts the action.
          l->openResult = !portMissing;
          // Ownership goes to the caller with the return below; this raw pointer is good only as
          // long as the caller keeps the link.
          lastLink = l.get();
          return l;
        }) {}

  // Also called in mid-test to restore the instrument. It resets the device's memory,
  // characteristics, state and instructions, but not the messages, the window's records or the
  // operations, which a test has to clear itself.
  void SetUp() override {
    dev.memory.resize(64 * 1024);
    // The byte at page p, offset o is 7·o + p modulo 256: page 5, offset 3 holds 21 + 5 = 26.
    // Within a page the 256 bytes differ, and the 256 pages differ from one another, so an image
    // read from a wrong page or shifted by a few bytes fails the comparison.
    for (size_t i = 0; i < dev.memory.size(); ++i) dev.memory[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    Instrument(3, 256, 4096, kMemoryNormal);
    State(100, 10, 0);
    // One finished instruction.
    dev.instructions.assign(256, 0xFF);
    dev.instructions[0] = 0x00;
  }

  // Encodes the characteristics and splits them as the instrument hands them out: 16 basic bytes,
  // then the extended rest. The decoded form stays in id, because times put into the memory are
  // encoded with it. Copies already in the data set's CharBuf are not touched, so a test that
  // needs both to agree copies them over.
  void Instrument(int version, int blockSize, int blockCount, int memoryMode, int release = 0, int build = 1) {
    id = InstrumentId{};
    id.present = true;
    id.number = 1234;
    id.version = static_cast<uint16_t>(version);
    id.day = 15;
    id.month = 3;
    id.year = 2021;
    id.memoryKiB = 1024;
    id.extVersion = 3;
    id.firmwareBuild = static_cast<uint8_t>(build);
    id.firmwareRelease = static_cast<uint8_t>(release);
    id.instructionSlots = 15;
    id.blockSize = blockSize;
    id.blockCount = blockCount;
    id.memoryMode = static_cast<uint8_t>(memoryMode);
    auto bytes = EncodeCharacteristics(id);
    dev.basic.assign(bytes.begin(), bytes.begin() + 16);
    dev.extended.assign(bytes.begin() + 16, bytes.end());
  }
  // Rebuilds the whole 64-byte state block, so nothing of an earlier state remains. The offset is
  // cut to one byte and the page to 16 bits; the out-of-range page 5000 used below still fits.
  void State(int writePage, int writeOffset, int current) {
    dev.stateBlock.assign(64, 0);
    dev.stateBlock[4] = static_cast<uint8_t>(static_cast<int8_t>(current));
    dev.stateBlock[5] = static_cast<uint8_t>(writeOffset);
    PutU16(&dev.stateBlock[6], static_cast<uint16_t>(writePage));
    dev.stateBlock[63] = 0x04;
  }

  // Takes the reader's messages as the window would, until one reader has ended.
  int FinishOne() { return FinishOneReader(ops, mailbox, 60000); }
  // Until no reader runs any more; the results in order.
  std::vector<int> FinishAll() { return FinishReaders(ops, mailbox, 60000); }
  std::vector<std::string> Panel1() const {
    std::vector<std::string> out;
    for (const auto& s : svc.status.statuses())
      if (s.first == 1) out.push_back(s.second);
    return out;
  }
  // Pairs a text of panel 1 with the text of panel 2 set directly after it. A panel 1 text
  // followed by something else is left out, so use Panel1 when those matter too.
  std::vector<std::string> Statuses() const {
    std::vector<std::string> out;
    auto all = svc.status.statuses();
    // Written as i + 1 < size because size() - 1 would wrap round to a huge number on an empty
    // list.
    for (size_t i = 0; i + 1 < all.size(); ++i)
      if (all[i].first == 1 && all[i + 1].first == 2) out.push_back(all[i].second + " | " + all[i + 1].second);
    return out;
  }
  // There is no range check: from + n must stay within the 64 KiB of scripted memory.
  std::vector<uint8_t> Memory(size_t from, size_t n) const {
    return std::vector<uint8_t>(dev.memory.begin() + from, dev.memory.begin() + from + n);
  }

  ScriptedServices svc;
  ScriptedInstrument dev;
  InstrumentId id;
  DataSet data;
  InstrumentContext ctx;
  ReaderMailbox mailbox;
  ScriptedInstrumentUi ui;
  ScriptedReadDialogs dialogs;
  bool portMissing = false;
  int linksMade = 0;
  std::vector<LinkKind> kinds;
  ScriptedLink* lastLink = nullptr;
  // Declared last because it is constructed with references to the members above; it is therefore
  // also destroyed first, while they still exist.
  InstrumentOperations ops;
};

// The refusal comes before a link is made and before the actions are disabled, hence no link and
// an empty list of enables. The parameters window is opened so that a port can be chosen.
TEST_F(OperationsTest, NoPortChosen) {
  ui.port.name = "";
  ops.ReadStateAction();
  auto m = svc.notifier.messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].request.text, "Не выбран порт, к которому подключен прибор");
  EXPECT_EQ(m[0].request.caption, "Внимание");
  EXPECT_EQ(m[0].request.icon, MsgIcon::Warning);
  EXPECT_EQ(ui.parametersOpened, 1);
  EXPECT_EQ(linksMade, 0);
  EXPECT_TRUE(ui.enables.empty());
}

TEST_F(OperationsTest, PortThatCannotBeOpenedGivesOneMessageAfterTheSecondPass) {
  portMissing = true;
  struct Case {
    InstrumentPort port;
    LinkKind kind;
    std::string text;
  } cases[] = {
      {{"COM7", "rs-232c"}, LinkKind::Serial, "Не удалось открыть для связи порт 'COM7' {rs-232c}!"},
      {{"USB adapter", "FT12345"}, LinkKind::Usb,
       "Не удалось открыть для связи порт 'USB adapter' {FT12345}!\nПроверьте, подключено ли устройство и "
       "установлены ли правильно драйверы для него !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port.name);
    svc.notifier.Clear();
    kinds.clear();
    ui.port = c.port;
    ui.enables.clear();
    ops.ReadStateAction();
    auto m = svc.notifier.messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].request.text, c.text);
    EXPECT_EQ(m[0].request.caption, "Ошибка");
    EXPECT_EQ(m[0].request.icon, MsgIcon::Warning);
    // Two entries of the same kind mean that the second pass made a new link instead of opening
    // the first again. The single message above shows that the failure of the first pass is not
    // reported by itself.
    EXPECT_EQ(kinds, (std::vector<LinkKind>{c.kind, c.kind}));
    EXPECT_EQ(Panel1().back(), "Инициализация не выполнена");
    EXPECT_EQ(ctx.link, nullptr);
    // The actions are disabled once at the start and enabled again on the failure path; without
    // the second entry the window would stay locked.
    EXPECT_EQ(ui.enables, (std::vector<bool>{false, true}));
    EXPECT_EQ(ops.stateReader(), nullptr);
  }
}

TEST_F(OperationsTest, InitLinkSetsUpTheLineAndIdentifies) {
  EXPECT_EQ(ops.InitLink(), InitLinkResult::Identified);
  EXPECT_TRUE(ctx.identified);
  EXPECT_NE(ctx.mutex, nullptr);
  EXPECT_EQ(data.CurrentModel, ModelThird);
  EXPECT_EQ(data.CharVersion, 3);
  ASSERT_NE(lastLink, nullptr);
  EXPECT_EQ(lastLink->baud(), 38400u);
  EXPECT_EQ(lastLink->readTimeout(), 1000u);
  auto calls = lastLink->calls();
  EXPECT_EQ(calls[0], "Open COM1");
  EXPECT_EQ(calls[1], "ControlLines off");
  EXPECT_EQ(calls[2], "ControlLines on");
  const std::string t = "Инициализация связи с прибором КВЕР-Б3 через COM1";
  EXPECT_EQ(Statuses(), (std::vector<std::string>{t + " | 0 %", t + " | 10 %", t + " | 25 %", t + " | 100 %",
                                                  t + " | 100 %", "Инициализация выполнена | "}));
  EXPECT_EQ(svc.notifier.beeps(), (std::vector<BeepKind>{BeepKind::Default}));

  // Closing has to undo the link, its mutex and the identified flag together, as other actions
  // rely on these to tell whether an instrument is there.
  ops.CloseLink();
  EXPECT_EQ(ctx.link, nullptr);
  EXPECT_EQ(ctx.mutex, nullptr);
  EXPECT_FALSE(ctx.identified);
}

TEST_F(OperationsTest, EmptyInstrumentIsTriedThreeTimesOnEachPass) {
  dev.basic.assign(16, 0xFF);
  EXPECT_EQ(ops.InitLink(), InitLinkResult::NotIdentified);
  EXPECT_EQ(ctx.link, nullptr);
  EXPECT_EQ(ctx.mutex, nullptr);
  // Two passes of three tries each give six requests for the characteristics.
  EXPECT_EQ(dev.count(kChars), 6);
  const std::string t = "Инициализация связи с прибором КВЕР-Б3 через COM1";
  // Progress stands at 25 % when the tries begin and gains 20 for each one that fails: 45, 65, 85.
  // The second pass starts again from 0 %, so the expected list is this one twice over, followed
  // by the closing status.
  std::vector<std::string> pass = {t + " | 0 %", t + " | 10 %", t + " | 25 %", t + " | 45 %", t + " | 65 %", t + " | 85 %"};
  std::vector<std::string> expected = pass;
  expected.insert(expected.end(), pass.begin(), pass.end());
  expected.push_back("Инициализация не выполнена | ");
  EXPECT_EQ(Statuses(), expected);
  EXPECT_TRUE(svc.notifier.messages().empty());
}

TEST_F(OperationsTest, KeyDuringInitialisationCancelsIt) {
  bool asked = false;
  svc.pacer.onPump = [&] {
    // The pump comes round many times during a set-up; the guard makes the key arrive once, so
    // exactly one question is expected.
    if (!asked) {
      asked = true;
      EXPECT_TRUE(ops.AbortOnKey());
    }
  };
  ops.ReadStateAction();
  // The handler refers to the local variable asked, so it is taken off before that goes out of
  // scope.
  svc.pacer.onPump = nullptr;
  auto m = svc.notifier.messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].request.text, "Прервать обращение к прибору");
  EXPECT_EQ(m[0].request.caption, "Внимание");
  EXPECT_EQ(m[0].request.buttons, MsgButtons::YesNo);
  EXPECT_EQ(Panel1().back(), "Инициализация не выполнена");
  EXPECT_EQ(svc.notifier.beeps(), (std::vector<BeepKind>{BeepKind::Error}));
  EXPECT_EQ(ctx.link, nullptr);
  // The pointer to the running exchange's cancel flag must be cleared when the set-up ends, or a
  // later key would reach for something that is no longer running.
  EXPECT_EQ(ctx.cancel.load(), nullptr);
  EXPECT_EQ(dev.count(kChars), 0);
  EXPECT_EQ(ui.enables, (std::vector<bool>{false, true}));
  // Nothing runs any more: a key now asks nothing.
  EXPECT_FALSE(ops.AbortOnKey());
}

TEST_F(OperationsTest, ReadStateFillsTheRecords) {
  ops.ReadStateAction();
  EXPECT_EQ(FinishAll(), (std::vector<int>{0}));
  EXPECT_EQ(std::vector<uint8_t>(data.CharBuf.begin(), data.CharBuf.begin() + 16), dev.basic);
  EXPECT_EQ(std::vector<uint8_t>(data.CharBuf.begin() + 16, data.CharBuf.end()), dev.extended);
  // StatusBuf keeps the instructions at its start and the 64-byte state block from offset 512.
  // CharBuf has the basic 16 bytes first and the extended ones straight after.
  EXPECT_EQ(std::vector<uint8_t>(data.StatusBuf.begin(), data.StatusBuf.begin() + 256), dev.instructions);
  EXPECT_EQ(std::vector<uint8_t>(data.StatusBuf.begin() + 512, data.StatusBuf.begin() + 576), dev.stateBlock);
  EXPECT_TRUE(ops.CharacteristicsPresent);
  EXPECT_TRUE(ops.StatusPresent);
  EXPECT_EQ(ui.panelShown, 1);
  EXPECT_EQ(Panel1().back(), "Чтение завершено");
  EXPECT_EQ(ui.enables, (std::vector<bool>{false, true}));
  // Reading the state fills the records but does not count as having measurement data.
  EXPECT_FALSE(data.DataPresent);
  EXPECT_TRUE(svc.notifier.messages().empty());
}

TEST_F(OperationsTest, ReadDataInTwoPhasesAndHandOver) {
  TempDir dir;
  ops.ReadDataAction();
  EXPECT_TRUE(ops.ReadDataPending);
  // Two results, because the end of the state reading, taken from the mailbox, starts the data
  // reading. Nothing would go beyond the first phase if the test did not drain the mailbox.
  EXPECT_EQ(FinishAll(), (std::vector<int>{0, 0}));
  EXPECT_FALSE(ops.ReadDataPending);
  // The write pointer stands at page 100, offset 10, and the page it stands in is read in full:
  // 100 × 256 + 256 = 25856 bytes, which is the 25,25K of the status text below.
  const size_t length = 100 * 256 + 256;
  ASSERT_TRUE(data.DataPresent);
  ASSERT_EQ(data.MemLength, length);
  EXPECT_EQ(std::vector<uint8_t>(data.MemImage, data.MemImage + length), Memory(0, length));
  EXPECT_EQ(ui.saves, 1);
  EXPECT_EQ(dev.pagesRead().front(), 0);
  EXPECT_EQ(ui.enables.back(), true);
  EXPECT_NE(std::find(Panel1().begin(), Panel1().end(), "Чтение памяти прибора - 25,25K"), Panel1().end());

  // Message 2026: the temporary file, then the save dialog (cancelled) and the reopening.
  std::string dataDir = dir.path().string();
  const std::string temp = dir.file("pribdata.tmp");
  EXPECT_TRUE(ops.SaveReadData(temp, dataDir, DataSetHooks{}));
  auto file = ReadFileBytes(temp);
  // Records of 272 + 1056 = 1328 bytes come before the image, so the memory starts at offset 1328
  // and the file is 1328 + 25856 = 27184 bytes long.
  ASSERT_EQ(file.size(), 272 + 1056 + length);
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 16), dev.basic);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 1328, file.end()), Memory(0, length));
  EXPECT_EQ(data.DataFileName, temp);
  // The reopened file stays mapped; Windows deletes no mapped file, so the
  // view goes before the folder.
  data.ReleaseImage();
}

TEST_F(OperationsTest, WellheadGaugeIsStoppedForTheReadingAndStartedAfter) {
  ops.WellheadGauge = true;
  ops.ReadDataAction();
  EXPECT_EQ(FinishAll(), (std::vector<int>{0, 0}));
  auto cmds = dev.commands();
  auto firstPage = std::find(cmds.begin(), cmds.end(), kPage);
  auto stop = std::find(cmds.begin(), cmds.end(), kStop);
  auto start = std::find(cmds.rbegin(), cmds.rend(), kStart);
  ASSERT_NE(stop, cmds.end());
  ASSERT_NE(start, cmds.rend());
  EXPECT_LT(stop - cmds.begin(), firstPage - cmds.begin());
  // Both distances are counted from the end of the command log, so the larger one is the earlier
  // command: the last page was read before the last start was sent.
  EXPECT_EQ(std::find(cmds.rbegin(), cmds.rend(), kPage) - cmds.rbegin() > start - cmds.rbegin(), true);
  EXPECT_TRUE(dev.measuring());
}

// In each case the state reading itself succeeds, and the failure appears when the second phase is
// prepared. Hence one reader result of 0, no data reader, and the error reported by message. Page
// 5000 counts as past the memory because 4096 blocks of 256 bytes end at page 4095.
TEST_F(OperationsTest, SecondPhaseErrors) {
  struct Case {
    const char* name;
    std::function<void(OperationsTest&)> beforeState;   // what the state reading finds
    std::function<void(OperationsTest&)> beforePhase2;  // what the second initialisation finds
    std::string text;
  } cases[] = {
      {"no instructions", [](OperationsTest& t) { t.dev.instructions.assign(256, 0xFF); }, nullptr,
       "Прибор не выполнил инструкций, записывающих данные"},
      {"write pointer past the memory", [](OperationsTest& t) { t.State(5000, 0, 0); }, nullptr,
       "Прибор ещё не записал данных в память"},
      {"identification lost", nullptr,
       [](OperationsTest& t) { t.dev.Locked([](ScriptedInstrument& d) { d.basic.assign(16, 0xFF); }); },
       "Не удалось проинициализироват связь с прибором"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes what the case before did to the instrument. The notifier and the enables belong to
    // the fixture and carry over, so they are cleared separately.
    SetUp();
    svc.notifier.Clear();
    ui.enables.clear();
    ops.WellheadGauge = true;
    if (c.beforeState) c.beforeState(*this);
    ops.ReadDataAction();
    // By now the first initialisation is over and the state reader may be talking to the
    // instrument on its own thread, which is why the change is made under the device's lock.
    if (c.beforePhase2) c.beforePhase2(*this);
    // Taken after the action has stopped the measurements and before the mailbox is drained, so
    // that the one start expected later belongs to the recovery.
    const int startsBefore = dev.count(kStart);
    EXPECT_EQ(FinishAll(), (std::vector<int>{0}));
    auto m = svc.notifier.messages();
    // Without a link the measurements cannot be started again, which is told too.
    ASSERT_EQ(m.size(), c.beforePhase2 ? 2u : 1u);
    if (c.beforePhase2) {
      EXPECT_EQ(m[1].request.text, "Не удалось запустить измерения");
    }
    EXPECT_EQ(m[0].request.text, c.text);
    EXPECT_EQ(m[0].request.caption, "Невозможно продолжить");
    EXPECT_EQ(m[0].request.icon, MsgIcon::Error);
    EXPECT_EQ(ui.enables.back(), true);
    EXPECT_FALSE(ops.ReadDataPending);
    EXPECT_EQ(ops.dataReader(), nullptr);
    EXPECT_FALSE(data.DataPresent);
    // The stopped measurements are started again (where a link remains).
    if (!c.beforePhase2) {
      EXPECT_EQ(dev.count(kStart), startsBefore + 1);
    }
  }
}

// Calls the end-of-reader handler directly, with no thread and no link. Results 1 and 2 are told
// as errors, 1001 and 1002 as an abort. A failed state reading must also clear ReadDataPending, or
// the data phase would still be waiting to follow.
TEST_F(OperationsTest, ReaderEndsThatFail) {
  struct Case {
    int result;
    std::string text;
  } cases[] = {{1, "Чтение завершилось с ошибкой"}, {2, "Чтение завершилось с ошибкой"},
               {1001, "Обращение к прибору прервано"}, {1002, "Обращение к прибору прервано"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    ops.ReadDataPending = true;
    ui.enables.clear();
    ops.ReaderFinished(kStateReading, c.result);
    EXPECT_FALSE(ops.ReadDataPending);
    EXPECT_EQ(Panel1().back(), c.text);
    // There is no false in front, since no action ran here to disable anything.
    EXPECT_EQ(ui.enables, (std::vector<bool>{true}));
    EXPECT_EQ(ui.panelShown, 0);
    EXPECT_FALSE(ops.CharacteristicsPresent);
  }
}

TEST_F(OperationsTest, PowerOff) {
  // The scripted instrument is given the same three guard bytes that the operation sends; the test
  // later compares them with the last write.
  dev.guardCode.assign(PowerOffGuard(), PowerOffGuard() + 3);
  // Format version 4 does not know the command.
  Instrument(4, 256, 4096, kMemoryNormal);
  data.CharBuf.fill(0);
  std::copy(dev.basic.begin(), dev.basic.end(), data.CharBuf.begin());
  ops.PowerOffAction();
  ASSERT_EQ(svc.notifier.messages().size(), 1u);
  EXPECT_EQ(svc.notifier.messages()[0].request.text, "Данная команда не поддерживается этим прибором");
  EXPECT_EQ(svc.notifier.messages()[0].request.icon, MsgIcon::Information);
  EXPECT_EQ(dev.count(kOff), 0);

  // Version 5: asked, then switched off.
  svc.notifier.Clear();
  Instrument(5, 256, 4096, kMemoryNormal);
  std::copy(dev.basic.begin(), dev.basic.end(), data.CharBuf.begin());
  ops.PowerOffAction();
  auto m = svc.notifier.messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].request.caption, "Выключение прибора");
  EXPECT_EQ(m[0].request.buttons, MsgButtons::YesNo);
  // rfind with position 0 looks only at the start of the text, so this tests the beginning of the
  // message and leaves the rest free.
  EXPECT_EQ(m[1].request.text.rfind("Прибор выключен!\n", 0), 0u);
  EXPECT_TRUE(dev.poweredOff());
  EXPECT_EQ(dev.lastWrite(), dev.guardCode);
  EXPECT_EQ(ctx.link, nullptr);
}

TEST_F(OperationsTest, PowerOffNotAcknowledged) {
  Instrument(5, 256, 4096, kMemoryNormal);
  std::copy(dev.basic.begin(), dev.basic.end(), data.CharBuf.begin());
  dev.faults.push_back({kOff, 0, Fault::WrongAck, 0, -1, 0});
  ops.PowerOffAction();
  auto m = svc.notifier.messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[1].request.caption, "Внимание");
  EXPECT_EQ(m[1].request.icon, MsgIcon::Warning);
  EXPECT_EQ(m[1].request.text.rfind("Прибор не отвечает корректно на команду выключения питания!", 0), 0u);
  // The fault stays in place, so the command is sent, refused, and sent once more before the
  // warning appears. The window is then asked to read the state again.
  EXPECT_EQ(dev.count(kOff), 2);
  EXPECT_EQ(ui.readStateTriggers, 1);

  // Not identified at all.
  svc.notifier.Clear();
  dev.basic.assign(16, 0xFF);
  ops.PowerOffAction();
  // One message and no question before it: without an identified instrument the user is not asked
  // to confirm anything.
  ASSERT_EQ(svc.notifier.messages().size(), 1u);
  EXPECT_EQ(svc.notifier.messages()[0].request.text, "Сначала неоходимо прочитать состояние прибора");
}

TEST_F(OperationsTest, ForcedStart) {
  // On a closed link both tries fail.
  ops.ForcedStartAction();
  auto m = svc.notifier.messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].request.buttons, MsgButtons::YesNo);
  EXPECT_EQ(m[1].request.text, "Не удалось запустить измерения");
  EXPECT_EQ(m[1].request.caption, "Сбой");
  EXPECT_EQ(m[1].request.icon, MsgIcon::Error);
  EXPECT_EQ(Panel1(), (std::vector<std::string>{"Запуск измерений.", "Запуск измерений. Повторная попытка."}));

  // On an open link it starts.
  svc.notifier.Clear();
  ASSERT_EQ(ops.InitLink(), InitLinkResult::Identified);
  ops.ForcedStartAction();
  EXPECT_EQ(svc.notifier.messages().size(), 1u);
  EXPECT_TRUE(dev.measuring());
  EXPECT_EQ(Statuses().back(), "Команда запуска выполнена | 100 %");

  // Answered No: nothing is sent.
  svc.notifier.Answer(MsgAnswer::No);
  const int starts = dev.count(kStart);
  ops.ForcedStartAction();
  EXPECT_EQ(dev.count(kStart), starts);
}

TEST_F(OperationsTest, ReadAllMemoryOfTenKWithFirmwareBuildZero) {
  Instrument(3, 256, 4096, kMemoryNormal, 0, 0);
  std::copy(dev.basic.begin(), dev.basic.end(), data.CharBuf.begin());
  std::copy(dev.extended.begin(), dev.extended.end(), data.CharBuf.begin() + 16);
  ops.ReadAllMemoryAction();
  EXPECT_EQ(FinishAll(), (std::vector<int>{0}));
  // Ten KiB less the first 512 bytes leaves 9728. With 256-byte pages the reading therefore begins
  // at page 2, and the image's first byte is the memory's byte 512.
  ASSERT_EQ(data.MemLength, 10240u - 512);
  EXPECT_EQ(std::vector<uint8_t>(data.MemImage, data.MemImage + data.MemLength), Memory(512, 10240 - 512));
  EXPECT_EQ(dev.pagesRead().front(), 2);
  EXPECT_EQ(ui.saves, 1);

  // Cancelled: nothing is read and the actions were never disabled.
  ui.enables.clear();
  // The amount is asked before the actions are disabled, so declining it needs no enabling
  // afterwards.
  dialogs.amountOk = false;
  const int pages = static_cast<int>(dev.pagesRead().size());
  ops.ReadAllMemoryAction();
  EXPECT_EQ(static_cast<int>(dev.pagesRead().size()), pages);
  EXPECT_TRUE(ui.enables.empty());

  // Without an instrument: an error beep.
  svc.notifier.Clear();
  dev.basic.assign(16, 0xFF);
  ops.ReadAllMemoryAction();
  EXPECT_EQ(svc.notifier.beeps().back(), BeepKind::Error);
}

TEST_F(OperationsTest, Debugging) {
  ops.DebugAction();
  EXPECT_EQ(ui.debugBlockCount, 4094);  // from the characteristics of the data set, not yet read: the default
  std::copy(dev.basic.begin(), dev.basic.end(), data.CharBuf.begin());
  std::copy(dev.extended.begin(), dev.extended.end(), data.CharBuf.begin() + 16);
  ops.DebugAction();
  EXPECT_EQ(ui.debugBlockCount, 4096);
  dev.basic.assign(16, 0xFF);
  // The value -1 cannot come from the characteristics; finding it unchanged shows that the
  // debugging window was not opened again.
  ui.debugBlockCount = -1;
  ops.DebugAction();
  EXPECT_EQ(ui.debugBlockCount, -1);
  EXPECT_EQ(svc.notifier.beeps().back(), BeepKind::Error);
}

// A ring memory of 16 blocks of 1 KiB whose data run from block 10 round to block 4.
class RingTest : public OperationsTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because it fills the memory and sets id. The ring's own
    // characteristics must then be in place before the times are encoded, since EncodeTime takes
    // id.
    OperationsTest::SetUp();
    Instrument(6, 1024, 16, kMemoryRing, 3, 1);
    State(20, 0, 0);
    dev.instructions.assign(256, 0xFF);
    dev.instructions[0] = 0x00;
    // Instructions count 256-byte pages, four to a block here: page 40 is the start of block 10,
    // and page 16 the start of block 4.
    PutU16(&dev.instructions[3], 40);   // first page
    PutU16(&dev.instructions[14], 16);  // last page: block 4
    t1 = CivilTime{2024, 5, 6, 7, 0, 0, 0};
    t2 = CivilTime{2024, 5, 6, 17, 0, 0, 0};
    PutU32(&dev.memory[40 * 256 + 2], EncodeTime(t1, id));
    // Block 4 takes up pages 16 to 19, so offset 252 of page 19 is its last four bytes. The start
    // time sits near the beginning of block 10 instead, at offset 2 of page 40.
    PutU32(&dev.memory[19 * 256 + 252], EncodeTime(t2, id));
  }
  CivilTime t1, t2;
};

TEST_F(RingTest, WholeRingWhenTheWholeIsChosen) {
  ops.ReadDataAction();
  EXPECT_EQ(FinishAll(), (std::vector<int>{0, 0}));
  EXPECT_EQ(dialogs.intervalsAsked, 1);
  EXPECT_EQ(dialogs.seen.recordedFrom, ToFileTimeMs(t1));
  EXPECT_EQ(dialogs.seen.recordedTo, ToFileTimeMs(t2));
  EXPECT_EQ(dialogs.seen.chosenFrom, ToFileTimeMs(t1));
  EXPECT_EQ(dialogs.seen.chosenTo, ToFileTimeMs(t2));
  // Blocks 10 to 15 are six and blocks 0 to 4 are five, eleven in all. The image begins with the
  // oldest block, number 10 at address 10240, not with block 0.
  EXPECT_EQ(data.MemLength, 11u * 1024);
  EXPECT_EQ(std::vector<uint8_t>(data.MemImage, data.MemImage + 1024), Memory(10240, 1024));
}

TEST_F(RingTest, PartOfTheRing) {
  dialogs.partOnly = true;
  // Halfway between 7:00 and 17:00 is 12:00. Half of 11 blocks is 5.5, and the expected image
  // starts five whole blocks after block 10, at block 15 or address 15360. From there to block 4
  // it takes 6 blocks.
  dialogs.from = ToFileTimeMs(t1) + (ToFileTimeMs(t2) - ToFileTimeMs(t1)) / 2;
  dialogs.to = ToFileTimeMs(t2);
  ops.ReadDataAction();
  EXPECT_EQ(FinishAll(), (std::vector<int>{0, 0}));
  ASSERT_EQ(data.MemLength, 6u * 1024);
  EXPECT_EQ(std::vector<uint8_t>(data.MemImage, data.MemImage + data.MemLength), Memory(15360, 6144));
  // The stored status describes the image: pages 0 to 20.
  EXPECT_EQ(GetU16(&data.StatusBuf[3]), 0);
  // The instrument reported pages 40 and 16. Counted from the start of the image, the last of its
  // six blocks has index 5 and starts at page 5 × 4 = 20.
  EXPECT_EQ(GetU16(&data.StatusBuf[14]), 20);
}

TEST_F(RingTest, TimesThatCannotBeReadAskWhetherToReadAll) {
  // A zero in place of the start time cannot be read as a time. The reading of it is repeated
  // once, as the status text checked below shows, before the user is asked.
  PutU32(&dev.memory[40 * 256 + 2], 0);
  svc.notifier.Answer(MsgAnswer::No);
  ops.ReadDataAction();
  // Answering No ends the work after the state reading: one result, no interval dialog, and the
  // actions enabled again.
  EXPECT_EQ(FinishAll(), (std::vector<int>{0}));
  auto m = svc.notifier.messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].request.caption, "Внимание");
  EXPECT_EQ(m[0].request.buttons, MsgButtons::YesNo);
  EXPECT_EQ(dialogs.intervalsAsked, 0);
  EXPECT_EQ(ops.dataReader(), nullptr);
  EXPECT_TRUE(ui.enables.back());
  EXPECT_FALSE(data.DataPresent);
  auto p = Panel1();
  EXPECT_NE(std::find(p.begin(), p.end(), "Чтение времени из памяти прибора. Повтор из-за ошибки."), p.end());

  svc.notifier.Answer(MsgAnswer::Yes);
  ops.ReadDataAction();
  EXPECT_EQ(FinishAll(), (std::vector<int>{0, 0}));
  // The start time is still zero, so Yes leads past the interval dialog to the whole ring of 11
  // blocks.
  EXPECT_EQ(data.MemLength, 11u * 1024);
}

// A key during a reading stops the reader; a forced abort waits for it.
TEST_F(OperationsTest, AbortDuringAReading) {
  std::promise<void> reached;
  std::atomic<bool> once{false};
  dev.onCommand = [&](uint8_t cmd, int page) {
    // Runs on the reader's thread and holds it at page 5 until the stop arrives, so the key surely
    // falls in the middle of the reading. The exchange lets this happen once, since setting a
    // promise twice throws, and the 5000 waits of 1 ms keep a lost stop from hanging the test.
    if (cmd == kPage && page == 5 && !once.exchange(true)) {
      reached.set_value();
      for (int i = 0; i < 5000 && !ops.dataReader()->StopRequested(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  ops.ReadAllMemoryAction();
  reached.get_future().wait();
  EXPECT_TRUE(ops.AbortOnKey());
  EXPECT_EQ(FinishOne(), 1002);
  EXPECT_EQ(Panel1().back(), "Обращение к прибору прервано");
  EXPECT_EQ(svc.notifier.messages().size(), 1u);  // the question only
  EXPECT_FALSE(data.DataPresent);
  EXPECT_EQ(ui.enables.back(), true);

  // The forced variant asks nothing.
  std::promise<void> reached2;
  once = false;
  dev.onCommand = [&](uint8_t cmd, int page) {
    if (cmd == kPage && page == 10 && !once.exchange(true)) {
      reached2.set_value();
      for (int i = 0; i < 5000 && !ops.dataReader()->StopRequested(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  ops.ReadAllMemoryAction();
  reached2.get_future().wait();
  ops.ForcedAbort();
  // Checked before the mailbox is drained: ForcedAbort returns only when the reader has stopped.
  // Its end message is still waiting then, and FinishOne takes it below with the same result.
  EXPECT_FALSE(ops.dataReader()->Running());
  EXPECT_EQ(ops.dataReader()->Result(), 1002);
  EXPECT_EQ(svc.notifier.messages().size(), 1u);
  EXPECT_EQ(FinishOne(), 1002);
}

}  // namespace
}  // namespace qv::test
