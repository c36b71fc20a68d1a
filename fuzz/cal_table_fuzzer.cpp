// libFuzzer target: the selector's calibration-table file reader. Whatever it accepts must
// lie within the table it declares, and a table written from it must read back the same.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <utility>

#include "selector/cal_table_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TCalTableLoad load;
  TCalReadError err;
  if (ReadCalTableText(text, "FUZZ-1", {}, load, err) != TCalReadResult::Ok) {
    if (err.Result == TCalReadResult::Ok || !load.Rows.empty()) __builtin_trap();
    return 0;
  }
  const size_t cells = static_cast<size_t>(load.nWL) * load.nBW;
  if (load.Rows.size() > cells + 1) __builtin_trap();
  std::map<std::pair<int, int>, TCalPointValues> byCell;
  for (const auto& r : load.Rows) {
    const bool white = r.WLIdx == -1 && r.BWIdx == -1;
    if (!white && (r.WLIdx < 0 || r.BWIdx < 0 || r.WLIdx >= load.nWL || r.BWIdx >= load.nBW))
      __builtin_trap();
    if (r.V < -32768 || r.V > 32767 || r.H < -32768 || r.H > 32767) __builtin_trap();
    byCell[{r.WLIdx, r.BWIdx}] = r;
  }
  if (cells > 4096) return 0;

  // Write what was read (missing cells at 0, 0) and read it again.
  TCalTableContent table;
  table.SerialNumber = "FUZZ-1";
  table.nWL = load.nWL;
  table.nBW = load.nBW;
  table.Points.resize(cells);
  if (auto w = byCell.find({-1, -1}); w != byCell.end()) table.White = {0, 0, w->second.V, w->second.H};
  for (const auto& [cell, r] : byCell)
    if (cell.first >= 0) table.Points[static_cast<size_t>(r.BWIdx) * load.nWL + r.WLIdx] = {0, 0, r.V, r.H};
  TCalTableLoad again;
  if (ReadCalTableText(WriteCalTableText(table), "FUZZ-1", {}, again, err) != TCalReadResult::Ok)
    __builtin_trap();
  if (again.nWL != load.nWL || again.nBW != load.nBW || again.Rows.size() != cells + 1) __builtin_trap();
  for (const auto& r : again.Rows) {
    auto it = byCell.find({r.WLIdx, r.BWIdx});
    const int v = it == byCell.end() ? 0 : it->second.V, h = it == byCell.end() ? 0 : it->second.H;
    if (r.V != v || r.H != h) __builtin_trap();
  }
  return 0;
}
