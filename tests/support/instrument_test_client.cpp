/*
 * Talks to an instrument over a link one exchange at a time and reports the first fault it meets
 * as false plus a text in error(). Setup() comes first; record reads and data writes then go
 * through the wake-up and the command echo before their own bytes. Reads check a trailing sum
 * byte, checked writes compare the instrument's acknowledge with the same sum.
 */
#include "support/instrument_test_client.h"

#include "instrument/protocol_constants.h"

namespace qv::test {

// The sum is kept modulo 256: 0xF0 + 0x20 = 0x110 gives 0x10.
uint8_t Sum8(const std::vector<uint8_t>& data) {
  uint8_t s = 0;
  for (uint8_t b : data) s = static_cast<uint8_t>(s + b);
  return s;
}

bool InstrumentTestClient::Fail(const std::string& why) {
  // A later success does not clear the text, so it is meaningful only right after a call returned
  // false.
  error_ = why;
  return false;
}

void InstrumentTestClient::Drain(int ms) {
  // The pause comes before the purge so that bytes still arriving from an earlier exchange are
  // discarded too, and not taken for the next echo.
  pacer_.Sleep(ms);
  link_.ClearErrors(nullptr, nullptr);
  link_.Purge(kPurgeBoth);
}

bool InstrumentTestClient::Setup() {
  if (!link_.Configure(38400, 0, 8, 0, 0)) return Fail("Configure failed");
  if (!link_.SetReadTimeout(1000)) return Fail("SetReadTimeout failed");
  if (!link_.SetControlLines(true)) return Fail("SetControlLines failed");
  return true;
}

bool InstrumentTestClient::WakeUp() {
  pacer_.Sleep(50);
  Drain(25);
  for (int i = 0; i < kWakeUpBurst; ++i) {
    if (!link_.WriteByte(kCmdWakeUp)) return Fail("wake-up not sent");
  }
  uint8_t b = 0;
  if (!link_.ReadByte(&b)) return Fail("no answer to the wake-up");
  if (b != kWakeUpAnswer) return Fail("wake-up answered with " + std::to_string(b));
  return true;
}

bool InstrumentTestClient::Command(uint8_t command) {
  Drain(25);
  if (!link_.WriteByte(command)) return Fail("command not sent");
  uint8_t b = 0;
  if (!link_.ReadByte(&b)) return Fail("no echo");
  if (b != command) return Fail("echo " + std::to_string(b) + " for " + std::to_string(command));
  return true;
}

bool InstrumentTestClient::ReadExactly(size_t n, std::vector<uint8_t>* data) {
  data->assign(n, 0);
  size_t have = 0;
  while (have < n) {
    size_t got = 0;
    if (!link_.Read(data->data() + have, n - have, &got)) return Fail("read failed");
    // A read that succeeds with no bytes counts as the time-out. With 100 of 257 bytes received,
    // the vector is cut to those 100 and the call fails.
    if (got == 0) break;
    have += got;
  }
  if (have < n) {
    data->resize(have);
    return Fail("short answer: " + std::to_string(have) + " of " + std::to_string(n));
  }
  return true;
}

bool InstrumentTestClient::ReadRecord(uint8_t command, size_t n, std::vector<uint8_t>* data) {
  if (!WakeUp() || !Command(command)) return false;
  std::vector<uint8_t> framed;
  if (!ReadExactly(n + 1, &framed)) return false;
  const uint8_t sum = framed.back();
  framed.pop_back();
  *data = framed;
  // The data is handed over before this check, so a test can still look at a record whose sum is
  // wrong.
  if (Sum8(framed) != sum) return Fail("checksum wrong");
  return true;
}

bool InstrumentTestClient::WriteData(uint8_t command, const std::vector<uint8_t>& data, uint8_t* ack) {
  if (!WakeUp() || !Command(command)) return false;
  size_t put = 0;
  if (!link_.Write(data.data(), data.size(), &put) || put != data.size()) return Fail("data not sent");
  if (!link_.ReadByte(ack)) return Fail("no acknowledge");
  return true;
}

bool InstrumentTestClient::WriteChecked(uint8_t command, const std::vector<uint8_t>& data) {
  uint8_t ack = 0;
  if (!WriteData(command, data, &ack)) return false;
  if (ack != Sum8(data)) return Fail("wrong acknowledge");
  return true;
}

bool InstrumentTestClient::SelectPage(int page) {
  // Low byte first: page 0x0123 goes out as 0x23, 0x01.
  return WriteChecked(kCmdSelectPage, {static_cast<uint8_t>(page), static_cast<uint8_t>(page >> 8)});
}

// Sends no wake-up of its own, unlike ReadRecord(), so it counts on an earlier call such as
// SelectPage() having done it.
bool InstrumentTestClient::ReadNextPage(std::vector<uint8_t>* data) {
  if (!Command(kCmdReadPage)) return false;
  std::vector<uint8_t> framed;
  if (!ReadExactly(kPageSize + 1, &framed)) return false;
  const uint8_t sum = framed.back();
  framed.pop_back();
  *data = framed;
  if (Sum8(framed) != sum) return Fail("page checksum wrong");
  return true;
}

}  // namespace qv::test
