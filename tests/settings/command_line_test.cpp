/*
 * Checks how the text after the program name turns into run-time options in a CXQVLparams. The
 * first tests hand ApplyCommandLine a tail directly, with a scripted notifier that records
 * messages so that the help text can be inspected. The later ones build the tail from argv with
 * CommandTail and then run the whole start-up, where stored settings are loaded first and the
 * options are laid over them.
 */
#include <gtest/gtest.h>

#include "settings/settings.h"

#include <fstream>
#include "support/scripted_services.h"

namespace qv {
namespace {

// Only the first dash group counts, so "-t -r" sets ExtStatus alone, and a tail that does not
// begin with the dash sets nothing. The number for k follows the blank after the group and may use
// a comma. Zero, negative, non-numeric and out-of-range numbers leave the factor at 1.0.
TEST(CommandLine, Options) {
  struct Case {
    const char* tail;
    bool raw, ext, depth;
    float clockK;
    bool help;
  } cases[] = {
      {"-rtg", true, true, true, 1.0f, false},
      {"-rk 1.02", true, false, false, 1.02f, false},
      {"-rtgk 2", true, true, true, 1.0f, false},  // the k is the fourth character
      {"-k", false, false, false, 1.0f, false},
      {"-k0.5", false, false, false, 1.0f, false},  // no blank after the k
      {"-k 0", false, false, false, 1.0f, false},
      {"-k 0.0", false, false, false, 1.0f, false},
      {"-k  2.5 more", false, false, false, 2.5f, false},
      {"-k 1,5", false, false, false, 1.5f, false},
      {"-k x", false, false, false, 1.0f, false},
      {"-k -3", false, false, false, 1.0f, false},
      {"-k nan", false, false, false, 1.0f, false},
      {"-k 1e99", false, false, false, 1.0f, false},
      {"-kr 0.98", true, false, false, 0.98f, false},
      {"-t -r", false, true, false, 1.0f, false},
      {"-xgz", false, false, true, 1.0f, false},
      {"-", false, false, false, 1.0f, false},
      {"rtg", false, false, false, 1.0f, false},
      {" -rtg", false, false, false, 1.0f, false},
      {"", false, false, false, 1.0f, false},
      {"-?", false, false, false, 1.0f, true},
      {"-h", false, false, false, 1.0f, true},
      {"-r?t", true, false, false, 1.0f, true},  // the scan ends at the help
      {"-RTG", false, false, false, 1.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    // Fresh parameters for each row, so a flag set by one row cannot hide a missing one in the
    // next.
    CXQVLparams p;
    test::ScriptedNotifier notifier;
    ApplyCommandLine(p, c.tail, notifier);
    EXPECT_EQ(p.RawCodes, c.raw);
    EXPECT_EQ(p.ExtStatus, c.ext);
    EXPECT_EQ(p.DepthDump, c.depth);
    EXPECT_FLOAT_EQ(p.ClockK, c.clockK);
    EXPECT_FALSE(p.NoTime);
    // Rejected numbers are silent: "-k x" must produce no message, only the help rows do.
    EXPECT_EQ(notifier.messages().size(), c.help ? 1u : 0u);
  }
}

TEST(CommandLine, HelpMessage) {
  CXQVLparams p;
  test::ScriptedNotifier notifier;
  ApplyCommandLine(p, "-?", notifier);
  const auto shown = notifier.messages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].request.caption, "Информация");
  EXPECT_EQ(shown[0].request.icon, MsgIcon::Information);
  EXPECT_EQ(shown[0].request.buttons, MsgButtons::Ok);
  EXPECT_EQ(shown[0].request.text,
            "Пример запуска для отладки:\n  quorvelw -rtg\n или quorvelw -?\n"
            "r - не вычислять значения по каналам\n"
            "t - дополнительная информация о состоянии прибора\n"
            "g - создавать !glub.txt при экспорте в LAS\n"
            "? - помощь по параметрам запуска");
}

// The program name is dropped and the rest joined with one blank, which is the blank the k option
// needs before its number.
TEST(CommandLine, TailJoinsTheArgumentsAfterTheProgram) {
  const char* argv[] = {"/opt/qv/quorvelw", "-rk", "1.02"};
  EXPECT_EQ(CommandTail(3, argv), "-rk 1.02");
  EXPECT_EQ(CommandTail(1, argv), "");
  CXQVLparams p;
  test::ScriptedNotifier notifier;
  ApplyCommandLine(p, CommandTail(3, argv), notifier);
  EXPECT_TRUE(p.RawCodes);
  EXPECT_FLOAT_EQ(p.ClockK, 1.02f);
}

TEST(CommandLine, StartupReadsTheSettingsThenAppliesTheOptions) {
  test::TempDir dir;
  // The key file goes where the store created below on the same base directory will look for it.
  const std::filesystem::path file = RegistryKeyFile(dir.path(), kWorkstationKey);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "Windows Registry Editor Version 5.00\n\n"
                         "[HKEY_CURRENT_USER\\Software\\Tessaly\\Quorvelw\\3.5]\n\"E_Well\"=\"12\"\n";
  StartupContext ctx;
  ctx.programPath = "/opt/qv/quorvelw";
  ctx.style = PathStyle::Posix;
  test::ScriptedNotifier notifier;
  auto store = CreateFileRegistryStore(dir.path());
  auto p = LoadStartupSettings(*store, ctx, "-tk 0.5", notifier);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Well, "12");
  EXPECT_TRUE(p->ExtStatus);
  EXPECT_FLOAT_EQ(p->ClockK, 0.5f);
  EXPECT_TRUE(notifier.messages().empty());
}

}  // namespace
}  // namespace qv
