/*
 * Runs the import and save commands of the depth log against scripted dialogs and a scripted
 * notifier. The tests queue a path with NextFile before a call, or queue none to act out a
 * cancelled dialog, and then look at the recorded dialog requests, the messages in their order,
 * the log and the files written. One log is passed through cancel, success and failure in turn, so
 * each outcome is checked against what the one before it left there.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "depth/depth_fixtures.h"
#include "depth/depth_import.h"
#include "depth/depth_log.h"
#include "settings/settings.h"
#include "support/scripted_services.h"

namespace qv {
namespace {

TEST(DepthImport, SummaryFailureAndCancel) {
  test::TempDir dir;
  test::ScriptedServices ss;
  Services s = ss.services();
  CXQVLparams params;
  // Reused by the three imports below, which depend on their order: the failing one must find the
  // loaded records to show that it empties them.
  TDepthLog log;

  // Cancel: the log is emptied and nothing is shown.
  log.Assign({test::MakeRecord({1, 0}), test::MakeRecord({2, 100})}, 0, 24);
  // No file was queued, so the dialog reports a cancel. The log was filled just before, as an
  // empty one could not show the clearing.
  EXPECT_EQ(ImportDepth(log, params, s).outcome, DepthImportOutcome::Cancelled);
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(ss.notifier.messages().empty());
  ASSERT_EQ(ss.dialogs.requests.size(), 1u);
  EXPECT_EQ(ss.dialogs.requests[0].title, "Выберите файл с глубинами");
  EXPECT_EQ(ss.dialogs.requests[0].filter, "Файлы глубин|*.log|Все файлы|*.*");
  EXPECT_EQ(ss.dialogs.requests[0].defaultExt, "log");
  EXPECT_TRUE(ss.dialogs.requests[0].options & kFileMustExist);

  // Depths are given in cm and shown in metres with two decimals: 12345 becomes 123.45 and -250
  // becomes -2.50.
  std::string path = dir.file("run.log");
  test::WriteFileBytes(path, test::DepthImage(24, test::Civil(2023, 5, 17, 10, 20, 30),
                                              {{12345, 1000}, {150000, 60000}, {-250, 120000}}));
  ss.dialogs.NextFile(path);
  DepthImportResult r = ImportDepth(log, params, s);
  EXPECT_EQ(r.outcome, DepthImportOutcome::Loaded);
  EXPECT_EQ(log.count(), 3);
  ASSERT_EQ(ss.notifier.messages().size(), 1u);
  EXPECT_EQ(ss.notifier.messages()[0].request.caption, "Информация");
  // start 10:20:30.998 (1000 words of 0.99865 ms), the greatest depth at
  // 10:21:30.916, the end at 10:22:30.835: whole seconds are shown.
  EXPECT_EQ(ss.notifier.texts()[0],
            "Импорт глубин выполнен успешно.\n\nОткройте график для просмотра импортированной информации\n\nФайл " +
                path +
                " содержит следующую информацию:\n  Начальная глубина, м: 123.45\n    Время: 17.05.2023   10:20:30"
                "\n  Максимальная глубина, м: 1500.00\n    Время: 17.05.2023   10:21:30"
                "\n  Конечная глубина, м: -2.50\n    Время: 17.05.2023   10:22:30");

  // A failed load: the loader's warning, then the import's error.
  ss.notifier.Clear();
  std::string bad = dir.file("bad.log");
  // 100 bytes do not even hold the 136-byte header.
  test::WriteFileBytes(bad, std::vector<uint8_t>(100, 0));
  ss.dialogs.NextFile(bad);
  EXPECT_EQ(ImportDepth(log, params, s).outcome, DepthImportOutcome::Failed);
  EXPECT_TRUE(log.empty());
  ASSERT_EQ(ss.notifier.texts().size(), 2u);
  EXPECT_EQ(ss.notifier.texts()[0], "Ошибка:\nНеправильный формат файла " + bad);
  EXPECT_EQ(ss.notifier.messages()[1].request.caption, "Ошибка");
  EXPECT_EQ(ss.notifier.texts()[1], "Не удалось правильно импортировать информацию о глубине из файла:\n" + bad);
}

TEST(DepthImport, OptionGWritesTheDumpInTheCurrentDirectory) {
  test::TempDir dir;
  auto old = std::filesystem::current_path();
  // The dump goes to the current directory, so the test moves there and must move back before dir
  // is destroyed.
  std::filesystem::current_path(dir.path());
  test::ScriptedServices ss;
  Services s = ss.services();
  CXQVLparams params;
  params.DepthDump = true;
  TDepthLog log;
  test::WriteFileBytes(dir.file("a.log"), test::DepthImage(24, test::Civil(2023, 5, 17, 10, 0, 0),
                                                           test::SteadyRecords(7, 500, 3)));
  ss.dialogs.NextFile(dir.file("a.log"));
  // EXPECT and not ASSERT: an ASSERT would leave the test before the working directory is
  // restored.
  EXPECT_EQ(ImportDepth(log, params, s).outcome, DepthImportOutcome::Loaded);
  std::filesystem::current_path(old);
  auto dump = test::ReadFileBytes(dir.file("!glub.txt"));
  // One line for each of the 7 records.
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 7);
}

TEST(DepthImport, SaveStartsInTheDataDirectory) {
  test::TempDir dir;
  test::ScriptedServices ss;
  Services s = ss.services();
  CXQVLparams params;
  params.BankDir = dir.path().string();
  TDepthLog log;
  log.Assign({test::MakeRecord({1, 0}), test::MakeRecord({2, 100})}, ToFileTimeMs(test::Civil(2023, 1, 2, 3, 4, 5)), 24);
  EXPECT_FALSE(SaveDepth(log, params, s));  // cancelled
  ss.dialogs.NextFile(dir.file("new.log"));
  EXPECT_TRUE(SaveDepth(log, params, s));
  // Index 1 is the second dialog; the cancelled save above already recorded request 0.
  EXPECT_EQ(ss.dialogs.requests[1].title, "Сохранить данные о глубине в новом файле");
  EXPECT_EQ(ss.dialogs.requests[1].initialDir, params.BankDir);
  EXPECT_TRUE(ss.dialogs.requests[1].options & kOverwritePrompt);
  // A header of 136 bytes and two records of 8.
  EXPECT_EQ(test::ReadFileBytes(dir.file("new.log")).size(), 152u);
}

}  // namespace
}  // namespace qv
