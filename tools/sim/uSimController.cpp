/*
 * Simulates one controller's memory and command set: a code memory holding a kernel area and a
 * program laid out behind a header, a data memory, and an optional demo room driven by Tick.
 * HandleDatagram parses a framed request, filters it by direction and NAD, and checks the password
 * checksum. Execute then dispatches the command to the read, write and flash handlers, and
 * BuildAnswerFrame wraps the result into a reply to the sender. The constructor must build the
 * kernel header, then the program, then clear the data, because the program header uses the
 * password checksum, transfer date and alc.zip computed before it. Status, TransferDate and
 * ProgramValid read the header back from code memory, so client writes and erases change what they
 * report.
 */
#include "tools/sim/uSimController.h"

#include "model/uZipFile.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace {

// Reads a little-endian 16-bit value, e.g. bytes 0x34 0x12 give 0x1234; the caller must keep at+1
// inside the span.
std::uint16_t Le16(std::span<const std::uint8_t> b, std::size_t at) { return std::uint16_t(b[at] | (b[at + 1] << 8)); }

// Appends the low width bytes of value, least significant first; e.g. 0x1234 with width 2 gives
// 0x34 0x12.
void PutLe(TBytes &out, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
}

// A refusal is only a direction code, with no data.
TSimAnswer Refuse(TMessageDirection direction) { return TSimAnswer{direction, {}}; }

// The program's first file: stand-in bytes for the compiled program.
TBytes ProgramCode() {
  // Filled by xorshift steps from a fixed seed, so every controller gets the same 0x3A0 bytes and
  // the header's code checksum is the same on every run.
  TBytes code(0x3A0);
  std::uint32_t x = 0x2545F491;
  for (auto &b : code) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = std::uint8_t(x);
  }
  return code;
}

}  // namespace

// Frame layout, little-endian: 0xAA 0x55, a 16-bit length equal to the data size plus 2, sender
// and receiver NADs of 4 bytes each, the direction, a zero byte, the data, and a 16-bit checksum
// over everything before it. With 5 data bytes the length field is 7 and the frame is 21 bytes.
TBytes BuildAnswerFrame(std::int32_t SenderNAD, std::int32_t ReceiverNAD, TMessageDirection Direction,
                        std::span<const std::uint8_t> Data) {
  TBytes frame = {0xAA, 0x55};
  PutLe(frame, std::uint32_t(Data.size() + 2), 2);
  PutLe(frame, std::uint32_t(SenderNAD), 4);
  PutLe(frame, std::uint32_t(ReceiverNAD), 4);
  frame.push_back(Direction);
  frame.push_back(0);
  frame.insert(frame.end(), Data.begin(), Data.end());
  PutLe(frame, CalcChecksum(frame.data(), std::int32_t(frame.size()), 0), 2);
  return frame;
}

// Needs at least 14 bytes, a length field from 2 to RizarMaxRequestLength, and length+14 bytes in
// the datagram; e.g. length 7 needs 21 bytes. On failure only Why is set, and Request keeps its
// old contents.
bool ParseSimRequest(std::span<const std::uint8_t> Datagram, TSimRequest &Request, std::string &Why) {
  if (Datagram.size() < 14 || Datagram[0] != 0xAA || Datagram[1] != 0x55) {
    Why = "no frame";
    return false;
  }
  const std::size_t length = Le16(Datagram, 2);
  if (length < 2 || length > std::size_t(RizarMaxRequestLength)) {
    Why = "bad length";
    return false;
  }
  if (Datagram.size() < length + 14) {
    Why = "truncated";
    return false;
  }
  // A request may carry up to 1023 data bytes (length field up to 1028), more than any answer.
  TRizarFrame frame;
  if (ParseFrameBytes(Datagram, frame, RizarMaxRequestLength) == 0) {
    Why = "bad checksum";
    return false;
  }
  const std::span<const std::uint8_t> payload = frame.Data();
  // The payload is a command byte, its data and a trailing 16-bit password checksum, so a 3-byte
  // payload is a command with no data.
  if (payload.size() < 3) {
    Why = "short request";
    return false;
  }
  Request.SenderNAD = frame.SenderNAD;
  Request.ReceiverNAD = frame.ReceiverNAD;
  Request.Direction = frame.Direction;
  Request.Reserved = frame.Reserved;
  Request.Command = payload[0];
  Request.Data.assign(payload.begin() + 1, payload.end() - 2);
  Request.PasswordCRC = Le16(payload, payload.size() - 2);
  return true;
}

// Packs the allocation text as the single member alc.txt of a zip archive; BuildProgram stores
// these bytes and checksums them into the header.
TBytes MakeAlcZip(const std::string &AlcText) {
  TZipFile zip;
  TMemoryStream text(TBytes(AlcText.begin(), AlcText.end()));
  zip.AddStream("alc.txt", text);
  TMemoryStream archive;
  zip.SaveToStream(archive);
  return archive.Bytes();
}

// Code memory starts erased to 0xFF and data memory at zero. A TransferDate of 0 becomes the
// current time. The header address must lie past the kernel and leave at least 0x1000 bytes before
// the end of code memory.
TSimController::TSimController(const TSimConfig &Config)
    : fConfig(Config), fCode(SimCodeMemorySize, 0xFF), fData(SimDataMemorySize, 0) {
  if (!rizar::IsSupportedModel(fConfig.Model)) throw std::invalid_argument("unsupported controller model");
  // Set before BuildProgram, which stores it as the header's password hash; HandleDatagram
  // compares requests against it.
  if (fConfig.HasPassword) fPasswordCRC = PasswordChecksum(fConfig.Password);
  if (fConfig.TransferDate == 0) fConfig.TransferDate = std::int32_t(std::time(nullptr));
  fProgramAddress = fConfig.Model == 4 ? rizar::Model4CodeHeaderAddress : fConfig.HeadAddress;
  if (fProgramAddress < SimKernelSize || fProgramAddress > SimCodeMemorySize - 0x1000)
    throw std::invalid_argument("program header address outside the code memory");
  if (fConfig.AlcText.empty()) fConfig.AlcText = SimRoomAllocationText(fConfig.Model);
  // The room works on fData itself, so it must exist before InitData resets it.
  if (fConfig.DemoRoom) fRoom = std::make_unique<TSimRoom>(fData);
  // A negative FailCount never counts down to zero in Execute, so the failure then repeats for
  // every matching command.
  fFailuresLeft = fConfig.FailCount;
  fAlcZip = MakeAlcZip(fConfig.AlcText);
  BuildKernelHeader();
  BuildProgram();
  InitData();
}

// cmdReadKernelHeader returns this struct verbatim. The checksum comes last, over the whole
// struct, while its crc field is still zero from the memset.
void TSimController::BuildKernelHeader() {
  std::memset(&fKernel, 0, sizeof fKernel);
  fKernel.majorversion = 2;
  fKernel.minorversion = 14;
  fKernel.magic = rizar::MagicForModel(fConfig.Model);
  fKernel.size = SimCodeMemorySize;
  fKernel.transfer = 1;
  fKernel.model = fConfig.Model;
  // Model 4 keeps its program at a fixed place and leaves this field unused.
  fKernel.plc_head_adr = fConfig.Model == 4 ? 0 : fConfig.HeadAddress;
  fKernel.iex_baudrate = 1152;
  fKernel.release = 3;
  fKernel.nad_alias = std::uint32_t(fConfig.NAD);
  // Reverses the byte order, e.g. 0x0A000001 becomes 0x0100000A, so on a little-endian host the
  // stored bytes read 0x0A 0x00 0x00 0x01.
  auto ip = [](std::uint32_t hostOrder) {
    // Stored as the address's bytes in network order.
    return (hostOrder >> 24) | ((hostOrder >> 8) & 0xFF00) | ((hostOrder << 8) & 0xFF0000) | (hostOrder << 24);
  };
  fKernel.ip_address = ip(fConfig.IPAddress);
  fKernel.subnet_mask = ip(0xFFFFFF00);
  fKernel.push_port = rizar::ControllerPort;
  fKernel.crc = CalcChecksum(reinterpret_cast<const std::uint8_t *>(&fKernel), sizeof fKernel, 0);
}

// Lays out the program: header, file directory (not on a segment boundary, so
// that clients must skip into a segment), the program code, a text file, the
// extra files and alc.zip at odd addresses.
void TSimController::BuildProgram() {
  const std::int32_t p = fProgramAddress;
  // Everything from the header to the end of code memory is erased first, so a rebuild by
  // ReplaceProgram leaves no bytes of a longer earlier program.
  std::fill(fCode.begin() + p, fCode.end(), 0xFF);

  struct TFile {
    std::string Name;
    TBytes Bytes;
    std::int32_t Address;
  };
  const std::string info = "Duradez demo controller\r\nmodel " + std::to_string(fConfig.Model) + "\r\n";
  // prog.bin must stay first, because the code checksum is taken over files[0]; alc.zip must stay
  // last, because fAlcAddress comes from files.back().
  std::vector<TFile> files = {{"prog.bin", ProgramCode(), 0}, {"info.txt", TBytes(info.begin(), info.end()), 0}};
  // A program with many files: the allocation file comes after all of them.
  for (int i = 0; i < fConfig.ExtraFiles; ++i) {
    const std::string name = "extra" + std::to_string(i) + ".txt";
    files.push_back({name, TBytes(name.begin(), name.end()), 0});
  }
  files.push_back({rizar::AlcFileName, fAlcZip, 0});
  // The directory starts 0x460 bytes into the program, and the first file starts at the next
  // 256-byte boundary after it; e.g. a directory ending at 0x10475 puts the first file at 0x10500.
  const std::int32_t directory = p + 0x460;
  std::int32_t at = directory + std::int32_t(files.size()) * rizar::FileDirEntrySize;
  at = (at + 0xFF) & ~0xFF;
  for (std::size_t i = 0; i < files.size(); ++i) {
    files[i].Address = at;
    // Gaps run from 3 to 6 bytes by index, so later files start unaligned; e.g. prog.bin of 0x3A0
    // bytes at A puts info.txt at A + 0x3A3.
    at += std::int32_t(files[i].Bytes.size()) + 3 + std::int32_t(i % 4);
  }
  if (at > SimCodeMemorySize) throw std::invalid_argument("program too large for the code memory");

  std::int32_t fileBytes = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    TFileDirEntry entry{};
    const std::size_t nameLength = files[i].Name.size();
    // Names are copied without a terminator; name_length carries their size.
    std::memcpy(entry.name, files[i].Name.data(), nameLength);
    entry.name_length = std::uint16_t(nameLength);
    entry.address = files[i].Address;
    entry.size = std::int32_t(files[i].Bytes.size());
    std::memcpy(&fCode[std::size_t(directory) + i * sizeof entry], &entry, sizeof entry);
    std::copy(files[i].Bytes.begin(), files[i].Bytes.end(), fCode.begin() + files[i].Address);
    fileBytes += entry.size;
  }
  fAlcAddress = files.back().Address;

  // The header is written last, once sizes and checksums are known; total_size spans from the
  // header to the end of the last file, gaps included.
  TCodeHeader h{};
  h.empty = 0;
  h.magic = rizar::MagicForModel(fConfig.Model);
  h.code_crc = CalcChecksum(files[0].Bytes.data(), std::int32_t(files[0].Bytes.size()), 0);
  h.alloc_crc = CalcChecksum(fAlcZip.data(), std::int32_t(fAlcZip.size()), 0);
  h.transfer_date = fConfig.TransferDate;
  h.total_size = at - p;
  h.slot_count = 2;
  h.socket_count = 4;
  h.file_size = fileBytes;
  h.tasks_count = 1;
  h.scan_overrun = 50;
  h.autostart = 1;
  h.file_adr = directory;
  h.file_count = std::uint16_t(files.size());
  h.push_port = rizar::ControllerPort;
  h.password_level = fConfig.HasPassword ? 1 : 0;
  h.password_hash = fPasswordCRC;
  const char task[] = "main cycle 100ms";
  std::memcpy(h.s_task_desc, task, sizeof task);
  // Taken over the header minus its first 6 bytes, while every field not set above, crc included,
  // is still zero.
  h.crc = CalcChecksum(reinterpret_cast<const std::uint8_t *>(&h) + 6, sizeof h - 6, 0);
  std::memcpy(&fCode[std::size_t(p)], &h, sizeof h);
}

void TSimController::InitData() {
  // Clears all data memory, then lets a demo room reset its own state in it.
  std::fill(fData.begin(), fData.end(), 0);
  if (fRoom) fRoom->Reset();
}

// Read from code memory, not from a stored copy, so a WriteCode or FlashInit over the header
// changes TransferDate, ProgramValid and Status.
TCodeHeader TSimController::CodeHeader() const {
  TCodeHeader h;
  std::memcpy(&h, &fCode[std::size_t(fProgramAddress)], sizeof h);
  return h;
}

std::int32_t TSimController::TransferDate() const { return CodeHeader().transfer_date; }

bool TSimController::ProgramValid() const {
  const TCodeHeader h = CodeHeader();
  return rizar::HasProgram(h, fConfig.Model);
}

std::pair<TSysStatus, TPLCStatus> TSimController::Status() const {
  // The system state is always ssKernel; only the PLC state varies: no valid program, stopped when
  // configured so, else running.
  if (!ProgramValid()) return {TSysStatus::ssKernel, TPLCStatus::psNoValidProgram};
  return {TSysStatus::ssKernel, fConfig.Stopped ? TPLCStatus::psStop : TPLCStatus::psRun};
}

void TSimController::Tick() {
  const auto [sys, plc] = Status();
  // The room advances only while the program runs, so erasing the program freezes it.
  if (fRoom && sys == TSysStatus::ssKernel && plc == TPLCStatus::psRun) fRoom->Tick();
}

void TSimController::ReplaceProgram() {
  const auto now = std::int32_t(std::time(nullptr));
  // The new date is at least the old one plus 1, so two replacements in one second, or a clock set
  // back, still give a larger date.
  fConfig.TransferDate = std::max(now, TransferDate() + 1);
  ++fKernel.transfer;
  // crc is zeroed before recomputing, matching how BuildKernelHeader computed it; BuildProgram
  // then writes the new transfer date.
  fKernel.crc = 0;
  fKernel.crc = CalcChecksum(reinterpret_cast<const std::uint8_t *>(&fKernel), sizeof fKernel, 0);
  BuildProgram();
}

// Every datagram fills the log record, answered or not. Only a well-formed request to this NAD is
// answered, and with a password set a wrong checksum gets md_BADPASS for every command, ping
// included.
std::optional<TBytes> TSimController::HandleDatagram(std::span<const std::uint8_t> Datagram, TSimLogRecord &Record) {
  if (Datagram.size() > SimMaxDatagram) {
    Record.Note = "oversized";
    Record.DataHex = BytesToHex(Datagram.data(), 64);
    return std::nullopt;
  }
  TSimRequest request;
  std::string why;
  if (!ParseSimRequest(Datagram, request, why)) {
    Record.Note = why;
    Record.DataHex = BytesToHex(Datagram.data(), Datagram.size());
    return std::nullopt;
  }
  // Filled before the direction and NAD checks, so ignored frames are still logged with their
  // addresses and command.
  Record.NAD = request.ReceiverNAD;
  Record.SenderNAD = request.SenderNAD;
  Record.Command = request.Command;
  Record.DataHex = BytesToHex(request.Data.data(), request.Data.size());
  if (request.Direction != md_REQ) {
    Record.Note = "not a request";
    return std::nullopt;
  }
  if (request.ReceiverNAD != fConfig.NAD) {
    Record.Note = "other NAD";
    return std::nullopt;
  }
  TSimAnswer answer;
  if (fConfig.HasPassword && request.PasswordCRC != fPasswordCRC)
    answer = Refuse(md_BADPASS);
  else
    answer = Execute(request.Command, request.Data);
  Record.Answered = true;
  Record.Direction = answer.Direction;
  // Sent from this controller's NAD back to the request's sender.
  return BuildAnswerFrame(fConfig.NAD, request.SenderNAD, answer.Direction, answer.Data);
}

TSimAnswer TSimController::Execute(std::uint8_t Command, std::span<const std::uint8_t> Data) {
  // While failures remain, FailCommand gets FailDirection instead of running; e.g. FailCount 2
  // refuses the first two, and a negative count refuses every one.
  if (Command == fConfig.FailCommand && fFailuresLeft != 0) {
    if (fFailuresLeft > 0) --fFailuresLeft;
    return Refuse(TMessageDirection(fConfig.FailDirection));
  }
  switch (Command) {
    // Ping answers with a default TSimAnswer and no data.
    case rizar::cmdPing: return {};
    case rizar::cmdReadStatus: {
      // An override reports the configured bytes even when no valid program is present.
      if (fConfig.HasStatusOverride) return TSimAnswer{md_ACK, {fConfig.StatusSys, fConfig.StatusPlc}};
      const auto [sys, plc] = Status();
      return TSimAnswer{md_ACK, {std::uint8_t(sys), std::uint8_t(plc)}};
    }
    case rizar::cmdReadKernelHeader: {
      const auto *bytes = reinterpret_cast<const std::uint8_t *>(&fKernel);
      return TSimAnswer{md_ACK, TBytes(bytes, bytes + sizeof fKernel)};
    }
    case rizar::cmdFlashInit: return FlashInit(Data);
    case rizar::cmdReadCode: return ReadCode(Data);
    case rizar::cmdWriteCode: return WriteCode(Data);
    case rizar::cmdDataInit: InitData(); return {};
    case rizar::cmdReadData: return ReadData(Data);
    case rizar::cmdWriteData: return WriteData(Data);
    case rizar::cmdReadRandom: return ReadRandom(Data);
    case rizar::cmdWriteRandom: return WriteRandom(Data);
    default: return Refuse(md_BADCMD);
  }
}

// sector_flags: bit i erases the 64 KiB sector i; the kernel's own sectors are
// never erased. clear_plc_var other than 0 also clears the data memory.
TSimAnswer TSimController::FlashInit(std::span<const std::uint8_t> Data) {
  // Exactly two bytes are needed; erased sectors read 0xFF, the value code memory starts with.
  if (Data.size() != 2) return Refuse(md_BADPARA);
  for (int sector = SimKernelSize / SimSectorSize; sector < SimCodeMemorySize / SimSectorSize; ++sector)
    if (Data[0] & (1u << sector))
      std::fill(fCode.begin() + sector * SimSectorSize, fCode.begin() + (sector + 1) * SimSectorSize, 0xFF);
  if (Data[1] != 0) std::fill(fData.begin(), fData.end(), 0);
  return {};
}

// Data is a 16-bit page and a 16-bit size, and the address is page times 256; e.g. page 0x0210
// reads from 0x21000. Size 0 gives an empty answer.
TSimAnswer TSimController::ReadCode(std::span<const std::uint8_t> Data) {
  if (Data.size() != 4) return Refuse(md_BADPARA);
  const std::size_t address = std::size_t(Le16(Data, 0)) * 256;
  const std::size_t size = Le16(Data, 2);
  if (size > std::size_t(SimMaxAnswerData) || address + size > fCode.size()) return Refuse(md_BADPARA);
  return TSimAnswer{md_ACK,
                    TBytes(fCode.begin() + std::ptrdiff_t(address), fCode.begin() + std::ptrdiff_t(address + size))};
}

// Data is page, size and exactly size bytes. A non-empty write starting below the kernel size gets
// md_BADFLASH, while a zero-size write is accepted anywhere and changes nothing. No erase is
// needed first.
TSimAnswer TSimController::WriteCode(std::span<const std::uint8_t> Data) {
  if (Data.size() < 4) return Refuse(md_BADPARA);
  const std::size_t address = std::size_t(Le16(Data, 0)) * 256;
  const std::size_t size = Le16(Data, 2);
  if (size > std::size_t(SimMaxWriteBlock) || Data.size() != 4 + size || address + size > fCode.size())
    return Refuse(md_BADPARA);
  if (size > 0 && address < std::size_t(SimKernelSize)) return Refuse(md_BADFLASH);
  std::copy(Data.begin() + 4, Data.end(), fCode.begin() + std::ptrdiff_t(address));
  return {};
}

TSimAnswer TSimController::ReadData(std::span<const std::uint8_t> Data) {
  if (Data.size() != 4) return Refuse(md_BADPARA);
  // Data addresses are byte offsets, not 256-byte pages; e.g. 0x0210 reads from byte 0x210.
  const std::size_t address = Le16(Data, 0);
  const std::size_t size = Le16(Data, 2);
  if (size > std::size_t(SimMaxAnswerData) || address + size > fData.size()) return Refuse(md_BADPARA);
  return TSimAnswer{md_ACK,
                    TBytes(fData.begin() + std::ptrdiff_t(address), fData.begin() + std::ptrdiff_t(address + size))};
}

// Same layout as WriteCode, but on byte addresses and with no protected area.
TSimAnswer TSimController::WriteData(std::span<const std::uint8_t> Data) {
  if (Data.size() < 4) return Refuse(md_BADPARA);
  const std::size_t address = Le16(Data, 0);
  const std::size_t size = Le16(Data, 2);
  if (size > std::size_t(SimMaxWriteBlock) || Data.size() != 4 + size || address + size > fData.size())
    return Refuse(md_BADPARA);
  std::copy(Data.begin() + 4, Data.end(), fData.begin() + std::ptrdiff_t(address));
  return {};
}

namespace {

// The address table of a ReadRandom or WriteRandom request, checked against the
// data memory: every value must lie wholly inside it.
struct TRandomLayout {
  // How many 1-, 2- and 4-byte values there are, in the order the table lists their addresses.
  std::size_t Counts[3] = {};
  std::size_t ValueBytes = 0;
  // Offset just past the table: 6 bytes of counts plus 2 per address.
  std::size_t TableEnd = 0;
  bool Valid = false;
};

constexpr std::size_t RandomWidths[3] = {1, 2, 4};

// Counts 1, 2, 0 give a table ending at 12 and 5 value bytes. Valid stays false when the data is
// shorter than the counts or the table, or when any value would run past memory, e.g. a 4-byte
// value at MemorySize-3.
TRandomLayout ReadRandomLayout(std::span<const std::uint8_t> Data, std::size_t MemorySize) {
  TRandomLayout l;
  if (Data.size() < 6) return l;
  std::size_t n = 0;
  for (int c = 0; c < 3; ++c) {
    l.Counts[c] = Le16(Data, 2 * std::size_t(c));
    n += l.Counts[c];
    l.ValueBytes += l.Counts[c] * RandomWidths[c];
  }
  l.TableEnd = 6 + 2 * n;
  if (Data.size() < l.TableEnd) return l;
  std::size_t at = 6;
  for (int c = 0; c < 3; ++c)
    for (std::size_t i = 0; i < l.Counts[c]; ++i, at += 2)
      if (Le16(Data, at) + RandomWidths[c] > MemorySize) return l;
  l.Valid = true;
  return l;
}

}  // namespace

TSimAnswer TSimController::ReadRandom(std::span<const std::uint8_t> Data) {
  const TRandomLayout l = ReadRandomLayout(Data, fData.size());
  // Data must be exactly the table; answers are listed in table order, so counts 1, 2, 0 answer 1
  // + 2 + 2 = 5 bytes.
  if (!l.Valid || Data.size() != l.TableEnd || l.ValueBytes > std::size_t(SimMaxAnswerData)) return Refuse(md_BADPARA);
  TSimAnswer answer;
  std::size_t at = 6;
  for (int c = 0; c < 3; ++c)
    for (std::size_t i = 0; i < l.Counts[c]; ++i, at += 2) {
      const std::size_t address = Le16(Data, at);
      answer.Data.insert(answer.Data.end(), fData.begin() + std::ptrdiff_t(address),
                         fData.begin() + std::ptrdiff_t(address + RandomWidths[c]));
    }
  return answer;
}

TSimAnswer TSimController::WriteRandom(std::span<const std::uint8_t> Data) {
  const TRandomLayout l = ReadRandomLayout(Data, fData.size());
  // The values follow the table in the same order, so counts 1, 2, 0 need 12 + 5 = 17 bytes.
  // Everything is checked before any byte is written.
  if (!l.Valid || Data.size() != l.TableEnd + l.ValueBytes) return Refuse(md_BADPARA);
  std::size_t at = 6;
  std::size_t value = l.TableEnd;
  for (int c = 0; c < 3; ++c)
    for (std::size_t i = 0; i < l.Counts[c]; ++i, at += 2) {
      const std::size_t address = Le16(Data, at);
      std::copy_n(Data.begin() + std::ptrdiff_t(value), RandomWidths[c], fData.begin() + std::ptrdiff_t(address));
      value += RandomWidths[c];
    }
  return {};
}
