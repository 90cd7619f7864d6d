// A scripted controller, for the transport and byte-layout cases that need exact
// control over every answer datagram (split answers at a chosen byte, a status byte
// out of range, a 20-byte kernel header, a file directory with odd entries).
// TScriptedController answers request datagrams; TScriptedPeer puts it on a real
// loopback UDP socket (MemoryPeer.h puts it behind an in-memory transport). It lives
// on the test's thread: its datagrams are handled while the link's wait runs the
// event loop.
#pragma once

#include "link/uRizar.h"
#include "link/uRizarProtocol.h"

#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <QUdpSocket>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using TByteVec = std::vector<std::uint8_t>;

struct TPeerRequest {
  std::int32_t SenderNAD = 0;
  std::int32_t ReceiverNAD = 0;
  std::uint8_t Command = 0;
  TByteVec Data;  // command data, without the password checksum
  std::uint16_t PasswordCRC = 0;
  std::string FromIP;
  std::uint16_t FromPort = 0;
};

// The bytes of one answer frame (answer data directly at offset 14, no command, no password).
inline TByteVec AnswerFrame(TMessageDirection Direction, const TByteVec &Data, std::int32_t Sender = 1000,
                            std::int32_t Receiver = 1, std::uint8_t Reserved = 0) {
  const std::uint16_t length = static_cast<std::uint16_t>(Data.size() + 2);
  TByteVec f = {0xAA, 0x55, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)};
  for (std::int32_t nad : {Sender, Receiver})
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(nad) >> (8 * i)));
  f.push_back(Direction);
  f.push_back(Reserved);
  f.insert(f.end(), Data.begin(), Data.end());
  const std::uint16_t crc = CalcChecksum(f.data(), static_cast<std::int32_t>(f.size()), 0);
  f.push_back(static_cast<std::uint8_t>(crc));
  f.push_back(static_cast<std::uint8_t>(crc >> 8));
  return f;
}

inline std::uint16_t U16At(const TByteVec &d, std::size_t at) {
  return static_cast<std::uint16_t>(d.at(at) | (d.at(at + 1) << 8));
}

class TScriptedController {
public:
  // Datagrams to send back for one request; empty: no answer.
  using THandler = std::function<std::vector<TByteVec>(const TPeerRequest &)>;

  TScriptedController() {
    Code.assign(0x70000, 0);
    DataMem.assign(0x10000, 0);
    Handler = [this](const TPeerRequest &r) { return DefaultAnswer(r); };
  }
  TScriptedController(const TScriptedController &) = delete;
  TScriptedController &operator=(const TScriptedController &) = delete;

  std::vector<TByteVec> DefaultAnswer(const TPeerRequest &r) {
    if (r.ReceiverNAD != NAD) return {};
    auto ack = [](const TByteVec &d = {}) { return std::vector<TByteVec>{AnswerFrame(md_ACK, d)}; };
    switch (r.Command) {
      case rizar::cmdPing:
      case rizar::cmdFlashInit:
      case rizar::cmdDataInit:
      case rizar::cmdWriteRandom: return ack();
      case rizar::cmdReadStatus: return ack(Status);
      case rizar::cmdReadKernelHeader: {
        TByteVec k(sizeof(TKernelHeader));
        std::memcpy(k.data(), &Kernel, sizeof Kernel);
        if (KernelAnswerLength < k.size()) k.resize(KernelAnswerLength);
        return ack(k);
      }
      case rizar::cmdReadCode: {
        const std::size_t from = U16At(r.Data, 0) * 256u, size = U16At(r.Data, 2);
        if (from + size > Code.size()) return {AnswerFrame(md_BADPARA, {})};
        TByteVec block(Code.begin() + static_cast<long>(from), Code.begin() + static_cast<long>(from + size));
        if (ShortCodeAnswers && !block.empty()) block.pop_back();
        return ack(block);
      }
      case rizar::cmdWriteCode: {
        const std::size_t from = U16At(r.Data, 0) * 256u, size = U16At(r.Data, 2);
        std::copy(r.Data.begin() + 4, r.Data.begin() + 4 + static_cast<long>(size),
                  Code.begin() + static_cast<long>(from));
        return ack();
      }
      case rizar::cmdReadData: {
        const std::size_t from = U16At(r.Data, 0), size = U16At(r.Data, 2);
        return ack(
            TByteVec(DataMem.begin() + static_cast<long>(from), DataMem.begin() + static_cast<long>(from + size)));
      }
      case rizar::cmdWriteData: return ack();
      case rizar::cmdReadRandom: return ack(RandomAnswer);
      default: return {AnswerFrame(md_BADCMD, {})};
    }
  }

  // Puts a program header (magic, transfer date, directory) at Address of code memory.
  void PutCodeHeader(std::int32_t Address, const TCodeHeader &Header) {
    std::memcpy(Code.data() + Address, &Header, sizeof Header);
  }
  void PutDirectory(std::int32_t Address, const std::vector<TFileDirEntry> &Entries) {
    for (std::size_t i = 0; i < Entries.size(); ++i)
      std::memcpy(Code.data() + Address + i * sizeof(TFileDirEntry), &Entries[i], sizeof(TFileDirEntry));
  }
  static TFileDirEntry Entry(const std::string &Name, std::int32_t Address, std::int32_t Size, int NameLength = -1) {
    TFileDirEntry e{};
    std::memcpy(e.name, Name.data(), std::min<std::size_t>(Name.size(), sizeof e.name));
    e.name_length = static_cast<std::uint16_t>(NameLength < 0 ? static_cast<int>(Name.size()) : NameLength);
    e.address = Address;
    e.size = Size;
    return e;
  }

  std::vector<TPeerRequest> Requests;
  THandler Handler;
  std::int32_t NAD = 1000;
  TByteVec Status = {1, 2};
  TKernelHeader Kernel{};
  std::size_t KernelAnswerLength = sizeof(TKernelHeader);
  TByteVec Code;
  TByteVec DataMem;
  TByteVec RandomAnswer;
  bool ShortCodeAnswers = false;

  // Takes one request datagram: records it and returns the answer datagrams;
  // false (and no answer) when it is not a request frame.
  bool Serve(const TByteVec &Bytes, const std::string &FromIP, std::uint16_t FromPort, std::vector<TByteVec> &Answers) {
    TRizarFrame frame;
    if (ParseFrameBytes(Bytes, frame) == 0 || frame.Data().size() < 3) return false;
    const auto payload = frame.Data();
    TPeerRequest r;
    r.SenderNAD = frame.SenderNAD;
    r.ReceiverNAD = frame.ReceiverNAD;
    r.Command = payload[0];
    r.PasswordCRC = static_cast<std::uint16_t>(payload[payload.size() - 2] | (payload[payload.size() - 1] << 8));
    r.Data.assign(payload.begin() + 1, payload.end() - 2);
    r.FromIP = FromIP;
    r.FromPort = FromPort;
    Requests.push_back(r);
    Answers = Handler(r);
    return true;
  }
};

class TScriptedPeer : public QObject, public TScriptedController {
public:
  explicit TScriptedPeer(const QHostAddress &BindTo = QHostAddress(QHostAddress::LocalHost)) {
    fSocket.bind(BindTo, 0);
    QObject::connect(&fSocket, &QUdpSocket::readyRead, this, [this] { Receive(); });
  }

  std::uint16_t Port() const { return fSocket.localPort(); }
  std::string Address() const { return "127.0.0.1:" + std::to_string(Port()); }

  // Sends datagrams to the last requester now (e.g. a late answer).
  void SendToLast(const TByteVec &Datagram) {
    fSocket.writeDatagram(reinterpret_cast<const char *>(Datagram.data()), static_cast<qint64>(Datagram.size()),
                          QHostAddress(QString::fromStdString(fLastFrom)), fLastPort);
  }
  void SendTo(std::uint16_t Port, const TByteVec &Datagram) {
    fSocket.writeDatagram(reinterpret_cast<const char *>(Datagram.data()), static_cast<qint64>(Datagram.size()),
                          QHostAddress(QHostAddress::LocalHost), Port);
  }

  // Answers go to this address, at the requester's port; empty: to the requester.
  std::string AnswerTo;

private:
  void Receive() {
    while (fSocket.hasPendingDatagrams()) {
      TByteVec bytes(static_cast<std::size_t>(std::max<qint64>(fSocket.pendingDatagramSize(), 0)));
      QHostAddress from;
      quint16 port = 0;
      fSocket.readDatagram(reinterpret_cast<char *>(bytes.data()), static_cast<qint64>(bytes.size()), &from, &port);
      const std::string fromIP = QHostAddress(from.toIPv4Address()).toString().toStdString();
      std::vector<TByteVec> answers;
      if (!Serve(bytes, fromIP, port, answers)) continue;
      fLastFrom = fromIP;
      fLastPort = port;
      const QHostAddress to = AnswerTo.empty() ? from : QHostAddress(QString::fromStdString(AnswerTo));
      for (const auto &d : answers)
        fSocket.writeDatagram(reinterpret_cast<const char *>(d.data()), static_cast<qint64>(d.size()), to, port);
    }
  }

  QUdpSocket fSocket;
  std::string fLastFrom;
  quint16 fLastPort = 0;
};
