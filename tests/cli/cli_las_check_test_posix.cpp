// quorvel check-las and las --check: the check's findings on stdout; check-las
// fails on a broken file, las --check only tells and leaves the file as the
// export wrote it.
#include <gtest/gtest.h>

#include "cli/cli_fixture_posix.h"
#include "common/codepage.h"

namespace qv::test {
namespace {

class QuorvelLasCheck : public CliTest {};

// Exports the same interval with and without --check. The findings must not change the exit code
// or a single byte of the file.
TEST_F(QuorvelLasCheck, LasCheckTellsAndExitsZero) {
  const std::vector<std::string> common = {SampleFile("run-b3.b3d"), "--rez-dir", SampleFile("Cdata"), "--depth",
                                           SampleFile("run-b3.0.log"), "--by-time", "5"};
  // From 300 s to 900 s: the interval ends on a step, so STOP names a time
  // one step after the last row.
  auto run = [&](const std::string& out, bool check) {
    std::vector<std::string> args = {"las"};
    args.insert(args.end(), common.begin(), common.end());
    args.insert(args.end(), {"--from", "300000", "--to", "900000", "-o", out});
    if (check) args.push_back("--check");
    return Quorvel(args);
  };
  const ProcessResult checked = run(dir.file("checked.las"), true);
  ASSERT_EQ(checked.exitCode, 0) << checked.err;
  EXPECT_NE(checked.out.find("Файл отступает от правил LAS 2.0"), std::string::npos) << checked.out;
  // With a 5 s step the last row lies 5 s before STOP, and that is the finding expected here.
  EXPECT_NE(checked.out.find(": последнее значение индекса "), std::string::npos) << checked.out;
  const ProcessResult plain = run(dir.file("plain.las"), false);
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(plain.out.find("LAS 2.0"), std::string::npos);
  EXPECT_TRUE(ReadFileBytes(dir.file("checked.las")) == ReadFileBytes(dir.file("plain.las")));

  const ProcessResult again = Quorvel({"check-las", dir.file("checked.las")});
  EXPECT_EQ(again.exitCode, 1);
  // Both commands must print the same text for the same file; only the exit code differs, 0 from
  // las --check and 1 from check-las.
  EXPECT_EQ(again.out, checked.out);
}

TEST_F(QuorvelLasCheck, CheckLasExitCodes) {
  const std::string good = dir.file("good.las");
  const std::string wrapped = dir.file("wrapped.las");
  // A small file that keeps the rules: the rows 1.0, 1.1 and 1.2 agree with STRT, STOP and STEP,
  // and each has two values for the two curves.
  const std::string text =
      "~V\r\n VERS. 2.0 : v\r\n WRAP. NO : w\r\n~W\r\n STRT.M 1.0 : a\r\n STOP.M 1.2 : b\r\n STEP.M 0.1 : c\r\n"
      " NULL. -9999 : d\r\n~C\r\n DEPT.M : Глубина\r\n P.МПа : Давление\r\n~A\r\n 1.0 5\r\n 1.1 6\r\n 1.2 7\r\n";
  // The literal holds Cyrillic text, so it is converted to code page 866 before it is written as
  // bytes.
  const std::string bytes = Utf8ToCp866(text);
  WriteFileBytes(good, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  std::string broken = bytes;
  broken.replace(broken.find("NO :"), 2, "YES");
  WriteFileBytes(wrapped, std::vector<uint8_t>(broken.begin(), broken.end()));

  const ProcessResult ok = Quorvel({"check-las", good});
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_EQ(ok.out, good + ": правила LAS 2.0 соблюдены\n");
  const ProcessResult bad = Quorvel({"check-las", wrapped});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.out.find("строка 3: WRAP = «YES»"), std::string::npos) << bad.out;
  // A file that cannot be opened also gives 1, but its message goes to stderr, while findings go
  // to stdout. A call with no file at all is a usage error, 2.
  const ProcessResult missing = Quorvel({"check-las", dir.file("missing.las")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("Не удалось открыть файл " + dir.file("missing.las")), std::string::npos) << missing.err;
  EXPECT_EQ(Quorvel({"check-las"}).exitCode, 2);
}

}  // namespace
}  // namespace qv::test
