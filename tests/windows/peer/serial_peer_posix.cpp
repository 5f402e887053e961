// The native far end of the serial tests that run under wine: two
// pseudo-terminals, which wine maps to COM ports.
//
//  - "instrument": the instrument simulator serving the recorded sample
//    instrument (written to --image as a .b3d file, so the wine-run test can
//    compare what it reads with what the instrument holds);
//  - "line": a scripted far end for the link's own tests. It answers
//      'B' n1 gapHi gapLo n2   n1 bytes, a pause of gap ms, n2 more bytes
//      'D' n intervalMs        n bytes, one every interval ms
//      'N' nHi nLo             n bytes at once
//      'T'                     the line settings as the link left them:
//                              u32 baud, data bits, stop bits, parity
//                              (0 none, 1 even, 2 odd), flags (1 RTS/CTS,
//                              2 XON, 4 XOFF, 8 not raw)
//    The bytes each request sends count up from 0x30.
//
// Prints "instrument <path>" and "line <path>", then serves until it is
// signalled (SIGTERM, SIGINT, SIGHUP) or --seconds pass.
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sim/instrument_sim.h"
#include "sim/instrument_sim_pty.h"
#include "sim/pty.h"
#include "windows/recorded_instrument.h"

namespace {

using namespace qv;

std::atomic<bool> g_stop{false};

uint32_t BaudOf(speed_t s) {
  switch (s) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
  }
}

std::vector<uint8_t> LineSettings(int slaveFd) {
  termios t{};
  std::vector<uint8_t> out(8, 0);
  if (tcgetattr(slaveFd, &t) != 0) return out;
  const uint32_t baud = BaudOf(cfgetospeed(&t));
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(baud >> (8 * i));
  switch (t.c_cflag & CSIZE) {
    case CS5: out[4] = 5; break;
    case CS6: out[4] = 6; break;
    case CS7: out[4] = 7; break;
    default: out[4] = 8; break;
  }
  out[5] = (t.c_cflag & CSTOPB) ? 2 : 1;
  out[6] = !(t.c_cflag & PARENB) ? 0 : (t.c_cflag & PARODD) ? 2 : 1;
  uint8_t flags = 0;
  if (t.c_cflag & CRTSCTS) flags |= 1;
  if (t.c_iflag & IXON) flags |= 2;
  if (t.c_iflag & IXOFF) flags |= 4;
  if ((t.c_lflag & (ICANON | ECHO | ISIG)) || (t.c_oflag & OPOST)) flags |= 8;
  out[7] = flags;
  return out;
}

// Serves the scripted line until stopped.
void ServeLine(sim::PtyPair& pty) {
  std::vector<uint8_t> in;
  uint8_t next = 0x30;
  auto send = [&](size_t n) {
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes) b = next++;
    if (n) pty.MasterWrite(bytes.data(), n);
  };
  auto pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  while (!g_stop) {
    uint8_t buf[64];
    const size_t got = pty.MasterRead(buf, sizeof buf, 50);
    in.insert(in.end(), buf, buf + got);
    while (!in.empty()) {
      const uint8_t c = in[0];
      size_t need = c == 'B' ? 5 : c == 'D' ? 3 : c == 'N' ? 3 : 1;
      if (in.size() < need) break;
      next = 0x30;
      if (c == 'B') {
        send(in[1]);
        pause(in[2] << 8 | in[3]);
        send(in[4]);
      } else if (c == 'D') {
        for (int i = 0; i < in[1] && !g_stop; ++i) {
          send(1);
          pause(in[2]);
        }
      } else if (c == 'N') {
        send(static_cast<size_t>(in[1] << 8 | in[2]));
      } else if (c == 'T') {
        const auto s = LineSettings(pty.SlaveFd());
        pty.MasterWrite(s.data(), s.size());
      }
      in.erase(in.begin(), in.begin() + static_cast<long>(need));
    }
  }
}

void OnSignal(int) { g_stop = true; }

}  // namespace

int main(int argc, char** argv) {
  std::string imagePath;
  int pages = 128;
  int seconds = 900;
  bool pace = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--image" && i + 1 < argc) {
      imagePath = argv[++i];
    } else if (a == "--pages" && i + 1 < argc) {
      pages = std::atoi(argv[++i]);
    } else if (a == "--seconds" && i + 1 < argc) {
      seconds = std::atoi(argv[++i]);
    } else if (a == "--no-pace") {
      pace = false;
    } else {
      std::fprintf(stderr, "usage: %s --image FILE.b3d [--pages N] [--seconds S] [--no-pace]\n", argv[0]);
      return 2;
    }
  }
  if (imagePath.empty()) {
    std::fprintf(stderr, "serial peer: --image is required\n");
    return 2;
  }

  const sim::InstrumentImage image = test::RecordedInstrument(pages);
  std::string error;
  if (!sim::SaveB3d(imagePath, image, &error)) {
    std::fprintf(stderr, "serial peer: %s\n", error.c_str());
    return 1;
  }
  sim::SimOptions options;
  options.pace = pace;
  sim::InstrumentSim instrument(image, options);
  sim::InstrumentSimPty server(instrument);
  if (!server.Start()) {
    std::fprintf(stderr, "serial peer: %s\n", server.error().c_str());
    return 1;
  }
  sim::PtyPair line;
  if (!line.ok()) {
    std::fprintf(stderr, "serial peer: %s\n", line.error().c_str());
    return 1;
  }

  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);

  std::printf("instrument %s\nline %s\n", server.SlavePath().c_str(), line.SlavePath().c_str());
  std::fflush(stdout);

  std::thread lineThread([&] { ServeLine(line); });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!g_stop && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  g_stop = true;
  lineThread.join();
  server.Stop();
  return 0;
}
