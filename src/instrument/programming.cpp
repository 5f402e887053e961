/*
 * Replaces the instruction list of a connected instrument. ProgramInstrument asks for consent,
 * encodes the list into a 512-byte image with BuildInstructionArea and hands it to Sequence::Run,
 * which reopens the link, stops the measurements, sends the image by chunks or by pages according
 * to the format version, sets the clock and starts the measurements. The order matters: the start
 * command goes out last, so an early return after the stop sends no start. Outcomes travel up as a
 * ProgrammingResult, with Escape also reported through a shared flag and failures shown at the
 * place where they arise.
 */
#include "instrument/programming.h"

#include <algorithm>
#include <span>

#include "common/binary.h"
#include "common/filetime.h"
#include "instrument/command_exchange.h"
#include "instrument/instructions.h"
#include "instrument/protocol_constants.h"

namespace qv {

namespace {

constexpr const char* kProgress = "Запись инструкций в память прибора: выполнено ";
constexpr const char* kClockProgress = "Синхронизация времени в приборе с временем в компьютере: ";
constexpr const char* kRestartProgress = "Перезапуск прибора для выполнение записанных инструкций: 95 %";
constexpr const char* kWriteFailed = "При записи данных в память прибора произошла ошибка: ";
constexpr const char* kNotProgrammed =
    "Инструкции не удалось правильно запрограммировать ! Возможен сбой в приборе или в линии связи с прибором !";
constexpr const char* kNotVerified = "Не удалось проверить правильность программирования инструкций !";
constexpr const char* kNotInitialised =
    "Прибор не был правильно проинициализирован !\nРекомендуется выполнить его инициализацию, прочитав состояние "
    "прибора:\n  меню 'Прибор->Считать состояние'.";

// Bytes of the area the read-back compares: the records and the switch-on
// time (format version 3 and above: 224 + 4 of the 256 that 0xB3 returns;
// versions 0 to 2: 480 + 4 of the two pages). What lies beyond is the
// instrument's own.
constexpr size_t kCheckedBytesNew = 228;
constexpr size_t kCheckedBytesOld = 484;
// The last chunk starts at offset 224 and carries the switch-on time, so one chunk fewer would
// leave that time unwritten.
constexpr int kChunks = kInstructionChunkArea / kInstructionChunkSize;  // 15
constexpr int kPartsPerPage = kPageSize / kPageBufferPart;              // 8
constexpr int kFinalPauseMs = 333;

// Puts the caption back from its destructor, so early returns need no code of their own; the host
// is held by reference and must outlive it.
struct CaptionRestore {
  ProgrammingHost& host;
  std::string caption;
  ~CaptionRestore() { host.Caption(caption); }
};

// Holds references, not copies: the id, context, services and host must outlive the object, and
// services.pacer must not be null because the constructor dereferences it.
class Sequence {
 public:
  Sequence(const InstrumentId& id, InstrumentContext& context, const Services& services, ProgrammingHost& host)
      : id_(id), context_(context), services_(services), host_(host), pacer_(*services.pacer) {}

  ProgrammingResult Run(const std::array<uint8_t, kInstructionAreaSize>& area);

 private:
  CommandExchange Ex() { return CommandExchange(context_, pacer_, *services_.notifier); }
  // Shows the message itself, so a caller returns the result as it is and must not show it again.
  ProgrammingResult Fail(const std::string& text) {
    services_.notifier->Show("Ошибка", text, MsgIcon::Warning);
    ProgrammingResult r;
    r.kind = ProgrammingResult::Failed;
    r.message = text;
    return r;
  }
  static ProgrammingResult Of(ProgrammingResult::Kind kind) {
    ProgrammingResult r;
    r.kind = kind;
    return r;
  }
  void Caption(const std::string& text) { host_.Caption(text); }
  void Progress(int percent, const std::string& tail = " %") { Caption(kProgress + std::to_string(percent) + tail); }
  uint32_t ClockCode() { return EncodeTime(FromFileTimeMs(pacer_.LocalTimeMs()), id_); }

  // Up to two tries of a command; Escape is tested before each.
  template <typename F>
  int Twice(F command, bool& escaped) {
    // An Escape before the first try returns kResultOk although no command ran, so callers must
    // test escaped before the code. The flag is set here but not cleared, so it has to come in
    // false.
    int code = kResultOk;
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (host_.EscapePressed()) {
        escaped = true;
        return code;
      }
      code = command();
      if (code == kResultOk) break;
    }
    return code;
  }

  ProgrammingResult WriteChunks(const std::array<uint8_t, kInstructionAreaSize>& area, bool& escaped);
  ProgrammingResult WritePages(const std::array<uint8_t, kInstructionAreaSize>& area, bool& escaped);

  const InstrumentId& id_;
  InstrumentContext& context_;
  const Services& services_;
  ProgrammingHost& host_;
  Pacer& pacer_;
};

ProgrammingResult Sequence::WriteChunks(const std::array<uint8_t, kInstructionAreaSize>& area, bool& escaped) {
  CommandExchange ex = Ex();
  // Counts failures in a row: a success resets it. Chunks 3 and 5 failing alone let the loop go
  // on, while 3 and 4 end the sequence. A failed chunk is not sent again; the read-back below has
  // to find it.
  int failures = 0;
  for (int i = 0; i < kChunks; ++i) {
    pacer_.Pump();
    if ((escaped = host_.EscapePressed())) return Of(ProgrammingResult::Escaped);
    const int code = ex.WriteInstructionChunk(area.data() + kInstructionChunkSize * i,
                                              static_cast<uint8_t>(kInstructionChunkSize * i));
    if (code == kResultOk) {
      // Runs from 10 to 80 percent over the 15 chunks, below the fixed 90 and 95 of the clock and
      // the restart.
      Progress(5 * i + 10);
      failures = 0;
      continue;
    }
    if (failures > 0) return Fail(kWriteFailed + std::to_string(code));
    Progress(5 * i + 10, std::string(".5") + "%" + " - " + std::to_string(code));
    ++failures;
  }
  if ((escaped = host_.EscapePressed())) return Of(ProgrammingResult::Escaped);
  std::array<uint8_t, kInstructionBlockSize> back{};
  // A read-back that fails warns and still counts as programmed, so the clock and the start
  // follow; a read-back that differs ends the sequence before them.
  if (ex.ReadBlock(kCmdReadInstructions, back.data(), back.size()) != kResultOk) {
    services_.notifier->Show("Внимание", kNotVerified, MsgIcon::Warning);
  } else if (!std::equal(area.begin(), area.begin() + kCheckedBytesNew, back.begin())) {
    return Fail(kNotProgrammed);
  }
  return Of(ProgrammingResult::Programmed);
}

ProgrammingResult Sequence::WritePages(const std::array<uint8_t, kInstructionAreaSize>& area, bool& escaped) {
  CommandExchange ex = Ex();
  int failures = 0;
  std::vector<std::string> skipped;
  for (int j = 0; j < 2; ++j) {
    int code = Twice(
        [&] {
          pacer_.Sleep(kProgrammingPauseMs);
          return ex.SelectPage(j);
        },
        escaped);
    if (escaped) return Of(ProgrammingResult::Escaped);
    if (code != kResultOk) return Fail("При выдаче прибору команды произошла ошибка: " + std::to_string(code));
    Progress(40 * j + 10);
    for (int i = 0; i < kPartsPerPage; ++i) {
      pacer_.Pump();
      if ((escaped = host_.EscapePressed())) return Of(ProgrammingResult::Escaped);
      pacer_.Sleep(kProgrammingPauseMs);
      // Part i goes to command 0x20 + 2i: part index 3 of page 1 uses 0x26 and the bytes from 256
      // + 96 = 352 of the area.
      code = ex.WriteBlock(static_cast<uint8_t>(kCmdWritePageBuffer + 2 * i),
                           area.data() + kPageSize * j + kPageBufferPart * i, kPageBufferPart);
      if (code == kResultOk) {
        Progress(40 * j + 5 * i + 10);
        failures = 0;
        continue;
      }
      if (failures > 0) return Fail(kWriteFailed + std::to_string(code));
      Progress(40 * j + 5 * i + 11, "%");
      // The count carries over from page 0 to page 1, so a failed last part and a failed first
      // part of the next page also make two in a row.
      ++failures;
      skipped.push_back("часть " + std::to_string(i + 1) + " из " + std::to_string(kPartsPerPage) + " страницы " +
                        std::to_string(j));
    }
    // The eight parts fill a page buffer; this command stores it, so it must come before the next
    // page is selected.
    code = Twice([&] { return ex.SimpleCommand(kCmdFlashPageBuffer); }, escaped);
    if (escaped) return Of(ProgrammingResult::Escaped);
    if (code != kResultOk)
      return Fail("Прибор не отвечает на команду записи инструкций во флэш-память, ошибка: " + std::to_string(code));
    Progress(40 * j + 45);
  }
  // With no part skipped, all the parts were answered with kResultOk, and the two pages are not
  // read back.
  if (skipped.empty()) return Of(ProgrammingResult::Programmed);

  // A part was skipped: the two pages are read back as the memory reader
  // reads them, so that a part left unwritten cannot pass for success.
  std::array<uint8_t, kInstructionAreaSize> back{};
  bool read = true;
  for (int j = 0; j < 2 && read; ++j) {
    if ((escaped = host_.EscapePressed())) return Of(ProgrammingResult::Escaped);
    read = ex.ReadPage(j, back.data() + kPageSize * j) == kResultOk;
  }
  if (!read) {
    std::string parts;
    for (const std::string& s : skipped) parts += (parts.empty() ? "" : ", ") + s;
    services_.notifier->Show("Внимание",
                             std::string(kNotVerified) + "\nВ прибор не записана " + parts + " области инструкций.",
                             MsgIcon::Warning);
  } else if (!std::equal(area.begin(), area.begin() + kCheckedBytesOld, back.begin())) {
    return Fail(kNotProgrammed);
  }
  return Of(ProgrammingResult::Programmed);
}

ProgrammingResult Sequence::Run(const std::array<uint8_t, kInstructionAreaSize>& area) {
  Progress(0);
  if (!host_.Reinitialise()) {
    services_.notifier->Show("Внимание !", kNotInitialised, MsgIcon::Information);
    return Of(ProgrammingResult::NotIdentified);
  }
  Ex().ResetLine();

  bool escaped = false;
  CommandExchange ex = Ex();
  int code = Twice([&] { return ex.SimpleCommand(kCmdStop); }, escaped);
  if (escaped) return Of(ProgrammingResult::Escaped);
  if (code != kResultOk) return Fail("Прибор не отвечает на команду остановки измерений, ошибка: " + std::to_string(code));
  Progress(5);

  ProgrammingResult written = id_.version >= 3 ? WriteChunks(area, escaped) : WritePages(area, escaped);
  // Programmed from a writer means only that the area is done; other kinds end the run here, their
  // message already shown where there is one.
  if (written.kind != ProgrammingResult::Programmed) return written;

  uint8_t clock[4];
  // Taken afresh because the switch-on code in the area was computed before the link set-up and
  // the writing, which take time.
  PutU32(clock, ClockCode());
  Caption(std::string(kClockProgress) + "90 %");
  code = Twice(
      [&] {
        pacer_.Sleep(kProgrammingPauseMs);
        return ex.WriteBlock(kCmdSetClock, clock, sizeof clock);
      },
      escaped);
  if (escaped) return Of(ProgrammingResult::Escaped);
  if (code != kResultOk) return Fail("При записи времени в прибор произошла ошибка: " + std::to_string(code));

  Caption(kRestartProgress);
  code = Twice([&] { return ex.SimpleCommand(kCmdStart); }, escaped);
  if (escaped) return Of(ProgrammingResult::Escaped);
  if (code != kResultOk) return Fail("Прибор не отвечает на команду запуска измерений, ошибка: " + std::to_string(code));

  Caption("100 %");
  services_.notifier->Beep(BeepKind::Default);
  // Leaves 100 % readable for a moment before the CaptionRestore in ProgramInstrument replaces it.
  pacer_.Sleep(kFinalPauseMs);
  return Of(ProgrammingResult::Programmed);
}

}  // namespace

// Takes the smallest of the instrument's slots, the program's limit and the whole records that fit
// before the switch-on time: 224 bytes and a 32-byte record would give 7.
int InstructionCapacity(const InstrumentId& id) {
  const int size = InstructionRecordSize(id);
  return std::min({id.instructionSlots, kMaxInstructions, SwitchOnTimeOffset(id) / size});
}

std::array<uint8_t, kInstructionAreaSize> BuildInstructionArea(const std::vector<InstructionRecord>& list,
                                                                const InstrumentId& id, const CTable* table,
                                                                uint32_t switchOnCode) {
  std::array<uint8_t, kInstructionAreaSize> area;
  area.fill(0xFF);
  const size_t size = static_cast<size_t>(InstructionRecordSize(id));
  // A negative capacity would turn into a huge size_t, so it is raised to 0 first; records past
  // the capacity are left out.
  const size_t count = std::min(list.size(), static_cast<size_t>(std::max(InstructionCapacity(id), 0)));
  for (size_t i = 0; i < count; ++i) {
    InstructionRecord rec = list[i];
    rec.flags |= instr::kNotFinished;
    EncodeInstruction(rec, std::span<uint8_t>(area.data() + i * size, size), id, table);
  }
  if (id.version >= 3) {
    PutU32(area.data() + 224, switchOnCode);
  } else {
    PutU32(area.data() + 480, switchOnCode);
    PutU32(area.data() + 496, switchOnCode);
  }
  return area;
}

// A flag byte of 0xFF marks an empty slot and is skipped, as its bits would otherwise read as
// until-full. An empty vector gives someFull false, and the test order then keeps back() from
// being called.
bool ConfirmMemoryFullOrder(const std::vector<uint8_t>& flags, Notifier& notifier) {
  const bool someFull =
      std::any_of(flags.begin(), flags.end(), [](uint8_t f) { return f != 0xFF && (f & instr::kUntilFull); });
  if (!someFull || (flags.back() & instr::kUntilFull)) return true;
  return notifier.Show("Внимание !",
                       "Инструкция на регистрацию до заполнения памяти прибора не является последней в списке "
                       "инструкций.\n Это приведёт к тому, что идущие после неё инструкции никогда не будут "
                       "выполнены !\n Продолжить программирование прибора этим списком инструкций ?",
                       MsgIcon::Question, MsgButtons::YesNo) == MsgAnswer::Yes;
}

void RefuseSecondModelProgramming(Notifier& notifier) {
  notifier.Show("Ошибка",
                "Программирование этого прибора больше не поддрерживается\nИспользуйте более старую версию программы",
                MsgIcon::Error);
}

// An empty list and a No both return Declined before a command is sent.
ProgrammingResult ProgramInstrument(const std::vector<InstructionRecord>& list, const InstrumentId& id,
                                    const CTable* table, InstrumentContext& context, const Services& services,
                                    ProgrammingHost& host, const std::string& caption) {
  ProgrammingResult none;
  if (list.empty()) return none;
  if (services.notifier->Show("Внимание !",
                              "Запись инструкций в прибор приведёт к потере всех зарегистрированных данных ! "
                              "Продолжить ?",
                              MsgIcon::Information, MsgButtons::YesNo) != MsgAnswer::Yes)
    return none;
  Pacer& pacer = *services.pacer;
  const auto area =
      BuildInstructionArea(list, id, table, EncodeTime(FromFileTimeMs(pacer.LocalTimeMs()), id));
  CaptionRestore restore{host, caption};
  Sequence sequence(id, context, services, host);
  return sequence.Run(area);
}

}  // namespace qv
