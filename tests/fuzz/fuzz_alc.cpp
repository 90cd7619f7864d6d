// libFuzzer target: the allocation parser. The bytes go through the text decoder
// (BOM and line rules) and LoadFromStr; also straight as text after a header line.
// A parse error must be an EAlcParseError with the fixed message (or EAlcLimitError
// past the variable limit); every variable
// added must be global, not a constant and carry a non-empty name.
#include "model/uRuredVars.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

namespace {

void Check(bool c) {
  if (!c) std::abort();
}

void LoadChecked(TRuredVarList &list, const std::vector<std::string> &lines) {
  try {
    list.LoadFromStr(lines);
  } catch (const EAlcParseError &e) {
    Check(e.Line() >= 0 && static_cast<std::size_t>(e.Line()) < lines.size());
    Check(std::string(e.what()) == "Error parsing ALC data on line " + std::to_string(e.Line()));
  } catch (const EAlcLimitError &e) {
    Check(e.Line() >= 0 && static_cast<std::size_t>(e.Line()) < lines.size());
    Check(list.Count() == TRuredVarList::MaxVariables);
  }
  for (int i = 0; i < list.Count(); ++i) {
    const TRuredVar *v = list.Items(i);
    Check(v != nullptr);
    Check(v->Scope() == vsGlobal && v->Typ() != vtConst && v->Typ() != vtNone && !v->Name().empty());
    Check(v->Address() != -1 && v->Size() != -1 && v->ArrayCount() != -1 && v->Offset() != -1);
    Check(v->Value() == Variant(std::uint8_t{0}) && !v->WriteReq());
    (void)v->RealAddress();
    (void)v->RuredValue();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
  const std::span<const std::uint8_t> bytes(Data, Size);
  {
    TRuredVarList list;
    LoadChecked(list, DecodeAlcText(bytes));
  }
  {
    TRuredVarList list;
    std::vector<std::string> lines = SplitAlcLines(std::string(reinterpret_cast<const char *>(Data), Size));
    lines.insert(lines.begin(), ";CPU Rured-2 fuzz");
    LoadChecked(list, lines);
  }
  {
    // Variant text conversions on the raw text must throw only EVariantError.
    const Variant v(std::string(reinterpret_cast<const char *>(Data), Size < 64 ? Size : 64));
    std::int32_t i = 0;
    double d = 0;
    const bool okInt = v.TryToInt32(i);
    const bool okReal = v.TryToDouble(d);
    try {
      Check(v.ToInt32() == i && okInt);
    } catch (const EVariantError &) {
      Check(!okInt);
    }
    try {
      (void)v.ToDouble();
      Check(okReal);
    } catch (const EVariantError &) {
      Check(!okReal);
    }
    for (TRuredVarTyp t : {vtBit, vtWord, vtInt, vtLong, vtReal}) {
      try {
        (void)ValueForTyp(v, t);
      } catch (const EVariantError &) {
      }
    }
  }
  return 0;
}
