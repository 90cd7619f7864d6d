// A plain UDP client for the simulator tests: builds requests with our codec,
// sends them to a simulator on loopback and collects the answer datagrams.
#pragma once

#include "link/uRizar.h"
#include "link/uRizarProtocol.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using TTestBytes = std::vector<std::uint8_t>;

// Receive fills this from the datagrams of one answer. Datagrams also counts datagrams skipped
// because they held no AA 55. FirstDatagram keeps the raw bytes of the very first non-empty
// datagram, whether or not a frame started in it. Data holds the decoded payload bytes.
struct TTestAnswer {
  TMessageDirection Direction = md_REQ;
  std::int32_t SenderNAD = 0;
  std::int32_t ReceiverNAD = 0;
  std::uint8_t Reserved = 0;
  TTestBytes Data;
  // Counts every non-empty datagram read until the frame parsed.
  int Datagrams = 0;  // datagrams it took to complete the frame
  TTestBytes FirstDatagram;
  // Overwritten on each datagram, so it names the sender of the last one.
  std::string From;  // address the answer came from
};

// Writes each (value, width) pair as width little-endian bytes, in the given order; bits above the
// width are dropped. Example: {{0x600, 2}, {82, 2}} gives 00 06 52 00.
inline TTestBytes Le(std::initializer_list<std::pair<std::uint32_t, int>> fields) {
  TTestBytes out;
  for (auto [value, width] : fields)
    for (int i = 0; i < width; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
  return out;
}

class TSimTestClient {
public:
  // A positive answer may take a while on a loaded machine with sanitizers.
  static constexpr int AnswerTimeoutMs = 10000;

  TSimTestClient(const std::string &address, std::uint16_t port) {
    // SOCK_CLOEXEC keeps the descriptor out of programs started through exec.
    fSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fSocket < 0) throw std::runtime_error("socket");
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &local.sin_addr);
    if (bind(fSocket, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) throw std::runtime_error("bind");
    fPeer.sin_family = AF_INET;
    fPeer.sin_port = htons(port);
    inet_pton(AF_INET, address == "0.0.0.0" ? "127.0.0.1" : address.c_str(), &fPeer.sin_addr);
  }
  // The object owns the socket; copying is deleted below so only one destructor closes it.
  ~TSimTestClient() { close(fSocket); }

  // Sends the following requests to a broadcast address (on loopback: 127.255.255.255).
  void UseBroadcast(const std::string &address) {
    // The kernel refuses sendto to a broadcast address unless SO_BROADCAST is set. The port set by
    // the constructor is kept.
    int on = 1;
    setsockopt(fSocket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    inet_pton(AF_INET, address.c_str(), &fPeer.sin_addr);
  }
  TSimTestClient(const TSimTestClient &) = delete;
  TSimTestClient &operator=(const TSimTestClient &) = delete;

  // Receiver NAD written into every request that Send builds; the sender NAD is always 1, fixed in
  // Frame.
  std::int32_t NAD = 1000;
  // Password checksum placed in each request; zero unless a test sets it.
  std::uint16_t PasswordCRC = 0;

  // Data is copied into a zeroed buffer of the codec's largest frame size, and BuildFrame
  // assembles the frame in place. length goes in as the data length and comes back as the frame
  // length, which the result is cut to. The sender is NAD 1 and the reserved byte is 0. Throws
  // when BuildFrame reports failure.
  static TTestBytes Frame(std::int32_t receiver, std::uint8_t command, const TTestBytes &data, std::uint16_t crc) {
    std::array<std::uint8_t, RizarMaxFrame> buffer{};
    std::copy(data.begin(), data.end(), buffer.begin());
    auto length = std::uint16_t(data.size());
    if (!BuildFrame(1, receiver, command, md_REQ, 0, buffer, length, crc)) throw std::runtime_error("BuildFrame");
    return TTestBytes(buffer.begin(), buffer.begin() + length);
  }

  void SendRaw(const TTestBytes &bytes) {
    // Each call is one datagram. The sendto result is ignored, so a failed send only shows up as a
    // Receive timeout.
    sendto(fSocket, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr *>(&fPeer), sizeof fPeer);
  }
  void Send(std::uint8_t command, const TTestBytes &data = {}) { SendRaw(Frame(NAD, command, data, PasswordCRC)); }

  // Collects datagrams as the link does (from the first AA 55 on) until one frame parses.
  std::optional<TTestAnswer> Receive(int timeoutMs = AnswerTimeoutMs) {
    // answer accumulates over several datagrams; text holds the hex of the frame collected so far,
    // starting at the first AA55.
    TTestAnswer answer;
    std::string text;
    // One deadline covers the whole frame, so a frame split over several datagrams must complete
    // within timeoutMs in total. Each poll waits only for the time that is left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      pollfd fd{fSocket, POLLIN, 0};
      // A timeout or poll error returns nullopt and drops any partly collected frame.
      if (left <= 0 || poll(&fd, 1, int(left)) <= 0) return std::nullopt;
      std::uint8_t buffer[4096];
      sockaddr_in from{};
      socklen_t fromLength = sizeof from;
      const ssize_t n = recvfrom(fSocket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &fromLength);
      // Empty datagrams and read errors are skipped without being counted.
      if (n <= 0) continue;
      char ip[INET_ADDRSTRLEN] = {};
      inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
      answer.From = ip;
      if (answer.Datagrams++ == 0) answer.FirstDatagram.assign(buffer, buffer + n);
      std::string hex = BytesToHex(buffer, std::size_t(n));
      // Until a start is found, bytes before AA55 are cut off, and datagrams without it are
      // skipped whole.
      if (text.empty()) {
        const auto start = hex.find("AA55");
        if (start == std::string::npos) continue;
        hex.erase(0, start);
      }
      text += hex;
      std::string frame, dataText;
      std::uint8_t reserved = 0;
      // ParseFrame fails while the frame is still incomplete, so the loop appends the next
      // datagram. On success it returns at once; any later datagrams stay queued for the next
      // Receive.
      if (ParseFrame(text, frame, answer.SenderNAD, answer.ReceiverNAD, answer.Direction, reserved, dataText)) {
        answer.Reserved = reserved;
        // dataText has two hex digits per byte, so Data is sized to half its length before
        // HexToBytes fills it.
        answer.Data.resize(dataText.size() / 2);
        std::int32_t count = 0;
        HexToBytes(dataText, answer.Data, count, false);
        return answer;
      }
    }
  }

  // Receive does not match the answer to the request, so an earlier answer that was never read
  // would be returned in place of this one.
  std::optional<TTestAnswer> Request(std::uint8_t command, const TTestBytes &data = {}) {
    Send(command, data);
    return Receive();
  }

  // Reads a stretch of code memory block by block, as the link's stream read does.
  std::optional<TTestBytes> ReadCodeStretch(std::int32_t address, std::int32_t size, int *blocks = nullptr) {
    // The stretch is split into 256-byte segments. first is the segment holding address, count is
    // the number of segments up to address+size, and skip is the offset into the first segment.
    // Example: address 0x60010, size 0x200 gives first 0x600, count 3, skip 0x10, block sizes 256,
    // 256, 0x10, and 0xF0+0x100+0x10 = 0x200 bytes returned.
    TTestBytes out;
    const std::int32_t first = address / 256;
    const std::int32_t count = (address + size) / 256 - first + 1;
    const std::int32_t skip = address % 256;
    for (std::int32_t i = 0; i < count; ++i) {
      // Every block is read from the start of its segment. The last block ends at address+size, so
      // when count is 1 it still includes the skip bytes.
      const std::int32_t blockSize = i < count - 1 ? 256 : (address + size) - (first + count - 1) * 256;
      // When address+size falls on a segment boundary, the last block is empty and the loop stops.
      // Example: address 0, size 256 gives count 2 with a second block of 0.
      if (blockSize == 0) break;
      auto answer = Request(rizar::cmdReadCode, Le({{std::uint32_t(first + i), 2}, {std::uint32_t(blockSize), 2}}));
      // Any missing, refused or short answer aborts the whole stretch.
      if (!answer || answer->Direction != md_ACK || answer->Data.size() < std::size_t(blockSize)) return std::nullopt;
      // Counts answered requests, for callers that check the number of round trips.
      if (blocks) ++*blocks;
      // Only the first block drops the leading skip bytes that lie before address.
      out.insert(out.end(), answer->Data.begin() + (i == 0 ? skip : 0), answer->Data.begin() + blockSize);
    }
    return out;
  }

private:
  int fSocket = -1;
  sockaddr_in fPeer{};
};
