#pragma once
// Status-bar progress of the splitting: the pass text in panel 1, the image
// offset in percent with one decimal in panel 2, and a pump of pending user
// interface events after each report.
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/services.h"
#include "data/channel_splitting.h"

namespace qv {

class SplitProgress {
 public:
  static constexpr int64_t kReportBytes = 5000;

  SplitProgress(const Services& services, size_t length) : services_(services), length_(length) {}

  // Start of a pass over instruction `number` (1-based) at image offset c.
  void Pass(int number, int64_t c) {
    if (services_.status) services_.status->Status(1, std::string(kSplitStatusText) + std::to_string(number));
    Report(c);
    sinceReport_ = 0;
  }

  // `bytes` more bytes of records walked, the walk now at image offset c.
  void Walked(int64_t bytes, int64_t c) {
    sinceReport_ += bytes;
    if (sinceReport_ >= kReportBytes) {
      sinceReport_ = 0;
      Report(c);
    }
  }

  void Clear() {
    if (!services_.status) return;
    services_.status->Status(1, "");
    services_.status->Status(2, "");
  }

 private:
  void Report(int64_t c) {
    if (services_.status && length_ > 0) {
      char buf[32];
      const double percent = static_cast<double>(c) * 100.0 / static_cast<double>(length_);
      std::snprintf(buf, sizeof buf, "%.1f %%", percent > 100.0 ? 100.0 : percent);
      // The same text again changes nothing on the screen; skip it.
      if (last_ != buf) {
        last_ = buf;
        services_.status->Status(2, last_);
      }
    }
    if (services_.pacer) services_.pacer->Pump();
  }

  Services services_;
  size_t length_;
  int64_t sinceReport_ = 0;
  std::string last_;
};

}  // namespace qv
