// The UCI info lines.
#include "uci/uci_info.h"

#include "engine/pv_text.h"
#include "search/report.h"
#include "search/tt.h"

std::string uci_score(std::int16_t score) {
  const long shown = thinking_score(score);
  if (shown >= MATE_SHOWN) return "mate " + std::to_string(shown - MATE_SHOWN);
  if (shown <= -MATE_SHOWN) return "mate -" + std::to_string(-shown - MATE_SHOWN);
  return "cp " + std::to_string(shown);
}

std::string uci_info_line(const IterationReport& report, bool lower_bound, unsigned hashfull) {
  const std::uint64_t time = report.time_ms;
  const std::uint64_t nps = report.nodes * 1000 / (time > 0 ? time : 1);
  char pv[PV_BUFFER_SIZE];
  thinking_pv(report.pv, pv);
  const std::string place = report.line != 0 ? "multipv " + std::to_string(report.line) + " " : "";
  std::string line = "info " + place + "depth " + std::to_string(report.depth) + " seldepth " +
                     std::to_string(report.seldepth) + " score " + uci_score(report.score) +
                     (lower_bound ? " lowerbound" : "") + " nodes " + std::to_string(report.nodes) + " nps " +
                     std::to_string(nps) + " time " + std::to_string(time) + " hashfull " + std::to_string(hashfull);
  if (report.tbhits != 0) line += " tbhits " + std::to_string(report.tbhits);
  if (pv[0] != '\0') line += std::string(" pv ") + pv;
  return line + "\n";
}

void UciInfo::write(const IterationReport& report, bool lower_bound) {
  std::fputs(uci_info_line(report, lower_bound, tt_permille_used()).c_str(), out_);
}
