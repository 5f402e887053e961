// End to end: the instrument actions and the reader thread over the real
// serial link on a pseudo-terminal, against the instrument simulator, in real
// time (the simulator answers without pacing; the protocol keeps its pauses).
#include <gtest/gtest.h>

#include "common/binary.h"
#include "instrument/third_model.h"
#include "workstation/instrument_operations.h"
#include "support/instrument_rig.h"
#include "support/pty_instrument.h"
#include "support/scripted_services.h"

namespace qv::test {
namespace {

// Command byte by which the injected faults below pick out page reads. The number after it in a
// fault is the page, so page 20 covers bytes 5120 to 5375 of the memory.
constexpr uint8_t kPage = 0xE0;

// A third-model instrument of format version 3 (or the given one) with
// normal memory up to writePage, or a ring memory.
struct Records {
  std::vector<uint8_t> chars;
  // The tests use bytes 0..511 as the instruction area and the 64 bytes from 512 as the state
  // block. What lies beyond stays zero here.
  std::vector<uint8_t> status = std::vector<uint8_t>(1056, 0);
  std::vector<uint8_t> memory;
  InstrumentId id;
};

// Builds records that agree with each other: the write page in the state block decides how much a
// data reading asks for, so memoryBytes must cover writePage * 256 plus one 256-byte block. Write
// page 63 gives 64 pages, or 16384 bytes.
Records NormalInstrument(int writePage, size_t memoryBytes) {
  Records r;
  r.id.present = true;
  r.id.number = 2077;
  r.id.version = 3;
  r.id.day = 1;
  r.id.month = 2;
  r.id.year = 2022;
  r.id.extVersion = 3;
  r.id.firmwareBuild = 1;
  r.id.firmwareRelease = 0;
  r.id.blockSize = 256;
  r.id.blockCount = 4096;
  // Encoded once all the fields of the id are set; a field changed after this line would not reach
  // the bytes the simulator answers with.
  auto c = EncodeCharacteristics(r.id);
  r.chars.assign(c.begin(), c.end());
  // Fills the instruction area alone. The state block from byte 512 on must keep its zeros, since
  // the fields below are written over them.
  std::fill(r.status.begin(), r.status.begin() + 512, 0xFF);
  r.status[0] = 0x00;  // one finished instruction
  uint8_t* state = r.status.data() + 512;
  state[4] = 0;
  state[5] = 0;
  PutU16(state + 6, static_cast<uint16_t>(writePage));
  state[63] = 0x04;
  r.memory.resize(memoryBytes);
  // Takes bits 13 to 20 of the product. A plain i % 256 would repeat on each page, and a page
  // stored in the wrong place would then pass the comparison.
  for (size_t i = 0; i < r.memory.size(); ++i) r.memory[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  return r;
}

// Joins the rig to a running simulator. A test calls Bring first, adds its faults, starts an
// action on ops and then lets FinishAll collect the results of the readings: one for a state
// reading, two for a data reading, because the state is read before the data.
class ProtocolPtyIntegration : public ::testing::Test, public InstrumentRig {
 protected:
  // The simulator has to be started before its terminal path can be connected to. Assigning sim
  // destroys the previous simulator, so a test that calls Bring again must drop the link to the
  // old one first.
  void Bring(std::unique_ptr<PtyInstrument> instrument) {
    sim = std::move(instrument);
    ASSERT_TRUE(sim->Start()) << sim->error();
    Connect(sim->SlavePath(), "RS-232C");
  }
  void Bring(const Records& r) {
    Bring(std::make_unique<PtyInstrument>(r.chars, r.status, r.memory, 0, false));
  }
  // The readers end before the simulator goes.
  void TearDown() override { Disconnect(); }

  // Checks that an action gave back what it took: the exchange mutex can be locked again, no
  // cancel reference is left, and the last switch of the controls turned them on. The size check
  // guards back(), which is undefined on an empty list.
  void ExpectReleased() {
    if (ctx.mutex) {
      EXPECT_TRUE(ctx.mutex->try_lock());
      ctx.mutex->unlock();
    }
    EXPECT_EQ(ctx.cancel.load(), nullptr);
    ASSERT_FALSE(ui.enables.empty());
    EXPECT_TRUE(ui.enables.back());
  }

  // Members of this class are destroyed before its InstrumentRig base, so without the Disconnect
  // in TearDown the link would outlive the simulator it talks to.
  std::unique_ptr<PtyInstrument> sim;
};

TEST_F(ProtocolPtyIntegration, IdentifiesTheInstrument) {
  // The first argument is the format version, which comes back below as CharVersion.
  Bring(PtyInstrument::Sample(5, 4, false));
  EXPECT_EQ(ops->InitLink(), InitLinkResult::Identified);
  EXPECT_TRUE(ctx.identified);
  EXPECT_EQ(data.CharVersion, 5);
  EXPECT_EQ(data.CurrentModel, ModelThird);
  EXPECT_EQ(status.last(1), "Инициализация выполнена");
  EXPECT_NE(ctx.link->OpenedPort(), nullptr);
}

TEST_F(ProtocolPtyIntegration, ReadsTheStateOfVersionsZeroAndThree) {
  for (int version : {0, 3, 6}) {
    SCOPED_TRACE(version);
    // Each round needs a new link and new operations, and both must go before Bring replaces the
    // simulator they were connected to.
    ctx.link.reset();
    ops.reset();
    // A non-zero filler: when byte 16 is zero after reading version 0, the action has cleared the
    // buffer, and the zero is not left from before.
    data.CharBuf.fill(0x5A);
    Bring(PtyInstrument::Sample(version, 8, false));
    ops->ReadStateAction();
    EXPECT_EQ(FinishAll(), (std::vector<int>{0}));
    const std::vector<uint8_t> chars = sim->Chars();
    const std::vector<uint8_t> st = sim->Status();
    EXPECT_EQ(std::vector<uint8_t>(data.CharBuf.begin(), data.CharBuf.begin() + 16),
              std::vector<uint8_t>(chars.begin(), chars.begin() + 16));
    if (version == 0) {
      // Three segments: the instruction area is memory pages 0 and 1, and
      // nothing is asked past the basic characteristics.
      EXPECT_EQ(data.CharBuf[16], 0);
      EXPECT_EQ(std::vector<uint8_t>(data.StatusBuf.begin(), data.StatusBuf.begin() + 512),
                std::vector<uint8_t>(st.begin(), st.begin() + 512));
    } else {
      EXPECT_EQ(std::vector<uint8_t>(data.CharBuf.begin() + 16, data.CharBuf.end()),
                std::vector<uint8_t>(chars.begin() + 16, chars.end()));
      EXPECT_EQ(std::vector<uint8_t>(data.StatusBuf.begin(), data.StatusBuf.begin() + 256),
                std::vector<uint8_t>(st.begin(), st.begin() + 256));
    }
    // The state block without its running clock.
    EXPECT_EQ(std::vector<uint8_t>(data.StatusBuf.begin() + 516, data.StatusBuf.begin() + 576),
              std::vector<uint8_t>(st.begin() + 516, st.begin() + 576));
    EXPECT_EQ(ui.panelShown, 1);
    EXPECT_TRUE(notifier.messages().empty());
    ExpectReleased();
    // The panel is expected once per round, so the count must start from zero again.
    ui.panelShown = 0;
  }
}

TEST_F(ProtocolPtyIntegration, ReadsAWholeMemoryByteForByte) {
  // Write page 256 is the first whose number no longer fits in one byte. The 80 KiB of memory
  // reach past it, which shows that the reading stops at the write page and not at the end of the
  // memory.
  const Records r = NormalInstrument(256, 80 * 1024);
  Bring(r);
  ops->ReadDataAction();
  EXPECT_EQ(FinishAll(), (std::vector<int>{0, 0}));
  // Start of the write page plus one whole block: 65536 + 256 = 65792 bytes.
  const size_t length = 256 * 256 + 256;
  ASSERT_EQ(data.MemLength, length);
  EXPECT_EQ(Image(), std::vector<uint8_t>(r.memory.begin(), r.memory.begin() + length));
  EXPECT_TRUE(data.DataPresent);
  EXPECT_EQ(ui.saves, 1);
  EXPECT_TRUE(notifier.messages().empty());
  ExpectReleased();
}

TEST_F(ProtocolPtyIntegration, ChecksumFaultOnceIsRecoveredTwiceFails) {
  const Records r = NormalInstrument(63, 64 * 1024);
  Bring(r);
  // The last number is how often the fault strikes. Once leaves the retry clean, so page 20 is
  // asked twice and the reading still ends with 0.
  sim->AddFault({PtyFault::WrongChecksum, kPage, 20, 1});
  ops->ReadDataAction();
  EXPECT_EQ(FinishAll(), (std::vector<int>{0, 0}));
  ASSERT_EQ(data.MemLength, 64u * 256);
  EXPECT_EQ(Image(), std::vector<uint8_t>(r.memory.begin(), r.memory.begin() + 64 * 256));
  auto pages = sim->PagesRead();
  EXPECT_EQ(std::count(pages.begin(), pages.end(), 20), 2);
  EXPECT_TRUE(notifier.messages().empty());

  // Two strikes spoil the retry as well. The state reading before it is untouched, hence the
  // results 0 and then 2.
  sim->AddFault({PtyFault::WrongChecksum, kPage, 30, 2});
  ops->ReadDataAction();
  EXPECT_EQ(FinishAll(), (std::vector<int>{0, 2}));
  auto m = notifier.messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].request.caption, "Повторная ошибка");
  EXPECT_EQ(m[0].request.text, "Данные приняты с ошибкой");
  EXPECT_FALSE(data.DataPresent);
  EXPECT_EQ(status.last(1), "Чтение завершилось с ошибкой");
  // What came before the failure is in the reading's buffer.
  ASSERT_GE(ops->readImage().size(), 30u * 256);
  EXPECT_EQ(std::vector<uint8_t>(ops->readImage().begin(), ops->readImage().begin() + 30 * 256),
            std::vector<uint8_t>(r.memory.begin(), r.memory.begin() + 30 * 256));
  ExpectReleased();
}

TEST_F(ProtocolPtyIntegration, SilentInstrument) {
  Bring(PtyInstrument::Sample(5, 4, false));
  // With -1 in place of command, page and count the fault is bound to none of them. It is set
  // before the first exchange, so identification already fails, no reader is created and there is
  // nothing for FinishAll to wait for.
  sim->AddFault({PtyFault::Silence, -1, -1, -1});
  ops->ReadStateAction();
  EXPECT_EQ(ops->stateReader(), nullptr);
  EXPECT_EQ(ctx.link, nullptr);
  EXPECT_FALSE(ctx.identified);
  EXPECT_EQ(status.last(1), "Инициализация не выполнена");
  EXPECT_EQ(ui.enables, (std::vector<bool>{false, true}));
  EXPECT_TRUE(notifier.messages().empty());
}

TEST_F(ProtocolPtyIntegration, StopRequestInTheMiddle) {
  const Records r = NormalInstrument(127, 64 * 1024);
  Bring(r);
  ops->ReadDataAction();
  bool asked = false;
  auto results = FinishAll([&](int percent) {
    // The check for dataReader() keeps the progress of the preceding state reading from triggering
    // the stop, and asked makes sure the key is pressed once.
    if (!asked && ops->dataReader() && percent >= 30) {
      asked = true;
      EXPECT_TRUE(ops->AbortOnKey());
    }
  });
  EXPECT_EQ(results, (std::vector<int>{0, 1002}));
  EXPECT_EQ(status.last(1), "Обращение к прибору прервано");
  EXPECT_EQ(notifier.messages().size(), 1u);  // the question
  EXPECT_FALSE(data.DataPresent);
  // Write page 127 means 128 pages for a full reading, so a smaller count proves that the stop
  // took effect before the end.
  EXPECT_LT(sim->PagesRead().size(), 128u);
  ExpectReleased();
}

TEST_F(ProtocolPtyIntegration, PulledCable) {
  const Records r = NormalInstrument(127, 64 * 1024);
  Bring(r);
  ops->ReadDataAction();
  bool pulled = false;
  auto results = FinishAll([&](int percent) {
    if (!pulled && ops->dataReader() && percent >= 30) {
      pulled = true;
      sim->Stop();
    }
  });
  ASSERT_EQ(results.size(), 2u);
  // Where the cut falls in the exchange depends on real time, so either failure result is
  // accepted.
  EXPECT_TRUE(results[1] == 1 || results[1] == 2) << results[1];
  // The reading ends with one message of its own; a port whose error state
  // can no longer be fetched is told once more, by the system's text.
  int reading = 0, errorFetch = 0;
  for (const auto& msg : notifier.messages()) {
    if (msg.request.caption == "Ошибка ClearCommError") {
      ++errorFetch;
    } else {
      ++reading;
      EXPECT_EQ(msg.request.caption, "Ошибка") << msg.request.text;
      // rfind with position 0 tests for a prefix; the error code after it is left open.
      EXPECT_EQ(msg.request.text.rfind("Прибор не принимает управляющие данные\nКод ошибки - ", 0), 0u)
          << msg.request.text;
    }
  }
  EXPECT_EQ(reading, 1);
  EXPECT_LE(errorFetch, 1);
  EXPECT_FALSE(data.DataPresent);
  EXPECT_EQ(status.last(1), "Чтение завершилось с ошибкой");
  ExpectReleased();
}

TEST_F(ProtocolPtyIntegration, RingMemoryForAChosenInterval) {
  Records r;
  r.id.present = true;
  r.id.number = 3001;
  r.id.version = 6;
  r.id.day = 10;
  r.id.month = 1;
  r.id.year = 2020;
  r.id.extVersion = 3;
  r.id.firmwareBuild = 1;
  r.id.firmwareRelease = 3;
  // 64 blocks of 1024 bytes make 64 KiB, or 256 pages with four pages to a block.
  r.id.blockSize = 1024;
  r.id.blockCount = 64;
  r.id.memoryMode = kMemoryRing;
  auto c = EncodeCharacteristics(r.id);
  r.chars.assign(c.begin(), c.end());
  std::fill(r.status.begin(), r.status.begin() + 512, 0xFF);
  r.status[0] = 0x00;
  PutU16(&r.status[3], 40);   // first page: block 10
  PutU16(&r.status[14], 16);  // last page: block 4, after the wrap
  uint8_t* state = r.status.data() + 512;
  state[4] = 0;
  PutU16(state + 6, 20);
  state[63] = 0x04;
  r.memory.resize(64 * 1024);
  // i >> 9 runs from 0 to 127 over this memory, so no two blocks hold the same bytes and a wrong
  // starting block is noticed.
  for (size_t i = 0; i < r.memory.size(); ++i) r.memory[i] = static_cast<uint8_t>(i ^ (i >> 9));
  const CivilTime t1{2024, 5, 6, 7, 0, 0, 0}, t2{2024, 5, 7, 7, 0, 0, 0};
  // The time stamps must follow the fill, which would overwrite them. The first sits at byte 2 of
  // page 40, the start of block 10; the second takes the last four bytes of page 19, the end of
  // block 4.
  PutU32(&r.memory[40 * 256 + 2], EncodeTime(t1, r.id));
  PutU32(&r.memory[19 * 256 + 252], EncodeTime(t2, r.id));
  Bring(r);
  dialogs.partOnly = true;
  dialogs.fromFraction = 0;
  // The record covers blocks 10..63 and 0..4, 59 in all. A quarter of the 58 after the first is
  // 14.5, cut to 14, and the first block is added. Blocks 10..24 do not wrap, so the image is one
  // continuous piece of the memory.
  dialogs.toFraction = 0.25;
  ops->WellheadGauge = true;
  ops->ReadDataAction();
  EXPECT_EQ(FinishAll(), (std::vector<int>{0, 0}));
  EXPECT_EQ(dialogs.seen.recordedFrom, ToFileTimeMs(t1));
  EXPECT_EQ(dialogs.seen.recordedTo, ToFileTimeMs(t2));
  // A quarter of the 58 blocks after the first, and the first: 15 blocks from block 10.
  ASSERT_EQ(data.MemLength, 15u * 1024);
  EXPECT_EQ(Image(), std::vector<uint8_t>(r.memory.begin() + 10240, r.memory.begin() + 10240 + 15 * 1024));
  // The addresses in the stored status are moved to fit the image: it begins at page 0, and its
  // fifteenth block begins at page 14 * 4 = 56.
  EXPECT_EQ(GetU16(&data.StatusBuf[3]), 0);
  EXPECT_EQ(GetU16(&data.StatusBuf[14]), 56);
  // Measurements stopped for the reading run again.
  EXPECT_TRUE(sim->Measuring());
  EXPECT_TRUE(notifier.messages().empty());
  ExpectReleased();
}

}  // namespace
}  // namespace qv::test
