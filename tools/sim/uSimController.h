// uSimController: one simulated Rured controller without any socket.
//
// TSimController owns the controller's memories (kernel header, code memory
// with program header, file directory and "alc.zip", 64 KiB data memory), takes
// request datagrams, carries out the Rizar commands on those memories and lays
// out the answer frames. The network, timing faults and signals are the
// executable's business; everything here is deterministic and can be driven
// directly from unit tests.
#pragma once

#include "link/uRizar.h"
#include "link/uRizarProtocol.h"
#include "model/uStreams.h"
#include "tools/sim/uSimRoom.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct TSimConfig {
  std::int32_t NAD = 1000;
  std::uint16_t Model = 12;
  std::int32_t HeadAddress = 0x60000;  // plc_head_adr of models from 10 up
  bool HasPassword = false;
  std::u16string Password;
  std::string AlcText;   // served allocation; empty: the demo room's
  bool DemoRoom = true;  // false when an allocation file is served
  bool Stopped = false;  // status answers report the program stopped
  bool HasStatusOverride = false;
  std::uint8_t StatusSys = 1;
  std::uint8_t StatusPlc = 2;
  int FailCommand = -1;  // command answered with FailDirection; -1 none
  std::uint8_t FailDirection = md_BADPARA;
  int FailCount = -1;             // how many of them; -1 every one
  std::int32_t TransferDate = 0;  // 0: the current time
  std::uint32_t IPAddress = 0;    // for the kernel header, host order
  int ExtraFiles = 0;             // files listed between info.txt and alc.zip
};

// What happened to one datagram, for the log.
struct TSimLogRecord {
  double Time = 0;
  std::string Source;     // "ip:port"
  std::int32_t NAD = -1;  // receiver NAD of the request
  std::int32_t SenderNAD = -1;
  int Command = -1;
  std::string DataHex;  // command data without command byte and password checksum
  bool Answered = false;
  int Direction = -1;  // direction of the answer; -1 without answer
  std::string Note;    // why it was not answered, or empty
};

// Code memory layout.
constexpr std::int32_t SimCodeMemorySize = 0x80000;
constexpr std::int32_t SimSectorSize = 0x10000;
// The kernel's own flash: below the lowest place a program can start. Writes
// and erases there are refused whatever the model.
constexpr std::int32_t SimKernelSize = 0x20000;
constexpr std::int32_t SimDataMemorySize = 0x10000;
constexpr std::size_t SimMaxDatagram = 2048;
constexpr int SimMaxAnswerData = RizarMaxParseLength - 2;  // 1022: what a client's parser takes
constexpr int SimMaxWriteBlock = 1019;
// Most files --extra-files adds; with their directory entries they take about
// 64 KiB, which fits behind the default program header address.
constexpr int SimMaxExtraFiles = 1000;

// An answer frame as the controller sends it: no command byte, no password
// checksum, the answer data right after the reserved byte.
TBytes BuildAnswerFrame(std::int32_t SenderNAD, std::int32_t ReceiverNAD, TMessageDirection Direction,
                        std::span<const std::uint8_t> Data);

// A request taken apart. Parse accepts one valid request frame at the start of
// the datagram (trailing bytes are ignored).
struct TSimRequest {
  std::int32_t SenderNAD = 0;
  std::int32_t ReceiverNAD = 0;
  TMessageDirection Direction = md_REQ;
  std::uint8_t Reserved = 0;
  std::uint8_t Command = 0;
  TBytes Data;
  std::uint16_t PasswordCRC = 0;
};
// Returns false with a short reason in Why when the datagram is no request frame.
bool ParseSimRequest(std::span<const std::uint8_t> Datagram, TSimRequest &Request, std::string &Why);

struct TSimAnswer {
  TMessageDirection Direction = md_ACK;
  TBytes Data;
};

class TSimController {
public:
  explicit TSimController(const TSimConfig &Config);

  // Takes one received datagram. Returns the answer frame, or nothing when the
  // request is to be ignored; Record is filled for the log either way.
  std::optional<TBytes> HandleDatagram(std::span<const std::uint8_t> Datagram, TSimLogRecord &Record);
  // Carries out one command for a request that passed the frame, NAD and password checks.
  TSimAnswer Execute(std::uint8_t Command, std::span<const std::uint8_t> Data);

  void Tick();            // one room step of 100 ms (nothing without the demo room)
  void ReplaceProgram();  // a new transfer of the same program: a later transfer_date

  const TSimConfig &Config() const { return fConfig; }
  const TKernelHeader &KernelHeader() const { return fKernel; }
  TCodeHeader CodeHeader() const;
  std::int32_t ProgramHeaderAddress() const { return fProgramAddress; }
  std::int32_t TransferDate() const;
  std::int32_t AlcAddress() const { return fAlcAddress; }
  const TBytes &AlcZip() const { return fAlcZip; }
  std::span<std::uint8_t> CodeMemory() { return fCode; }
  std::span<std::uint8_t> DataMemory() { return fData; }
  TSimRoom *Room() { return fRoom.get(); }
  std::pair<TSysStatus, TPLCStatus> Status() const;

private:
  void BuildKernelHeader();
  void BuildProgram();
  void InitData();
  bool ProgramValid() const;

  TSimAnswer ReadCode(std::span<const std::uint8_t> Data);
  TSimAnswer WriteCode(std::span<const std::uint8_t> Data);
  TSimAnswer FlashInit(std::span<const std::uint8_t> Data);
  TSimAnswer ReadData(std::span<const std::uint8_t> Data);
  TSimAnswer WriteData(std::span<const std::uint8_t> Data);
  TSimAnswer ReadRandom(std::span<const std::uint8_t> Data);
  TSimAnswer WriteRandom(std::span<const std::uint8_t> Data);

  TSimConfig fConfig;
  TKernelHeader fKernel{};
  std::vector<std::uint8_t> fCode;
  std::vector<std::uint8_t> fData;
  std::unique_ptr<TSimRoom> fRoom;
  std::int32_t fProgramAddress = 0;
  std::int32_t fAlcAddress = 0;
  TBytes fAlcZip;
  std::uint16_t fPasswordCRC = 0;
  int fFailuresLeft = -1;
};

// The alc.zip archive of an allocation text: one entry holding the text.
TBytes MakeAlcZip(const std::string &AlcText);
