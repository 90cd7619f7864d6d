// Command codes, status values and the header records of a Rured controller,
// shared by the controller link and the controller simulator.
//
// The records are copied byte for byte to and from the wire and the controller's
// memory images, so they are packed, little-endian and without gaps.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "the controller records are copied byte for byte and assume a little-endian host");

namespace rizar {

// The controller's UDP port.
inline constexpr std::uint16_t ControllerPort = 8442;

// Command codes (the byte at frame offset 14 of a request).
enum TRizarCommand : std::uint8_t {
  cmdPing = 0x10,
  cmdReadStatus = 0x11,
  cmdReadKernelHeader = 0x13,
  cmdFlashInit = 0x20,
  cmdReadCode = 0x21,
  cmdWriteCode = 0x22,
  cmdDataInit = 0x30,
  cmdReadData = 0x31,
  cmdWriteData = 0x32,
  cmdReadRandom = 0x33,
  cmdWriteRandom = 0x34,
};

// Program header address for model 4; other models give it in `plc_head_adr`.
constexpr std::int32_t Model4CodeHeaderAddress = 0x20000;
constexpr std::uint16_t MagicModel4 = 31415;     // 0x7AB7
constexpr std::uint16_t MagicModel10Up = 31416;  // 0x7AB8

// Models 4 and 10 and up are supported; 0..3 and 5..9 are refused.
constexpr bool IsSupportedModel(std::uint16_t model) { return model == 4 || model >= 10; }
constexpr std::uint16_t MagicForModel(std::uint16_t model) { return model == 4 ? MagicModel4 : MagicModel10Up; }

// Size of a file directory entry in code memory, and the header bytes that
// hold every field the allocation read needs.
constexpr int FileDirEntrySize = 46;
constexpr int CodeHeaderPrefixSize = 128;
constexpr const char *AlcFileName = "alc.zip";

}  // namespace rizar

// Scoped, because the program's own lifecycle state has a `psRun` too.
enum class TSysStatus : std::uint8_t { ssLoader = 0, ssKernel = 1 };
enum class TPLCStatus : std::uint8_t {
  psStop = 0,
  psPause = 1,
  psRun = 2,
  psNoValidProgram = 3,
  psCongestionError = 4
};

#pragma pack(push, 1)

struct TKernelHeader {
  std::uint16_t majorversion;
  std::uint16_t minorversion;
  std::uint16_t magic;
  std::uint16_t crc;
  std::int32_t size;
  std::int32_t transfer;
  std::uint16_t model;
  std::int32_t plc_head_adr;
  std::uint16_t iex_baudrate;
  std::uint16_t release;
  std::uint32_t nad_alias;
  std::uint32_t ip_address;
  std::uint32_t subnet_mask;
  std::uint32_t gateway;
  std::uint32_t dns_server;
  std::uint16_t push_event;
  std::uint32_t push_ip;
  std::uint16_t push_port;
  std::uint8_t push_domain[32];
  std::uint16_t push_domain_len;
};
static_assert(sizeof(TKernelHeader) == 88);

struct TCodeHeader {
  std::uint16_t empty;
  std::uint16_t magic;
  std::uint16_t crc;
  std::uint16_t code_crc;
  std::uint16_t alloc_crc;
  std::uint16_t retentive_crc;
  std::int32_t transfer_date;
  std::int32_t total_size;
  std::uint16_t slot_count;
  std::uint16_t socket_count;
  std::int32_t file_size;
  std::uint16_t eth_sock_start;
  std::uint16_t eth_sock_count;
  std::uint16_t output_retentive;
  std::uint16_t tasks_count;
  std::uint16_t dummy_1;
  std::uint16_t dummy_2;
  std::uint16_t preset_varlist;
  std::uint16_t preset_data;
  std::uint16_t retset_varlist;
  std::uint16_t retset_data;
  std::uint16_t perset_varlist;
  std::uint16_t perset_data;
  std::uint16_t mask_addr;
  std::uint16_t mask_count;
  std::uint16_t scan_overrun;
  std::uint16_t autostart;
  std::uint16_t com2_mode;
  std::uint16_t dummy_3;
  std::int32_t file_adr;
  std::uint16_t file_count;
  std::uint16_t com1_mode;
  std::uint16_t com1_baudrate;
  std::uint16_t com1_data;
  std::uint16_t com2_baudrate;
  std::uint16_t com2_data;
  std::uint16_t mb_device;
  std::uint16_t mb_delay;
  std::uint16_t mb_registers;
  std::uint16_t mb_model;
  std::uint16_t plc_coil_adr;
  std::uint16_t plc_reg_adr;
  std::uint16_t mb_coil_adr;
  std::uint16_t mb_reg_adr;
  std::uint16_t eth_modbus;
  std::uint16_t push_event;
  std::int32_t push_ip;
  std::uint16_t push_port;
  std::uint16_t push_domain_adr;
  std::uint16_t push_domain_len;
  std::uint16_t password_level;
  std::uint16_t password_hash;
  std::uint8_t s_data_desc[128];
  std::uint8_t s_task_desc[128];
  std::uint8_t s_slot_desc[96];
  std::uint8_t s_socket_desc[640];
};
static_assert(sizeof(TCodeHeader) == 1106);

// One entry of the controller's file directory.
struct TFileDirEntry {
  std::uint8_t name[32];
  std::uint16_t name_length;
  std::int32_t address;
  std::int32_t size;
  std::uint8_t unused[4];
};
static_assert(sizeof(TFileDirEntry) == rizar::FileDirEntrySize);

#pragma pack(pop)

static_assert(offsetof(TKernelHeader, plc_head_adr) == 18);
static_assert(offsetof(TKernelHeader, push_domain_len) == 86);
static_assert(offsetof(TCodeHeader, transfer_date) == 12);
static_assert(offsetof(TCodeHeader, file_adr) == 64);
static_assert(offsetof(TCodeHeader, file_count) == 68);
static_assert(offsetof(TCodeHeader, s_socket_desc) == 466);
static_assert(offsetof(TFileDirEntry, size) == 38);

namespace rizar {

// The program-magic rule, once. A program header holds a program when `empty` is 0
// and `magic` is a program magic. Tied to the controller's model, the magic must be
// that model's own; a model without a magic of its own (one the panel refuses
// anyway) is not tested further.
constexpr bool IsProgramMagic(std::uint16_t magic) { return magic == MagicModel4 || magic == MagicModel10Up; }
constexpr bool HasProgram(const TCodeHeader &Head) { return Head.empty == 0 && IsProgramMagic(Head.magic); }
constexpr bool HasProgram(const TCodeHeader &Head, std::uint16_t Model) {
  return Head.empty == 0 && (!IsSupportedModel(Model) || Head.magic == MagicForModel(Model));
}

}  // namespace rizar

using pTKernelHeader = TKernelHeader *;
using pTCodeHeader = TCodeHeader *;
