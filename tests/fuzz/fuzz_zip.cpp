// libFuzzer target for TZipFile: loads arbitrary bytes, extracts every
// entry, reads every name and date, then saves and loads again.
//
// Expected failures are the documented exceptions; anything else (another
// exception, a sanitizer report, a broken invariant) is a bug.
#include "model/uZipFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Extracts entry i; returns whether it gave data, and the data.
bool TryExtract(const TZipFile &zip, int i, TBytes &data) {
  try {
    data = zip.Uncompressed(i);
    return true;
  } catch (const EZipFileCRCError &) {
  } catch (const EZipDecompressionError &) {
  } catch (const EZipFileSizeError &) {
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  TMemoryStream stream(TBytes(data, data + size));
  TZipFile zip;
  zip.LoadFromStream(stream);  // loading has no errors of its own
  Check(zip.CentralDirectory.size() == zip.Files.size());

  std::size_t held = 0;
  for (const TLocalFile &f : zip.Files) held += f.filename.size() + f.extrafield.size() + f.CompressedData.size();
  Check(held <= size);  // nothing beyond the input is taken

  std::vector<bool> extracted;
  std::vector<TBytes> contents;
  for (int i = 0; i < zip.Count(); ++i) {
    TBytes bytes;
    const bool ok = TryExtract(zip, i, bytes);
    if (ok)
      Check(bytes.size() == zip.Files[static_cast<std::size_t>(i)].CommonFileHeader.UncompressedSize || bytes.empty());
    extracted.push_back(ok);
    contents.push_back(std::move(bytes));
    (void)zip.Name(i);
    try {
      (void)zip.DateTime(i);
    } catch (const EZipDateTimeError &) {
    }
  }

  // A saved archive loads back with the same entries and the same outcomes.
  TMemoryStream saved;
  zip.SaveToStream(saved);
  TZipFile back;
  back.LoadFromStream(saved);
  Check(back.Count() == zip.Count());
  for (int i = 0; i < back.Count(); ++i) {
    Check(back.Name(i) == zip.Name(i));
    TBytes bytes;
    const bool ok = TryExtract(back, i, bytes);
    Check(ok == extracted[static_cast<std::size_t>(i)]);
    if (ok) Check(bytes == contents[static_cast<std::size_t>(i)]);
  }
  return 0;
}
