#pragma once
// Table files: the aligned format (every column right-aligned to its widest
// text, a separator between cells, Windows-1251), written through one
// writable mapping of the whole file, and the old fixed-width format of four
// columns with box-drawing rules in code page 866.
#include <functional>
#include <string>

namespace qv {

struct Services;
class TTableLayout;

enum class TableSaveResult { Saved, Stopped, Failed };

// Asked at every progress step; true stops the save (the window was closed).
using StopRequest = std::function<bool()>;

// Status panels of the table window: 0 "Операция:", 1 the operation, 2 the
// percentage.
constexpr int kStatusOperationPanel = 1;
constexpr int kStatusPercentPanel = 2;

// Writes the aligned format. Failures are shown (caption "Ошибка") and give
// Failed; a stop leaves the whole lines written so far.
TableSaveResult SaveAlignedTable(const TTableLayout& table, const std::string& path, char separator,
                                 Services& services, const StopRequest& stop = {});

// Writes the old format: grid rows 1 .. rows - 1, columns 1, 2 and 3 by
// position.
TableSaveResult SaveOldFormatTable(const TTableLayout& table, const std::string& path, Services& services,
                                   const StopRequest& stop = {});

// The old format's time: "h:mm:ss" as days, hours, minutes and seconds
// ("1ч.5м.30с."), UTF-8.
std::string OldFormatTime(const std::string& clock);

// The menu items "Сохранить таблицу..." and "Сохранить в старом формате...":
// the save dialog (starting in dataDir, name preset), then the writer.
TableSaveResult SaveTableWithDialog(const TTableLayout& table, bool oldFormat, const std::string& suggestedName,
                                    const std::string& dataDir, char separator, Services& services,
                                    const StopRequest& stop = {});

}  // namespace qv
