#pragma once
// The frame layer of the instrument dialogue: the wake-up handshake, the
// command echo, fixed-length answers protected by Checksum8, writes
// acknowledged by their checksum, the two-attempt retry rules and the
// reaction to line errors. Every operation returns a result code of
// instrument_context.h; nothing here shows a message except the
// "Ошибка ClearCommError" box when a serial port cannot report its errors.
#include <cstddef>
#include <cstdint>

#include "common/services.h"
#include "instrument/instrument_context.h"
#include "instrument/protocol_constants.h"

namespace qv {

// The command bytes and record sizes are in protocol_constants.h, shared with
// the instrument simulator; this header names the protocol steps instead, so
// that callers need no command table of their own.

// Every pause of the dialogue, in ms.
constexpr int kWakeUpPauseMs = 50;
constexpr int kLineDrainMs = 25;
constexpr int kProgrammingPauseMs = 111;
constexpr int kChunkAcknowledgePauseMs = 100;
constexpr int kWakeUpWaitMs = 500;
constexpr int kCommandWaitMs = 1000;
// Setting up the link: the pause after each turn of the modem lines, and the
// pause that lets the instrument settle after the line is configured and
// again after it has been identified.
constexpr int kLineTurnPauseMs = 50;
constexpr int kLinkSettleMs = 333;
// The read time-out of the link while it is set up.
constexpr uint32_t kLinkReadTimeoutMs = 1000;
// The USB transfer size and latency of Configure: the adapter's own defaults.
constexpr uint32_t kAdapterDefault = 0;
// Stale bytes skipped in front of an expected answer.
constexpr int kMaxExtraBytes = 10;

class CommandExchange {
 public:
  // link may be null: every operation then returns kResultNoLink. The
  // context supplies the cancel flag; pauses go through the pacer.
  CommandExchange(ILink* link, InstrumentContext& context, Pacer& pacer, Notifier& notifier);
  // On the context's own link.
  CommandExchange(InstrumentContext& context, Pacer& pacer, Notifier& notifier);

  // WriteByte for each byte in order, stopping at the first failure.
  size_t SendBytes(const uint8_t* data, size_t n);
  // One Read: the count received, or -1 when the read fails.
  long ReceiveBytes(uint8_t* buffer, size_t n);
  // Clears the error state and purges both directions.
  void ResetLine();
  // Waits ms, fetches the error state, then ResetLine.
  void DrainLine(int ms);
  // ClearErrors; a serial link that cannot report them shows the
  // "Ошибка ClearCommError" box. The outputs are zero on failure.
  bool FetchErrors(uint32_t* errors, ComStat* stat);

  // Sends a command byte (four times with burst) and waits for one answer byte.
  int Exchange(uint8_t command, uint8_t expected, int waitMs, bool burst);
  int WakeUp();
  // 111 ms pause, wake-up (0x100 + its code on failure), then the command
  // and its echo.
  int SimpleCommand(uint8_t command);
  // A command answered by n data bytes and their checksum.
  int ReadBlock(uint8_t command, uint8_t* buffer, size_t n);
  // A command followed by n data bytes, acknowledged by their checksum.
  int WriteBlock(uint8_t command, const uint8_t* data, size_t n);
  // Command 0xB6: 16 bytes of the 240-byte instruction area at offset.
  int WriteInstructionChunk(const uint8_t* chunk16, uint8_t offset);
  // Selects a page and reads its 256 bytes.
  int ReadPage(int page, uint8_t* buffer256);
  // Selects a page and runs the memory test of the 16 pages from there (it
  // erases them); bit i or 16 + i of the result set: page + i failed.
  int TestPages(int page, uint8_t* result4);
  // Reads and checks the basic characteristics. Clears identified and
  // charVersion first; on success sets them (charVersion is the format
  // version). basic16, when given, receives the 16 bytes.
  int ReadIdentification(int& charVersion, uint8_t* basic16 = nullptr);

  // Named steps. A record of the memory reader (-1 state block, -2 basic
  // characteristics, -3 extended characteristics, -4 instruction area) asked
  // with its echo alone.
  int AskRecord(int64_t record);
  // 0xEC with the page number, acknowledged by its checksum.
  int SelectPage(int page);
  // 0xE0: the selected page follows its echo.
  int AskNextPage();
  // 0xBA (start) or 0xBC (stop), echo only.
  int StartStop(bool start);
  // 0x3D, the guard code and its acknowledge (the guard code's last byte):
  // 0, or 6 for a short send, 7 for no acknowledge, 4 for a wrong one.
  int PowerOffCommand(const uint8_t* guard3);

  ILink* link() const { return link_; }

 private:
  InstrumentContext& context_;
  ILink* link_;
  Pacer& pacer_;
  Notifier& notifier_;
};

// The guard code that must follow the power-off command.
const uint8_t* PowerOffGuard();

// The page number as the select command sends it, low byte first.
inline void PutPageNumber(uint8_t* out2, int page) {
  out2[0] = static_cast<uint8_t>(page & 0xFF);
  out2[1] = static_cast<uint8_t>((page >> 8) & 0xFF);
}

}  // namespace qv
