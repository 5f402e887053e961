// quorvel info and samples on synthesized files of every model, against what
// the workstation core makes of the same files in this process.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdlib>
#include <sstream>

#include "cli/cli_fixture_posix.h"
#include "common/filetime.h"
#include "common/text.h"
#include "data/raw_channels.h"

namespace qv::test {
namespace {

// Each model's synthesized file goes through the quorvel tool and, separately, through a
// CoreSession in the test itself, so expected output is built from live channels and not from
// stored text. The info test compares the whole JSON after opening the file; the samples test must
// also calculate, then walks the displayable channels in step with the CSV lines. A case's key is
// both the model name expected in the JSON and the suffix of the test's name.
struct ModelCase {
  InstrumentModel model;
  const char* file;
  const char* key;
};

class QuorvelModels : public CliTest, public ::testing::WithParamInterface<ModelCase> {};

// Needs a workstation whose file is already open. Empty slots are left out but the rest keep their
// numbers: with only slots 0 and 2 filled, the array holds "slot": 0 and then "slot": 2.
std::string ExpectedJson(const Workstation& ws, const char* key) {
  std::string out = Format("{\"model\": \"%s\", \"instrument\": %d, \"version\": %d, \"reference_time\": \"%s\", "
                           "\"raw_channels\": [",
                           key, ws.data.CurrentInstrumentNumber, ws.data.CharVersion, IsoText(ws.ReferenceTimeMs()).c_str());
  // The separator can't depend on the slot number, because slot 0 may be empty.
  bool first = true;
  for (int slot = 0; slot < kRawSlotCount; ++slot) {
    const TPriborChanel* ch = ws.raw.Slot(slot);
    if (!ch) continue;
    out += first ? "" : ", ";
    first = false;
    out += Format("{\"slot\": %d, \"name\": \"%s\", \"fragments\": [", slot, ch->name.c_str());
    for (size_t i = 0; i < ch->fragments.size(); ++i) {
      const auto& f = ch->fragments[i];
      out += Format("%s{\"start_ms\": %" PRId64 ", \"period_ms\": %d, \"count\": %d}", i ? ", " : "", f.start,
                    f.period, f.Count());
    }
    out += "]}";
  }
  return out + "]}\n";
}

TEST_P(QuorvelModels, InfoJsonIsWhatTheWorkstationOpens) {
  const ModelCase& c = GetParam();
  const std::string path = Synthesize(c.model, c.file);
  const sim::RunDescription run = sim::StandardRun(c.model, 1);

  const ProcessResult r = Quorvel({"info", path, "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;

  CoreSession core(RezDir());
  ASSERT_TRUE(core.Open(path));
  EXPECT_EQ(r.out, ExpectedJson(*core.ws, c.key));
  // The comparison above would still pass if tool and core misread the number alike; this one
  // takes it from the run description.
  EXPECT_NE(r.out.find("\"instrument\": " + std::to_string(run.instrumentNumber)), std::string::npos);
  // Every model's file carries a pressure channel with samples.
  ASSERT_TRUE(core.ws->raw.Slot(kSlotManometer) && core.ws->raw.Slot(kSlotManometer)->SampleCount() > 0);
}

TEST_P(QuorvelModels, SamplesAreEveryComputedValue) {
  const ModelCase& c = GetParam();
  const std::string path = Synthesize(c.model, c.file);
  const std::string csv = dir.file("out.csv");
  // Tool and core get the same calibration folder, otherwise their computed values could differ.
  const ProcessResult r = Quorvel({"samples", path, "--rez-dir", RezDir(), "-o", csv});
  ASSERT_EQ(r.exitCode, 0) << r.err;

  CoreSession core(RezDir());
  ASSERT_TRUE(core.Open(path));
  ASSERT_TRUE(core.Calculate());

  const std::vector<uint8_t> bytes = ReadFileBytes(csv);
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "channel,name,fragment,time_ms,value");

  // The lines in order: position, fragment, sample, each value exactly the
  // channel's (a float printed with 9 digits reads back unchanged).
  int64_t lines = 0;
  for (int pos = 0; pos < kChannelCount; ++pos) {
    const TChanel* ch = core.ws->channels[pos].get();
    if (!ch) continue;
    for (int32_t f = 0; f < ch->series.ValidCount(); ++f) {
      const TYTFragment& frag = ch->series[f];
      for (int32_t i = 0; i < frag.Count(); ++i) {
        // ASSERT ends the test at the first mismatch; once a line is out of step, all later ones
        // would fail too.
        ASSERT_TRUE(std::getline(in, line)) << "channel " << pos << " fragment " << f << " sample " << i;
        const std::string prefix = Format("%d,%s,%d,%" PRId64 ",", pos, ch->text.c_str(), f, frag.TimeAt(i));
        // This also proves the line is at least as long as the prefix, which the pointer offset
        // and the substr below rely on.
        ASSERT_EQ(line.substr(0, prefix.size()), prefix);
        const double v = std::strtod(line.c_str() + prefix.size(), nullptr);
        ASSERT_EQ(static_cast<float>(v), static_cast<float>(frag.ValueAt(i))) << line;
        // Byte for byte the text printf's "%.9g" has always given.
        ASSERT_EQ(line.substr(prefix.size()), Format("%.9g", frag.ValueAt(i))) << line;
        ++lines;
      }
    }
  }
  // Even a blank line after the last sample counts as extra.
  EXPECT_FALSE(std::getline(in, line)) << "extra line " << line;
  // With no channels at all the loops would compare nothing and pass.
  EXPECT_GT(lines, 100);
}

// The key becomes part of the test name, so it must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(, QuorvelModels,
                         ::testing::Values(ModelCase{ModelFirst, "run.bin", "first"},
                                           ModelCase{ModelSecond, "run.qvb", "second"},
                                           ModelCase{ModelThird, "run.b3d", "third"}),
                         [](const auto& info) { return std::string(info.param.key); });

TEST_F(CliTest, InfoTextNamesTheInstrumentAndItsChannels) {
  const std::string path = Synthesize(ModelThird, "run.b3d");
  const ProcessResult r = Quorvel({"info", path});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Each text is searched for on its own, so their order is not checked and one run reports every
  // missing one.
  for (const char* text : {"Модель: КВЕР-Б3", "Номер прибора: 1234", "Манометр", "Время отсчёта: 06.05.2024"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
}

}  // namespace
}  // namespace qv::test
