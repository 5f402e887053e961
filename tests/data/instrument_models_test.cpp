/*
 * Pins the table of instrument models and what is built on it: the lookups by id and extension,
 * the open and save dialogs, and the calibration key read from encoded identification bytes. The
 * first test derives its checks from the table itself, while the dialog test compares literal
 * filter strings, so adding or reordering a model means editing those strings and the expected
 * indices.
 */
#include "data/instrument_models.h"

#include <gtest/gtest.h>

#include <set>

#include "data/data_set.h"
#include "instrument/first_model.h"
#include "instrument/record_fixtures.h"
#include "instrument/second_model.h"

namespace qv {
namespace {

TEST(InstrumentModels, OneEntryPerModelAndExtension) {
  std::set<int> ids, openItems, saveItems;
  std::set<std::string> extensions;
  for (const ModelDescription& m : InstrumentModels()) {
    SCOPED_TRACE(m.title);
    EXPECT_TRUE(ids.insert(m.id).second);
    EXPECT_TRUE(extensions.insert(m.extension).second);
    EXPECT_TRUE(openItems.insert(m.openFilterItem).second);
    if (m.saveFilterItem > 0) {
      EXPECT_TRUE(saveItems.insert(m.saveFilterItem).second);
    }
    // Addresses are compared, so both lookups must hand out the table's own entry, not an equal
    // copy.
    EXPECT_EQ(FindModel(m.id), &m);
    std::string upper = m.extension;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(ModelOfExtension(upper), &m);
    EXPECT_TRUE(m.calibrationKey && m.panel && m.split && m.referenceTimeMs);
  }
  EXPECT_EQ(ids, (std::set<int>{ModelFirst, ModelSecond, ModelThird}));
  EXPECT_EQ(FindModel(ModelNone), nullptr);
  EXPECT_EQ(ModelOfExtension("tmp"), nullptr);
  EXPECT_EQ(ModelOfExtension(""), nullptr);
  // The filters list the offered models at their items without gaps.
  EXPECT_EQ(*openItems.begin(), 1);
  // The items are distinct and start at 1, so the highest equals the count only without gaps: {1,
  // 2, 4} would give 4 against 3.
  EXPECT_EQ(*openItems.rbegin(), static_cast<int>(openItems.size()));
  EXPECT_EQ(*saveItems.rbegin(), static_cast<int>(saveItems.size()));
}

TEST(InstrumentModels, DialogsOfferTheModelsInTheirOrder) {
  const FileDialogRequest open = DataSet::OpenDialogRequest("/data", 2);
  EXPECT_EQ(open.filter,
            "Файлы данных КВЕР-Б1|*.bin|Файлы данных КВЕР-Б2|*.qvb|Файлы данных КВЕР-Б3|*.b3d|Все файлы|*.*");
  EXPECT_EQ(open.defaultExt, "b3d");
  EXPECT_EQ(open.filterIndex, 2);

  struct Case {
    int model;
    const char* ext;
    // One-based item of the save filter. ModelFirst and ModelNone are not offered there, so they
    // get item 3, all files, with qvb as the extension.
    int filterIndex;
  } cases[] = {{ModelThird, "b3d", 1}, {ModelSecond, "qvb", 2}, {ModelFirst, "qvb", 3}, {ModelNone, "qvb", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    DataSet ds;
    ds.CurrentModel = c.model;
    const FileDialogRequest save = ds.SaveDialogRequest("/data");
    EXPECT_EQ(save.filter, "Файлы данных КВЕР-Б3|*.b3d|Файлы данных КВЕР-Б2|*.qvb|Все файлы|*.*");
    EXPECT_EQ(save.defaultExt, c.ext);
    EXPECT_EQ(save.filterIndex, c.filterIndex);
  }
}

TEST(CalibrationKeyTest, ByModel) {
  InstrumentId third = test::ThirdModelId();
  third.channels = 0x0003;
  CalibrationKey k = CalibrationKeyFor(ModelThird, test::Chars(third));
  EXPECT_EQ(k.number, 1234u);
  EXPECT_EQ(k.variant, 11);
  SecondModelId second;
  second.number = 77;
  const auto bytes = EncodeSecondModelId(second);
  k = CalibrationKeyFor(ModelSecond, bytes);
  EXPECT_EQ(k.number, 77u);
  EXPECT_EQ(k.variant, 10);
  k = CalibrationKeyFor(ModelFirst, EncodeFirstModelId(1234, 8192, 0x52, 1, 1, 1, 1));
  EXPECT_EQ(k.variant, calib::kFirstModelFile);
}

}  // namespace
}  // namespace qv
