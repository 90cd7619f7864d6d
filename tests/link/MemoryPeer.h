// The scripted controller behind an in-memory datagram transport: the link runs
// unchanged (frame assembler, attempts, the event-driven wait) while the datagrams
// never touch a socket. For the cases a loopback socket cannot stage: controllers
// at addresses other than loopback, answers that come from another address than
// the one asked. Answers are delivered by the test thread's event loop, so the
// link's wait takes them exactly as it takes a socket's.
#pragma once

#include "link/uCommunication.h"
#include "link/uDatagramTransport.h"
#include "tests/link/ScriptedPeer.h"

#include <QObject>
#include <QTimer>

#include <deque>
#include <memory>
#include <string>
#include <vector>

class TMemoryPeer : public QObject, public TDatagramTransport, public TScriptedController {
public:
  struct TSent {
    TByteVec Bytes;
    std::string Address;
    std::uint16_t Port = 0;
  };

  static constexpr std::uint16_t OwnPort = 40000;

  bool Open(const TEthernetAdapterInfo &Adapter) override {
    fOpen = !RefuseOpen;
    fOwnIP = Adapter.IPAddress();
    return fOpen;
  }
  void Close() override {
    fOpen = false;
    fPending.clear();
  }
  bool IsOpen() const override { return fOpen; }
  std::uint16_t LocalPort() const override { return fOpen ? OwnPort : 0; }
  void Send(std::span<const std::uint8_t> Bytes, const std::string &Address, std::uint16_t Port) override {
    if (!fOpen) return;
    const TByteVec bytes(Bytes.begin(), Bytes.end());
    Sent.push_back({bytes, Address, Port});
    std::vector<TByteVec> answers;
    if (Serve(bytes, fOwnIP, OwnPort, answers)) Deliver(answers, AnswerFrom.empty() ? Address : AnswerFrom);
  }
  bool HasPending() const override { return fOpen && !fPending.empty(); }
  bool Receive(TDatagram &Datagram) override {
    if (!HasPending()) return false;
    TDatagram next = std::move(fPending.front());
    fPending.pop_front();
    if (next.Bytes.size() > MaxDatagramSize) return false;
    Datagram = std::move(next);
    return true;
  }
  void DropPending(int Max) override {
    for (int n = 0; n < Max && !fPending.empty(); ++n) fPending.pop_front();
  }

  // Datagrams from FromIP, handed over by the event loop after DelayMs.
  void Deliver(const std::vector<TByteVec> &Datagrams, const std::string &FromIP, int DelayMs = 0) {
    if (Datagrams.empty()) return;
    QTimer::singleShot(DelayMs, this, [this, Datagrams, FromIP] {
      if (!fOpen) return;
      for (const auto &d : Datagrams) fPending.push_back({d, FromIP});
      NotifyPending();
    });
  }

  // Where answers seem to come from; empty: the address the request went to.
  std::string AnswerFrom;
  bool RefuseOpen = false;
  std::vector<TSent> Sent;

private:
  bool fOpen = false;
  std::string fOwnIP;
  std::deque<TDatagram> fPending;
};

// A link on an in-memory peer, which the link owns.
struct TMemoryLink {
  TMemoryPeer *Peer = new TMemoryPeer;
  TCommunicator Comm{std::unique_ptr<TDatagramTransport>(Peer)};
};
