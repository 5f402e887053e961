// Simulated FTDI adapters behind the D2XX function names.
//
// Devices: QUORVEL_D2XX_DEVICES lists them as "serial|description" entries
// separated by ';' or new lines (at most 16); a value starting with '@' names
// a file holding such lines. Read at every listing and open, so a test can
// change it between calls.
// Opening a device starts an instrument simulator behind it: on the ".b3d"
// file named by QUORVEL_D2XX_SIM_FILE, else on the built-in sample
// instrument; QUORVEL_D2XX_SIM_PACE=0 sends without the line-rate pacing.
// Every call is logged ("FT_SetBaudRate 38400"); QvTestD2xxLog returns the log.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "common/services.h"
#include "link/d2xx_api.h"
#include "sim/instrument_sim.h"
#include "sim/instrument_sim_link.h"

#if defined(_WIN32)
// Plain C linkage keeps the exported names undecorated, so a program that loads the library at run
// time can look them up as "FT_Read" and so on.
#define QV_EXPORT extern "C" __declspec(dllexport)
#else
// Default visibility keeps these functions exported even when the library is built with hidden
// symbols.
#define QV_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using namespace qv;
using namespace qv::d2xx;

namespace {

constexpr int kMaxConfigured = 16;

struct DeviceInfo {
  std::string serial;
  std::string description;
};

// One opened adapter. The link is built on the simulator and the pacer, so it is declared after
// them: members are destroyed in reverse order and the link goes first. The object lives on the
// heap and is not moved, because its address is also the handle.
struct OpenDevice {
  int index = -1;
  RealPacer pacer;
  std::unique_ptr<sim::InstrumentSim> sim;
  std::unique_ptr<sim::InstrumentSimLink> link;
};

struct State {
  // Guards all the members below. Each exported call takes it, and the helpers that receive a
  // State expect it to be held.
  std::mutex mu;
  // Keyed by the OpenDevice address handed out as the handle. Shared ownership lets FT_Read hold
  // on to a device that another thread closes meanwhile.
  std::map<void*, std::shared_ptr<OpenDevice>> open;
  std::string log;
  int failCloses = 0;
};

// The state is created on the first call, whichever exported function that is; C++ guarantees a
// single initialisation even when threads race for it.
State& TheState() {
  static State s;
  return s;
}

void Log(State& s, const std::string& line) { s.log += line + "\n"; }

// Strips blanks and the carriage return that a file with Windows line ends leaves before each
// '\n'. Text of blanks alone gives an empty string.
std::string Trim(const std::string& t) {
  const size_t a = t.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  const size_t b = t.find_last_not_of(" \t\r");
  return t.substr(a, b - a + 1);
}

// Parses the list afresh on each call, first by line and then by ';'. An unset variable gives no
// devices, and so does an '@' file that cannot be read, since its text stays empty.
std::vector<DeviceInfo> Devices() {
  std::vector<DeviceInfo> list;
  const char* env = std::getenv("QUORVEL_D2XX_DEVICES");
  if (!env) return list;
  std::string text = env;
  if (!text.empty() && text[0] == '@') {
    std::ifstream in(text.substr(1));
    std::stringstream ss;
    ss << in.rdbuf();
    text = ss.str();
  }
  std::string item;
  std::stringstream ss(text);
  while (std::getline(ss, item, '\n')) {
    std::stringstream parts(item);
    std::string entry;
    while (std::getline(parts, entry, ';')) {
      entry = Trim(entry);
      // A '#' disables one entry, not the whole line: "#A1|x;B2|y" still yields B2.
      if (entry.empty() || entry[0] == '#') continue;
      const size_t bar = entry.find('|');
      DeviceInfo d;
      // "A1 | Cable" gives serial "A1" and description "Cable". Without a bar, find returns npos,
      // so the whole entry becomes the serial and the description stays empty.
      d.serial = Trim(entry.substr(0, bar));
      d.description = bar == std::string::npos ? std::string() : Trim(entry.substr(bar + 1));
      // Entries past the limit are dropped without an error.
      if (static_cast<int>(list.size()) < kMaxConfigured) list.push_back(d);
    }
  }
  return list;
}

// Copies at most size - 1 characters and always ends them with a zero, so a size of 16 keeps 15
// characters. The size must be at least 1, or the subtraction turns into a huge count.
void CopyOut(char* to, const std::string& from, int size) {
  const size_t n = std::min<size_t>(from.size(), static_cast<size_t>(size - 1));
  std::memcpy(to, from.data(), n);
  to[n] = 0;
}

// Returns null for a handle that was never opened or is already closed. The pointer may be used
// while the lock is held; after unlocking, a close could free the device.
OpenDevice* Find(State& s, FtHandle h) {
  auto it = s.open.find(h);
  return it == s.open.end() ? nullptr : it->second.get();
}

// Builds the whole chain of image, simulator and link for one list position. The caller stores the
// result in the open map.
std::shared_ptr<OpenDevice> StartDevice(int index) {
  auto dev = std::make_shared<OpenDevice>();
  dev->index = index;
  sim::InstrumentImage image = sim::SampleImage();
  if (const char* file = std::getenv("QUORVEL_D2XX_SIM_FILE")) {
    std::string error;
    sim::InstrumentImage loaded;
    // A file that fails to load leaves the sample instrument in place and the error text is not
    // reported, so the open still succeeds.
    if (sim::LoadB3d(file, &loaded, &error)) image = std::move(loaded);
  }
  sim::SimOptions options;
  // The exact text "0" turns pacing off and any other value turns it on; an unset variable keeps
  // the default of SimOptions.
  if (const char* pace = std::getenv("QUORVEL_D2XX_SIM_PACE")) options.pace = std::strcmp(pace, "0") != 0;
  dev->sim = std::make_unique<sim::InstrumentSim>(std::move(image), options);
  sim::SimLinkOptions linkOptions;
  linkOptions.kind = LinkKind::Usb;
  linkOptions.interByteTimeoutMs = 0;  // FT_Read waits for the whole count or its time-out
  dev->link = std::make_unique<sim::InstrumentSimLink>(*dev->sim, dev->pacer, linkOptions);
  dev->link->Open(PortEntry("d2xx", ""));
  dev->link->Configure(9600, 0, 8, 0, 0);  // an adapter comes up at 9600 baud
  return dev;
}

}  // namespace

// The flags are tested in a fixed order: count, then one entry by index, then all entries. The
// first one set decides how arg1 and arg2 are read.
QV_EXPORT FtStatus QV_D2XX_CALL FT_ListDevices(void* arg1, void* arg2, Dword flags) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  Log(s, "FT_ListDevices " + std::to_string(flags));
  const auto devices = Devices();
  // Serial numbers are the default: they are returned unless the description flag is set.
  const bool bySerial = (flags & FT_OPEN_BY_DESCRIPTION) == 0;
  auto text = [&](const DeviceInfo& d) { return bySerial ? d.serial : d.description; };
  const int bufferSize = bySerial ? kSerialBufferSize : kDescriptionBufferSize;
  if (flags & FT_LIST_NUMBER_ONLY) {
    if (!arg1) return FT_INVALID_PARAMETER;
    *static_cast<Dword*>(arg1) = static_cast<Dword>(devices.size());
    return FT_OK;
  }
  if (flags & FT_LIST_BY_INDEX) {
    // Here arg1 is not an address: the index itself travels in the pointer value.
    const auto index = static_cast<size_t>(reinterpret_cast<uintptr_t>(arg1));
    if (!arg2 || index >= devices.size()) return FT_DEVICE_NOT_FOUND;
    CopyOut(static_cast<char*>(arg2), text(devices[index]), bufferSize);
    return FT_OK;
  }
  if (flags & FT_LIST_ALL) {
    if (!arg1 || !arg2) return FT_INVALID_PARAMETER;
    // Fill entries until the array's closing null pointer.
    char** out = static_cast<char**>(arg1);
    // Stops at the shorter of the two lists, while the count stored next is the full number of
    // devices, so it can exceed the entries filled in.
    for (size_t i = 0; i < devices.size() && out[i] != nullptr; ++i) CopyOut(out[i], text(devices[i]), bufferSize);
    *static_cast<Dword*>(arg2) = static_cast<Dword>(devices.size());
    return FT_OK;
  }
  return FT_INVALID_PARAMETER;
}

// Opens by the text in name, with attrs telling whether it is a serial number or a description.
// With neither flag set nothing matches and the open fails.
QV_EXPORT FtHandle QV_D2XX_CALL FT_W32_CreateFile(const char* name, Dword access, Dword share, void*, Dword create,
                                                  Dword attrs, void*) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  const std::string wanted = name ? name : "";
  Log(s, "FT_W32_CreateFile " + wanted + " " + std::to_string(attrs));
  // Failure is the all-ones handle, as with the Win32 CreateFile, and not null.
  const FtHandle invalid = reinterpret_cast<FtHandle>(-1);
  const auto devices = Devices();
  const bool bySerial = (attrs & FT_OPEN_BY_SERIAL_NUMBER) != 0;
  const bool byDescription = (attrs & FT_OPEN_BY_DESCRIPTION) != 0;
  for (size_t i = 0; i < devices.size(); ++i) {
    const bool match = (bySerial && devices[i].serial == wanted) || (byDescription && devices[i].description == wanted);
    if (!match) continue;
    for (const auto& [h, dev] : s.open) {
      // The first match decides. When two devices share a description and the first is open, the
      // call fails without trying the second. Devices are compared by their position in the list.
      if (dev->index == static_cast<int>(i)) return invalid;  // already open: no sharing
    }
    auto dev = StartDevice(static_cast<int>(i));
    // The handle is taken before the move, which leaves dev empty.
    FtHandle h = dev.get();
    s.open[h] = std::move(dev);
    return h;
  }
  return invalid;
}

QV_EXPORT Bool QV_D2XX_CALL FT_W32_CloseHandle(FtHandle h) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  Log(s, "FT_W32_CloseHandle");
  // Checked before the handle is looked up, so a close with an unknown handle uses up an injected
  // failure too. The device stays open after such a failure.
  if (s.failCloses > 0) {
    --s.failCloses;
    return 0;
  }
  return s.open.erase(h) ? 1 : 0;
}

// Common start of the calls that return an FtStatus. It expects a parameter named h and leaves s,
// lock and dev in scope. Logging comes before the lookup, so calls with a bad handle are recorded
// as well. The lock is a unique_lock because FT_Read releases it early.
#define QV_DEVICE_OR_FAIL(line)                  \
  State& s = TheState();                         \
  std::unique_lock<std::mutex> lock(s.mu);       \
  Log(s, line);                                  \
  OpenDevice* dev = Find(s, h);                  \
  if (!dev) return FT_INVALID_HANDLE;

QV_EXPORT FtStatus QV_D2XX_CALL FT_Read(FtHandle h, void* buf, Dword n, Dword* got) {
  QV_DEVICE_OR_FAIL("FT_Read " + std::to_string(n));
  // The read waits; other calls go on meanwhile, and a close cannot free the
  // device under it.
  std::shared_ptr<OpenDevice> keep = s.open[h];
  lock.unlock();
  size_t count = 0;
  const bool ok = keep->link->Read(static_cast<uint8_t*>(buf), n, &count);
  // The count is stored on failure too, so the caller can see a partial read.
  if (got) *got = static_cast<Dword>(count);
  return ok ? FT_OK : FT_IO_ERROR;
}

// Unlike FT_Read, this keeps the lock for the whole transfer, so other calls wait until the write
// returns.
QV_EXPORT FtStatus QV_D2XX_CALL FT_Write(FtHandle h, void* buf, Dword n, Dword* put) {
  QV_DEVICE_OR_FAIL("FT_Write " + std::to_string(n));
  size_t count = 0;
  const bool ok = dev->link->Write(static_cast<const uint8_t*>(buf), n, &count);
  if (put) *put = static_cast<Dword>(count);
  return ok ? FT_OK : FT_IO_ERROR;
}

// Passes the new rate on with the same remaining settings that StartDevice uses; a rate the link
// refuses is reported as an invalid parameter.
QV_EXPORT FtStatus QV_D2XX_CALL FT_SetBaudRate(FtHandle h, Ulong baud) {
  QV_DEVICE_OR_FAIL("FT_SetBaudRate " + std::to_string(baud));
  return dev->link->Configure(baud, 0, 8, 0, 0) ? FT_OK : FT_INVALID_PARAMETER;
}

// Checks the handle and logs the divisor; the rate of the link stays as it was.
QV_EXPORT FtStatus QV_D2XX_CALL FT_SetDivisor(FtHandle h, Ushort divisor) {
  QV_DEVICE_OR_FAIL("FT_SetDivisor " + std::to_string(divisor));
  return FT_OK;
}

// The values are logged as numbers and do not reach the link, which keeps the 8-bit setting given
// to Configure.
QV_EXPORT FtStatus QV_D2XX_CALL FT_SetDataCharacteristics(FtHandle h, Uchar bits, Uchar stop, Uchar parity) {
  QV_DEVICE_OR_FAIL("FT_SetDataCharacteristics " + std::to_string(bits) + " " + std::to_string(stop) + " " +
                    std::to_string(parity));
  return FT_OK;
}

QV_EXPORT FtStatus QV_D2XX_CALL FT_SetFlowControl(FtHandle h, Ushort flow, Uchar xon, Uchar xoff) {
  QV_DEVICE_OR_FAIL("FT_SetFlowControl " + std::to_string(flow) + " " + std::to_string(xon) + " " +
                    std::to_string(xoff));
  return FT_OK;
}

QV_EXPORT FtStatus QV_D2XX_CALL FT_ResetDevice(FtHandle h) {
  QV_DEVICE_OR_FAIL("FT_ResetDevice");
  return FT_OK;
}

QV_EXPORT FtStatus QV_D2XX_CALL FT_Purge(FtHandle h, Ulong mask) {
  QV_DEVICE_OR_FAIL("FT_Purge " + std::to_string(mask));
  // The D2XX purge bits are translated to the link's own ones. Other bits in the mask are dropped.
  unsigned m = 0;
  if (mask & FT_PURGE_RX) m |= kPurgeRx;
  if (mask & FT_PURGE_TX) m |= kPurgeTx;
  return dev->link->Purge(m) ? FT_OK : FT_IO_ERROR;
}

// The read time-out goes to the link; the write time-out is just logged.
QV_EXPORT FtStatus QV_D2XX_CALL FT_SetTimeouts(FtHandle h, Ulong readMs, Ulong writeMs) {
  QV_DEVICE_OR_FAIL("FT_SetTimeouts " + std::to_string(readMs) + " " + std::to_string(writeMs));
  return dev->link->SetReadTimeout(readMs) ? FT_OK : FT_IO_ERROR;
}

QV_EXPORT FtStatus QV_D2XX_CALL FT_GetQueueStatus(FtHandle h, Dword* rx) {
  QV_DEVICE_OR_FAIL("FT_GetQueueStatus");
  ComStat st;
  if (!dev->link->ClearErrors(nullptr, &st)) return FT_IO_ERROR;
  if (rx) *rx = st.inQueue;
  return FT_OK;
}

QV_EXPORT FtStatus QV_D2XX_CALL FT_SetLatencyTimer(FtHandle h, Uchar ms) {
  QV_DEVICE_OR_FAIL("FT_SetLatencyTimer " + std::to_string(ms));
  // Zero is refused; 1 to 255 are accepted without being stored.
  return ms >= 1 ? FT_OK : FT_INVALID_PARAMETER;
}

// Reports failure as 0 and not as an FtStatus, so it spells out the steps of QV_DEVICE_OR_FAIL
// itself. Both output pointers may be null.
QV_EXPORT Bool QV_D2XX_CALL FT_W32_ClearCommError(FtHandle h, Dword* errors, FtComStat* stat) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  Log(s, "FT_W32_ClearCommError");
  OpenDevice* dev = Find(s, h);
  if (!dev) return 0;
  uint32_t word = 0;
  ComStat st;
  if (!dev->link->ClearErrors(&word, &st)) return 0;
  if (errors) *errors = word;
  if (stat) *stat = FtComStat{st.flags, st.inQueue, st.outQueue};
  return 1;
}

QV_EXPORT FtStatus QV_D2XX_CALL FT_SetUSBParameters(FtHandle h, Ulong in, Ulong out) {
  QV_DEVICE_OR_FAIL("FT_SetUSBParameters " + std::to_string(in) + " " + std::to_string(out));
  return FT_OK;
}

QV_EXPORT FtStatus QV_D2XX_CALL FT_SetEventNotification(FtHandle h, Dword mask, void* param) {
  QV_DEVICE_OR_FAIL("FT_SetEventNotification " + std::to_string(mask));
  return FT_OK;
}

// ---- for tests ----

// The calls since the last reset, one a line; valid until the next call. A
// plain static, not thread_local: the library is unloaded while the program
// runs on, and the leak checker cannot walk the thread storage of a module
// that is gone.
QV_EXPORT const char* QvTestD2xxLog() {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  static std::string copy;
  copy = s.log;
  return copy.c_str();
}

// Clears the log and the injected failures (open devices stay open).
QV_EXPORT void QvTestD2xxReset() {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  s.log.clear();
  s.failCloses = 0;
}

// The next n FT_W32_CloseHandle calls fail.
QV_EXPORT void QvTestD2xxFailCloses(int n) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  // Replaces the number still pending instead of adding to it; 0 cancels the failures.
  s.failCloses = n;
}

// Number of devices open now.
QV_EXPORT int QvTestD2xxOpenCount() {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  return static_cast<int>(s.open.size());
}

// Forgets every open device (what a link left open after failed closes).
QV_EXPORT void QvTestD2xxCloseAll() {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  // Goes round the injected failures. A device still held by a running FT_Read is freed when that
  // read returns.
  s.open.clear();
}
