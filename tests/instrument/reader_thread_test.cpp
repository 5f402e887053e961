// The memory reading thread on a scripted in-memory link in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "instrument/command_exchange.h"
#include "instrument/protocol_constants.h"
#include "instrument/memory_reader.h"
#include "support/scripted_link.h"

namespace qv::test {
namespace {

// Family codes of the models.
constexpr int ModelThird = 7;
// Serves as the wrong model: a negative segment address is refused for it, and a reading started
// with it ends before a page is selected.
constexpr int ModelSecond = 5;

// Negative addresses name records outside the memory: -2 the 16 basic bytes, -1 the 64 state
// bytes, -3 the 256 extended bytes, -4 the instruction record. Version 0 has no extended record;
// version 2 adds it but still takes the instructions from memory address 0; version 3 takes them
// from -4, with 256 bytes in place of 512.
TEST(ReaderSegmentsTest, StateSegmentsByCharVersion) {
  // Left without values, since the segments are compared by address, length and pointer and the
  // bytes are not read.
  uint8_t ch[272], st[1056];
  struct Case {
    int version;
    std::vector<ReadSegment> expected;
  } cases[] = {
      {0, {{-2, 16, ch}, {-1, 64, st + 512}, {0, 512, st}}},
      {2, {{-2, 16, ch}, {-1, 64, st + 512}, {0, 512, st}, {-3, 256, ch + 16}}},
      {3, {{-2, 16, ch}, {-1, 64, st + 512}, {-4, 256, st}, {-3, 256, ch + 16}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    auto got = StateSegments(c.version, ch, st);
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].address, c.expected[i].address);
      EXPECT_EQ(got[i].length, c.expected[i].length);
      EXPECT_EQ(got[i].buffer, c.expected[i].buffer);
    }
  }
}

// Cuts a reading into pieces of at most 32768 bytes, with instrument address and buffer position
// moving on together: 40000 bytes give 32768 and 7232. An exact 32768 must not leave an empty
// second piece, and no bytes or no buffer give no segments at all.
TEST(ReaderSegmentsTest, DataSegmentsOf32K) {
  std::vector<uint8_t> buf(40000);
  auto s = DataSegments(512, 40000, buf.data());
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].address, 512);
  EXPECT_EQ(s[0].length, 32768u);
  EXPECT_EQ(s[0].buffer, buf.data());
  EXPECT_EQ(s[1].address, 512 + 32768);
  EXPECT_EQ(s[1].length, 7232u);
  EXPECT_EQ(s[1].buffer, buf.data() + 32768);
  EXPECT_EQ(DataSegments(0, 32768, buf.data()).size(), 1u);
  EXPECT_TRUE(DataSegments(0, 0, buf.data()).empty());
  EXPECT_TRUE(DataSegments(0, 10, nullptr).empty());
}

TEST(ReaderSegmentsTest, Validity) {
  uint8_t b[16];
  // Memory and record addresses may be mixed in one reading.
  EXPECT_TRUE(SegmentsValid({{0, 16, b}, {-2, 16, b}}, ModelThird));
  EXPECT_FALSE(SegmentsValid({}, ModelThird));
  EXPECT_FALSE(SegmentsValid({{0, 0, b}}, ModelThird));
  // The longest segment is 10000000 bytes, and one byte more is refused, as is a length of zero.
  EXPECT_FALSE(SegmentsValid({{0, 10000001, b}}, ModelThird));
  EXPECT_TRUE(SegmentsValid({{0, 10000000, b}}, ModelThird));
  EXPECT_FALSE(SegmentsValid({{0, 16, nullptr}}, ModelThird));
  EXPECT_FALSE(SegmentsValid({{-1, 16, b}}, ModelSecond));
  EXPECT_FALSE(SegmentsValid({{-5, 16, b}}, ModelThird));
  // 100 is not a multiple of the 256-byte page.
  EXPECT_FALSE(SegmentsValid({{100, 16, b}}, ModelThird));
}

// Runs the real reader thread against a scripted instrument. A test puts its faults into dev,
// calls Run, and then compares the buffer it supplied, the commands dev recorded and the messages
// in svc.notifier.
class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dev.memory.resize(256 * 1024);
    // The page number is mixed into each byte, so pages less than 64 KiB apart differ and a page
    // stored in the wrong place is noticed.
    for (size_t i = 0; i < dev.memory.size(); ++i)
      dev.memory[i] = static_cast<uint8_t>((i * 131) ^ (i >> 8));
    // The three records get different patterns, one falling from 200, one rising from 0 and one
    // falling from 255, so a record that lands in another's buffer fails the comparison.
    for (int i = 0; i < 64; ++i) dev.stateBlock[i] = static_cast<uint8_t>(200 - i);
    for (int i = 0; i < 256; ++i) dev.extended[i] = static_cast<uint8_t>(i);
    for (int i = 0; i < 256; ++i) dev.instructions[i] = static_cast<uint8_t>(255 - i);
    link = std::make_shared<ScriptedLink>(&dev, &svc.pacer);
    link->Open(PortEntry("COM1", "RS-232C"));
    link->SetReadTimeout(1000);
    // The reader takes its link, mutex and cancel reference from ctx. With identified left false
    // it would refuse to start an exchange.
    ctx.link = link;
    ctx.identified = true;
    ctx.mutex = std::make_shared<std::timed_mutex>();
  }

  // Runs a reading to its end; returns the posted result.
  int Run(int kind, const std::vector<ReadSegment>& segments, int model = ModelThird,
          const std::string& text = "Чтение данных из прибора") {
    // A new reader for each run, so its byte count and result belong to that run alone. It stays
    // in the member afterwards for the test to question.
    reader = std::make_unique<TPribMemReadTrd>(ctx, &mailbox, svc.notifier, svc.pacer);
    reader->Start(kind, model, segments, text);
    EXPECT_TRUE(reader->WaitFor(60000));
    // Drain comes after the wait, so the list is complete and its last event must be the finish
    // message. An empty list returns -1, because back() may not be called on it.
    events = mailbox.Drain();
    EXPECT_FALSE(events.empty());
    if (events.empty()) return -1;
    EXPECT_EQ(events.back().message, kMsgReaderFinished);
    EXPECT_EQ(events.back().kind, kind);
    // The mutex is free and the cancel reference is gone after every end.
    EXPECT_TRUE(ctx.mutex->try_lock());
    ctx.mutex->unlock();
    EXPECT_EQ(ctx.cancel.load(), nullptr);
    return events.back().result;
  }
  std::vector<int> Percents() const {
    std::vector<int> p;
    for (const auto& e : events)
      if (e.message == kMsgReaderProgress) p.push_back(e.percent);
    return p;
  }
  bool SawText(const std::string& t) const {
    for (const auto& e : events)
      if (e.message == kMsgReaderProgress && e.text == t) return true;
    return false;
  }
  // The range must lie inside dev.memory; the iterators are not checked.
  std::vector<uint8_t> Memory(size_t from, size_t n) const {
    return std::vector<uint8_t>(dev.memory.begin() + from, dev.memory.begin() + from + n);
  }

  // Members are destroyed in reverse order, so the reader goes before the mailbox, the context,
  // the link and the instrument it works with.
  ScriptedServices svc;
  ScriptedInstrument dev;
  std::shared_ptr<ScriptedLink> link;
  InstrumentContext ctx;
  ReaderMailbox mailbox;
  std::unique_ptr<TPribMemReadTrd> reader;
  std::vector<ReaderEvent> events;
};

TEST_F(ReaderTest, StateReadingOfVersionZeroLeavesTheExtendedPartAlone) {
  // The 0xAA filler shows that bytes 16..271 were not written at all; with zeros, a stray zero
  // record would go unnoticed.
  std::vector<uint8_t> ch(272, 0xAA), st(1056, 0);
  dev.SetIdentity(77, 0);
  EXPECT_EQ(Run(kStateReading, StateSegments(0, ch.data(), st.data())), 0);
  EXPECT_EQ(std::vector<uint8_t>(ch.begin(), ch.begin() + 16), dev.basic);
  EXPECT_EQ(std::vector<uint8_t>(ch.begin() + 16, ch.end()), std::vector<uint8_t>(256, 0xAA));
  EXPECT_EQ(std::vector<uint8_t>(st.begin(), st.begin() + 512), Memory(0, 512));
  EXPECT_EQ(std::vector<uint8_t>(st.begin() + 512, st.begin() + 576), dev.stateBlock);
  // 592 bytes: the three segments of version 0 and nothing more.
  EXPECT_EQ(reader->BytesRead(), 16u + 64 + 512);
  EXPECT_TRUE(svc.notifier.messages().empty());
}

TEST_F(ReaderTest, StateReadingOfVersionThree) {
  std::vector<uint8_t> ch(272, 0), st(1056, 0);
  EXPECT_EQ(Run(kStateReading, StateSegments(3, ch.data(), st.data())), 0);
  EXPECT_EQ(std::vector<uint8_t>(ch.begin() + 16, ch.end()), dev.extended);
  EXPECT_EQ(std::vector<uint8_t>(st.begin(), st.begin() + 256), dev.instructions);
  // The instruction record of version 3 fills half of the 512-byte area, and the rest must stay as
  // it was.
  EXPECT_EQ(std::vector<uint8_t>(st.begin() + 256, st.begin() + 512), std::vector<uint8_t>(256, 0));
  // The records are asked without their own wake-up; the reading woke the instrument twice.
  EXPECT_EQ(dev.count(0x5A), 8);
}

TEST_F(ReaderTest, DataReadingInTwoSegments) {
  std::vector<uint8_t> img(40000, 0);
  // The start address 512 is page 2, which is why the first page asked below is 2.
  EXPECT_EQ(Run(kDataReading, DataSegments(512, img.size(), img.data())), 0);
  EXPECT_EQ(img, Memory(512, 40000));
  EXPECT_EQ(reader->BytesRead(), 40000u);
  auto p = Percents();
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(p.back(), 100);
  // Two page selections: one per segment.
  EXPECT_EQ(dev.count(kCmdSelectPage), 2);
  EXPECT_EQ(dev.pagesRead().front(), 2);
  // 40000 / 256 is 156.25, so 157 pages are asked and the last one is used in part.
  EXPECT_EQ(dev.pagesRead().size(), 157u);  // 39999 bytes end in page 2 + 156
}

TEST_F(ReaderTest, ProgressEndsAtOneHundredForAnySegmentCount) {
  // 60 segments: more than the 2 % per segment that the formula sets aside.
  dev.memory.resize(60 * kDataSegmentLength);
  // Sized from the enlarged memory, 60 * 32768 = 1966080 bytes, so that the whole of it is read.
  std::vector<uint8_t> img(dev.memory.size(), 0);
  EXPECT_EQ(Run(kDataReading, DataSegments(0, img.size(), img.data())), 0);
  EXPECT_EQ(img, dev.memory);
  const auto p = Percents();
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(p.back(), 100);
  EXPECT_LE(*std::max_element(p.begin(), p.end()), 100);
}

// ReadingProgress gives the bytes 100 - 2n percent and each of the n segments 2. With two
// segments, 16384 of 65536 bytes make 96 / 4 + 2 = 26. At 50 segments the share of the bytes is
// zero and above that negative, so the list of counts steps across that border.
TEST(ReadingProgressTest, EndsAtOneHundredAndNeverPassesIt) {
  for (int segments : {1, 2, 50, 51, 60, 128, 4094}) {
    SCOPED_TRACE(segments);
    const size_t total = static_cast<size_t>(segments) * kDataSegmentLength;
    // Kept across the segments, not reset in the loop, so a drop from the end of one segment to
    // the start of the next would also fail.
    int last = -1;
    for (int i = 0; i < segments; ++i) {
      // Every sixteenth page is enough to see a drop and keeps 4094 segments quick.
      for (size_t page = 1; page <= kDataSegmentLength / 256; page += 16) {
        const int percent = ReadingProgress(static_cast<size_t>(i) * kDataSegmentLength + page * 256, total, segments, i);
        EXPECT_LE(percent, 100);
        EXPECT_GE(percent, last);
        last = percent;
      }
    }
    EXPECT_EQ(ReadingProgress(total, total, segments, segments - 1), 100);
  }
  // The formula as it stands where it fits: bytes share 100 - 2 x segments, each segment 2.
  EXPECT_EQ(ReadingProgress(16384, 65536, 2, 0), 16384 * 96 / 65536 + 2);
}

TEST_F(ReaderTest, OneBadPageIsReadAgainWithoutRestartingProgress) {
  // Strikes the read of page 40 once. The retry takes up at the failed page and not at the start
  // of the segment: page 39 is asked once, page 40 twice, and 256 pages take 257 requests.
  dev.faults.push_back({kCmdReadPage, 0, Fault::WrongChecksum, 0, 40});
  std::vector<uint8_t> img(65536, 0);
  EXPECT_EQ(Run(kDataReading, DataSegments(0, img.size(), img.data()), ModelThird, "Чтение"), 0);
  EXPECT_EQ(img, Memory(0, 65536));
  auto pages = dev.pagesRead();
  EXPECT_EQ(std::count(pages.begin(), pages.end(), 40), 2);
  EXPECT_EQ(std::count(pages.begin(), pages.end(), 39), 1);
  EXPECT_EQ(pages.size(), 257u);
  // The progress goes on from where it was (the retry's own step may show one
  // percent more than the next page).
  size_t retry = 0;
  while (retry < events.size() && events[retry].text != "Данные приняты с ошибкой. Повторная попытка чтения") ++retry;
  ASSERT_LT(retry, events.size());
  const int atRetry = events[retry].percent;
  // About 40 of the 256 pages are in by then, so a value above 10 shows that the percentage did
  // not start again from zero.
  EXPECT_GT(atRetry, 10);
  // The loop leaves out the last event, the finish message, which is not a progress step.
  for (size_t i = retry; i + 1 < events.size(); ++i) EXPECT_GE(events[i].percent, atRetry - 1);
  EXPECT_TRUE(svc.notifier.messages().empty());
}

TEST_F(ReaderTest, SecondFailureInASegmentEndsTheReading) {
  dev.faults.push_back({kCmdReadPage, 0, Fault::WrongChecksum, 0, 10});
  // Pages 10 and 20 are both in the first segment, pages 0..127. The one retry belongs to the
  // segment and not to the page, so the second failure ends the reading although page 20 has
  // failed just once.
  dev.faults.push_back({kCmdReadPage, 0, Fault::ShortAnswer, 100, 20});
  std::vector<uint8_t> img(65536, 0);
  EXPECT_EQ(Run(kDataReading, DataSegments(0, img.size(), img.data())), 2);
  auto m = svc.notifier.messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].request.caption, "Повторная ошибка");
  EXPECT_EQ(m[0].request.text, "Ошибка при приёме данных с прибора");
  EXPECT_EQ(m[0].request.icon, MsgIcon::Error);
  // What was accepted stays.
  EXPECT_EQ(std::vector<uint8_t>(img.begin(), img.begin() + 20 * 256), Memory(0, 20 * 256));
  // The 100 bytes that came of page 20 are not counted: 20 whole pages, 5120 bytes.
  EXPECT_EQ(reader->BytesRead(), 20u * 256);
}

TEST_F(ReaderTest, LineErrorDuringAChunk) {
  // A line error ends the reading at once with result 2. The caption is therefore the plain one
  // and not that of a repeated error.
  dev.faults.push_back({kCmdReadPage, 0, Fault::LineErrorInData, CE_FRAME, 5});
  std::vector<uint8_t> img(4096, 0);
  EXPECT_EQ(Run(kDataReading, DataSegments(0, img.size(), img.data())), 2);
  auto m = svc.notifier.messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].request.caption, "Ошибка");
  EXPECT_EQ(m[0].request.text, "При приёме данных возникла следующие ошибки:\nОшибка в кадре данных");

  // Without this the message of the first reading would still be at index 0 below.
  svc.notifier.Clear();
  ScriptedInstrument dev2;
  dev2.memory = dev.memory;
  // Each flag gives its own line of text. The lines follow a fixed order, break, mode, overrun,
  // buffer overflow, and not the order in which the flags are written here.
  dev2.faults.push_back({kCmdReadPage, 0, Fault::LineErrorInData, CE_BREAK | CE_OVERRUN | CE_RXOVER | CE_MODE, 1});
  auto l2 = std::make_shared<ScriptedLink>(&dev2, &svc.pacer);
  l2->Open(PortEntry("COM1", "RS-232C"));
  l2->SetReadTimeout(1000);
  // Run builds its reader from ctx, so replacing the link here is enough to send the next reading
  // to dev2.
  ctx.link = l2;
  EXPECT_EQ(Run(kDataReading, DataSegments(0, img.size(), img.data())), 2);
  ASSERT_EQ(svc.notifier.messages().size(), 1u);
  EXPECT_EQ(svc.notifier.messages()[0].request.text,
            "При приёме данных возникла следующие ошибки:\nПерерыв в передаче по линии связи"
            "\nНеподдерживаемый режим работы порта\nНаложение байт\nПереполнение принимающего буфера");
}

TEST_F(ReaderTest, StopRequestInTheMiddle) {
  // The stop is requested while page 30 is being asked for. That page may still be finished, so up
  // to 31 pages can be counted, but no request may follow it. Run has set reader before the first
  // command, so the pointer is valid here.
  dev.onCommand = [this](uint8_t cmd, int page) {
    if (cmd == kCmdReadPage && page == 30) reader->RequestStop();
  };
  std::vector<uint8_t> img(65536, 0);
  EXPECT_EQ(Run(kDataReading, DataSegments(0, img.size(), img.data())), 1002);
  EXPECT_TRUE(svc.notifier.messages().empty());
  EXPECT_LE(reader->BytesRead(), 31u * 256);
  EXPECT_EQ(std::vector<uint8_t>(img.begin(), img.begin() + 30 * 256), Memory(0, 30 * 256));
  auto pages = dev.pagesRead();
  EXPECT_EQ(pages.back(), 30);
}

TEST_F(ReaderTest, SilentInstrument) {
  // The closing 0 makes the silence last for all wake-ups; faults without that number strike once.
  dev.faults.push_back({0x5A, 0, Fault::Silent, 0, -1, 0});
  dev.faults.push_back({kCmdReadChars, 0, Fault::Silent, 0, -1, 0});
  std::vector<uint8_t> ch(272), st(1056);
  // The first wake-up fails, so the reading goes on without the second; the
  // records are asked with their echo alone, which fails twice.
  EXPECT_EQ(Run(kStateReading, StateSegments(3, ch.data(), st.data())), 1);
  auto m = svc.notifier.messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].request.text, "Прибор не принимает управляющие данные\nКод ошибки - 1");
}

TEST_F(ReaderTest, FirstWakeUpAnsweredSecondNot) {
  // One wake-up takes four of these commands, as the count of 8 for two wake-ups in the version 3
  // test shows. Numbers 1..4 are answered, and 5..12 leave the second wake-up and what follows it
  // without an answer.
  for (int n = 5; n <= 12; ++n) dev.faults.push_back({0x5A, n, Fault::Silent});
  std::vector<uint8_t> img(512);
  EXPECT_EQ(Run(kDataReading, DataSegments(0, img.size(), img.data())), 1);
  auto m = svc.notifier.messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].request.text, "Прибор не отвечает\nКод ошибки - 1");
  EXPECT_EQ(m[0].request.icon, MsgIcon::Error);
  // The reading gives up before it selects a page, so no data command reaches an instrument that
  // is not awake.
  EXPECT_EQ(dev.count(kCmdSelectPage), 0);
}

TEST_F(ReaderTest, PulledCableEndsWithOneMessage) {
  dev.faults.push_back({kCmdReadPage, 0, Fault::Disconnect, 0, 3, 0});
  std::vector<uint8_t> img(8192);
  // The page read fails, and the retry finds no answer to its page selection.
  EXPECT_EQ(Run(kDataReading, DataSegments(0, img.size(), img.data())), 1);
  auto m = svc.notifier.messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].request.text, "Прибор не принимает управляющие данные\nКод ошибки - 257");
  // The link breaks at page 3, and the three pages before it, 768 bytes, stay in the buffer.
  EXPECT_EQ(std::vector<uint8_t>(img.begin(), img.begin() + 768), Memory(0, 768));
}

TEST_F(ReaderTest, NothingHappensWithoutItsPreconditions) {
  std::vector<uint8_t> img(512);
  ctx.identified = false;
  // Two refusals are tried in turn, an instrument not identified and a segment of length 0. Both
  // return 1 before a byte is sent and without a message, yet each still posts its finish event,
  // which Run checks.
  EXPECT_EQ(Run(kDataReading, DataSegments(0, img.size(), img.data())), 1);
  ctx.identified = true;
  EXPECT_EQ(Run(kDataReading, {{0, 0, img.data()}}), 1);
  EXPECT_TRUE(dev.commands().empty());
  EXPECT_TRUE(svc.notifier.messages().empty());
  // The end beep still sounds.
  EXPECT_EQ(svc.notifier.beeps(), (std::vector<BeepKind>{BeepKind::Simple, BeepKind::Simple}));
}

TEST_F(ReaderTest, WrongModelIsNotRead) {
  std::vector<uint8_t> img(512);
  // The segments themselves are valid, so the refusal comes from the model and is reported with
  // its own message.
  EXPECT_EQ(Run(kDataReading, DataSegments(0, img.size(), img.data()), ModelSecond), 1);
  ASSERT_EQ(svc.notifier.messages().size(), 1u);
  EXPECT_EQ(svc.notifier.messages()[0].request.text, "Ошибка в типе аппаратуры\nНеправильное выполнение программы");
  EXPECT_EQ(dev.count(kCmdSelectPage), 0);
}

TEST_F(ReaderTest, StopWhileWaitingForTheMutex) {
  // The test holds the mutex as another exchange would, so the reader cannot get past its wait.
  // Run is not used here because it waits for the end and then expects the mutex to be free.
  ctx.mutex->lock();
  std::vector<uint8_t> img(512);
  reader = std::make_unique<TPribMemReadTrd>(ctx, &mailbox, svc.notifier, svc.pacer);
  reader->Start(kDataReading, ModelThird, DataSegments(0, img.size(), img.data()), "x");
  EXPECT_FALSE(reader->WaitFor(300));
  EXPECT_TRUE(reader->Running());
  reader->RequestStop();
  EXPECT_TRUE(reader->WaitFor(5000));
  // Unlocked by the thread that locked it, as a standard mutex requires, and after the reader has
  // ended, so the reader cannot have got the mutex in between.
  ctx.mutex->unlock();
  // 1001 is a stop during the wait for the mutex, as opposed to 1002 for a stop during the reading
  // itself.
  EXPECT_EQ(reader->Result(), 1001);
  EXPECT_TRUE(dev.commands().empty());
}

}  // namespace
}  // namespace qv::test
