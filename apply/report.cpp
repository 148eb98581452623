#include "apply/report.h"

#include "apply/keldoran_art.h"
#include "doorkit/io/door_io.h"

namespace {

constexpr size_t kBoxInside = 76;

std::string Spaces(size_t n) {
  return std::string(n, ' ');
}
std::string Str(const PString<255>& text) {
  return text.str();
}

}  // namespace

std::vector<std::string> ReportLines(std::string_view groupName, const Answers& a) {
  std::vector<std::string> lines;
  auto add = [&lines](std::string line) { lines.push_back(std::move(line)); };
  auto empty = [&add](int n) {
    while (n-- > 0) add("");
  };

  add(Spaces(33) + "KELDORAN pRESENTS!");
  empty(1);
  for (int line = 1; line <= kArtLines; ++line) add(Str(ArtReportLine(line)));
  empty(2);
  add(Spaces(22) + "\"THE APPLY PROGRAM FOR EVERY GROUP\"");
  empty(2);
  add(Spaces(14) + "cODED bY zOT oF KELDORAN - a dOOR eVERY gROUP sHOULD rUN!");
  add(Spaces(14) + "fOUND aN eRROR? rEPORT iT tO tHE KELDORAN bOARDS, tHANKS.");
  empty(3);
  add("[HERE iS ANOTHER FOOL APPLYiNG FOR " + std::string(groupName) + "]");
  empty(1);
  add("hANDLE   : " + Str(a[kHandle]));
  add("rEAL nAME: " + Str(a[kRealName]));
  add("aDDRESS  : " + Str(a[kAddress]));
  add("ziP cODE : " + Str(a[kZipCode]));
  add("hOMEPHONE: " + Str(a[kHomePhone]));
  empty(1);
  add("wHAT aRE yOU aPPLYiNG fOR:");
  add("# " + Str(a[kApplyingFor]));
  empty(1);
  add("wHY dO yA wANNA bECOME a mEMBER?:");
  add("# " + Str(a[kWhyMember]));
  empty(1);
  add("nAME sOME rEFERENCES:");
  add("# " + Str(a[kReferences]));
  empty(1);
  add("yEARS mODEMiNG: " + Str(a[kYearsModeming]));
  add("yOUR aGE      : " + Str(a[kAge]));
  empty(1);
  add("nAME sOME bOARDS yOU viSiT:");
  add("#: " + Str(a[kBoardsVisited]));
  empty(2);
  add("wHAT dO tHESE eXPRESiONS sTAND fOR:");
  empty(1);
  add("THG  : " + Str(a[kThg]));
  add("D0D  : " + Str(a[kD0d]));
  add("FOOD : " + Str(a[kFood]));
  add("RLX  : " + Str(a[kRlx]));
  add("RZR  : " + Str(a[kRzr]));
  add("ZOT  : " + Str(a[kZot]));
  empty(4);
  add("." + std::string(kBoxInside, '-') + ".");
  add("|" +
      Str(Centre("cODE: zOT oF KELDORAN  -  gRAPHiCS & lAYOUT: zOT oF KELDORAN", kBoxInside)) +
      "|");
  add("`" + std::string(kBoxInside, '-') + "\xEF");
  return lines;
}
